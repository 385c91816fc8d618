// Files that may hold a secret, written for their owner only: new or replacing a file others could
// read, and never into or over what is not a regular file; a failed write says what the system said
// and leaves the old file as it was.
#include "files/newfile.h"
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

// Runs write with files limited to 4 KB, as a full disk would stop it: the first write is short
// and says nothing, the next one fails with the system's reason (EFBIG, SIGXFSZ ignored).
void underFileSizeLimit(const std::function<void()> &write)
{
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    write();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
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

    std::optional<QString> failure;
    underFileSizeLimit([&] { failure = writePrivateFile(path, QByteArray(64 * 1024, 'x')); });

    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, QStringLiteral("Nie można zapisać pliku %1: plik jest za duży.").arg(path));
    EXPECT_EQ(contents(path), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no half-written file left behind

    const QString nowhere = dir.filePath(QStringLiteral("brak/plik.txt"));
    const std::optional<QString> missing = writePrivateFile(nowhere, "x");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->startsWith(QStringLiteral("Nie można zapisać pliku ") + nowhere + QStringLiteral(": ")));
    EXPECT_FALSE(missing->contains(QStringLiteral("Unknown error"))) << missing->toStdString();
}

// A new report in a folder others write into: whatever already holds the name (a file, a planted
// link to the user's own file, a dangling link, a pipe) is left alone and the next free name taken.
struct Planted {
    const char *name;
    std::function<void(const QString &path, const QString &victim)> plant;
};

void PrintTo(const Planted &p, std::ostream *out)
{
    *out << p.name;
}

class NewFile : public testing::TestWithParam<Planted> {};

TEST_P(NewFile, TakesTheNextFreeNameAndNeverWritesThrough)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("authorized_keys"));
    writeOld(victim, 0644);
    const QString path = dir.filePath(QStringLiteral("raport-20270104-050000-1-ttyACM0.json"));
    GetParam().plant(path, victim);
    const mode_t planted = modeOf(path, false);

    const CreatedFile created = createNewPrivateFile(path, kSecret);
    ASSERT_FALSE(created.error) << created.error->toStdString();
    const bool taken = planted != 0;
    EXPECT_EQ(created.fileName, taken ? dir.filePath(QStringLiteral("raport-20270104-050000-1-ttyACM0-2.json")) : path);
    EXPECT_EQ(contents(created.fileName), kSecret);
    EXPECT_EQ(modeOf(created.fileName, false) & 07777, mode_t(0600));
    EXPECT_TRUE(S_ISREG(modeOf(created.fileName, false)));
    EXPECT_EQ(contents(victim), QByteArray("old"));
    EXPECT_EQ(modeOf(victim) & 07777, mode_t(0644));
    EXPECT_EQ(modeOf(path, false), taken ? planted : modeOf(created.fileName, false));

    // The one after: the third name.
    const CreatedFile next = createNewPrivateFile(path, "x");
    EXPECT_EQ(next.fileName, dir.filePath(taken ? QStringLiteral("raport-20270104-050000-1-ttyACM0-3.json")
                                                : QStringLiteral("raport-20270104-050000-1-ttyACM0-2.json")));
}

INSTANTIATE_TEST_SUITE_P(
    Reports, NewFile,
    testing::Values(Planted{"free", [](const QString &, const QString &) {}},
                    Planted{"link_to_the_users_file",
                            [](const QString &path, const QString &victim) {
                                ASSERT_TRUE(QFile::link(victim, path));
                            }},
                    Planted{"dangling_link",
                            [](const QString &path, const QString &victim) {
                                ASSERT_TRUE(QFile::link(victim + QStringLiteral(".none"), path));
                            }},
                    Planted{"file", [](const QString &path, const QString &) { writeOld(path, 0666); }},
                    Planted{"named_pipe",
                            [](const QString &path, const QString &) {
                                ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
                            }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NewFileError, FailsWithTheSystemsReasonInPolishAndLeavesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raport.json"));
    CreatedFile created;
    underFileSizeLimit([&] { created = createNewPrivateFile(path, QByteArray(64 * 1024, 'x')); });
    ASSERT_TRUE(created.error);
    EXPECT_EQ(*created.error, QStringLiteral("Nie można zapisać pliku %1: plik jest za duży.").arg(path));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    const CreatedFile nowhere = createNewPrivateFile(dir.filePath(QStringLiteral("brak/raport.json")), "x");
    ASSERT_TRUE(nowhere.error);
    EXPECT_TRUE(nowhere.error->endsWith(QStringLiteral(": nie ma takiego pliku ani folderu."))) << nowhere.error->toStdString();
}

// The reports folder, checked before any device is touched.
TEST(ReportsFolder, IsMadeForTheOwnerOrRefusedWithWhy)
{
    QTemporaryDir dir;
    const QString made = dir.filePath(QStringLiteral("raporty/dzisiaj"));
    EXPECT_FALSE(prepareFolderForFiles(made));
    EXPECT_TRUE(S_ISDIR(modeOf(made)));
    EXPECT_EQ(modeOf(made) & 07777, mode_t(0700));
    EXPECT_FALSE(prepareFolderForFiles(made)); // there already

    const QString file = dir.filePath(QStringLiteral("plik"));
    writeOld(file, 0600);
    EXPECT_EQ(prepareFolderForFiles(file), QStringLiteral("Nie można zapisywać w folderze %1: to nie jest folder.").arg(file));
    const QString below = file + QStringLiteral("/raporty");
    EXPECT_TRUE(prepareFolderForFiles(below));

    // A link of the user's own to a folder is the user's choice.
    const QString link = dir.filePath(QStringLiteral("skrot"));
    ASSERT_TRUE(QFile::link(made, link));
    EXPECT_FALSE(prepareFolderForFiles(link));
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
