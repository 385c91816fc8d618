#pragma once

#include <QWidget>

class CheckGroup;
class QLineEdit;
class Session;

// The left half of "Panel Kontroli": the outputs, the delayed reboot and the pulse counter.
class OutputsPanel : public QWidget {
    Q_OBJECT
public:
    explicit OutputsPanel(Session &session, QWidget *parent = nullptr);

    // Sets the output checks from a status block (fields 24..28) without sending anything.
    void showOutputs(const QList<QByteArray> &statusFields);

    CheckGroup *CheckOUT = nullptr;
    QLineEdit *EdTime1 = nullptr;

private:
    Session &m_session;
};
