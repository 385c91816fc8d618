// Takes the README's picture of the main window: the program on DEVICE (normally the
// simulator), the port opened, a page shown once its data has arrived, saved as PNG.
#include "common/dialogs.h"
#include "shell/formprogram.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: vardex-screenshot DEVICE FILE.png [PAGE]\n");
        return 2;
    }
    QtDialogs dialogs;
    TFormProgram window(dialogs, arguments[1]);
    window.show();
    window.OpenComBtnClick();
    window.findChild<QTabWidget *>(QStringLiteral("PageControl"))
        ->setCurrentIndex(arguments.value(3, QStringLiteral("0")).toInt());

    // Time for the answers to arrive and the window to settle.
    QTimer::singleShot(std::chrono::seconds(2), &window, [&] {
        const bool saved = window.grab().save(arguments[2]);
        QApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}
