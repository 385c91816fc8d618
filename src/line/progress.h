#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

// Progress on standard error, for work that takes longer than a second: a step is shown once the
// command has been running for a second, so that quick commands stay silent.
class Progress {
public:
    explicit Progress(bool enabled);

    void step(const QString &text);
    // Shown at once, however long the command has run (a line a unit of the bench, say).
    void now(const QString &text);
    // The last step is over: a pending one is not shown any more.
    void clear();

    static constexpr int kDelayMs = 1000;

private:
    void show(const QString &text);

    bool m_enabled;
    QElapsedTimer m_started;
    QTimer m_delay;
    QString m_pending;
};
