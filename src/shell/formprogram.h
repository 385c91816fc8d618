#pragma once

#include <QList>
#include <QMainWindow>
#include <QSet>

#include <memory>

#include "console/consolemodel.h"
#include "core/settingsrecord.h"
#include "common/dialogs.h"
#include "common/pagerequests.h"
#include "history/historysetting.h"
#include "shell/devicesession.h"

class ChartWindow;
class QueuedHistory;
class WindowProfileLine;
struct SettingsSnapshot;
class ReadingsSession;
class CommandEntryHistory;
class Connection;
class ConsolePage;
class ConsoleView;
class Dialogs;
class GeneralSettingsPage;
class GsmSettingsPage;
class LoginGate;
class NumbersPage;
class OutputsPanel;
class EventsPage;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class ReplyRouter;
class SettingsOverviewWindow;
class StationWindow;
class HistoryWindow;
class StatusPanel;
class TFormLicencje;

// The main window: the top bar, the seven pages, the console and the command bar. It assembles
// the pages, the connection and the reply router, and wires them together.
class TFormProgram : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kPageControlPanel = 0;
    static constexpr int kPageEvents = 1;
    static constexpr int kPageScheduler = 2;
    static constexpr int kPageGeneral = 3;
    static constexpr int kPageGsm = 4;
    static constexpr int kPageNumbers = 5;
    static constexpr int kPageConsole = 6;
    static inline const QString kAutoRefreshStopped = QStringLiteral("Zatrzymano automatyczne odświeżanie.");

    // settingsFile: where the window's own settings are remembered; empty: the user's configuration.
    explicit TFormProgram(Dialogs &dialogs, const QString &devicePath = QStringLiteral("/dev/ttyACM0"),
                          QWidget *parent = nullptr, const QString &settingsFile = {});
    ~TFormProgram() override;

    // Top bar, pages, console and command bar
    void OpenComBtnClick();
    // Requests the data of the page now shown.
    void PageControlChange();
    void LazSerialRxData(const QByteArray &bytes);
    void SendBtnClick();
    void ClearBtnClick();
    void zalogujClick();
    void cudsClick();
    void CloseBtnClick() { close(); }

    // Menu
    void MenuItem7Click();
    void MenuItem8Click();
    void MenuItem9Click();
    // "Przegląd ustawień"
    void MenuSettingsOverviewClick();
    void MenuWykresClick();
    void MenuStationClick();
    void MenuHistoryClick();
    // "Baza historii…": the database of the history, for the records, the history window and the station.
    void MenuHistoryDatabaseClick();

    bool isConnected() const;
    const ConsoleBuffer &consoleBuffer() const { return m_console.buffer(); }
    ConsoleModel &console() { return m_console; }
    const SettingsRecord &settings() const;
    TFormLicencje *aboutWindow() const { return m_about; }
    SettingsOverviewWindow *settingsOverview() const { return m_overview; }
    ChartWindow *chartWindow() const { return m_chart; }
    StationWindow *stationWindow() const { return m_station; }
    HistoryWindow *historyWindow() const { return m_historyWindow; }
    ReadingsSession &readings() const { return *m_readings; }

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    bool eventFilter(QObject *watched, QEvent *event) override; // ComboBoxKeyPress

private:
    void buildFrame(const QString &devicePath);
    QWidget *buildTopBar(const QString &devicePath);
    QWidget *buildPages();
    QWidget *buildCommandBar();
    void buildMenu();
    void openAtDesignSize();
    void placeOnFirstShow(QWidget *other);
    void wire();
    void wireConnection();
    void addReconnectAction(QMenu *menu);
    void connectReplies();
    void wireProfileLine();
    // The profile engine's line over this window's connection, its writes kept in the history.
    WindowProfileLine *newProfileLine(QObject *parent);
    // Every whole settings read (and the number list after it) and every profile write go into
    // the configuration history; a record that fails is said once in the status bar.
    void wireHistoryRecording();
    // Records from now on in the database the setting names.
    void startRecording();
    // Keeps every record handed over, then ends the recording.
    void stopRecording();
    void recordRead(const SettingsSnapshot &snapshot);
    void tellHistoryOnce(const QString &text);
    void showStatus(bool connected);
    void onOpened();
    void onDeviceLost();
    void onClosedByHand();
    void onReconnected();
    void onAwaitingEnded();
    // Shown in the status bar while the device lost is away; empty hides it.
    void showAwayNotice(const QString &text);
    // Says in the status bar, for a few seconds, what the program has just done out of sight.
    void notify(const QString &text);
    void noteSent(const SentCommand &command);

    Dialogs &m_dialogs;
    ConsoleModel m_console; // Memo: the bytes received, and the commands sent and arrival times beside them
    ConsoleView *m_memoView = nullptr;
    ReplyRouter *m_replies;
    Connection *m_connection;
    DeviceSession m_session;
    QList<PageData> m_pageData; // by page index
    SavePlace m_logPlace{QStringLiteral("konsola"), QStringLiteral("txt")}; // where the console is saved

    QSet<const QWidget *> m_placed; // the windows placed beside or over this one once

    LoginGate *m_login = nullptr;

    QComboBox *m_comBox = nullptr;
    QPushButton *m_openComBtn = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_awayNotice = nullptr; // in the status bar, while a lost device is away
    QTabWidget *m_pageControl = nullptr;
    QComboBox *m_commandEntry = nullptr;
    CommandEntryHistory *m_history = nullptr;
    QPushButton *m_loginBtn = nullptr;
    QPushButton *m_operatorCodesBtn = nullptr;
    QPushButton *m_quitBtn = nullptr;
    QPushButton *m_sendBtn = nullptr;
    QPushButton *m_clearBtn = nullptr;

    OutputsPanel *m_outputs = nullptr;
    StatusPanel *m_statusPanel = nullptr;
    EventsPage *m_events = nullptr;
    GeneralSettingsPage *m_general = nullptr;
    GsmSettingsPage *m_gsm = nullptr;
    NumbersPage *m_numbers = nullptr;
    ConsolePage *m_consolePage = nullptr;
    TFormLicencje *m_about = nullptr;
    SettingsOverviewWindow *m_overview = nullptr;
    ReadingsSession *m_readings = nullptr; // the chart and the recording indicator show it
    ChartWindow *m_chart = nullptr;
    StationWindow *m_station = nullptr; // made when first asked for
    HistoryWindow *m_historyWindow = nullptr; // made when first asked for
    HistorySetting m_historySetting; // the database the user named in the window
    QueuedHistory *m_recording = nullptr; // opens the history at its first record, on a thread of its own
    bool m_settingsReadHere = false; // a whole settings read came since the port was opened
    bool m_historyTold = false;      // a failure of the history was said
};
