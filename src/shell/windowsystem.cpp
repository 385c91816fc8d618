#include "shell/windowsystem.h"

#include <QByteArray>
#include <QtGlobal>

void prepareWindowSystem()
{
    // On X the console redraws a few lines many times a second as the controller writes. Drawn
    // through shared memory, each redraw first waits for the X server to finish reading the one
    // before (a round trip to the server for every frame, which costs more than the drawing);
    // the few changed lines go through the connection instead. A user's own setting stays.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}
