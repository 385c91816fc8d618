/*
 * Reads a bounded part of a file through one descriptor, whose type is checked before its data is
 * read.
 */
#include "files/readfile.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileRead readRegularFile(const QString &fileName, qint64 limit)
{
    FileRead read;
    // O_NOCTTY keeps a terminal opened by mistake from becoming the process's controlling
    // terminal.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        read.error = errno;
        return read;
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        read.outcome = FileRead::Outcome::ReadFailed;
        read.error = errno;
        return read;
    }
    read.mode = status.st_mode;
    if (!S_ISREG(status.st_mode)) {
        read.outcome = FileRead::Outcome::NotRegular;
        return read;
    }
    char chunk[64 * 1024];
    while (read.bytes.size() < limit) {
        // Asking only for what is left keeps bytes within limit: with a limit of 70000, after a
        // full first read of 65536 the next asks for 4464.
        const ssize_t got = ::read(fd, chunk, size_t(std::min<qint64>(qint64(sizeof chunk), limit - read.bytes.size())));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Bytes read before the failure stay in the result, so outcome must be checked first.
            read.outcome = FileRead::Outcome::ReadFailed;
            read.error = errno;
            return read;
        }
        if (got == 0)
            break;
        read.bytes.append(chunk, got);
    }
    read.outcome = FileRead::Outcome::Read;
    return read;
}
