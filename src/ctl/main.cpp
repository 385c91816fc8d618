// vardexctl: the controller's protocol work from a shell, without a window or a display.
#include "line/interruption.h"
#include "ctl/subcommands.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    Interruption::blockTermination(); // before any thread exists, so that every thread inherits the mask
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vardexctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARDEX_VERSION));
    Interruption interruption;
    return runVardexctl(QCoreApplication::arguments());
}
