#include "shell/connection.h"

#include "common/dialogs.h"
#include "link/seriallink.h"

#include <QWidget>

namespace {
const QString kConnectQuestion =
    QStringLiteral("Nie ustanowiono połączenia z urządzeniem, czy chcesz ustanowić połączenie?");
} // namespace

Connection::Connection(Dialogs &dialogs, QWidget *window, std::function<QString()> devicePath)
    : QObject(window)
    , m_dialogs(dialogs)
    , m_window(window)
    , m_devicePath(std::move(devicePath))
    , m_link(new SerialLink(this))
{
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
    const QString path = m_devicePath();
    if (const auto failure = m_link->open(path)) {
        m_dialogs.error(m_window, *failure);
        return false;
    }
    m_openedPath = path;
    emit opened();
    return true;
}

void Connection::close()
{
    if (!m_link->isOpen())
        return;
    m_link->close();
    emit closed();
}

bool Connection::EnsureConnection()
{
    if (m_link->isOpen())
        return true;
    if (!m_dialogs.question(m_window, Dialogs::Icon::Warning, kWarningTitle, kConnectQuestion))
        return false;
    return open();
}

bool Connection::write(const QByteArray &bytes)
{
    if (m_link->isOpen() && m_link->write(bytes)) {
        emit written(bytes);
        return true;
    }
    reportWriteFailure();
    return false;
}

void Connection::reportWriteFailure()
{
    m_dialogs.error(m_window,
                    QStringLiteral("Nie udało się wysłać polecenia do urządzenia %1. Sprawdź połączenie.")
                        .arg(m_openedPath));
}

void Connection::onDeviceLost(const QByteArray &lastBytes)
{
    emit lost();
    if (!lastBytes.isEmpty())
        emit dataReceived(lastBytes);
    m_dialogs.error(m_window, QStringLiteral("Utracono połączenie z urządzeniem %1.").arg(m_openedPath));
}
