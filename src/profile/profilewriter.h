#pragma once

#include "core/settingsdump.h"
#include "core/settingsrecord.h"
#include "profile/profileplan.h"
#include "profile/profileresult.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <optional>

class ProfileLine;


// Writes a plan to the controller through a ProfileLine, then reads the settings afresh and
// compares them with the profile field by field, each value byte for byte as the dump brought it.
//
// One command at a time, at one of two paces. WritePace::Answer: each goes out as soon as a line end
// has come from the controller after the previous one went out (its answer), and never before;
// when none comes within commandLimit the writer goes on and the result names that command.
// WritePace::Quiet, for a controller that answers nothing: each goes out once the line has been quiet
// for quietTime, at most commandLimit after the previous one when the controller keeps talking
// (automatic printing). Either way the first command waits for the line to settle (settleTime of
// quiet at the answer pace, quietTime at the quiet one). The code goes last, only when every other
// field is confirmed, and one more read follows it. When the plan writes numbers, the number list is
// read afresh ("numread=1") after the settings and each written slot confirmed by its own bytes.
// Never sends anything but the plan's commands, "setread" and "numread=1".
class ProfileWriter : public QObject {
    Q_OBJECT
public:
    struct Timing {
        WritePace pace = WritePace::Answer;
        std::chrono::milliseconds settleTime{30};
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
    // With numbers, the number list is read after the settings ("numread=1") and told by
    // currentNumbersRead before currentRead.
    void readCurrent(bool withNumbers = false);

    // Writes the plan and verifies it; ends in finished. A refused plan writes nothing.
    void start(const ProfilePlan &plan);
    // Stops before the next command; nothing more is sent.
    void cancel();
    bool isBusy() const { return m_stage != Stage::Idle; }

signals:
    void currentRead(const SettingsRecord &current);
    void currentNumbersRead(const QList<QByteArray> &numbers);
    void readFailed(const QString &message);
    // done of total commands have gone out; text says what is happening (secrets masked).
    void progress(int done, int total, const QString &text);
    void finished(const ProfileResult &result);

private:
    enum class Stage { Idle, ReadingCurrent, ReadingCurrentNumbers, Writing, Verifying, VerifyingNumbers, WritingCode, VerifyingCode };

    void onBytes(const QByteArray &bytes);
    void onSettings(const SettingsDump &dump);
    void onNumbers(const QList<QByteArray> &numbers);
    void onLogin();
    void onLost();
    void onQuiet();
    void onAnswered();
    void onLimit();

    std::chrono::milliseconds settleTime() const;
    void waitForQuiet(std::chrono::milliseconds quiet);
    void waitForAnswer();
    void sendRead();
    bool send(const SentCommand &command);
    void sendNextCommand();
    void sendCode();
    void verify(const SettingsDump &dump);
    void verifyNumbers(const QList<QByteArray> &numbers);
    // Once the fields (and the numbers) are judged: the code, or the end.
    void verified(bool allConfirmed);
    void noteUnanswered();
    void stopTimers();
    void finish(WriteOutcome outcome, const QString &message);
    void failRead(const QString &message);
    void endRead();
    void markSent();

    ProfileLine &m_line;
    Timing m_timing;
    Stage m_stage = Stage::Idle;
    QTimer m_quiet;
    QTimer m_answered; // the answer line came: the next step, once the bytes have been read
    QTimer m_limit;
    QElapsedTimer m_clock;

    ProfileResult m_result;
    QList<PlannedCommand> m_queue;
    int m_nextCommand = 0;
    quint64 m_run = 0; // counts the reads and writes begun, so that a late step knows its own
    QString m_shownCommand;      // the last command sent, as shown
    bool m_awaitingAnswer = false; // a command went out and no line end has come since
    bool m_readSent = false;
    bool m_withNumbers = false;        // readCurrent reads the number list too
    SettingsRecord m_currentRecord;    // the settings read, while the numbers are read
    bool m_fieldsConfirmed = false; // every written field confirmed, while the numbers are read
    bool m_awaitingLogin = false;
    int m_logins = 0;
    bool m_paused = false;
};
