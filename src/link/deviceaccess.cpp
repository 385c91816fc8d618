/*
 * Explains in words for the user why a serial device could not be opened. For refused access it
 * compares the device's group and mode with the groups the account database lists for the user.
 * For a busy device it collects holders from the lock file and from the open files under /proc,
 * then words the answer by who was found. Everything is looked up afresh on each call, and a
 * lookup that fails leads to a more general message.
 */
#include "link/deviceaccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {
// What another process calls itself is its own text: nothing in it may act on a terminal or box.
QString programOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // A process may end between being found and being asked; its name is then empty, and
    // deviceBusyReason shows "?".
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    QString name = QString::fromUtf8(comm.read(64)).trimmed();
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    return name;
}

// The lock file of the UUCP convention (/run/lock/LCK..ttyACM0), holding the owner's PID.
qint64 lockOwner(const QString &device)
{
    // Only the last part of the path counts, so device must be the resolved node: /dev/ttyACM0
    // gives LCK..ttyACM0, a by-id link would not.
    const QString name = QStringLiteral("LCK..") + QFileInfo(device).fileName();
    for (const QString &folder : {QStringLiteral("/run/lock"), QStringLiteral("/var/lock")}) {
        QFile lock(folder + u'/' + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        // The PID is text and may be padded: "      1234\n" reads as 1234. A lock whose process is
        // no longer in /proc is stale and passed over.
        const qint64 pid = lock.read(32).trimmed().toLongLong(&ok);
        if (ok && pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)))
            return pid;
    }
    return 0;
}

bool accountListedIn(gid_t group)
{
    // This asks the account database, not the running process, so a group granted after login
    // already counts. accessRefusedReason relies on that difference.
    const passwd *account = ::getpwuid(::getuid());
    if (!account)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // When the array is too small, getgrouplist returns -1 and leaves the needed size in count:
    // for 80 groups the first call fails and the second has room.
    if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0) {
        groups.resize(size_t(count));
        if (::getgrouplist(account->pw_name, account->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    // Cut to the groups really returned. With three groups, the 61 zeros left over would otherwise
    // match group 0.
    groups.resize(size_t(count));
    return std::find(groups.cbegin(), groups.cend(), group) != groups.cend();
}
} // namespace

QList<DeviceHolder> deviceHolders(const QString &path)
{
    // Links under /proc/PID/fd name the real node, so the path is resolved first. A path that
    // leads nowhere has no holders.
    const QString device = QFileInfo(path).canonicalFilePath();
    QList<DeviceHolder> holders;
    if (device.isEmpty())
        return holders;
    const qint64 self = ::getpid();
    const auto add = [&](qint64 pid) {
        // This process is left out, and a program found both by its lock and by an open file is
        // listed once.
        if (pid == self || std::any_of(holders.cbegin(), holders.cend(), [&](const DeviceHolder &h) { return h.pid == pid; }))
            return;
        holders.append({pid, programOf(pid)});
    };
    // The lock file can name an owner whose open files this user may not list.
    if (const qint64 locked = lockOwner(device))
        add(locked);
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : processes) {
        bool ok = false;
        // Only the numeric entries of /proc are processes.
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(entry);
        // Device files are listed only with QDir::System. A folder this user may not read gives an
        // empty list, so that process is passed over.
        for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds + u'/' + fd) == device) {
                add(pid);
                break;
            }
        }
    }
    return holders;
}

QString accessRefusedReason(const QString &path)
{
    struct stat node {};
    const group *owner = ::stat(QFile::encodeName(path).constData(), &node) == 0 ? ::getgrgid(node.st_gid) : nullptr;
    // Joining the group helps only if it may both read and write: mode 0660 goes on, 0640 and 0600
    // get the general message, as does a group without a name.
    if (!owner || (node.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return QStringLiteral("Brak dostępu do urządzenia: system nie pozwala temu kontu go otworzyć.");
    // Copied at once, since getgrgid returns a static record that later group lookups may
    // overwrite.
    const QString group = QString::fromLocal8Bit(owner->gr_name);
    if (accountListedIn(node.st_gid))
        return QStringLiteral("Brak dostępu do urządzenia: należy ono do grupy %1. Twoje konto już do niej należy, "
                              "ale ta sesja zaczęła się wcześniej: wyloguj się i zaloguj ponownie.")
            .arg(group);
    return QStringLiteral("Brak dostępu do urządzenia: należy ono do grupy %1, a Twoje konto do niej nie należy. "
                          "Dostęp daje polecenie\n    sudo usermod -aG %1 $USER\npo którym trzeba się wylogować i "
                          "zalogować ponownie.")
        .arg(group);
}

QString deviceBusyReason(const QString &path)
{
    const QList<DeviceHolder> holders = deviceHolders(path);
    // ModemManager is looked for first, even among several holders, because waiting helps there
    // and closing a program does not. Its name fits the 15 characters the kernel keeps in comm.
    if (std::any_of(holders.cbegin(), holders.cend(),
                    [](const DeviceHolder &h) { return h.program == QLatin1String("ModemManager"); }))
        return QStringLiteral(
            "Urządzenie zajmuje ModemManager, który przez kilka sekund po podłączeniu sprawdza, czy nowe "
            "urządzenie ttyACM nie jest modemem. Odczekaj chwilę i spróbuj ponownie; na stałe pomaga reguła "
            "udev, która każe mu pomijać sterownik (README, „Podłączanie sterownika”).");
    // No holder found does not mean the device is free: its holder may belong to another user, so
    // the text names no program as certain.
    if (holders.isEmpty())
        return QStringLiteral("Urządzenie jest zajęte: używa go inny program. ModemManager sprawdza nowe "
                              "urządzenia ttyACM przez kilka sekund po ich podłączeniu; odczekaj chwilę i "
                              "spróbuj ponownie.");
    QStringList named;
    for (const DeviceHolder &holder : holders)
        named.append(QStringLiteral("%1 (PID %2)")
                         .arg(holder.program.isEmpty() ? QStringLiteral("?") : holder.program)
                         .arg(holder.pid));
    return QStringLiteral("Urządzenie jest zajęte: używa go inny program: %1. Zamknij go i spróbuj ponownie.")
        .arg(named.join(QStringLiteral(", ")));
}
