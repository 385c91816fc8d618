#pragma once

#include "core/settingsrecord.h"
#include "profile/profileplan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the verification found for one written field.
enum class FieldVerdict {
    None,       // not written
    Confirmed,  // "potwierdzone": the read after the write reports the profile's value
    Differs,    // "różni się": it reports something else (see reported)
    NoAnswer,   // "brak odpowiedzi": no settings came back after the write
    Uncheckable, // "odpowiedź nie do sprawdzenia": the dump after the write had more or fewer
                 // than 42 fields, or a value longer than its field
    Unverified, // "wysłano, niepotwierdzone": sent, then the write stopped before the read
    NotSent,    // "nie wysłano": the write stopped before its commands
    // Not written, as no command carries it, and the unit holds another value: "niezgodne z
    // profilem". Only a verdict names it (failingFields); the writer never sets it.
    NotPortable,
};

enum class WriteOutcome {
    Confirmed,     // every written field confirmed (or nothing needed writing)
    Differences,   // the read came back and some written field differs
    NoAnswer,      // no settings came back after the write
    Uncheckable,   // the settings came back in a form no field can be checked against
    Cancelled,     // the user stopped it before the next command
    DeviceLost,    // the device went away
    LoginPrompted, // the controller asked for its code in the middle of the write
    SendFailed,    // a command did not reach the port
    Refused,       // the profile holds a value that may not go into a command: nothing written
};

// When the writer sends the next command: once the controller's answer line to the one before has
// come, or (for a controller that answers nothing) once the line has been quiet for a while.
enum class WritePace { Answer, Quiet };

struct FieldResult {
    FieldVerdict verdict = FieldVerdict::None;
    // What the read after the write reports, byte for byte as it came (never cut to the field's
    // width); none when no read came or its fields cannot be told apart by position.
    std::optional<QByteArray> reported;
};

struct ProfileResult {
    ProfilePlan plan;
    QList<FieldResult> fields; // all 42, in dump order
    QList<FieldResult> numbers; // one for each slot of plan.numbers
    WriteOutcome outcome = WriteOutcome::Confirmed;
    QString message;           // for the user: what happened, what was written (resultSummary)
    int commandsSent = 0;
    qint64 bytesSent = 0;      // CR LF included
    qint64 bytesReceived = 0;
    qint64 elapsedMs = 0;      // from the first command to the last answer
    // The commands (as shown, secrets masked) that no answer line followed within the limit.
    QStringList unanswered;
    WritePace pace = WritePace::Answer;

    const FieldResult &field(SettingsField f) const { return fields[SettingsRecord::index(f)]; }
    // How long the bytes of this write take on a 115200 8N1 line (10 bits a byte).
    qint64 lineTimeMs() const { return (bytesSent + bytesReceived) * 10 * 1000 / 115200; }
};
