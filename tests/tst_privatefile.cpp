// Files that may hold a secret, written for their owner only: new or replacing a file others could
// read, and never into or over what is not a regular file; a failed write says what the system said
// and leaves the old file as it was.
#include "files/privatefile.h"
#include "files/systemreason.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <ostream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QByteArray kSecret = "*1234\x1e" "0000\x1e" "####\r\n";

mode_t modeOf(const QString &path, bool follow = true)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    if ((follow ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0)
        return 0;
    return status.st_mode;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeOld(const QString &path, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct Target {
    const char *name;
    // Makes what stands at path before the write (nothing for a new file).
    std::function<void(const QString &path)> make;
    const char *refusal; // the end of the message when refused; nullptr when written
};

void PrintTo(const Target &target, std::ostream *out)
{
    *out << target.name;
}

class Written : public testing::TestWithParam<Target> {};

TEST_P(Written, OwnerOnlyOrRefusedAsNoFile)
{
    const Target &target = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("konsola.txt"));
    target.make(path);
    const mode_t before = modeOf(path, false);

    const std::optional<QString> failure = writePrivateFile(path, kSecret);
    if (target.refusal) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, QString::fromUtf8(target.refusal)));
        EXPECT_EQ(modeOf(path, false), before); // left as it was, not replaced by a file
        EXPECT_EQ(notARegularFile(path), failure);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 1);
        return;
    }
    ASSERT_FALSE(failure) << failure->toStdString();
    EXPECT_EQ(contents(path), kSecret);
    EXPECT_EQ(modeOf(path) & 07777, mode_t(0600));
    EXPECT_EQ(S_ISLNK(modeOf(path, false)), S_ISLNK(before)); // a link stays a link
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Written,
    testing::Values(
        Target{"new_file", [](const QString &) {}, nullptr},
        Target{"readable_by_all", [](const QString &path) { writeOld(path, 0644); }, nullptr},
        Target{"writable_by_all", [](const QString &path) { writeOld(path, 0666); }, nullptr},
        Target{"link_to_a_file",
               [](const QString &path) {
                   writeOld(path + QStringLiteral(".real"), 0644);
                   ASSERT_TRUE(QFile::link(path + QStringLiteral(".real"), path));
               },
               nullptr},
        // Opening a pipe for writing waits for a reader: the window would freeze.
        Target{"fifo", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
               "to potok nazwany (FIFO), a nie zwykły plik."},
        // Only root makes device nodes; a link to one stands for it, as a chosen /dev/full would.
        Target{"device_node", [](const QString &path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path)); },
               "to plik urządzenia, a nie zwykły plik."},
        Target{"socket",
               [](const QString &path) {
                   const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                   sockaddr_un address{};
                   address.sun_family = AF_UNIX;
                   const QByteArray name = QFile::encodeName(path);
                   ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
                   std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
                   ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
                   ::close(fd);
               },
               "to gniazdo, a nie zwykły plik."},
        Target{"folder", [](const QString &path) { ASSERT_TRUE(QDir().mkdir(path)); },
               "to folder, a nie zwykły plik."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WriteError, SaysWhatTheSystemSaidAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ustawienia.json"));
    writeOld(path, 0600);

    // A file size limit stops the write partway, as a full disk does: the first write is short
    // and says nothing, the next one fails with the system's reason.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::optional<QString> failure = writePrivateFile(path, QByteArray(64 * 1024, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(EFBIG))));
    EXPECT_EQ(contents(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no half-written file left behind

    const QString nowhere = dir.filePath(QStringLiteral("brak/plik.txt"));
    const std::optional<QString> missing = writePrivateFile(nowhere, "x");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->startsWith(QStringLiteral("Nie można zapisać pliku ") + nowhere + QStringLiteral(": ")));
    EXPECT_FALSE(missing->contains(QStringLiteral("Unknown error"))) << missing->toStdString();
}

} // namespace

// What the system said, in Polish: a phrase of its own, or the number and symbol, never the
// system's English.
TEST(SystemReason, PolishPhraseOrNumberAndSymbol)
{
    EXPECT_EQ(systemReason(ENOENT), QStringLiteral("nie ma takiego pliku ani folderu"));
    EXPECT_EQ(systemReason(EACCES), QStringLiteral("brak uprawnień"));
    EXPECT_EQ(systemReason(ENOSPC), QStringLiteral("brak miejsca na dysku"));
    EXPECT_EQ(systemReason(EXDEV), QStringLiteral("błąd systemu 18 (EXDEV)"));
    EXPECT_EQ(systemReason(99999), QStringLiteral("błąd systemu 99999"));
}
