/*
 * Records configuration history on a separate thread. recordRead and recordWrite copy their values
 * into a job; hand posts it, and on the thread it runs against the Worker and then emits recorded.
 * Making the Worker is the first job posted, so the later ones find it there.
 */
#include "line/queuedhistory.h"

#include "profile/loadedprofile.h"
#include "profile/profilereport.h"
#include "profile/profileresult.h"

struct QueuedHistory::Worker {
    QString serial; // of the record being kept
    CtlHistory history;

    Worker(QueuedHistory &owner, const HistoryChoice &choice, const QString &program)
        : history([&owner](const QString &text) { emit owner.told(text); }, choice)
    {
        history.setProgram(program);
        // The history asks for the serial through this source, so each job must set serial before
        // it records; otherwise the previous unit's would be used.
        history.setSerialSource([this](const QString &) { return serial; });
    }
};

QueuedHistory::QueuedHistory(const HistoryChoice &choice, const QString &program, QObject *parent)
    : HistoryThread(parent)
{
    post([this, choice, program] { m_worker = new Worker(*this, choice, program); });
    atEnd([this] {
        delete m_worker;
        m_worker = nullptr;
    });
}

QueuedHistory::~QueuedHistory()
{
    // Called here, while this object is still whole: jobs left in the queue use m_worker and emit
    // signals of this class.
    stop();
}

void QueuedHistory::hand(std::function<void(Worker &)> work)
{
    post([this, work = std::move(work)] {
        work(*m_worker);
        emit recorded();
    });
}

namespace {
void tell(QueuedHistory &history, const QString &note)
{
    if (!note.isEmpty())
        emit history.told(QStringLiteral("Historia konfiguracji: %1.").arg(note));
}
} // namespace

void QueuedHistory::recordRead(const QString &device, const QString &serial, const SettingsSnapshot &snapshot)
{
    hand([this, device, serial, snapshot](Worker &worker) {
        worker.serial = serial;
        tell(*this, worker.history.recordRead(device, snapshot));
    });
}

void QueuedHistory::recordWrite(const QString &device, const QString &serial, const LoadedProfile &profile,
                                const ProfileReportContext &context, const ProfileResult &result)
{
    hand([this, device, serial, profile, context, result](Worker &worker) {
        worker.serial = serial;
        tell(*this, worker.history.recordWrite(device, profile, context, result));
    });
}
