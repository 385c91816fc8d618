#include "shell/formprogram.h"
#include "shell/named.h"

#include "control/eventspage.h"
#include "control/outputspanel.h"
#include "core/replyinterpreter.h"
#include "replies/statuspanel.h"
#include "settings/generalsettingspage.h"
#include "settings/gsmsettingspage.h"
#include "settings/numberspage.h"
#include "settings/operatorcodes.h"
#include "shell/aboutwindow.h"
#include "shell/consolepage.h"
#include "shell/consoleview.h"
#include "shell/dialogs.h"
#include "shell/portcombobox.h"
#include "shell/seriallink.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QTabWidget>

namespace {
constexpr int kClientWidth = 940;
constexpr int kClientHeight = 680;
constexpr int kTopBarHeight = 34;
constexpr int kPageControlHeight = 351;
constexpr int kCommandBarHeight = 35;
constexpr int kStatusBarHeight = 21;

const QString kConnectQuestion =
    QStringLiteral("Nie ustanowiono połączenia z urządzeniem, czy chcesz ustanowić połączenie?");

} // namespace

TFormProgram::TFormProgram(Dialogs &dialogs, const QString &devicePath, QWidget *parent)
    : QMainWindow(parent)
    , m_dialogs(dialogs)
    , m_link(new SerialLink(this))
{
    setObjectName(QStringLiteral("FormProgram"));
    setWindowTitle(QStringLiteral("VardexTools"));
    buildFrame(devicePath);
    buildMenu();
    m_about = new TFormLicencje(this);
    wire();
}

TFormProgram::~TFormProgram() = default;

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
    pageColumn->addWidget(buildPages());
    m_memoView = createConsoleView(m_memo, pageArea);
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
    row->addWidget(named(new QLabel(QStringLiteral("Podaj numer portu COM:"), bar), "Label1"));
    m_comBox = named(new PortComboBox(bar), "ComBox");
    m_comBox->setEditText(devicePath);
    m_comBox->setMinimumWidth(150);
    row->addWidget(m_comBox);
    m_openComBtn = named(new QPushButton(QStringLiteral("OPEN/CLOSE COM port"), bar), "OpenComBtn");
    row->addWidget(m_openComBtn);
    auto *login = named(new QPushButton(QStringLiteral("Zaloguj"), bar), "zaloguj");
    login->setToolTip(QStringLiteral("Wysyła kod autoryzacji do urządzenia"));
    row->addWidget(login);
    row->addWidget(named(new QPushButton(QStringLiteral("Kody operatora"), bar), "cuds"));
    m_status = named(new QLabel(bar), "Status");
    QFont bold = m_status->font();
    bold.setBold(true);
    m_status->setFont(bold);
    showStatus(false);
    row->addWidget(m_status, 1);
    row->addWidget(named(new QPushButton(QStringLiteral("Wyjdź"), bar), "Button2"));
    return bar;
}

QWidget *TFormProgram::buildPages()
{
    m_pageControl = named(new QTabWidget(this), "PageControl");
    m_pageControl->setFixedHeight(kPageControlHeight);

    auto *controlPanel = named(new QWidget(m_pageControl), "ControlPanel");
    auto *halves = new QHBoxLayout(controlPanel);
    m_outputs = new OutputsPanel(*this, controlPanel);
    m_statusPanel = new StatusPanel(*this, controlPanel);
    halves->addWidget(m_outputs);
    halves->addWidget(m_statusPanel, 1);

    m_events = new EventsPage(*this, m_pageControl);
    m_general = new GeneralSettingsPage(*this, m_pageControl);
    m_gsm = new GsmSettingsPage(*this, m_pageControl);
    m_numbers = new NumbersPage(*this, m_pageControl);
    m_numbers->setRebootDelay([this] { return m_outputs->EdTime1->text(); });
    m_consolePage = new ConsolePage(*this, m_pageControl);

    m_pageControl->addTab(controlPanel, QStringLiteral("Panel Kontroli"));
    m_pageControl->addTab(m_events, QStringLiteral("Configuracja Zdarzeń"));
    m_pageControl->addTab(named(new QWidget(m_pageControl), "Scheduler"), QStringLiteral("Scheduler"));
    m_pageControl->addTab(m_general, QStringLiteral("Ustawienia ogólne"));
    m_pageControl->addTab(m_gsm, QStringLiteral("Ustawienia GSM"));
    m_pageControl->addTab(m_numbers, QStringLiteral("Ustawienia Numerów"));
    m_pageControl->addTab(m_consolePage, QStringLiteral("Konsola"));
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
    row->addWidget(m_commandEntry, 1);
    row->addWidget(named(new QPushButton(QStringLiteral("Wyślij"), bar), "SendBtn"));
    m_clearBtn = named(new QPushButton(QStringLiteral("Wyczyść pole tekstowe"), bar), "ClearBtn");
    row->addWidget(m_clearBtn);
    return bar;
}

void TFormProgram::buildMenu()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    QMenu *file = bar->addMenu(QStringLiteral("Plik"));
    QAction *quit = file->addAction(QStringLiteral("Wyjdź"), QKeySequence(Qt::CTRL | Qt::Key_X), this,
                                    &TFormProgram::CloseBtnClick);
    quit->setObjectName(QStringLiteral("MenuItem5"));
    QMenu *text = bar->addMenu(QStringLiteral("Tekst"));
    text->addAction(QStringLiteral("Wyczyść zawartość"), this, &TFormProgram::MenuItem7Click)
        ->setObjectName(QStringLiteral("MenuItem7"));
    text->addAction(QStringLiteral("Zapisz do pliku"), this, &TFormProgram::MenuItem8Click)
        ->setObjectName(QStringLiteral("MenuItem8"));
    bar->addAction(QStringLiteral("O programie"), this, &TFormProgram::MenuItem9Click)
        ->setObjectName(QStringLiteral("MenuItem9"));
    setFixedSize(kClientWidth, kClientHeight + bar->sizeHint().height());
}

void TFormProgram::wire()
{
    connect(m_openComBtn, &QPushButton::clicked, this, &TFormProgram::OpenComBtnClick);
    connect(findChild<QPushButton *>(QStringLiteral("zaloguj")), &QPushButton::clicked, this,
            &TFormProgram::zalogujClick);
    connect(findChild<QPushButton *>(QStringLiteral("cuds")), &QPushButton::clicked, this,
            &TFormProgram::cudsClick);
    connect(findChild<QPushButton *>(QStringLiteral("Button2")), &QPushButton::clicked, this,
            &TFormProgram::CloseBtnClick);
    connect(findChild<QPushButton *>(QStringLiteral("SendBtn")), &QPushButton::clicked, this,
            &TFormProgram::SendBtnClick);
    m_commandEntry->lineEdit()->installEventFilter(this);
    connect(m_clearBtn, &QPushButton::clicked, this, &TFormProgram::ClearBtnClick);
    connect(m_link, &SerialLink::dataReady, this, &TFormProgram::LazSerialRxData);
    connect(m_link, &SerialLink::deviceLost, this, &TFormProgram::onDeviceLost);
    connect(m_pageControl, &QTabWidget::currentChanged, this, &TFormProgram::PageControlChange);
    connect(m_statusPanel, &StatusPanel::autoRefreshSwitched, this, [this](bool on) { m_clearBtn->setEnabled(!on); });
}

bool TFormProgram::isConnected() const
{
    return m_link->isOpen();
}

void TFormProgram::showStatus(bool connected)
{
    m_status->setText(connected ? QStringLiteral("Status: połączono") : QStringLiteral("Status: rozłączono"));
    QPalette colours = m_status->palette();
    colours.setColor(QPalette::WindowText, connected ? Qt::darkGreen : Qt::red);
    m_status->setPalette(colours);
}

void TFormProgram::OpenComBtnClick()
{
    if (m_link->isOpen()) {
        m_link->close();
        showStatus(false);
        return;
    }
    if (const auto failure = m_link->open(m_comBox->currentText())) {
        m_dialogs.error(this, *failure);
        return;
    }
    showStatus(true);
}

bool TFormProgram::EnsureConnection()
{
    if (m_link->isOpen())
        return true;
    if (!m_dialogs.question(this, Dialogs::Icon::Warning, QStringLiteral("Ostrzeżenie"), kConnectQuestion))
        return false;
    OpenComBtnClick();
    return m_link->isOpen();
}

void TFormProgram::WriteData(const QByteArray &bytes)
{
    m_link->write(bytes);
}

void TFormProgram::onDeviceLost()
{
    showStatus(false);
    LazSerialRxData(); // the last bytes it sent
    m_dialogs.error(this, QStringLiteral("Utracono połączenie z urządzeniem %1.").arg(m_comBox->currentText()));
}

void TFormProgram::LazSerialRxData()
{
    // A dialog opened below (the login box, an error) runs a nested event loop; bytes that
    // arrive meanwhile stay in the port's buffer and are drained here once it has closed.
    if (m_receiving)
        return;
    const QScopedValueRollback holdBack(m_receiving, true);
    while (m_link->bytesAvailable() > 0)
        appendToConsole(m_link->readAll());
}

void TFormProgram::appendToConsole(const QByteArray &chunk)
{
    m_memo.append(chunk);
    m_memoView->appended(chunk);
    MemoChange();
}

void TFormProgram::clearConsole()
{
    m_memo.clear();
    m_memoView->cleared();
    MemoChange();
}

void TFormProgram::SendBtnClick()
{
    if (!EnsureConnection())
        return;
    const QString text = m_commandEntry->currentText();
    WriteData(freeTextCommand(text));
    if (!text.isEmpty())
        m_commandEntry->addItem(text);
    m_commandEntry->setCurrentIndex(-1);
    m_commandEntry->clearEditText();
    m_commandEntry->setFocus();
}

void TFormProgram::ClearBtnClick()
{
    clearConsole();
    m_commandEntry->setFocus();
}

void TFormProgram::zalogujClick()
{
    if (!EnsureConnection())
        return;
    const auto code = m_dialogs.text(this, QStringLiteral("Vardex"), QStringLiteral("Wprowadź kod:"), {}, true);
    WriteData(deviceCommand(code.value_or(QString())));
}

void TFormProgram::cudsClick()
{
    sendOperatorCode(*this, this);
}

void TFormProgram::MenuItem7Click()
{
    clearConsole();
}

void TFormProgram::MenuItem8Click()
{
    const QString fileName = m_dialogs.saveFileName(this);
    if (fileName.isEmpty())
        return;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(m_memo.bytes()) != m_memo.size() || !file.commit())
        m_dialogs.error(this, QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileName, file.errorString()));
}

void TFormProgram::MenuItem9Click()
{
    m_about->showCentred();
}

bool TFormProgram::eventFilter(QObject *watched, QEvent *event)
{
    // ComboBoxKeyPress: Enter in the command entry sends, and goes no further (the combo box
    // would otherwise act on it a second time).
    if (watched == m_commandEntry->lineEdit() && event->type() == QEvent::KeyPress) {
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
    m_link->close();
    m_about->close();
    event->accept();
}
