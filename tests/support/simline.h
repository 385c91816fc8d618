#pragma once

// A ProfileLine over the simulated controller in memory: what is sent is fed to the controller,
// its answer comes back a moment later through a console buffer and a reply router, as on a real
// line. Records every byte sent.
#include "controller.h"
#include "core/commands.h"
#include "console/consolebuffer.h"
#include "profile/profileline.h"
#include "replies/replyrouter.h"

#include <QTimer>

#include <chrono>
#include <functional>

class SimLine : public ProfileLine {
public:
    explicit SimLine(std::optional<QByteArray> lockCode = std::nullopt)
        : controller(std::move(lockCode))
    {
        connect(&router, &ReplyRouter::settingsDumped, this, &ProfileLine::settingsDumped);
        connect(&router, &ReplyRouter::numbersRead, this, &ProfileLine::numbersListed);
        connect(&router, &ReplyRouter::loginPrompted, this, &ProfileLine::loginPrompted);
    }

    bool sendCommand(const SentCommand &command) override
    {
        if (lost)
            return false;
        const QByteArray bytes = command.line();
        sent.append(bytes);
        sentCommands.append(command);
        answersBeforeSend.append(answers);
        QByteArray answer = controller.feed(bytes);
        if (!answerReads && command.text() == "setread")
            answer.clear();
        if (answerFilter)
            answer = answerFilter(command.text(), answer);
        if (loseAfterCommands >= 0 && sent.size() >= loseAfterCommands) {
            lost = true;
            QTimer::singleShot(answerDelay, this, [this] { emit deviceLost(); });
            return true;
        }
        QTimer::singleShot(answerDelay, this, [this, answer] {
            ++answers;
            deliver(answer);
        });
        return true;
    }

    void pauseAutoRefresh(bool paused) override { pauses.append(paused); }
    bool isHostBusy() const override { return busy; }

    // Bytes from the controller, as the port would hand them over.
    void deliver(const QByteArray &bytes)
    {
        if (bytes.isEmpty() || lost)
            return;
        emit bytesArrived(bytes);
        console.append(bytes);
        router.MemoChange();
    }

    // Forgets what was sent so far.
    QByteArrayList takeSent()
    {
        sentCommands.clear();
        answersBeforeSend.clear();
        answers = 0;
        return std::exchange(sent, {});
    }

    Controller controller;
    ConsoleBuffer console;
    ReplyRouter router{console};
    QByteArrayList sent;
    QList<SentCommand> sentCommands; // as they were handed over, secrets marked
    QList<bool> pauses;
    bool answerReads = true;
    // What the controller answers instead, given the command (without its line end) and its answer.
    std::function<QByteArray(const QByteArray &command, const QByteArray &answer)> answerFilter;
    int answers = 0;                // answers delivered so far (an empty one too)
    QList<int> answersBeforeSend;   // for each command sent, the answers delivered before it
    bool busy = false; // the host has the user at a dialog
    bool lost = false;
    int loseAfterCommands = -1; // the device goes away once this many commands were sent in all
    std::chrono::milliseconds answerDelay{5};
};
