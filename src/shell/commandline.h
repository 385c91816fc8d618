#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. It is read before the application object exists, so that
// --help, --version and a mistyped option need neither a display nor a platform plugin.
struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    static constexpr int kUsageErrorExitCode = 2;

    Action action = Action::Run;
    QString device = QStringLiteral("/dev/ttyACM0");
    // What to print: the help, the version line, or the error followed by the usage.
    QString output;
};

// arguments as in argv, the program's name first. Qt's own options (-platform, -style, ...) are
// let through for the application object to take.
CommandLine parseCommandLine(const QStringList &arguments);
