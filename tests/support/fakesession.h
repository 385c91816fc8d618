#pragma once

#include "common/session.h"
#include "core/settingsrecord.h"
#include "scripteddialogs.h"

// A session without a window or a line: it records what a page writes, answers the connection
// guard as told and shows its dialogs to a script.
class FakeSession final : public Session {
public:
    bool EnsureConnection() override
    {
        ++guards;
        return connected;
    }
    Dialogs &dialogs() override { return scriptedDialogs; }
    const SettingsRecord &settings() const override { return record; }

    bool connected = true; // the guard's answer
    bool writable = true;  // whether a write succeeds
    int guards = 0;        // how often a page asked it
    QByteArray written;    // every byte written, in order
    ScriptedDialogs scriptedDialogs;
    SettingsRecord record;

private:
    bool WriteData(const SentCommand &command) override
    {
        if (writable)
            written += command.line();
        return writable;
    }
};
