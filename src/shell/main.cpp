#include "common/dialogs.h"
#include "shell/formprogram.h"
#include "shell/qttranslation.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vardextools"));
    QApplication::setApplicationDisplayName(QStringLiteral("VardexTools"));
    QApplication::setApplicationVersion(QStringLiteral(VARDEX_VERSION));
    // Lets the desktop match the window to the installed launcher and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VARDEX_DESKTOP_ID));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Configure and watch a Vardex controller over its serial line."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("DEVICE"),
                                 QStringLiteral("Serial device of the controller (default /dev/ttyACM0)."),
                                 QStringLiteral("[DEVICE]"));
    parser.process(app);

    installPolishQtTranslation(app);

    const QStringList positional = parser.positionalArguments();
    const QString device = positional.isEmpty() ? QStringLiteral("/dev/ttyACM0") : positional.first();

    QtDialogs dialogs;
    TFormProgram window(dialogs, device);
    window.show();
    return QApplication::exec();
}
