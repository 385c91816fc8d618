#include "link/portclaims.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <map>
#include <mutex>

namespace {

struct Claim {
    PortHolder holder;
    QStringList names; // the path as given, made absolute, and the node it led to when claimed
    QString serialNumber;
};

struct Registry {
    std::mutex mutex;
    std::map<quint64, Claim> claims; // guarded by mutex
    quint64 lastId = 0;
};

Registry &registry()
{
    static Registry shared;
    return shared;
}

// The names a port goes by: the path as the serial port library reads it (a bare name is under
// /dev), and the device node it leads to now. A path that leads nowhere (a device away) is only
// its own name.
QStringList namesOf(const QString &path)
{
    const bool bare = !path.startsWith(u'/') && !path.startsWith(QLatin1String("./")) &&
                      !path.startsWith(QLatin1String("../"));
    const QFileInfo info(bare ? QStringLiteral("/dev/") + path : path);
    QStringList names{QDir::cleanPath(info.absoluteFilePath())};
    const QString node = info.canonicalFilePath();
    if (!node.isEmpty() && node != names.first())
        names.append(node);
    return names;
}

bool samePort(const Claim &claim, const QStringList &names, const QString &serialNumber)
{
    if (!serialNumber.isEmpty() && claim.serialNumber == serialNumber)
        return true;
    for (const QString &name : names)
        if (claim.names.contains(name))
            return true;
    return false;
}

// Under the registry's lock.
std::optional<PortHolder> otherHolder(const Registry &shared, quint64 own, PortHolder asker, const QStringList &names,
                                      const QString &serialNumber)
{
    for (const auto &[id, claim] : shared.claims)
        if (id != own && claim.holder != asker && samePort(claim, names, serialNumber))
            return claim.holder;
    return std::nullopt;
}

} // namespace

QString portHolderName(PortHolder holder)
{
    switch (holder) {
    case PortHolder::Window:
        return QStringLiteral("okno główne programu");
    case PortHolder::Bench:
        return QStringLiteral("stanowisko seryjne");
    case PortHolder::Line:
        break;
    }
    return QStringLiteral("inne połączenie tego programu");
}

QString portHeldReason(PortHolder holder)
{
    return QStringLiteral("Portu używa już %1. Dwa połączenia na jednej linii pomieszałyby polecenia: otwórz go, "
                          "gdy %1 go zwolni.")
        .arg(portHolderName(holder));
}

PortClaim::PortClaim(PortClaim &&other) noexcept
    : m_id(std::exchange(other.m_id, 0))
{
}

PortClaim &PortClaim::operator=(PortClaim &&other) noexcept
{
    if (this != &other) {
        release();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

std::optional<PortHolder> PortClaim::take(PortHolder holder, const QString &path, const QString &serialNumber)
{
    const QStringList names = namesOf(path);
    Registry &shared = registry();
    const std::lock_guard lock(shared.mutex);
    if (const auto other = otherHolder(shared, m_id, holder, names, serialNumber)) {
        shared.claims.erase(std::exchange(m_id, 0));
        return other;
    }
    if (m_id == 0)
        m_id = ++shared.lastId;
    shared.claims.insert_or_assign(m_id, Claim{holder, names, serialNumber});
    return std::nullopt;
}

void PortClaim::release()
{
    if (m_id == 0)
        return;
    Registry &shared = registry();
    const std::lock_guard lock(shared.mutex);
    shared.claims.erase(std::exchange(m_id, 0));
}
