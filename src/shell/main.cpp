#include "common/dialogs.h"
#include "shell/commandline.h"
#include "shell/formprogram.h"
#include "shell/qttranslation.h"

#include <QApplication>

#include <cstdio>

namespace {
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
} // namespace

int main(int argc, char *argv[])
{
    // Read before the application object, which needs a display: help, the version and a
    // mistyped option are answered on a bare console too.
    const CommandLine line = parseCommandLine(argumentsOf(argc, argv));
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        std::fputs(line.output.toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Fail:
        std::fputs(line.output.toLocal8Bit().constData(), stderr);
        return CommandLine::kUsageErrorExitCode;
    case CommandLine::Action::Run:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vardextools"));
    QApplication::setApplicationDisplayName(QStringLiteral("VardexTools"));
    QApplication::setApplicationVersion(QStringLiteral(VARDEX_VERSION));
    // Lets the desktop match the window to the installed launcher and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VARDEX_DESKTOP_ID));
    installPolishQtTranslation(app);

    QtDialogs dialogs;
    TFormProgram window(dialogs, line.device);
    window.show();
    return QApplication::exec();
}
