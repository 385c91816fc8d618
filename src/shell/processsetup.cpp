#include "shell/processsetup.h"

#include <QByteArray>
#include <QtGlobal>

#include <malloc.h>

namespace {
// On X the console redraws a few lines many times a second as the controller writes. Drawn
// through shared memory, each redraw first waits for the X server to finish reading the one
// before (a round trip to the server for every frame, which costs more than the drawing); the few
// changed lines go through the connection instead. A user's own setting stays.
void drawThroughTheConnection()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

// Every batch of bytes from the line allocates and frees a little. By default the allocator gives
// freed memory at the top of the heap back to the system as soon as 128 KB gather there, and takes
// it again (page by page, each page a fault) a moment later; a few megabytes are kept instead.
// Setting that fixes the size from which blocks are mapped on their own, which the allocator would
// otherwise raise as it sees large blocks freed: the text told to a screen reader for each frame
// of a flood is such a block, and is taken from the heap as before.
void keepFreedMemoryAtHand()
{
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    mallopt(M_TOP_PAD, 1024 * 1024);
}
} // namespace

void prepareProcess()
{
    drawThroughTheConnection();
    keepFreedMemoryAtHand();
}
