#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "core/commands.h"

class Dialogs;
class SettingsRecord;

// What a page needs of the main window: the guard, the line, the dialogs and the settings as
// last read. Handlers compose their bytes and hand them over here.
class Session {
public:
    virtual ~Session() = default;

    // Offers to open the port while it is closed; true when the handler may write.
    virtual bool EnsureConnection() = 0;
    // Writes bytes as they are, in one piece.
    virtual void WriteData(const QByteArray &bytes) = 0;
    virtual Dialogs &dialogs() = 0;
    virtual const SettingsRecord &settings() const = 0;

    // The guard, then "setread".
    virtual void READSETTINGSPROTECT() = 0;
    // The guard, then "inpread".
    virtual void odswiezClick() = 0;
    // Requests the data of the page now shown.
    virtual void PageControlChange() = 0;

    // The guard, then one device command (text + CR LF). False when nothing was written.
    bool sendCommand(QByteArrayView text)
    {
        if (!EnsureConnection())
            return false;
        WriteData(deviceCommand(text));
        return true;
    }
};
