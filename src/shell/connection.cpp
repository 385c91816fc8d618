#include "shell/connection.h"

#include "common/dialogs.h"
#include "core/settingstext.h"
#include "link/devicereturn.h"
#include "link/seriallink.h"

#include <QEventLoop>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWidget>

namespace {
const QString kConnectQuestion =
    QStringLiteral("Nie ustanowiono połączenia z urządzeniem, czy chcesz ustanowić połączenie?");

// "nie wysłano 1 polecenia", "nie wysłano 3 poleceń": after a negation both take the genitive.
QString commandsNotSent(int count, const QString &bound = {})
{
    return QStringLiteral("nie wysłano %1%2 %3").arg(bound).arg(count).arg(count == 1 ? u"polecenia" : u"poleceń");
}
} // namespace

Connection::Connection(Dialogs &dialogs, QWidget *window, std::function<QString()> devicePath)
    : QObject(window)
    , m_dialogs(dialogs)
    , m_window(window)
    , m_devicePath(std::move(devicePath))
    , m_link(new SerialLink(this, PortHolder::Window))
    , m_return(new DeviceReturn([this](const QString &path) { return m_link->open(path); }, nullptr, this))
{
    connect(m_return, &DeviceReturn::returned, this, &Connection::onDeviceReturned);
    // Asked from the event loop, once the look at the ports has returned.
    connect(m_return, &DeviceReturn::otherDevice, this, &Connection::askAboutOtherDevice, Qt::QueuedConnection);
    connect(m_return, &DeviceReturn::gaveUp, this, [this](const QString &failure) {
        m_claim.release();
        emit awaitingEnded();
        m_dialogs.error(m_window, failure);
    });
    connect(m_link, &SerialLink::dataReceived, this, &Connection::dataReceived);
    connect(m_link, &SerialLink::deviceLost, this, &Connection::onDeviceLost);
    connect(m_link, &SerialLink::writeFailed, this, &Connection::reportWriteFailure);
}

bool Connection::isOpen() const
{
    return m_link->isOpen();
}

bool Connection::open()
{
    if (m_link->isOpen())
        return true;
    // The user takes over from the waiting for a lost device.
    const bool wasAwaiting = isAwaitingDevice();
    m_return->stop();
    const QString path = m_devicePath();
    if (const auto failure = m_link->open(path)) {
        m_claim.release();
        if (wasAwaiting)
            emit awaitingEnded();
        m_dialogs.error(m_window, *failure);
        return false;
    }
    claimOpened(path);
    emit opened();
    return true;
}

// The link claims the port while it is open; this claim goes on while the device is awaited.
void Connection::claimOpened(const QString &path)
{
    m_openedPath = path;
    m_openedSerialNumber = m_return->probe().serialNumberAt(path);
    m_claim.take(PortHolder::Window, path, m_openedSerialNumber);
}

bool Connection::isAwaitingDevice() const
{
    return m_return->isAwaiting();
}

void Connection::setPortProbe(const PortProbe *probe)
{
    m_return->setProbe(probe);
}

void Connection::setReconnecting(bool on)
{
    m_reconnecting = on;
    if (!on && isAwaitingDevice())
        stopAwaiting();
}

void Connection::stopAwaiting()
{
    m_return->stop();
    m_claim.release();
    emit awaitingEnded();
}

void Connection::onDeviceReturned(const QString &path)
{
    claimOpened(path);
    emit opened();
    emit reconnected();
}

// Another device on the lost one's path may be another controller: never taken unasked.
void Connection::askAboutOtherDevice(const QString &path, const QString &serialNumber)
{
    if (!isAwaitingDevice())
        return;
    const auto described = [](const QString &serial) {
        return serial.isEmpty() ? QStringLiteral("bez numeru seryjnego")
                                : QStringLiteral("numer seryjny %1").arg(displayText(serial.toUtf8()));
    };
    const bool take = m_dialogs.question(
        m_window, Dialogs::Icon::Question, kWarningTitle,
        QStringLiteral("Pod %1 jest teraz inne urządzenie (%2) niż to, z którym program był połączony (%3). "
                       "Połączyć się z nim?")
            .arg(path, described(serialNumber), described(m_openedSerialNumber)));
    if (take)
        m_return->takeOther(true);
    else
        stopAwaiting();
}

void Connection::close()
{
    if (!m_link->isOpen() || m_closing)
        return;
    const QScopedValueRollback closing(m_closing, true);
    const Drain drain = sendQueued();
    // The device may have gone away meanwhile: that has been told already.
    if (!m_link->isOpen())
        return;
    const bool stalled = drain == Drain::Stalled;
    const int unsent = m_link->close(stalled ? SerialLink::Held::Drop : SerialLink::Held::Deliver);
    m_claim.release();
    emit closed();
    if (unsent > 0) {
        m_cutPath = m_openedPath;
        tellUnsent(unsent, stalled);
    }
}

// Waits, with the event loop running, until every queued byte has gone to the device, the user
// cancels, the device takes nothing for the stall limit, or the program quits.
Connection::Drain Connection::sendQueued()
{
    if (m_link->bytesQueued() == 0)
        return Drain::Sent;
    const qint64 total = m_link->bytesQueued();
    Drain drain = Drain::Interrupted;
    QEventLoop loop;
    const auto end = [&](Drain how) {
        drain = how;
        loop.quit();
    };
    QTimer stalled;
    stalled.setSingleShot(true);
    connect(&stalled, &QTimer::timeout, &loop, [&] { end(Drain::Stalled); });
    std::unique_ptr<ProgressBox> box;
    QTimer::singleShot(kProgressDelay, &loop, [&] {
        box = m_dialogs.progress(m_window, QStringLiteral("Zamykanie portu"),
                                 QStringLiteral("Wysyłanie poleceń czekających w kolejce do urządzenia %1…")
                                     .arg(m_openedPath),
                                 [&] { end(Drain::Cancelled); });
        box->setProgress(total - m_link->bytesQueued(), total);
    });
    connect(m_link, &SerialLink::bytesSent, &loop, [&] {
        if (m_link->bytesQueued() == 0)
            end(Drain::Sent);
        stalled.start();
        if (box)
            box->setProgress(total - m_link->bytesQueued(), total);
    });
    connect(m_link, &SerialLink::deviceLost, &loop, [&] { end(Drain::Interrupted); });
    stalled.start(m_stallLimit);
    loop.exec();
    return drain;
}

// Never ended with a line end of its own: a cut command completed would run. From a device that
// stopped taking bytes, what the system held for it was dropped as well: more may be missing.
void Connection::tellUnsent(int commands, bool stalled)
{
    QString text = stalled ? QStringLiteral("Urządzenie %1 przestało przyjmować polecenia; ").arg(m_openedPath) +
                                 commandsNotSent(commands, QStringLiteral("co najmniej "))
                           : QStringLiteral("Port %1 zamknięto przed końcem wysyłania; ").arg(m_openedPath) +
                                 commandsNotSent(commands);
    text += QStringLiteral(". Urządzenie może trzymać niedokończony wiersz, do którego zostanie doklejone "
                           "następne polecenie.");
    m_dialogs.error(m_window, text);
}

bool Connection::EnsureConnection()
{
    if (m_link->isOpen())
        return true;
    if (isAwaitingDevice()) {
        emit refusedWhileAway();
        return false;
    }
    if (!m_dialogs.question(m_window, Dialogs::Icon::Warning, kWarningTitle, kConnectQuestion))
        return false;
    return open();
}

bool Connection::write(const SentCommand &command)
{
    // Closing waits for what is queued; nothing new joins it.
    if (m_closing || !mayGoOnAfterCut())
        return false;
    if (m_link->isOpen() && m_link->write(command.line())) {
        emit written(command);
        return true;
    }
    reportWriteFailure();
    return false;
}

// After a close that cut a command, the first command to the same device is sent only when the
// user agrees; asked once, whatever the answer.
bool Connection::mayGoOnAfterCut()
{
    if (m_cutPath.isEmpty() || m_cutPath != m_openedPath || !m_link->isOpen())
        return true;
    m_cutPath.clear();
    return m_dialogs.question(
        m_window, Dialogs::Icon::Warning, kWarningTitle,
        QStringLiteral("Przy ostatnim zamykaniu portu %1 nie wszystkie polecenia zostały wysłane i urządzenie "
                       "może trzymać niedokończony wiersz. To polecenie zostanie do niego doklejone, więc "
                       "urządzenie może go nie zrozumieć albo zrozumieć inaczej. Wysłać je mimo to?")
            .arg(m_openedPath));
}

void Connection::reportWriteFailure()
{
    m_dialogs.error(m_window,
                    QStringLiteral("Nie udało się wysłać polecenia do urządzenia %1. Sprawdź połączenie.")
                        .arg(m_openedPath));
}

// Told by the window, without a box to click before the device may come back.
void Connection::onDeviceLost(const QByteArray &lastBytes)
{
    if (const DeviceIdentity lost{m_openedPath, m_openedSerialNumber}; m_reconnecting && lost.isRecognisable()) {
        m_return->await(lost);
        // Kept by its path and serial number: the node it led to is no longer its own.
        m_claim.take(PortHolder::Window, lost.path, lost.serialNumber);
    } else {
        m_claim.release();
    }
    emit lost();
    if (!lastBytes.isEmpty())
        emit dataReceived(lastBytes);
}
