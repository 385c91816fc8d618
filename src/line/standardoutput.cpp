#include "line/standardoutput.h"

#include "line/interruption.h"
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
off_t pieceStart(int fd, bool &regular)
{
    struct stat status {};
    regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND))
        return status.st_size;
    return ::lseek(fd, 0, SEEK_CUR);
}

// Waits until fd takes bytes; false when a signal came while it took none. Output that has room
// goes out whole though a signal waits: the signal is only there to free a writer that is stuck,
// and the event loop takes it afterwards.
bool waitForRoom(int fd)
{
    pollfd fds[2] = {{fd, POLLOUT, 0}, {Interruption::signalDescriptor(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    for (;;) {
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true; // the write says what is wrong
        }
        if (fds[0].revents != 0)
            return true; // room, or an error the write tells
        if (count == 2 && (fds[1].revents & POLLIN)) {
            Interruption::takeSignals();
            return false;
        }
        return true;
    }
}

// Writes the piece whole; on failure cuts off what went of it (a regular file, when cut) and
// sets the error.
StandardOutput::Written writeWhole(int fd, QByteArrayView bytes, bool cut, int &error)
{
    bool regular = false;
    const off_t start = pieceStart(fd, regular);
    for (qsizetype done = 0; done < bytes.size();) {
        if (!regular && !waitForRoom(fd))
            return StandardOutput::Written::Interrupted;
        const size_t size = regular ? size_t(bytes.size() - done) : std::min(kChunk, size_t(bytes.size() - done));
        const ssize_t written = ::write(fd, bytes.data() + done, size);
        if (written > 0) {
            done += written;
            continue;
        }
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue; // non-blocking output (set by another program sharing it) waits in poll
        error = written == 0 ? EIO : errno;
        if (cut && start >= 0 && done > 0) {
            [[maybe_unused]] const int cutOff = ::ftruncate(fd, start);
        }
        return StandardOutput::Written::Failed;
    }
    return StandardOutput::Written::Done;
}

} // namespace

StandardOutput::Written StandardOutput::write(QByteArrayView bytes)
{
    if (g_failedWith)
        return Written::Failed;
    return writeWhole(STDOUT_FILENO, bytes, true, g_failedWith);
}

void StandardOutput::writeError(QByteArrayView bytes)
{
    int ignored = 0; // nowhere left to say it
    writeWhole(STDERR_FILENO, bytes, false, ignored);
}

QString StandardOutput::failure()
{
    if (!g_failedWith)
        return {};
    return QStringLiteral("Nie można pisać na standardowe wyjście: %1.").arg(systemReason(g_failedWith));
}
