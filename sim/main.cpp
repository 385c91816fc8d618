// vardex-sim: a Vardex controller on a pseudo-terminal, for running and testing VardexTools
// without the hardware. Prints the device path on its first line of output.
#include "simulator.h"

#include "settingsfile/settingsdocument.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The command line as main() needs it: what the Simulator is built from, and the link path, which
// main() alone creates and removes. An empty link means none was asked for.
struct Options {
    SimulatorOptions simulator;
    QString link;
};

// Turns the arguments into Options, or prints one reason on stderr and returns nothing, which
// main() turns into exit status 2. It runs before the simulator is opened, so a bad argument
// leaves no device or link behind.
std::optional<Options> parseOptions(const QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated Vardex controller on a pseudo-terminal. Prints the device path on the first line "
        "and runs until SIGINT, SIGTERM or the end of its standard input."));
    parser.addHelpOption();
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Make PATH a symbolic link to the device."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption code(QStringLiteral("code"),
                                  QStringLiteral("Start locked: answer \"----\" until CODE arrives."),
                                  QStringLiteral("CODE"));
    // With no value name given, this is a plain switch: the word after it on the command line is
    // not taken as its value.
    const QCommandLineOption chunks(QStringLiteral("chunks"),
                                    QStringLiteral("Send answers in random pieces with short pauses."));
    const QCommandLineOption vanishBytes(
        QStringLiteral("vanish-after-bytes"),
        QStringLiteral("Go away, as an unplugged device, after writing N bytes."), QStringLiteral("N"));
    const QCommandLineOption vanishSeconds(
        QStringLiteral("vanish-after-seconds"),
        QStringLiteral("Go away, as an unplugged device, after N seconds."), QStringLiteral("N"));
    // The default "1" here serves the help text. isSet() stays false for a default, so number()
    // below leaves the initial value in SimulatorOptions untouched; a new default has to be
    // changed there as well. The same goes for --flood-bytes.
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the random drift and chunking."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Log every command on stderr."));
    const QCommandLineOption settings(
        QStringLiteral("settings"),
        QStringLiteral("Start from the settings in FILE, a document saved by the settings overview (and from its number list, when it has one)."),
        QStringLiteral("FILE"));
    const QCommandLineOption ignore(
        QStringLiteral("ignore-command"),
        QStringLiteral("Answer OK to the command WORD (such as httpurl) but keep the old value."),
        QStringLiteral("WORD"));
    const QCommandLineOption alter(
        QStringLiteral("alter-command"),
        QStringLiteral("Apply the command WORD with the last character of its value changed."),
        QStringLiteral("WORD"));
    const QCommandLineOption answerDelay(
        QStringLiteral("answer-delay"),
        QStringLiteral("Answer each command MS milliseconds after it came, as a slow controller."),
        QStringLiteral("MS"));
    const QCommandLineOption floodAfter(
        QStringLiteral("flood-after-command"),
        QStringLiteral("Once a command holding WORD arrives, flood the line with --flood-bytes of noise."),
        QStringLiteral("WORD"));
    const QCommandLineOption floodBytes(QStringLiteral("flood-bytes"),
                                        QStringLiteral("How much noise a flood sends (default 100000000)."),
                                        QStringLiteral("N"), QStringLiteral("100000000"));
    // An option has to be in this list as well as declared above, or process() rejects it as
    // unknown.
    parser.addOptions({link, code, chunks, vanishBytes, vanishSeconds, seed, verbose, settings, ignore, alter,
                       answerDelay, floodAfter, floodBytes});
    // Ends the process itself on --help or an unknown option, so the code below sees only
    // arguments that parsed.
    parser.process(app);

    Options options;
    // Reads one whole number into target and returns false only for a bad value. An option that
    // was not given counts as success and leaves target as it was, so the caller's initial value
    // stands.
    const auto number = [&](const QCommandLineOption &option, auto &target) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const qint64 value = parser.value(option).toLongLong(&ok);
        // toLongLong() clears ok for text such as "12k", for an empty value and for a number
        // beyond 64 bits; "-5" parses and is caught by the sign test.
        if (!ok || value < 0) {
            std::fprintf(stderr, "vardex-sim: --%s needs a whole number >= 0\n",
                         qPrintable(option.names().first()));
            return false;
        }
        target = static_cast<std::remove_reference_t<decltype(target)>>(value);
        return true;
    };
    // The chain stops at the first bad number, so only one message is printed.
    if (!number(vanishBytes, options.simulator.vanishAfterBytes) ||
        !number(vanishSeconds, options.simulator.vanishAfterSeconds) || !number(seed, options.simulator.seed) ||
        !number(floodBytes, options.simulator.floodBytes))
        return std::nullopt;
    // Read as a plain integer first, because answerDelay takes a duration. Without the option it
    // is set to 0 ms, whatever its initial value.
    qint64 delay = 0;
    if (!number(answerDelay, delay))
        return std::nullopt;
    options.simulator.answerDelay = std::chrono::milliseconds(delay);
    if (parser.isSet(code))
        options.simulator.lockCode = parser.value(code).toUtf8();
    // The document is read here, not when the simulator opens, so a file that cannot be loaded
    // ends the run with the loader's own message.
    if (parser.isSet(settings)) {
        const ParsedSettings parsed = loadSettingsDocument(parser.value(settings));
        if (!parsed.snapshot) {
            std::fprintf(stderr, "vardex-sim: %s: %s\n", qPrintable(parser.value(settings)),
                         qPrintable(parsed.error));
            return std::nullopt;
        }
        options.simulator.settings = parsed.snapshot->values;
        options.simulator.numbers = parsed.snapshot->numbers;
    }
    // The simulator holds a single tampered word with a single way of tampering, so both options
    // together could not be represented.
    if (parser.isSet(ignore) && parser.isSet(alter)) {
        std::fprintf(stderr, "vardex-sim: --ignore-command and --alter-command exclude each other\n");
        return std::nullopt;
    }
    if (parser.isSet(ignore) || parser.isSet(alter)) {
        // Exactly one of the two options is set here, so testing ignore alone decides both the
        // word and the kind: "--alter-command httpurl" gives httpurl with Alter.
        options.simulator.tamperedWord = parser.value(parser.isSet(ignore) ? ignore : alter).toUtf8();
        options.simulator.tamper = parser.isSet(ignore) ? Controller::Tamper::Ignore : Controller::Tamper::Alter;
    }
    options.simulator.floodWord = parser.value(floodAfter).toUtf8();
    options.simulator.chunks = parser.isSet(chunks);
    options.simulator.verbose = parser.isSet(verbose);
    options.link = parser.value(link);
    return options;
}

// Replaces a stale link from an earlier run, never a real file.
bool makeLink(const QString &target, const QString &path)
{
    // The link test has to come first: exists() follows a link and is false when its target is
    // gone, as it is once an earlier run's device has closed. Such a leftover would then stay in
    // place and make symlink() fail.
    const QFileInfo existing(path);
    if (existing.isSymLink()) {
        ::unlink(QFile::encodeName(path).constData());
    } else if (existing.exists()) {
        std::fprintf(stderr, "vardex-sim: %s exists and is not a link; not replacing it\n", qPrintable(path));
        return false;
    }
    // symlink() does not overwrite, so anything still at the path, or created there since the
    // test, ends in the error below.
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()) != 0) {
        std::fprintf(stderr, "vardex-sim: cannot create the link %s: %s\n", qPrintable(path),
                     strerror(errno));
        return false;
    }
    return true;
}

// SIGINT and SIGTERM arrive as readable data on a descriptor, so they end the event loop like any
// other event and the link is removed on the way out.
int blockTerminationSignals()
{
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGINT);
    sigaddset(&termination, SIGTERM);
    // SIGHUP, sent when the terminal closes, takes the same way out, so the link is removed then
    // too.
    sigaddset(&termination, SIGHUP);
    // The signals must be blocked for signalfd to deliver them; otherwise their default action
    // would kill the process before the event loop saw them.
    sigprocmask(SIG_BLOCK, &termination, nullptr);
    return ::signalfd(-1, &termination, SFD_CLOEXEC | SFD_NONBLOCK);
}

// True when standard input is a pipe, a socket or a terminal, where end of file means that the
// other side has finished. False for a regular file, /dev/null or a closed descriptor, for which
// fstat() fails.
bool inputTellsTheEnd()
{
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0)
        return false;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || ::isatty(STDIN_FILENO);
}

} // namespace

int main(int argc, char *argv[])
{
    const int signalFd = blockTerminationSignals(); // before any thread exists, so all inherit the mask
    // Run in the background of a shell, reading the terminal would stop the process; reads then
    // fail instead and the simulator just stops watching its input.
    std::signal(SIGTTIN, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vardex-sim"));
    const auto options = parseOptions(app);
    if (!options)
        return 2;

    // From here on failures return 1, which sets them apart from the 2 of a bad command line.
    Simulator simulator(options->simulator);
    if (!simulator.open()) {
        std::fprintf(stderr, "vardex-sim: %s\n", qPrintable(simulator.errorString()));
        return 1;
    }
    if (!options->link.isEmpty() && !makeLink(simulator.slavePath(), options->link))
        return 1;
    // Printed only once the device is open and the link exists, so a script that waits for this
    // line can use either at once.
    std::printf("%s\n", qPrintable(simulator.slavePath()));
    // Output to a pipe is buffered in full; without the flush the reader would not get the path
    // while the simulator runs.
    std::fflush(stdout);

    // Nothing reads the descriptor: the first signal of the three quits the loop, so it does not
    // matter which one came.
    QSocketNotifier signalNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] { QCoreApplication::quit(); });

    // The end of a pipe or a terminal's Ctrl-D means whoever started us is done; /dev/null or a
    // file as input (a background job of a script) says nothing, so it is not watched.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // A notifier starts enabled, so this has to come before exec(). With /dev/null the first read
    // would return 0 and end the program at once.
    input.setEnabled(inputTellsTheEnd());
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        // The bytes are thrown away, but they have to be read, or the notifier would keep firing
        // for the same data.
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            QCoreApplication::quit(); // whoever started us has gone
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            input.setEnabled(false);
    });
    QObject::connect(&simulator, &Simulator::vanished, &app, [] { QCoreApplication::quit(); });

    // A signal, the end of input and a vanished device all leave through quit(), so each gives
    // status 0.
    const int status = QCoreApplication::exec();
    // Reached on every way out of the loop. The earlier returns need no such step, since they come
    // before the link is made or when making it failed.
    if (!options->link.isEmpty())
        ::unlink(QFile::encodeName(options->link).constData());
    return status;
}
