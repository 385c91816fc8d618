#pragma once

#include "core/settingsrecord.h"
#include "profile/profileplan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class ProfileLine;

// What the verification found for one written field.
enum class FieldVerdict {
    None,       // not written
    Confirmed,  // "potwierdzone": the read after the write reports the profile's value
    Differs,    // "różni się": it reports something else (see reported)
    NoAnswer,   // "brak odpowiedzi": no settings came back after the write
    Unverified, // "wysłano, niepotwierdzone": sent, then the write stopped before the read
    NotSent,    // "nie wysłano": the write stopped before its commands
};

enum class WriteOutcome {
    Confirmed,     // every written field confirmed (or nothing needed writing)
    Differences,   // the read came back and some written field differs
    NoAnswer,      // no settings came back after the write
    Cancelled,     // the user stopped it before the next command
    DeviceLost,    // the device went away
    LoginPrompted, // the controller asked for its code in the middle of the write
    SendFailed,    // a command did not reach the port
    Refused,       // the profile holds a value that may not go into a command: nothing written
};

struct FieldResult {
    FieldVerdict verdict = FieldVerdict::None;
    std::optional<QByteArray> reported; // what the read after the write reports, when it came
};

struct ProfileResult {
    ProfilePlan plan;
    QList<FieldResult> fields; // all 42, in dump order
    WriteOutcome outcome = WriteOutcome::Confirmed;
    QString message;           // one sentence for the user: what happened, what was written
    int commandsSent = 0;
    qint64 bytesSent = 0;      // CR LF included
    qint64 bytesReceived = 0;
    qint64 elapsedMs = 0;      // from the first command to the last answer

    const FieldResult &field(SettingsField f) const { return fields[SettingsRecord::index(f)]; }
    // Every written field confirmed.
    bool allConfirmed() const { return outcome == WriteOutcome::Confirmed; }
    // Fields the profile could change (not skipped, not unwritable) that the last read still
    // reports otherwise than the profile; empty when no read came back.
    QList<SettingsField> stillDiffering() const;
    // How long the bytes of this write take on a 115200 8N1 line (10 bits a byte).
    qint64 lineTimeMs() const { return (bytesSent + bytesReceived) * 10 * 1000 / 115200; }
};

QString verdictName(FieldVerdict verdict);

// Writes a plan to the controller through a ProfileLine, then reads the settings afresh and
// compares them with the profile field by field.
//
// One command at a time: each goes out once the previous one has, and the line has been quiet
// for quietTime (an answer is one short line, well inside that at 115200 baud), and at most
// commandLimit after the previous command when the controller keeps talking (automatic
// printing). The code goes last, only when every other field is confirmed, and one more read
// follows it. Never sends anything but the plan's commands and "setread".
class ProfileWriter : public QObject {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds quietTime{150};
        std::chrono::milliseconds commandLimit{2000};
        // How long a settings read may take to come back (a full dump is under half a second on
        // the line).
        std::chrono::milliseconds readLimit{3000};
        // How long a login asked for during a read may take (the user types the code).
        std::chrono::milliseconds loginLimit{120000};
    };

    explicit ProfileWriter(ProfileLine &line, QObject *parent = nullptr);
    ~ProfileWriter() override;

    void setTiming(const Timing &timing) { m_timing = timing; }

    // Reads the controller's settings afresh for a plan: "setread", then the next settings dump.
    // A login asked for meanwhile is left to the host (the code box, --code-file); the read is
    // asked again once the controller has answered the code. Ends in currentRead or readFailed.
    void readCurrent();

    // Writes the plan and verifies it; ends in finished. A refused plan writes nothing.
    void start(const ProfilePlan &plan);
    // Stops before the next command; nothing more is sent.
    void cancel();
    bool isBusy() const { return m_stage != Stage::Idle; }

signals:
    void currentRead(const SettingsRecord &current);
    void readFailed(const QString &message);
    // done of total commands have gone out; text says what is happening (secrets masked).
    void progress(int done, int total, const QString &text);
    void finished(const ProfileResult &result);

private:
    enum class Stage { Idle, ReadingCurrent, Writing, Verifying, WritingCode, VerifyingCode };

    void onBytes(qsizetype count);
    void onSettings(const SettingsRecord &settings);
    void onLogin();
    void onLost();
    void onQuiet();
    void onLimit();

    void waitForQuiet();
    void sendRead();
    bool send(const SentCommand &command);
    void sendNextCommand();
    void verify(const SettingsRecord &settings);
    void finish(WriteOutcome outcome, const QString &message);
    void failRead(const QString &message);
    void markSent();

    ProfileLine &m_line;
    Timing m_timing;
    Stage m_stage = Stage::Idle;
    QTimer m_quiet;
    QTimer m_limit;
    QElapsedTimer m_clock;

    ProfileResult m_result;
    QList<PlannedCommand> m_queue;
    int m_nextCommand = 0;
    bool m_readSent = false;
    bool m_awaitingLogin = false;
    int m_logins = 0;
    bool m_paused = false;
};
