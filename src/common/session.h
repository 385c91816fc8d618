#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "core/commandvalues.h"
#include "core/sentcommand.h"

class Dialogs;
class QWidget;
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

    // The guard, then one device command (the text and its line end). False when nothing was
    // written.
    bool sendCommand(const SentCommand &command) { return EnsureConnection() && writeCommand(command); }
    // One device command, for a handler that has run the guard. False when it did not reach the
    // port; the user has been told.
    bool writeCommand(const SentCommand &command) { return WriteData(command); }

    // True when text may go into a command as this value. Otherwise the user is told which
    // field holds which character, and the handler sends nothing.
    bool acceptValue(QWidget *parent, CommandValue value, QByteArrayView text);
    bool acceptValue(QWidget *parent, CommandValue value, QStringView text);

protected:
    // Writes the command's line in one piece; false (the user told) when it did not reach the
    // port. Pages write through the calls above.
    virtual bool WriteData(const SentCommand &command) = 0;

private:
    bool accepted(QWidget *parent, const std::optional<RefusedValue> &refused);
};
