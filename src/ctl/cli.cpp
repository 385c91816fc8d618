/*
 * Finds the subcommand named on the vardexctl command line and runs it with its parsed options, or
 * answers by itself with help, the version or a usage error. The first argument has to be the
 * subcommand, because its own options joined with the common ones decide what the parser accepts.
 * After parsing, the number of arguments is checked, the common options are collected, and both go
 * to the subcommand in an Invocation. The parser and the help text are fed from the same option
 * definitions, so an option added to a list appears in both. The exit code is the subcommand's own
 * unless its output could not be written.
 */
#include "ctl/subcommands.h"

#include "line/standardoutput.h"

#include <QCommandLineParser>

namespace {

const OptionDefinition kDeviceOption{
    {QStringLiteral("d"), QStringLiteral("device")},
    QStringLiteral("URZĄDZENIE"),
    QStringLiteral("Port sterownika, np. /dev/ttyACM0. Bez tej opcji: jedyny port ttyACM z identyfikatorem "
                   "USB (albo pasujący do --port-pattern).")};
const OptionDefinition kPatternOption{
    {QStringLiteral("port-pattern")},
    QStringLiteral("WZORZEC"),
    QStringLiteral("Szuka sterownika także wśród urządzeń o ścieżkach pasujących do wzorca powłoki, np. "
                   "'/dev/ttyUSB*' albo '/tmp/vardex/*' (dowiązania symulatora).")};
const OptionDefinition kCodeFileOption{
    {QStringLiteral("code-file")},
    QStringLiteral("PLIK"),
    QStringLiteral("Kod autoryzacji, gdy sterownik o niego prosi: pierwszy wiersz pliku. Bez tej opcji kod "
                   "bierze się ze zmiennej środowiska VARDEX_CODE; nigdy z wiersza poleceń.")};
// The 5 in the text is a second copy of the default: without the option the timeout stays as
// CommonOptions sets it, so a change there has to be repeated here.
const OptionDefinition kTimeoutOption{
    {QStringLiteral("timeout")},
    QStringLiteral("SEKUNDY"),
    QStringLiteral("Jak długo czekać na odpowiedź sterownika (domyślnie 5).")};
// The empty value name makes this a flag: the parser then takes no value after it, and the help
// shows none.
const OptionDefinition kJsonOption{{QStringLiteral("json")}, {},
                             QStringLiteral("Wynik na standardowym wyjściu jako JSON.")};
const OptionDefinition kQuietOption{{QStringLiteral("q"), QStringLiteral("quiet")}, {},
                              QStringLiteral("Bez postępu na standardowym wyjściu błędów.")};
const OptionDefinition kHelpOption{{QStringLiteral("h"), QStringLiteral("help")}, {},
                             QStringLiteral("Wypisuje ten opis i kończy.")};

// An option missing from the shorter list is unknown to the parser, so --timeout is refused for a
// subcommand that works without a controller. Code that reads the other options must therefore ask
// talksToController first, as runVardexctl does.
QList<OptionDefinition> commonOptions(bool talksToController)
{
    if (!talksToController)
        return {kPatternOption, kJsonOption, kHelpOption};
    return {kDeviceOption, kPatternOption, kCodeFileOption, kTimeoutOption, kJsonOption, kQuietOption, kHelpOption};
}

// One letter gets one dash and a longer name two: the names "d" and "device" with a value give
// "-d, --device URZĄDZENIE".
QString optionSynopsis(const OptionDefinition &option)
{
    QStringList names;
    for (const QString &name : option.names)
        names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    QString text = names.join(QLatin1String(", "));
    if (!option.valueName.isEmpty())
        text += u' ' + option.valueName;
    return text;
}

QString optionLines(const QList<OptionDefinition> &options)
{
    QString text;
    for (const OptionDefinition &option : options) {
        text += QStringLiteral("  ") + optionSynopsis(option) + u'\n';
        text += QStringLiteral("      ") + option.description + u'\n';
    }
    return text;
}

// The numbers are plain text here, so they have to be kept in step by hand with what exitCode
// returns.
const QString kExitStatuses = QStringLiteral(
    "Kody wyjścia:\n"
    "  0    sukces (także --dry-run)\n"
    "  1    różnica albo zapis niepotwierdzony\n"
    "  2    złe użycie\n"
    "  3    nie można otworzyć urządzenia albo zniknęło\n"
    "  4    odrzucona wartość albo profil (nic nie zapisano)\n"
    "  5    sterownik nie odpowiedział w czasie\n"
    "  6    brak kodu autoryzacji albo sterownik go nie przyjął\n"
    "  130  przerwano (Ctrl+C)\n");

QString mainHelp()
{
    QString text = QStringLiteral(
        "Użycie: vardexctl POLECENIE [OPCJE] [ARGUMENTY]\n"
        "\n"
        "Czyta, sprawdza i zapisuje ustawienia sterownika Vardex z powłoki, bez okna i bez ekranu.\n"
        "\n"
        "Polecenia:\n");
    // Names are padded to ten characters: "history" gets three spaces. leftJustified does not cut,
    // so a name of ten or more would run into its summary and the width would have to grow.
    for (const Subcommand &subcommand : subcommands())
        text += QStringLiteral("  %1%2\n").arg(QString::fromLatin1(subcommand.name).leftJustified(10), subcommand.summary);
    text += QStringLiteral(
        "\n\"vardexctl POLECENIE --help\" opisuje polecenie i jego opcje.\n"
        "\n"
        "Opcje:\n"
        "  -h, --help     Wypisuje ten opis i kończy.\n"
        "  -v, --version  Wypisuje wersję i kończy.\n"
        "\n");
    return text + kExitStatuses;
}

QString subcommandHelp(const Subcommand &subcommand)
{
    // The markers are filled in one pass, so a percent sign followed by a digit in a description
    // is left as it is.
    QString text = QStringLiteral("Użycie: vardexctl %1 [OPCJE]%2\n\n%3\n\nOpcje:\n")
                       .arg(QLatin1String(subcommand.name),
                            subcommand.arguments.isEmpty() ? QString() : u' ' + subcommand.arguments,
                            subcommand.description);
    text += optionLines(subcommand.options);
    text += optionLines(commonOptions(subcommand.talksToController));
    return text + u'\n' + kExitStatuses;
}

// Returns the exit code for the caller to pass on. An interrupted write ends without a message,
// any other failure says its reason on standard error, where it can still be seen when standard
// output is broken.
int printOut(const QString &text)
{
    const StandardOutput::Written written = StandardOutput::write(text.toUtf8());
    if (written == StandardOutput::Written::Done)
        return 0;
    if (written == StandardOutput::Written::Interrupted)
        return exitCode(ExitStatus::Interrupted);
    const QByteArray message = "vardexctl: " + StandardOutput::failure().toUtf8() + '\n';
    StandardOutput::writeError(message);
    return exitCode(ExitStatus::OutputFailed);
}

// Returns the usage status, so a caller can report and leave in one statement. The closing hint
// points to the subcommand's help once one is known, otherwise to the main help.
int usageError(const QString &message, const char *subcommand = nullptr)
{
    QString text = QStringLiteral("vardexctl: ") + message + u'\n';
    text += subcommand ? QStringLiteral("\"vardexctl %1 --help\" opisuje polecenie.\n").arg(QLatin1String(subcommand))
                       : QStringLiteral("\"vardexctl --help\" wymienia polecenia.\n");
    const QByteArray bytes = text.toUtf8();
    StandardOutput::writeError(bytes);
    return exitCode(ExitStatus::Usage);
}

} // namespace

int runVardexctl(const QStringList &arguments)
{
    // mid(1) drops the program name and gives an empty list when there was not even that. The
    // check below thus also covers the later use of the first argument.
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty())
        return usageError(QStringLiteral("Brak polecenia."));
    const QString first = rest.first();
    // Only the first argument is compared, so these work without a subcommand; "apply --help" goes
    // on to the parser.
    if (first == QLatin1String("-h") || first == QLatin1String("--help") || first == QLatin1String("help")) {
        return printOut(mainHelp());
    }
    if (first == QLatin1String("-v") || first == QLatin1String("--version")) {
        return printOut(QStringLiteral("vardexctl " VARDEX_VERSION "\n"));
    }
    // Without this test a leading option such as --json would be reported as an unknown command.
    if (first.startsWith(u'-'))
        return usageError(QStringLiteral("Najpierw polecenie, potem opcje: vardexctl POLECENIE [OPCJE]."));
    // Begin and end come from separate calls, so subcommands() has to return the same container
    // each time. The reference taken from the result below relies on that container staying alive.
    const auto found = std::find_if(subcommands().cbegin(), subcommands().cend(),
                                    [&](const Subcommand &s) { return first == QLatin1String(s.name); });
    if (found == subcommands().cend())
        return usageError(QStringLiteral("Nieznane polecenie: %1").arg(first));
    const Subcommand &subcommand = *found;

    // Looked for before parsing, since the parser would only call the option unknown and not say
    // what to use instead. "--code=12" is caught while "--code-file" passes; after "--" the rest
    // are plain arguments and are not looked at.
    for (const QString &argument : rest) {
        if (argument == QLatin1String("--code") || argument.startsWith(QLatin1String("--code=")))
            return usageError(QStringLiteral("Kodu nie podaje się w wierszu poleceń, gdzie widzą go inni "
                                             "użytkownicy: użyj --code-file PLIK albo zmiennej VARDEX_CODE."),
                              subcommand.name);
        if (argument == QLatin1String("--"))
            break;
    }

    QCommandLineParser parser;
    // With this mode "-json" is read as "--json" and not as the short options j, s, o and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionDefinition &option : subcommand.options + commonOptions(subcommand.talksToController))
        parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
    // The parser skips the first entry as the program name, so that name is put back and the
    // subcommand left out: "vardexctl apply p.json --json" is parsed as "vardexctl p.json --json".
    // parse() only reports a mistake, where process() would end the program with its own text.
    if (!parser.parse(QStringList{arguments.first()} + rest.mid(1))) {
        const QStringList unknown = parser.unknownOptionNames();
        return usageError(unknown.isEmpty() ? parser.errorText()
                                            : QStringLiteral("Nieznana opcja: %1").arg(unknown.join(QLatin1String(", "))),
                          subcommand.name);
    }
    // Answered before the arguments are counted, so help can be had without giving the required
    // ones. An unknown option on the same line is still refused first.
    if (parser.isSet(QStringLiteral("help"))) {
        return printOut(subcommandHelp(subcommand));
    }
    const qsizetype given = parser.positionalArguments().size();
    // A negative maximum means no upper limit. The message for too many lists just the surplus:
    // with a maximum of 1, the arguments a b c give "b c".
    if (given < subcommand.minArguments || (subcommand.maxArguments >= 0 && given > subcommand.maxArguments))
        return usageError(given < subcommand.minArguments
                              ? QStringLiteral("Za mało argumentów: %1").arg(subcommand.arguments)
                              : QStringLiteral("Za dużo argumentów: %1")
                                    .arg(parser.positionalArguments().mid(subcommand.maxArguments).join(u' ')),
                          subcommand.name);

    CommonOptions common;
    common.json = parser.isSet(QStringLiteral("json"));
    common.portPattern = parser.value(QStringLiteral("port-pattern"));
    if (subcommand.talksToController) {
        common.device = parser.value(QStringLiteral("device"));
        common.quiet = parser.isSet(QStringLiteral("quiet"));
        // Only a timeout that was given replaces the default; the least accepted is 0.1 seconds.
        if (parser.isSet(QStringLiteral("timeout"))) {
            const auto timeout = secondsOption(parser.value(QStringLiteral("timeout")), 0.1);
            if (!timeout)
                return usageError(QStringLiteral("--timeout: podaj liczbę sekund, co najmniej 0.1."), subcommand.name);
            common.timeout = *timeout;
        }
        // Only where it comes from: it is read when the controller asks for it.
        if (parser.isSet(QStringLiteral("code-file")))
            common.code = LoginCode::fromFile(parser.value(QStringLiteral("code-file")));
        else if (qEnvironmentVariableIsSet("VARDEX_CODE"))
            common.code = LoginCode::fromEnvironment(qgetenv("VARDEX_CODE"));
        // A code source that fails its check ends the run before the subcommand starts. This
        // Invocation exists only to report the failure in the usual way.
        if (const auto failed = common.code.check()) {
            Invocation invocation(parser, common);
            return invocation.fail(*failed);
        }
    }
    Invocation invocation(parser, common);
    const int status = subcommand.run(invocation);
    // Failed output outranks the subcommand's status, so that a script does not see 0 after
    // receiving half a result.
    return invocation.outputFailed() ? invocation.failOutput() : status;
}
