#pragma once

#include <QWidget>

class QTableWidget;
class Session;

// The right half of "Panel Kontroli": the live status grid and its refresh.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(Session &session, QWidget *parent = nullptr);

    // Fills the grid from the fields of a status block.
    void showStatus(const QList<QByteArray> &fields);

    QTableWidget *StringGrid1 = nullptr;

private:
    Session &m_session;
};
