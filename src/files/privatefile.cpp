#include "files/privatefile.h"

#include "files/systemreason.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

QString failure(const QString &fileName, const QString &why)
{
    return QStringLiteral("Nie można zapisać pliku %1: %2").arg(fileName, why);
}

// What the system said of the call that has just failed, in Polish.
QString failedNow(const QString &fileName)
{
    const int error = errno;
    return failure(fileName, (error ? systemReason(error) : QStringLiteral("błąd zapisu")) + u'.');
}

} // namespace

QString notARegularFileReason(unsigned mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("to folder, a nie zwykły plik");
    if (S_ISFIFO(mode))
        return QStringLiteral("to potok nazwany (FIFO), a nie zwykły plik");
    if (S_ISSOCK(mode))
        return QStringLiteral("to gniazdo, a nie zwykły plik");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("to plik urządzenia, a nie zwykły plik");
    return QStringLiteral("to nie jest zwykły plik");
}

std::optional<QString> notARegularFile(const QString &fileName)
{
    struct stat status {};
    if (::stat(QFile::encodeName(fileName).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt; // not there yet, or a file: writing will tell
    return notARegularFileRefusal(fileName, status.st_mode);
}

QString notARegularFileRefusal(const QString &fileName, unsigned mode)
{
    return failure(fileName, notARegularFileReason(mode) + u'.');
}

namespace {

std::optional<QString> writeWholeFile(const QString &fileName, QByteArrayView bytes, bool ownerOnly)
{
    if (const auto refused = notARegularFile(fileName))
        return refused;
    QSaveFile file(fileName);
    // Unbuffered, so that each write below reaches the system and a failure carries its reason.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failedNow(fileName);
    // The new file takes the old one's permissions: set them before anything is written into it.
    if (ownerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failedNow(fileName);
    // A write that stops short (a full disk) reports nothing; the next one reports why.
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return failedNow(fileName);
        done += written;
    }
    if (!file.commit())
        return failedNow(fileName);
    return std::nullopt;
}

} // namespace

std::optional<QString> writePrivateFile(const QString &fileName, QByteArrayView bytes)
{
    return writeWholeFile(fileName, bytes, true);
}

std::optional<QString> writeFileAtomically(const QString &fileName, QByteArrayView bytes)
{
    return writeWholeFile(fileName, bytes, false);
}
