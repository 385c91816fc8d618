#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <thread>

// A pseudo-terminal standing in for the controller: the program opens slavePath() with its real
// QSerialPort; the test holds the master side, writes the controller's bytes and reads what the
// program wrote.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Bytes from the controller to the program.
    void write(const QByteArray &bytes);

    // Everything the program wrote, waiting while the event loop runs until quietMs pass with
    // nothing new (or timeoutMs in all).
    QByteArray readWritten(int quietMs = 150, int timeoutMs = 3000);
    // Waits, with the event loop running, until at least count bytes have come; returns them.
    QByteArray waitForWritten(qsizetype count, int timeoutMs = 3000);

    // From now on the controller side is read on a thread of its own, as a device takes bytes off
    // the line whatever the program does, even while the program blocks in a call that writes.
    // readWritten and waitForWritten then return what that thread has read.
    void readInBackground();

    // The device goes away, as an unplugged adapter would.
    void unplug();

private:
    QByteArray drain();
    QByteArray readAvailable();
    void readUntilStopped(std::stop_token stop);

    int m_master = -1;
    int m_slaveKeepAlive = -1; // keeps the slave side usable between opens by the program
    QString m_slavePath;
    QByteArray m_pending;

    std::jthread m_reader;
    std::mutex m_readMutex;
    QByteArray m_readInBackground; // guarded by m_readMutex
};
