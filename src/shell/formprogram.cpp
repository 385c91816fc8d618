#include "shell/formprogram.h"

#include "line/queuedhistory.h"

#include "chart/chartwindow.h"
#include "chart/readingssession.h"
#include "chart/recordingindicator.h"
#include "core/blocks.h"
#include "core/commands.h"
#include "common/checkgroup.h"
#include "common/dialogs.h"
#include "common/named.h"
#include "common/windowplacement.h"
#include "control/eventspage.h"
#include "control/outputspanel.h"
#include "overview/settingsoverviewwindow.h"
#include "control/readingfreshness.h"
#include "replies/replyrouter.h"
#include "control/statuspanel.h"
#include "files/privatefile.h"
#include "settings/generalsettingspage.h"
#include "settings/gsmsettingspage.h"
#include "settings/numberspage.h"
#include "settings/operatorcodes.h"
#include "shell/aboutwindow.h"
#include "shell/commandentryhistory.h"
#include "shell/connection.h"
#include "shell/logingate.h"
#include "shell/consolepage.h"
#include "consoleview/consoleview.h"
#include "shell/portcombobox.h"
#include "shell/windowprofileline.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace {
// The design size: the window opens at it where the screen has room, and can be made larger.
constexpr int kClientWidth = 940;
constexpr int kClientHeight = 680;
constexpr int kTopBarHeight = 34;
constexpr int kPageControlHeight = 351;
// On a smaller screen the pages scroll down to this, and the console keeps at least its own.
constexpr int kPagesMinimumHeight = 160;
constexpr int kConsoleMinimumHeight = 96;
constexpr int kCommandBarHeight = 35;
constexpr int kStatusBarHeight = 21;

// How long a notice stays in the status bar.
constexpr std::chrono::milliseconds kNoticeTime = 5s;

// The frame of the pages: as high as they are (a plain scroll area asks for less), scrolling them
// only when the window is lower.
class PageScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize hint = QScrollArea::sizeHint();
        return widget() ? QSize(hint.width(), widget()->sizeHint().height()) : hint;
    }
};

const QString kLogFilter = QStringLiteral("Pliki tekstowe (*.txt);;Wszystkie pliki (*)");

// The question before pasted lines go out: how many, and each as it will be sent, up to as many
// as a box can show.
QString severalCommandsQuestion(const QStringList &lines)
{
    constexpr qsizetype kShownLines = 20;
    const auto countOfLines = [](qsizetype count) { return polishCount(count, "wiersz", "wiersze", "wierszy"); };
    QString question = QStringLiteral("Wysłać %1 jako %2?\n")
                           .arg(countOfLines(lines.size()),
                                polishCount(lines.size(), "polecenie", "polecenia", "poleceń"));
    for (const QString &line : lines.first(std::min(lines.size(), kShownLines)))
        question += u'\n' + (line.isEmpty() ? QStringLiteral("(pusty wiersz)") : line);
    if (lines.size() > kShownLines)
        question += QStringLiteral("\n… i jeszcze %1").arg(countOfLines(lines.size() - kShownLines));
    return question;
}
} // namespace

TFormProgram::TFormProgram(Dialogs &dialogs, const QString &devicePath, QWidget *parent, const QString &settingsFile)
    : QMainWindow(parent)
    , m_dialogs(dialogs)
    , m_replies(new ReplyRouter(m_console.buffer(), this))
    , m_connection(new Connection(dialogs, this, [this] { return m_comBox->currentText(); }))
    , m_session(*m_connection, dialogs, *m_replies)
    , m_historySetting(settingsFile)
{
    setObjectName(QStringLiteral("FormProgram"));
    setWindowTitle(QStringLiteral("VardexTools"));
    buildFrame(devicePath);
    buildMenu();
    m_about = new TFormLicencje(this);
    m_overview = new SettingsOverviewWindow(m_session, this);
    m_readings = new ReadingsSession(this);
    m_chart = new ChartWindow(*m_readings, m_dialogs, this);
    m_login = new LoginGate(m_session, m_console, this);
    wire();
    connectReplies();
    statusBar()->addPermanentWidget(new RecordingIndicator(*m_readings, statusBar()));
}

TFormProgram::~TFormProgram()
{
    stopRecording();
}

void TFormProgram::buildFrame(const QString &devicePath)
{
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar(devicePath));

    auto *pageArea = named(new QWidget(central), "Panel4");
    auto *pageColumn = new QVBoxLayout(pageArea);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    // The pages keep their design height and scroll on a screen too small for it; the console
    // takes whatever room the window has beyond.
    auto *pageScroll = named(new PageScrollArea(pageArea), "PageScroll");
    pageScroll->setFrameShape(QFrame::NoFrame);
    pageScroll->setWidgetResizable(true);
    pageScroll->setFocusPolicy(Qt::NoFocus); // the pages' own controls take the focus
    pageScroll->setWidget(buildPages());
    pageScroll->setMinimumHeight(kPagesMinimumHeight);
    pageScroll->setMaximumHeight(kPageControlHeight);
    pageScroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    pageColumn->addWidget(pageScroll);
    m_memoView = createConsoleView(m_console, m_dialogs, pageArea);
    QWidget *memo = m_memoView->widget();
    memo->setObjectName(QStringLiteral("Memo"));
    memo->setToolTip(QStringLiteral("Ala ma kota"));
    QFont consoleFont(QStringLiteral("Arial"));
    consoleFont.setPixelSize(11);
    memo->setFont(consoleFont);
    QPalette consoleColours = memo->palette();
    consoleColours.setColor(QPalette::Base, Qt::black);
    consoleColours.setColor(QPalette::Text, Qt::green);
    memo->setPalette(consoleColours);
    memo->setMinimumHeight(kConsoleMinimumHeight);
    pageColumn->addWidget(memo, 1);
    column->addWidget(pageArea, 1);

    column->addWidget(buildCommandBar());
    setCentralWidget(central);

    auto *bar = named(new QStatusBar(this), "StatusBar1");
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(kStatusBarHeight);
    setStatusBar(bar);
}

QWidget *TFormProgram::buildTopBar(const QString &devicePath)
{
    auto *bar = named(new QWidget(this), "Panel2");
    bar->setFixedHeight(kTopBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    auto *prompt = named(new QLabel(QStringLiteral("Podaj numer po&rtu COM:"), bar), "Label1");
    row->addWidget(prompt);
    m_comBox = named(new PortComboBox(bar), "ComBox");
    prompt->setBuddy(m_comBox);
    m_comBox->setEditText(devicePath);
    m_comBox->setMinimumWidth(150);
    row->addWidget(m_comBox);
    m_openComBtn = named(new QPushButton(QStringLiteral("OPEN/CLOSE &COM port"), bar), "OpenComBtn");
    row->addWidget(m_openComBtn);
    m_loginBtn = named(new QPushButton(QStringLiteral("&Zaloguj"), bar), "zaloguj");
    m_loginBtn->setToolTip(QStringLiteral("Wysyła kod autoryzacji do urządzenia"));
    row->addWidget(m_loginBtn);
    m_operatorCodesBtn = named(new QPushButton(QStringLiteral("Ko&dy operatora"), bar), "cuds");
    row->addWidget(m_operatorCodesBtn);
    m_status = named(new QLabel(bar), "Status");
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    showStatus(false);
    row->addWidget(m_status, 1);
    m_quitBtn = named(new QPushButton(QStringLiteral("W&yjdź"), bar), "Button2");
    row->addWidget(m_quitBtn);
    return bar;
}

QWidget *TFormProgram::buildPages()
{
    m_pageControl = named(new QTabWidget(this), "PageControl");
    m_pageControl->setFixedHeight(kPageControlHeight);

    auto *controlPanel = named(new QWidget(m_pageControl), "ControlPanel");
    auto *halves = new QHBoxLayout(controlPanel);
    m_outputs = new OutputsPanel(m_session, controlPanel);
    m_statusPanel = new StatusPanel(m_session, controlPanel);
    halves->addWidget(m_outputs);
    halves->addWidget(m_statusPanel, 1);

    m_events = new EventsPage(m_session, m_pageControl);
    m_general = new GeneralSettingsPage(m_session, m_pageControl);
    m_gsm = new GsmSettingsPage(m_session, m_pageControl);
    m_numbers = new NumbersPage(m_session, m_pageControl);
    m_numbers->setRebootDelay([this] { return m_outputs->rebootDelay(); });
    m_consolePage = new ConsolePage(m_session, m_pageControl);

    // In page-index order; each page's data is asked for again whenever it is shown.
    const struct {
        QWidget *page;
        QString caption;
        PageData data;
    } pages[] = {
        {controlPanel, QStringLiteral("Panel Kontrol&i"), PageData::SettingsAndStatus},
        {m_events, QStringLiteral("Con&figuracja Zdarzeń"), PageData::Settings},
        {named(new QWidget(m_pageControl), "Scheduler"), QStringLiteral("Scheduler"), PageData::Nothing},
        {m_general, QStringLiteral("&Ustawienia ogólne"), PageData::Settings},
        {m_gsm, QStringLiteral("Ustawienia &GSM"), PageData::Settings},
        {m_numbers, QStringLiteral("Ustawienia &Numerów"), PageData::Numbers},
        {m_consolePage, QStringLiteral("&Konsola"), PageData::Nothing},
    };
    for (const auto &page : pages) {
        m_pageControl->addTab(page.page, page.caption);
        m_pageData.append(page.data);
    }
    m_pageControl->setTabVisible(kPageScheduler, false);
    m_pageControl->setCurrentIndex(kPageConsole);
    return m_pageControl;
}

QWidget *TFormProgram::buildCommandBar()
{
    auto *bar = named(new QWidget(this), "Panel1");
    bar->setFixedHeight(kCommandBarHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    m_commandEntry = named(new QComboBox(bar), "ComboBox");
    m_commandEntry->setEditable(true);
    m_commandEntry->setInsertPolicy(QComboBox::NoInsert);
    m_commandEntry->setDuplicatesEnabled(true);
    // A raw terminal line: what is typed is sent as typed, never completed from the history
    // (Up and Down still bring earlier commands back).
    m_commandEntry->setCompleter(nullptr);
    // The entry has no caption beside it. Its text field, which a screen reader meets on focus,
    // is named as well: on Linux Qt names an editable combo box by the text it holds.
    m_commandEntry->setAccessibleName(QStringLiteral("Polecenie"));
    m_commandEntry->lineEdit()->setAccessibleName(QStringLiteral("Polecenie"));
    row->addWidget(m_commandEntry, 1);
    // Alt+W belongs to the menu "Widok".
    m_sendBtn = named(new QPushButton(QStringLiteral("Wyśli&j"), bar), "SendBtn");
    row->addWidget(m_sendBtn);
    m_clearBtn = named(new QPushButton(QStringLiteral("Wyczyść po&le tekstowe"), bar), "ClearBtn");
    row->addWidget(m_clearBtn);
    for (QAction *toggle : m_memoView->toggles()) {
        auto *button = new QToolButton(bar);
        button->setObjectName(toggle->objectName() + QStringLiteral("Btn"));
        button->setDefaultAction(toggle);
        row->addWidget(button);
    }
    return bar;
}

void TFormProgram::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    QMenu *file = bar->addMenu(QStringLiteral("&Plik"));
    file->addAction(QStringLiteral("&Przegląd ustawień"), QKeySequence(Qt::CTRL | Qt::Key_P), this,
                    &TFormProgram::MenuSettingsOverviewClick)
        ->setObjectName(QStringLiteral("MenuSettingsOverview"));
    file->addAction(QStringLiteral("&Stanowisko seryjne…"), this, &TFormProgram::MenuStationClick)
        ->setObjectName(QStringLiteral("MenuStation"));
    file->addAction(QStringLiteral("&Historia konfiguracji"), this, &TFormProgram::MenuHistoryClick)
        ->setObjectName(QStringLiteral("MenuHistory"));
    file->addAction(QStringLiteral("&Baza historii…"), this, &TFormProgram::MenuHistoryDatabaseClick)
        ->setObjectName(QStringLiteral("MenuHistoryDatabase"));
    addReconnectAction(file);
    QAction *quit = file->addAction(QStringLiteral("&Wyjdź"), QKeySequence(Qt::CTRL | Qt::Key_X), this,
                                    &TFormProgram::CloseBtnClick);
    quit->setObjectName(QStringLiteral("MenuItem5"));
    QMenu *text = bar->addMenu(QStringLiteral("&Tekst"));
    text->addAction(QStringLiteral("&Wyczyść zawartość"), this, &TFormProgram::MenuItem7Click)
        ->setObjectName(QStringLiteral("MenuItem7"));
    text->addAction(QStringLiteral("&Zapisz do pliku"), this, &TFormProgram::MenuItem8Click)
        ->setObjectName(QStringLiteral("MenuItem8"));
    QMenu *view = bar->addMenu(QStringLiteral("&Widok"));
    view->addAction(QStringLiteral("&Wykres odczytów"), QKeySequence(Qt::CTRL | Qt::Key_R), this,
                    &TFormProgram::MenuWykresClick)
        ->setObjectName(QStringLiteral("MenuWykres"));
    bar->addAction(QStringLiteral("&O programie"), this, &TFormProgram::MenuItem9Click)
        ->setObjectName(QStringLiteral("MenuItem9"));
    openAtDesignSize();
}

// The design size where the screen has room for it and its frame, else as much as there is.
void TFormProgram::openAtDesignSize()
{
    const QSize design(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    resize(designSizeOn(screen(), design, minimumSizeHint()));
}

void TFormProgram::wire()
{
    connect(m_openComBtn, &QPushButton::clicked, this, &TFormProgram::OpenComBtnClick);
    connect(m_loginBtn, &QPushButton::clicked, this, &TFormProgram::zalogujClick);
    connect(m_operatorCodesBtn, &QPushButton::clicked, this, &TFormProgram::cudsClick);
    connect(m_quitBtn, &QPushButton::clicked, this, &TFormProgram::CloseBtnClick);
    connect(m_sendBtn, &QPushButton::clicked, this, &TFormProgram::SendBtnClick);
    // The entry's line edit has the combo box as its focus proxy, so a key press from the keyboard
    // reaches the combo box, which hands it on to the line edit itself.
    m_commandEntry->installEventFilter(this);
    m_history = new CommandEntryHistory(m_commandEntry);
    connect(m_clearBtn, &QPushButton::clicked, this, &TFormProgram::ClearBtnClick);

    wireConnection();
    connect(m_connection, &Connection::dataReceived, this, &TFormProgram::LazSerialRxData);
    connect(m_connection, &Connection::written, this, &TFormProgram::noteSent);

    connect(m_pageControl, &QTabWidget::currentChanged, this, &TFormProgram::PageControlChange);
    connect(m_numbers, &NumbersPage::numberSaved, this, &TFormProgram::PageControlChange);
    connect(m_statusPanel, &StatusPanel::chartRequested, this, &TFormProgram::MenuWykresClick);
    connect(m_statusPanel, &StatusPanel::autoRefreshSwitched, this, [this](bool on) { m_clearBtn->setEnabled(!on); });
    connect(m_statusPanel, &StatusPanel::autoRefreshStopped, this, [this] { notify(kAutoRefreshStopped); });
    wireProfileLine();
    wireHistoryRecording();
}

// The overview writes profiles through the one send path, with the refresh held off meanwhile.
void TFormProgram::wireProfileLine()
{
    m_overview->setProfileLine(newProfileLine(this));
}

// Everything that shows what the controller reported subscribes here.
void TFormProgram::connectReplies()
{
    // No receiver of the console or of the replies opens a dialog while it is being told: the
    // code box and the error box open from the event loop, once every receiver has returned.
    connect(&m_console, &ConsoleModel::appended, m_replies, &ReplyRouter::MemoChange);
    connect(&m_console, &ConsoleModel::cleared, m_replies, &ReplyRouter::MemoChange);
    connect(m_replies, &ReplyRouter::loginPrompted, m_login, &LoginGate::onLoginPrompted);
    for (auto ended : {&Connection::closed, &Connection::lost})
        connect(m_connection, ended, m_login, &LoginGate::portClosed);
    // Cancelled: the refresh would bring the controller's question back every second.
    connect(m_login, &LoginGate::declined, this, [this] {
        if (m_statusPanel->stopAutoRefresh())
            notify(QStringLiteral("Nie podano kodu. ") + kAutoRefreshStopped);
    });
    connect(
        m_replies, &ReplyRouter::replyRejected, this, [this](const QString &message) { m_dialogs.error(this, message); },
        Qt::QueuedConnection);
    connect(m_replies, &ReplyRouter::settingsRead, m_gsm, &GsmSettingsPage::showSettings);
    connect(m_replies, &ReplyRouter::settingsRead, m_general, &GeneralSettingsPage::showSettings);
    connect(m_replies, &ReplyRouter::settingsRead, m_outputs, &OutputsPanel::showSettings);
    connect(m_replies, &ReplyRouter::settingsRead, m_overview, &SettingsOverviewWindow::showSettings);
    connect(m_replies, &ReplyRouter::numbersRead, m_overview, &SettingsOverviewWindow::showNumbers);
    connect(m_connection, &Connection::opened, m_overview,
            [this] { m_overview->connectionChanged(m_connection->devicePath()); });
    for (auto ended : {&Connection::closed, &Connection::lost}) {
        connect(m_connection, ended, m_overview, [this] { m_overview->connectionChanged({}); });
        connect(m_connection, ended, m_readings, [this] { m_readings->connectionEnded(QDateTime::currentDateTime()); });
    }
    connect(m_connection, &Connection::opened, m_readings,
            [this] { m_readings->connectionOpened(m_connection->devicePath(), QDateTime::currentDateTime()); });
    connect(m_replies, &ReplyRouter::settingsRead, m_readings, &ReadingsSession::settingsRead);
    connect(m_replies, &ReplyRouter::statusRead, m_statusPanel, &StatusPanel::showStatus);
    connect(m_replies, &ReplyRouter::statusRead, m_outputs, &OutputsPanel::showOutputs);
    connect(m_replies, &ReplyRouter::numbersRead, m_numbers, &NumbersPage::showNumbers);
    connect(m_replies, &ReplyRouter::statusRead, m_readings,
            [this](const QList<QByteArray> &fields) { m_readings->addStatus(fields, QDateTime::currentDateTime()); });

    // The readings of the grid and the output checks are marked stale while the port is closed,
    // until the first status block after it opens again.
    for (ReadingFreshness *freshness : {&m_statusPanel->freshness(), &m_outputs->freshness()}) {
        connect(m_connection, &Connection::opened, freshness, &ReadingFreshness::connectionOpened);
        connect(m_connection, &Connection::closed, freshness, &ReadingFreshness::connectionClosed);
        connect(m_connection, &Connection::lost, freshness, &ReadingFreshness::connectionClosed);
        connect(m_replies, &ReplyRouter::statusRead, freshness, &ReadingFreshness::readingArrived);
    }
}

bool TFormProgram::isConnected() const
{
    return m_connection->isOpen();
}

const SettingsRecord &TFormProgram::settings() const
{
    return m_replies->settings();
}

void TFormProgram::PageControlChange()
{
    requestPageData(m_session, m_pageData.value(m_pageControl->currentIndex(), PageData::Nothing));
}

void TFormProgram::LazSerialRxData(const QByteArray &bytes)
{
    m_console.append(bytes);
}

// A command went out: the console shows it where the controller's output had got to, its
// secrets masked.
void TFormProgram::noteSent(const SentCommand &command)
{
    m_console.noteSent(command);
    m_login->commandSent();
}

void TFormProgram::SendBtnClick()
{
    // The free-text line is a raw terminal: what is typed goes out as typed, ended by CR. Pasted
    // text may hold line ends that the line shows as blanks: each would start a command of its
    // own, so such text goes out only once the user has seen its lines, one command a line.
    const QString text = m_commandEntry->currentText();
    const QStringList lines = freeTextLines(text);
    if (holdsLineEnd(text) && !m_dialogs.question(this, Dialogs::Icon::Question, kVardexToolsTitle,
                                                  severalCommandsQuestion(lines)))
        return;
    if (!m_connection->EnsureConnection())
        return;
    for (const QString &line : lines) {
        m_connection->write(SentCommand::freeText(line));
        if (!line.isEmpty())
            m_commandEntry->addItem(line);
        m_history->sent(line);
    }
    m_commandEntry->setCurrentIndex(-1);
    m_commandEntry->clearEditText();
    m_commandEntry->setFocus();
}

void TFormProgram::ClearBtnClick()
{
    m_console.clear();
    m_commandEntry->setFocus();
}

void TFormProgram::zalogujClick()
{
    if (m_session.EnsureConnection())
        m_login->askForCode();
}

void TFormProgram::cudsClick()
{
    sendOperatorCode(m_session, this);
}

void TFormProgram::MenuItem7Click()
{
    m_console.clear();
}

void TFormProgram::MenuItem8Click()
{
    // A fresh name for each save, so that an earlier log is not replaced by accident; the name is
    // kept as typed.
    const QString fileName = m_logPlace.ask(m_dialogs, this, {}, kLogFilter, Dialogs::Extension::AsTyped);
    if (fileName.isEmpty())
        return;
    // Every settings dump in the console lists the authorization code, the PIN and the GPRS
    // password: the file is for its owner only, new or replaced.
    if (const auto failure = writePrivateFile(fileName, consoleBuffer().bytes())) {
        m_dialogs.error(this, *failure);
        return;
    }
    notify(QStringLiteral("Zapisano zawartość konsoli do pliku %1.").arg(fileName));
}

void TFormProgram::notify(const QString &text)
{
    statusBar()->showMessage(text, int(kNoticeTime.count()));
}

void TFormProgram::MenuItem9Click()
{
    m_about->showCentred();
}

void TFormProgram::MenuSettingsOverviewClick()
{
    placeOnFirstShow(m_overview);
    m_overview->showWindow();
}

void TFormProgram::MenuWykresClick()
{
    placeOnFirstShow(m_chart);
    m_chart->showAndRaise();
}

// A window of the program opens beside the main window where the screen has room for it, else
// centred over it; later it opens where the user left it.
void TFormProgram::placeOnFirstShow(QWidget *other)
{
    if (other->isVisible() || m_placed.contains(other))
        return;
    m_placed.insert(other);
    placeBesideOrOver(*this, *other);
}

bool TFormProgram::eventFilter(QObject *watched, QEvent *event)
{
    // ComboBoxKeyPress: Enter in the command entry sends, and goes no further (the combo box
    // would otherwise act on it a second time).
    if (watched == m_commandEntry && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SendBtnClick();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormProgram::closeEvent(QCloseEvent *event)
{
    m_connection->close();
    m_connection->setReconnecting(false); // a device coming back now is not opened again
    m_about->close();
    m_overview->close();
    m_chart->close();
    event->accept();
}
