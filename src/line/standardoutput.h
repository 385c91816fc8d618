#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// vardexctl's standard output (and error), written straight to the descriptor with every write checked. Each
// piece (a document, a row) goes out whole or, on a regular file, not at all: one that fails part
// way (a full disk) is cut off again, so the file ends on the last whole piece. A write that has to
// wait (a pipe nobody reads) still ends at Ctrl+C or SIGTERM.
class StandardOutput {
public:
    enum class Written { Done, Failed, Interrupted };
    static Written write(QByteArrayView bytes);
    // Standard error the same way, for messages and progress: waits end at a signal too, and a
    // failure has nowhere to be told.
    static void writeError(QByteArrayView bytes);
    // Why the first failed write failed, in a Polish sentence for the user; empty while none has.
    static QString failure();
};
