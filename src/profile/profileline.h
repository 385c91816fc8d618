#pragma once

#include "core/sentcommand.h"
#include "core/settingsrecord.h"

#include <QObject>

// What the profile writer needs of a connected controller, and nothing more. The window provides
// it over its connection and reply router, vardexctl over the serial link, a console buffer and a
// reply router; the tests over the simulator. The host emits the signals; the writer only sends
// through sendCommand.
class ProfileLine : public QObject {
    Q_OBJECT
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

signals:
    // count bytes came from the controller: the line is not quiet. Emitted for every chunk,
    // before or after the reply router has read it.
    void bytesArrived(qsizetype count);
    // The device went away.
    void deviceLost();
    // The reply router recognised a settings dump (this read's values, not a held copy).
    void settingsRead(const SettingsRecord &settings);
    // The controller asks for its authorization code.
    void loginPrompted();
};

#include <functional>

// A ProfileLine made of the host's own calls, for a host that is not a class of its own (the
// window). The host emits the signals.
class FunctionProfileLine final : public ProfileLine {
public:
    using Send = std::function<bool(const SentCommand &command)>;

    FunctionProfileLine(Send send, std::function<void(bool)> pause, std::function<bool()> busy,
                        QObject *parent = nullptr)
        : ProfileLine(parent)
        , m_send(std::move(send))
        , m_pause(std::move(pause))
        , m_busy(std::move(busy))
    {}

    bool sendCommand(const SentCommand &command) override { return m_send(command); }
    void pauseAutoRefresh(bool paused) override
    {
        if (m_pause)
            m_pause(paused);
    }
    bool isHostBusy() const override { return m_busy && m_busy(); }

private:
    Send m_send;
    std::function<void(bool)> m_pause;
    std::function<bool()> m_busy;
};
