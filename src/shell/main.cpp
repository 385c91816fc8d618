#include "shell/dialogs.h"
#include "shell/formprogram.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {
// Qt's own Polish texts for the standard dialogs' buttons; without them Qt's defaults stay.
void loadPolishQtTranslation(QApplication &app)
{
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vardextools"));
    QApplication::setApplicationDisplayName(QStringLiteral("VardexTools"));
    QApplication::setApplicationVersion(QStringLiteral(VARDEX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Configure and watch a Vardex controller over its serial line."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("DEVICE"),
                                 QStringLiteral("Serial device of the controller (default /dev/ttyACM0)."),
                                 QStringLiteral("[DEVICE]"));
    parser.process(app);

    loadPolishQtTranslation(app);

    const QStringList positional = parser.positionalArguments();
    const QString device = positional.isEmpty() ? QStringLiteral("/dev/ttyACM0") : positional.first();

    QtDialogs dialogs;
    TFormProgram window(dialogs, device);
    window.show();
    return QApplication::exec();
}
