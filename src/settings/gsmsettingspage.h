#pragma once

#include <QWidget>

class QLineEdit;
class Session;
class SettingsRecord;

// "Ustawienia GSM": SIM PIN, confirmation SMS, GPRS start/stop and access parameters.
class GsmSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit GsmSettingsPage(Session &session, QWidget *parent = nullptr);

    // Fills the three GPRS fields from the controller's setting.
    void showSettings(const SettingsRecord &settings);

    void WprowadzPINClick();
    void BtConfirmClick();
    void confirmoffClick();
    void gprsstartClick();
    void gprsstopClick();
    void BtAPNClick();

private:
    QWidget *buildGprsGroup();

    Session &m_session;
    QLineEdit *EdAPN = nullptr;
    QLineEdit *EdUser = nullptr;
    QLineEdit *EdPWD = nullptr;
};
