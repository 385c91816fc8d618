#pragma once

#include "core/sentcommand.h"
#include "core/settingsdump.h"

#include <QObject>

struct LoadedProfile;
struct ProfileReportContext;
struct ProfileResult;

// What the profile writer needs of a connected controller, and nothing more. The window provides
// it over its connection and reply router, vardexctl over the serial link, a console buffer and a
// reply router; the tests over the simulator. Each host's line connects its own sources to the
// signals; the writer only sends through sendCommand.
class ProfileLine : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("profile/loadedprofile.h")
public:
    using QObject::QObject;

    // One device command through the program's one send path; wherever it is echoed (the
    // console's marks) its secrets stay masked. False when it did not go out (port closed, device
    // gone): the writer stops there.
    virtual bool sendCommand(const SentCommand &command) = 0;

    // Automatic refresh is held off while the writer works, so that nothing but its own commands
    // goes out. Hosts without one do nothing.
    virtual void pauseAutoRefresh(bool paused) { Q_UNUSED(paused); }

    // True while the host has the user at one of its dialogs (the code box): a read waits for it.
    virtual bool isHostBusy() const { return false; }

    // The device the commands go to, for the report.
    virtual QString devicePath() const { return {}; }

signals:
    // A write of a profile over this line came to its end, verified or not: the host keeps it
    // in its history. The one who ran the write (the window's write dialog) tells it.
    void profileWritten(const LoadedProfile &profile, const ProfileReportContext &context,
                        const ProfileResult &result);
    // bytes came from the controller: the line is not quiet, and a line end among them answers
    // the command before. Emitted for every chunk, before or after the reply router has read it.
    void bytesArrived(const QByteArray &bytes);
    // The device went away.
    void deviceLost();
    // The reply router recognised a settings dump, whole or short (this read's fields as they
    // came, not a held copy): ReplyRouter::settingsDumped.
    void settingsDumped(const SettingsDump &dump);
    // The reply router recognised the number list: every slot as the list shows it
    // (ReplyRouter::numbersRead).
    void numbersListed(const QList<QByteArray> &numbers);
    // The controller asks for its authorization code.
    void loginPrompted();
};
