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
        history.setSerialSource([this](const QString &) { return serial; });
    }
};

QueuedHistory::QueuedHistory(const HistoryChoice &choice, const QString &program, QObject *parent)
    : QObject(parent), m_context(std::make_unique<QObject>())
{
    m_thread.setObjectName(QStringLiteral("historia"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_context.get(), [this, choice, program] { m_worker = new Worker(*this, choice, program); },
        Qt::QueuedConnection);
}

QueuedHistory::~QueuedHistory()
{
    finish();
    m_thread.wait();
}

void QueuedHistory::finish()
{
    if (m_finishing)
        return;
    m_finishing = true;
    // Behind every record handed over: the database is closed in the thread that opened it.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this] {
            delete m_worker;
            m_worker = nullptr;
            m_thread.quit();
        },
        Qt::QueuedConnection);
}

void QueuedHistory::retire()
{
    connect(&m_thread, &QThread::finished, this, &QObject::deleteLater);
    finish();
}

void QueuedHistory::hand(std::function<void(Worker &)> work)
{
    if (m_finishing)
        return;
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, work = std::move(work)] {
            work(*m_worker);
            emit recorded();
        },
        Qt::QueuedConnection);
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
