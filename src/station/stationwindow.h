#pragma once

#include "history/historysetting.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <memory>

// How the station tells assistive technology of a verdict: Qt's accessibility. Tests put a
// recorder in its place, as no headless platform has a screen reader.
namespace StationAnnouncements {
inline void (*announce)(QAccessibleEvent *event) = &QAccessible::updateAccessibility;
} // namespace StationAnnouncements

class BatchCode;
class Dialogs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class StationRun;
struct BenchEnd;
struct BenchTally;
struct BenchUnit;

// "Stanowisko seryjne": a batch of units, each taken as it is plugged in, without a key. The
// profile, the table of unit values, the reports folder and the ports to watch are chosen once
// and remembered for the next batch (the code is not); each unit's result stays across the window
// until the next unit is taken, and a screen reader hears it.
class StationWindow : public QWidget {
    Q_OBJECT
public:
    // settingsFile: where the choices are remembered; empty: the user's configuration.
    explicit StationWindow(Dialogs &dialogs, QWidget *parent = nullptr, const QString &settingsFile = {});
    ~StationWindow() override;

    bool isRunning() const;
    // Where the window's history database is named: each batch records where the window does.
    void setHistorySetting(const HistorySetting &setting) { m_historySetting = setting; }

    void start();
    void stop();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildSetup();
    void buildResult();
    void loadChoices();
    void saveChoices() const;
    void setRunning(bool running);
    // Fills edit with a file chosen in an open dialog, or with a folder where filter is empty.
    void browse(QLineEdit *edit, const QString &title, const QString &filter);

    void onUnitTaken(int number, const QString &path);
    void onUnitDone(const BenchUnit &unit, const BenchTally &tally);
    void onFinished(const BenchEnd &end);
    void note(const QString &text);
    void showState(const QString &text);

    Dialogs &m_dialogs;
    QString m_settingsFile;
    HistorySetting m_historySetting;
    std::unique_ptr<StationRun> m_run;
    // The code asked of the user when a unit asks and none was typed; for this batch only.
    std::shared_ptr<BatchCode> m_batchCode;
    bool m_closeWhenDone = false;

    QLineEdit *m_profile = nullptr;
    QLineEdit *m_table = nullptr;
    QLineEdit *m_reports = nullptr;
    QRadioButton *m_watchNew = nullptr;
    QRadioButton *m_watchOne = nullptr;
    QLineEdit *m_port = nullptr;
    QLineEdit *m_code = nullptr;
    QCheckBox *m_sound = nullptr;
    QPushButton *m_start = nullptr;
    QPushButton *m_stop = nullptr;
    QWidget *m_setup = nullptr;

    QLabel *m_unit = nullptr;
    QLabel *m_verdict = nullptr;
    QLabel *m_reason = nullptr;
    QLabel *m_fields = nullptr;
    QLabel *m_counters = nullptr;
    QLabel *m_state = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};
