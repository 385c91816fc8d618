/*
 * Turns the program's arguments into a CommandLine that says what to do, which text to print and
 * which device to open. Two option tables feed both the parser and the help text, so an option
 * added there is accepted and documented together. Nothing here prints or exits: help, version and
 * errors are returned as an action with its output, and acting on them is left to the caller.
 */
#include "shell/commandline.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

struct OptionRow {
    QStringList names;
    // Must not be null: optionLabel() reads its first character to tell a switch from an option
    // with a value.
    const char *valueName; // empty for a switch
    const char *description;
};

const QList<OptionRow> &ownOptions()
{
    static const QList<OptionRow> rows{
        {{"h", "help"}, "", "Wyświetla tę pomoc i kończy działanie."},
        {{"help-all"}, "", "Wyświetla pomoc wraz z opcjami biblioteki Qt i kończy działanie."},
        {{"v", "version"}, "", "Wyświetla wersję programu i kończy działanie."},
    };
    return rows;
}

// The options the application object takes out of argv itself; the program only lets them pass.
const QList<OptionRow> &qtOptions()
{
    static const QList<OptionRow> rows{
        {{"platform"}, "nazwa", "Wtyczka platformy Qt, np. xcb, wayland lub offscreen."},
        {{"platformpluginpath"}, "folder", "Folder z wtyczkami platformy."},
        {{"platformtheme"}, "nazwa", "Motyw platformy."},
        {{"plugin"}, "nazwa", "Dodatkowa wtyczka urządzeń wejścia."},
        {{"display"}, "ekran", "Ekran X11 (zamiast zmiennej DISPLAY)."},
        {{"qwindowgeometry"}, "geometria", "Położenie okna, np. +100+50."},
        {{"geometry"}, "geometria", "To samo co -qwindowgeometry."},
        {{"qwindowicon"}, "plik", "Ikona okna."},
        {{"qwindowtitle"}, "tytuł", "Tytuł okna."},
        {{"style"}, "nazwa", "Styl okien, np. Fusion."},
        {{"stylesheet"}, "plik", "Arkusz stylów okien."},
        {{"session"}, "identyfikator", "Przywraca sesję pulpitu o tym identyfikatorze."},
        {{"reverse"}, "", "Układ okien od prawej do lewej."},
        {{"widgetcount"}, "", "Przy wyjściu wypisuje liczbę utworzonych kontrolek."},
    };
    return rows;
}

const QString kDeviceArgument = QStringLiteral("URZĄDZENIE");

// Spells names as the user types them: the program's own become "-h, --help", while Qt's keep one
// dash, as in "-platform <nazwa>".
QString optionLabel(const OptionRow &row, bool qtStyle)
{
    QStringList spelled;
    for (const QString &name : row.names)
        spelled.append((qtStyle || name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    QString label = spelled.join(QStringLiteral(", "));
    if (*row.valueName)
        label += QStringLiteral(" <") + QString::fromUtf8(row.valueName) + u'>';
    return label;
}

QString helpText(bool withQtOptions)
{
    QList<std::pair<QString, QString>> options;
    for (const OptionRow &row : ownOptions())
        options.append({optionLabel(row, false), QString::fromUtf8(row.description)});
    QList<std::pair<QString, QString>> qt;
    if (withQtOptions) {
        for (const OptionRow &row : qtOptions())
            qt.append({optionLabel(row, true), QString::fromUtf8(row.description)});
    }
    const QList<std::pair<QString, QString>> arguments{
        {kDeviceArgument, QStringLiteral("Port szeregowy sterownika (domyślnie /dev/ttyACM0).")}};

    // One width serves all sections, so their descriptions line up. In the short help the longest
    // label is "-v, --version" with 13 characters, so descriptions start after 2 + 13 + 2 = 17.
    // Characters are counted, not UTF-8 bytes, or "URZĄDZENIE" would come out one too long. The Qt
    // list stays empty in the short help and so does not widen the column.
    qsizetype width = 0;
    for (const auto &list : {options, qt, arguments})
        for (const auto &[label, description] : list)
            width = std::max(width, label.size());
    const auto section = [width](const QString &title, const QList<std::pair<QString, QString>> &rows) {
        QString text = u'\n' + title + u'\n';
        for (const auto &[label, description] : rows)
            text += QStringLiteral("  ") + label.leftJustified(width + 2) + description + u'\n';
        return text;
    };

    QString text = QStringLiteral("Użycie: vardextools [opcje] [%1]\n").arg(kDeviceArgument) +
                   QStringLiteral("Konfiguracja i podgląd sterownika Vardex przez łącze szeregowe.\n");
    text += section(QStringLiteral("Opcje:"), options);
    if (withQtOptions)
        text += section(QStringLiteral("Opcje biblioteki Qt:"), qt);
    text += section(QStringLiteral("Argumenty:"), arguments);
    return text;
}

// Puts the reason first and the short help after it, so the user sees the valid options along with
// the error.
CommandLine failure(const QString &reason)
{
    CommandLine line;
    line.action = CommandLine::Action::Fail;
    line.output = QStringLiteral("vardextools: ") + reason + u'\n' + helpText(false);
    return line;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own options are written with one dash (-platform xcb), so one-dash words are names,
    // not bundles of letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Qt's options are registered too, since the parser would otherwise report them as unknown.
    // Names must be unique across both tables: addOption() refuses an option whose name is already
    // taken.
    for (const auto *rows : {&ownOptions(), &qtOptions()}) {
        for (const OptionRow &row : *rows) {
            QCommandLineOption option(row.names, QString::fromUtf8(row.description),
                                      QString::fromUtf8(row.valueName));
            parser.addOption(option);
        }
    }

    // parse() takes the program name as the first argument and, unlike process(), reports failure
    // without ending the program.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.size() == 1)
            return failure(QStringLiteral("nieznana opcja „%1”.").arg(unknown.first()));
        // The separator closes one quotation and opens the next, so a and b are shown as „a”, „b”.
        if (!unknown.isEmpty())
            return failure(QStringLiteral("nieznane opcje „%1”.").arg(unknown.join(QStringLiteral("”, „"))));
        // With no unknown name left to blame, the value is at fault: "-platform" as the last word
        // lacks one, and "--help=1" gives one to a switch.
        return failure(
            QStringLiteral("opcja bez wymaganej wartości albo z wartością, której nie przyjmuje."));
    }

    CommandLine line;
    // Help wins over version, and both win over surplus devices, which are checked later. An
    // unknown option has already failed above, even next to --help. If both help switches are
    // given, the longer text is shown.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        line.action = CommandLine::Action::ShowHelp;
        line.output = helpText(parser.isSet(QStringLiteral("help-all")));
        return line;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        line.action = CommandLine::Action::ShowVersion;
        line.output = QStringLiteral("vardextools " VARDEX_VERSION "\n");
        return line;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return failure(
            QStringLiteral("podaj najwyżej jedno urządzenie, a podano %1.").arg(positional.size()));
    // Without an argument, device and action keep the defaults that CommandLine gives them.
    if (!positional.isEmpty())
        line.device = positional.first();
    return line;
}
