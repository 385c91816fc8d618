#pragma once

#include <QWidget>

class QLineEdit;
class Session;
class SettingsRecord;

// "Ustawienia ogólne": code, name, HTTP reporting, factory-reset flag, upgrade mode. Each button
// sends one command at once; the page keeps nothing of its own.
class GeneralSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsPage(Session &session, QWidget *parent = nullptr);

    // Shows the controller's URL.
    void showSettings(const SettingsRecord &settings);

    void ZmienKodAutoryzacjiClick();
    void ZmienNazweClick();
    void httpver10Click();
    void httpver11Click();
    void UstawURLClick();
    void BthttpautosendClick();
    void resetonClick();
    void resetoffClick();
    void BtUpgradeClick();

private:
    std::optional<QString> askCode(const QString &prompt);

    Session &m_session;
    QLineEdit *EdURL = nullptr; // filled from the controller's URL at every settings read
};
