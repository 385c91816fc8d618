#pragma once

#include <QWidget>

class QListWidget;
class Session;

// "Ustawienia Numerów": the phone-number list, the count of notified numbers, the call reaction.
class NumbersPage : public QWidget {
    Q_OBJECT
public:
    explicit NumbersPage(Session &session, QWidget *parent = nullptr);

    // Replaces the list with the controller's number list (the selection is lost).
    void showNumbers(const QList<QByteArray> &fields);

    QListWidget *ListBoxNumRead1 = nullptr;

private:
    Session &m_session;
};
