// The main window's side of the connection: the status label, the button that opens and closes
// the port, and what the window does when the device goes away and comes back.
#include "shell/formprogram.h"

#include "common/named.h"
#include "control/statuspanel.h"
#include "shell/connection.h"
#include "shell/logingate.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>

void TFormProgram::wireConnection()
{
    m_awayNotice = named(new QLabel(statusBar()), "AwayNotice");
    QPalette colours = m_awayNotice->palette();
    colours.setColor(QPalette::WindowText, Qt::red);
    m_awayNotice->setPalette(colours);
    // Beside the passing messages, never hidden by them, for as long as the device is away.
    statusBar()->addPermanentWidget(m_awayNotice);
    m_awayNotice->hide();

    connect(m_connection, &Connection::opened, this, &TFormProgram::onOpened);
    connect(m_connection, &Connection::closed, this, &TFormProgram::onClosedByHand);
    connect(m_connection, &Connection::lost, this, &TFormProgram::onDeviceLost);
    connect(m_connection, &Connection::reconnected, this, &TFormProgram::onReconnected);
    connect(m_connection, &Connection::awaitingEnded, this, &TFormProgram::onAwaitingEnded);
    connect(m_connection, &Connection::refusedWhileAway, this, [this] {
        notify(QStringLiteral("Urządzenie %1 jest odłączone: nic nie wysłano. Program połączy się z nim sam, gdy "
                              "wróci.")
                   .arg(m_connection->devicePath()));
    });
}

void TFormProgram::addReconnectAction(QMenu *menu)
{
    QAction *reconnect = menu->addAction(QStringLiteral("Połącz ponownie &automatycznie"));
    reconnect->setObjectName(QStringLiteral("MenuReconnect"));
    reconnect->setCheckable(true);
    reconnect->setChecked(m_connection->isReconnecting());
    reconnect->setToolTip(QStringLiteral("Gdy urządzenie zniknie i wróci (ten sam numer seryjny USB albo ta sama "
                                         "ścieżka), port zostanie otwarty ponownie"));
    connect(reconnect, &QAction::toggled, m_connection, &Connection::setReconnecting);
}

void TFormProgram::showStatus(bool connected)
{
    m_status->setText(connected ? QStringLiteral("Status: połączono") : QStringLiteral("Status: rozłączono"));
    QPalette colours = m_status->palette();
    colours.setColor(QPalette::WindowText, connected ? Qt::darkGreen : Qt::red);
    m_status->setPalette(colours);
}

void TFormProgram::showAwayNotice(const QString &text)
{
    m_awayNotice->setText(text);
    m_awayNotice->setVisible(!text.isEmpty());
}

void TFormProgram::OpenComBtnClick()
{
    if (m_connection->isOpen())
        m_connection->close();
    else
        m_connection->open();
}

void TFormProgram::onOpened()
{
    m_login->commandSent(); // a locked controller may greet with its question
    showStatus(true);
    showAwayNotice({});
    m_statusPanel->waitForDevice(false);
    notify(QStringLiteral("Połączono z urządzeniem %1.").arg(m_connection->devicePath()));
}

// Told once, in the status bar and the console, with no box to click before the device may come
// back. While it is awaited the refresh stays ticked and waits; otherwise it would ask to connect
// every second, so it stops.
void TFormProgram::onDeviceLost()
{
    showStatus(false);
    const QString lost = QStringLiteral("Utracono połączenie z urządzeniem %1.").arg(m_connection->devicePath());
    if (m_connection->isAwaitingDevice()) {
        m_statusPanel->waitForDevice(true);
        const QString awaited = lost + QStringLiteral(" Program połączy się z nim sam, gdy wróci.");
        m_console.noteConnection(awaited);
        showAwayNotice(awaited);
        return;
    }
    m_console.noteConnection(lost);
    showAwayNotice(m_statusPanel->stopAutoRefresh() ? lost + u' ' + kAutoRefreshStopped : lost);
}

void TFormProgram::onReconnected()
{
    const QString path = m_connection->devicePath();
    // The same device may come back on another port: the box names the one open.
    if (m_comBox->currentText() != path)
        m_comBox->setEditText(path);
    const QString back = QStringLiteral("Połączono ponownie z urządzeniem %1.").arg(path);
    m_console.noteConnection(back);
    notify(back);
}

void TFormProgram::onAwaitingEnded()
{
    m_statusPanel->waitForDevice(false);
    const QString ended = QStringLiteral("Przestano czekać na urządzenie %1.").arg(m_connection->devicePath());
    m_console.noteConnection(ended);
    showAwayNotice({});
    notify(m_statusPanel->stopAutoRefresh() ? ended + u' ' + kAutoRefreshStopped : ended);
}

// Closed by the user: a refresh left running would ask to connect again a second later.
void TFormProgram::onClosedByHand()
{
    showStatus(false);
    showAwayNotice({});
    const QString closed = QStringLiteral("Rozłączono z urządzeniem %1.").arg(m_connection->devicePath());
    notify(m_statusPanel->stopAutoRefresh() ? closed + u' ' + kAutoRefreshStopped : closed);
}
