/*
 * Creates files that must not replace or write through anything already present, and prepares the
 * folder they go into. A file is claimed by an exclusive open, trying numbered names until one is
 * free, then restricted to its owner, filled and closed; a failure after the open removes it
 * again. The folder check is separate and is not called by the file creation, so a caller wanting
 * both runs it first. Errors come back as Polish sentences naming the path.
 */
#include "files/newfile.h"

#include "files/systemreason.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough for any bench: past this many reports of one name something else is at work.
constexpr int kMaxSuffix = 1000;

// Number 1 is the plain name; 2 turns "raport.json" into "raport-2.json".
QString withSuffix(const QString &fileName, int number)
{
    if (number == 1)
        return fileName;
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString suffix = QStringLiteral("-%1").arg(number);
    // Covers no dot at all, a dot that belongs to a folder ("a.b/raport") and a name that starts
    // with its only dot: ".profil" becomes ".profil-2", not "-2.profil".
    if (dot <= slash + 1)
        return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

QString notWritten(const QString &fileName, const QString &why)
{
    return QStringLiteral("Nie można zapisać pliku %1: %2.").arg(fileName, why);
}

QString folderRefused(const QString &folder, const QString &why)
{
    return QStringLiteral("Nie można zapisywać w folderze %1: %2.").arg(folder, why);
}

// On false, errno holds the reason; a write of 0 bytes sets none, so EIO stands in for it.
bool writeAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

CreatedFile createNewPrivateFile(const QString &fileName, QByteArrayView bytes)
{
    for (int number = 1; number <= kMaxSuffix; ++number) {
        const QString name = withSuffix(fileName, number);
        const QByteArray native = QFile::encodeName(name);
        // O_EXCL makes the test for a free name and the creation one step, so two programs cannot
        // both get the same name.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                              S_IRUSR | S_IWUSR);
        if (fd < 0) {
            if (errno == EEXIST)
                continue; // a file, a link or anything else of that name: never written through
            return {{}, notWritten(name, systemReason(errno))};
        }
        // The process's umask may only have narrowed it; nothing may have widened it.
        bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, bytes);
        // Saved at once, as close and unlink may overwrite errno; a failed close counts only if
        // the writing had succeeded.
        int error = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
        if (written)
            return {name, std::nullopt};
        ::unlink(native.constData());
        return {{}, notWritten(name, systemReason(error))};
    }
    return {{}, notWritten(fileName, QStringLiteral("zajęte są wszystkie nazwy do %1").arg(withSuffix(fileName, kMaxSuffix)))};
}

std::optional<QString> prepareFolderForFiles(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0) {
        if (errno != ENOENT)
            return folderRefused(folder, systemReason(errno));
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent))
            return folderRefused(folder, QStringLiteral("nie można utworzyć folderu %1").arg(parent));
        // Only the last folder is made here with 0700; mkpath has made those above it.
        if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return folderRefused(folder, systemReason(errno));
        return prepareFolderForFiles(folder); // made, or made meanwhile by another: checked as found
    }
    if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0)
        return folderRefused(folder, QStringLiteral("to dowiązanie symboliczne innego użytkownika"));
    // lstat described the link itself; stat follows it, so a link leading nowhere is refused here.
    struct stat target {};
    if (::stat(native.constData(), &target) != 0)
        return folderRefused(folder, systemReason(errno));
    if (!S_ISDIR(target.st_mode))
        return folderRefused(folder, QStringLiteral("to nie jest folder"));
    // Adding a file to a folder takes both write and search permission.
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return folderRefused(folder, systemReason(errno));
    return std::nullopt;
}
