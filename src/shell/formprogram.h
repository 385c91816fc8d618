#pragma once

#include <QMainWindow>

#include "core/consolebuffer.h"
#include "core/settingsrecord.h"
#include "shell/session.h"

class ConsolePage;
class ConsoleView;
class Dialogs;
class GeneralSettingsPage;
class GsmSettingsPage;
class NumbersPage;
class OutputsPanel;
class EventsPage;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class SerialLink;
class StatusPanel;
class TFormLicencje;
struct Reply;

// The main window: the top bar, the seven pages, the console and the command bar. It owns the
// serial link and the settings as last read, and is the Session every page talks through.
class TFormProgram : public QMainWindow, public Session {
    Q_OBJECT
public:
    static constexpr int kPageControlPanel = 0;
    static constexpr int kPageEvents = 1;
    static constexpr int kPageScheduler = 2;
    static constexpr int kPageGeneral = 3;
    static constexpr int kPageGsm = 4;
    static constexpr int kPageNumbers = 5;
    static constexpr int kPageConsole = 6;

    explicit TFormProgram(Dialogs &dialogs, const QString &devicePath = QStringLiteral("/dev/ttyACM0"),
                          QWidget *parent = nullptr);
    ~TFormProgram() override;

    // Session
    bool EnsureConnection() override;
    void WriteData(const QByteArray &bytes) override;
    Dialogs &dialogs() override { return m_dialogs; }
    const SettingsRecord &settings() const override { return SETTINGS; }
    void READSETTINGSPROTECT() override;
    void odswiezClick() override;
    void PageControlChange() override;

    // Top bar, console and command bar
    void OpenComBtnClick();
    void LazSerialRxData();
    void SendBtnClick();
    void ClearBtnClick();
    void zalogujClick();
    void cudsClick();
    void CloseBtnClick() { close(); }

    // Menu
    void MenuItem7Click();
    void MenuItem8Click();
    void MenuItem9Click();

    // The reply interpreter: runs after every change of the console.
    void MemoChange();

    bool isConnected() const;
    const ConsoleBuffer &consoleBuffer() const { return m_memo; }
    TFormLicencje *aboutWindow() const { return m_about; }

protected:
    void closeEvent(QCloseEvent *event) override; // FormClose
    bool eventFilter(QObject *watched, QEvent *event) override; // ComboBoxKeyPress

private:
    void buildFrame(const QString &devicePath);
    QWidget *buildTopBar(const QString &devicePath);
    QWidget *buildPages();
    QWidget *buildCommandBar();
    void buildMenu();
    void wire();
    void showStatus(bool connected);
    void onDeviceLost();
    void appendToConsole(const QByteArray &chunk);
    void clearConsole();
    void applyReply(const Reply &reply);

    Dialogs &m_dialogs;
    SerialLink *m_link = nullptr;
    ConsoleBuffer m_memo;
    ConsoleView *m_memoView = nullptr;
    SettingsRecord SETTINGS;
    bool m_receiving = false; // inside the receive path: a dialog opened there holds new data back

    QComboBox *m_comBox = nullptr;
    QPushButton *m_openComBtn = nullptr;
    QLabel *m_status = nullptr;
    QTabWidget *m_pageControl = nullptr;
    QComboBox *m_commandEntry = nullptr;
    QPushButton *m_clearBtn = nullptr;

    OutputsPanel *m_outputs = nullptr;
    StatusPanel *m_statusPanel = nullptr;
    EventsPage *m_events = nullptr;
    GeneralSettingsPage *m_general = nullptr;
    GsmSettingsPage *m_gsm = nullptr;
    NumbersPage *m_numbers = nullptr;
    ConsolePage *m_consolePage = nullptr;
    TFormLicencje *m_about = nullptr;
};
