#pragma once

#include "controller.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

class QSocketNotifier;

struct SimulatorOptions {
    std::optional<QByteArray> lockCode;
    bool chunks = false;          // cut answers into random pieces with small pauses
    qint64 vanishAfterBytes = -1; // go away after writing this many bytes; -1 never
    int vanishAfterSeconds = -1;  // go away after this long; -1 never
    quint32 seed = 1;
    bool verbose = false; // log every command on stderr
    std::optional<SettingsRecord> settings; // start from these instead of the factory settings
    std::optional<QByteArrayList> numbers;  // and from this number list
    QByteArray tamperedWord;               // a command word to ignore or alter (Controller::tamperWith)
    Controller::Tamper tamper = Controller::Tamper::Ignore;
    QByteArray floodWord;  // once a command holding this word arrives, send floodBytes of noise
    qint64 floodBytes = 100000000; // as fast as the line takes it, answers still interleaved
    std::chrono::milliseconds answerDelay{0}; // each answer to a command goes out this much later
};

// The controller on the master side of a pseudo-terminal: reads commands, writes answers, lets
// time pass for the controller. The program under test opens slavePath() like a serial device.
class Simulator : public QObject {
    Q_OBJECT
public:
    explicit Simulator(const SimulatorOptions &options, QObject *parent = nullptr);
    ~Simulator() override;

    // Opens the pseudo-terminal; false with errorString() when the system refuses.
    bool open();
    QString slavePath() const { return m_slavePath; }
    QString errorString() const { return m_error; }

signals:
    // The device went away (a fault option): the process should end.
    void vanished();

private:
    void readCommands();
    void sendDueAnswers();
    void tick();
    void send(const QByteArray &bytes);
    void flush();
    void vanish();

    SimulatorOptions m_options;
    Controller m_controller;
    QRandomGenerator m_random;
    int m_master = -1;
    int m_slaveKeepAlive = -1; // without an open slave the master reports a hang-up endlessly
    QString m_slavePath;
    QString m_error;
    QByteArray m_outgoing;
    qint64 m_written = 0;
    qint64 m_floodLeft = 0;
    bool m_flooded = false;
    bool m_silent = false; // past the byte limit: nothing more goes out
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer m_ticker;
    QTimer m_chunkPause;
    QElapsedTimer m_clock;
    // Answers held back by the answer delay, in order, each with the time it is due (on m_uptime).
    QList<std::pair<qint64, QByteArray>> m_delayed;
    QTimer m_answerDue;
    QElapsedTimer m_uptime;
};
