#pragma once

#include <QWidget>

class CheckGroup;
class QLineEdit;
class QPushButton;
class ReadingFreshness;
class Session;
class SettingsRecord;

// The left half of "Panel Kontroli": the outputs, the delayed reboot and the pulse counter.
class OutputsPanel : public QWidget {
    Q_OBJECT
public:
    explicit OutputsPanel(Session &session, QWidget *parent = nullptr);

    // Sets the output checks from a status block (fields 24..28) without sending anything.
    void showOutputs(const QList<QByteArray> &statusFields);
    // Shows the controller's default switch-on time as the reboot delay.
    void showSettings(const SettingsRecord &settings);

    void CheckOUTItemClick(int index);
    void BtRebootClick();
    void BtINP4CONClick();
    void inp4conResetClick();

    // The reboot delay as typed.
    QString rebootDelay() const;
    // Greys the output checks while they may no longer show the outputs; told of the port and
    // the readings.
    ReadingFreshness &freshness() const { return *m_freshness; }

private:
    QWidget *buildRebootRow();
    void wire();

    Session &m_session;
    CheckGroup *CheckOUT = nullptr;
    QLineEdit *EdTime1 = nullptr;
    ReadingFreshness *m_freshness = nullptr;
    QPushButton *m_rebootBtn = nullptr;
    QPushButton *m_pulseCounterOnBtn = nullptr;
    QPushButton *m_pulseCounterResetBtn = nullptr;
};
