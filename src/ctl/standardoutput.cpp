#include "ctl/standardoutput.h"

#include "ctl/interruption.h"
#include "files/systemreason.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pipe or a terminal takes at least this much once it says it has room, so a write of no more
// never blocks.
constexpr size_t kChunk = 512;

int g_failedWith = 0;

// Where the piece starts on a regular file, to cut a failed piece off again; -1 elsewhere.
off_t pieceStart(bool &regular)
{
    struct stat status {};
    regular = ::fstat(STDOUT_FILENO, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular)
        return -1;
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND))
        return status.st_size;
    return ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
}

// Waits until standard output takes bytes; false when a signal came first.
bool waitForRoom()
{
    pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {Interruption::signalDescriptor(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    for (;;) {
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true; // the write says what is wrong
        }
        if (count == 2 && (fds[1].revents & POLLIN)) {
            Interruption::takeSignals();
            return false;
        }
        return true;
    }
}

} // namespace

StandardOutput::Written StandardOutput::write(QByteArrayView bytes)
{
    if (g_failedWith)
        return Written::Failed;
    bool regular = false;
    const off_t start = pieceStart(regular);
    for (qsizetype done = 0; done < bytes.size();) {
        if (!regular && !waitForRoom())
            return Written::Interrupted;
        const size_t size = regular ? size_t(bytes.size() - done) : std::min(kChunk, size_t(bytes.size() - done));
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, size);
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue; // non-blocking output (set by another program sharing it) waits in poll
        g_failedWith = written == 0 ? EIO : errno;
        if (start >= 0 && done > 0) {
            [[maybe_unused]] const int cut = ::ftruncate(STDOUT_FILENO, start);
        }
        return Written::Failed;
    }
    return Written::Done;
}

QString StandardOutput::failure()
{
    if (!g_failedWith)
        return {};
    return QStringLiteral("Nie można pisać na standardowe wyjście: %1.").arg(systemReason(g_failedWith));
}
