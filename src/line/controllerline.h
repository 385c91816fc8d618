#pragma once

#include "console/consolebuffer.h"
#include "line/exitstatus.h"
#include "line/logincode.h"
#include "link/seriallink.h"
#include "replies/replyrouter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The controller on a serial line, for a program without a window: the bytes from the link go
// into a console buffer, the reply router reads them and announces what it recognised, and a
// caller waits, with the event loop running, until the answer it asked for has come. Nobody reads
// the console afterwards, so it keeps only its tail, what the reply interpreter may still need:
// memory stays flat over a day of status reads or a controller flooding the line. A login
// prompt is answered with the code given (once); the command that met it is then sent again.
class ControllerLine : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::milliseconds;

    // The port opened is claimed for holder in the program's registry of ports in use.
    explicit ControllerLine(PortHolder holder = PortHolder::Line, QObject *parent = nullptr);

    // The answer a request waits for; a login prompt or a quiet line also ends the wait.
    void setTimeout(Clock timeout) { m_timeout = timeout; }
    Clock timeout() const { return m_timeout; }
    // Where the authorization code to answer a login prompt comes from, read at the first prompt;
    // none given: a prompt fails the request. A warning in reading it goes to warn.
    void setLoginCode(LoginCode code, std::function<void(const QString &)> warn)
    {
        m_code = std::move(code);
        m_warn = std::move(warn);
    }

    // On failure the message says why (status Device); a port another holder of this program has
    // is refused so.
    std::optional<Failure> open(const QString &path);
    void close();
    bool isOpen() const { return m_link.isOpen(); }
    QString devicePath() const { return m_path; }

    // Requests a settings dump and waits for it: never the copy the router held before.
    std::optional<Failure> readSettings(SettingsRecord &settings);
    // Requests the number list ("numread=1") and waits for it: every slot as it came.
    std::optional<Failure> readNumbers(QByteArrayList &numbers);
    // Requests the status block and waits for it.
    std::optional<Failure> readStatus(QList<QByteArray> &fields);
    // Writes one device command (CR LF added) and collects what the controller sends until the
    // line has been quiet for quiet. With nothing at all in timeout(), the request failed; so it
    // does when more than kMaxAnswerBytes come without a pause (a flood, status NoAnswer).
    std::optional<Failure> exchange(const QByteArray &command, Clock quiet, QByteArray &answer);

    // Lower level, for a caller that drives the line itself (the profile engine).
    // Writes the bytes as they are; false when the device is gone.
    bool write(const QByteArray &bytes);
    enum class Waited { Done, TimedOut, Lost, Interrupted };
    // Runs the event loop until done() holds, the device is lost, timeout passes or (when
    // interruptible) Ctrl+C comes.
    Waited waitUntil(const std::function<bool()> &done, Clock timeout, bool interruptible = true);
    // Runs the event loop until nothing has come for quiet, at most timeout in all (or, within
    // exchange(), until the answer is too long to collect).
    Waited waitForQuiet(Clock quiet, Clock timeout, bool interruptible = true);

    ReplyRouter &router() { return m_router; }
    // Bytes received since the line was made, and those the console holds now (at most a little
    // more than kKeptBytes).
    qint64 bytesReceived() const { return m_received; }
    qsizetype bytesHeld() const { return m_console.size(); }
    static constexpr qsizetype kKeptBytes = 4 * ReplyInterpreter::kMaxBlockBytes;
    // The most exchange() collects: a controller that sends more without a pause is flooding.
    static constexpr qsizetype kMaxAnswerBytes = qsizetype(8) << 20;
    // Replies of each kind announced since the line was made: a caller notes the count before
    // writing and waits for it to move.
    int settingsReads() const { return m_settingsReads; }
    int statusReads() const { return m_statusReads; }
    int loginPrompts() const { return m_loginPrompts; }
    int rejectedReplies() const { return m_rejected; }
    bool isLost() const { return m_lost; }

    // The failure of a wait that did not end in Done, said for the request named.
    Failure failureOf(Waited waited, const QString &request) const;

signals:
    // bytes arrived (already in the console and read by the router).
    void received(const QByteArray &bytes);
    void lost();
    // Something other than the line may have ended a wait: check again.
    void woken();

private:
    void take(const QByteArray &bytes);
    // Sends command and waits until answered() holds, logging in on the way when asked.
    // A broken block of the kind awaited (too few fields) ends the wait as a failure.
    std::optional<Failure> request(const QByteArray &command, const std::function<bool()> &answered,
                                   const QString &what, bool blockAwaited = true);
    std::optional<Failure> logIn();

    SerialLink m_link;
    ConsoleBuffer m_console{4 * kKeptBytes};
    ReplyRouter m_router{m_console};
    QString m_path;
    Clock m_timeout{5000};
    LoginCode m_code;
    std::function<void(const QString &)> m_warn;
    bool m_codeSent = false;
    bool m_lost = false;
    int m_settingsReads = 0;
    int m_statusReads = 0;
    int m_loginPrompts = 0;
    int m_rejected = 0;
    qint64 m_received = 0;
    qint64 m_lineEnds = 0;          // chunks received holding a line end
    QByteArray *m_answer = nullptr; // while an exchange collects what comes
    bool m_answerOverflow = false;  // it came to more than kMaxAnswerBytes
    QString m_rejection; // the router's message for the last broken block
};
