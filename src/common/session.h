#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "core/commands.h"

class Dialogs;
class SettingsRecord;

// What a page needs of the program: the connection guard, the line, the dialogs and the
// settings as last read. A handler asks a composer in core/ for its bytes and hands them to
// sendCommand, or to writeCommand when it has run the guard itself.
class Session {
public:
    virtual ~Session() = default;

    // Offers to open the port while it is closed; true when the handler may write.
    virtual bool EnsureConnection() = 0;
    virtual Dialogs &dialogs() = 0;
    virtual const SettingsRecord &settings() const = 0;

    // The guard, then one device command (the text and CR LF). False when nothing was written.
    bool sendCommand(QByteArrayView text) { return EnsureConnection() && writeCommand(text); }
    // One device command, for a handler that has run the guard. False when it was not written.
    bool writeCommand(QByteArrayView text) { return WriteData(deviceCommand(text)); }

protected:
    // Writes bytes as they are, in one piece; false when they could not be written. Pages write
    // through the two calls above, so that every command they send is framed the same way.
    virtual bool WriteData(const QByteArray &bytes) = 0;
};
