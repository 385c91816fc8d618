#pragma once

#include <QWidget>

class QLineEdit;
class Session;

// "Ustawienia ogólne": code, name, HTTP reporting, factory-reset flag, upgrade mode.
class GeneralSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsPage(Session &session, QWidget *parent = nullptr);

    QLineEdit *EdURL = nullptr;

private:
    Session &m_session;
};
