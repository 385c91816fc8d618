#include "history/historyrecorder.h"

HistoryRecorder::HistoryRecorder(HistoryLocation location) : m_location(std::move(location)) {}

HistoryRecorder::Opened HistoryRecorder::open(const HistoryLocation &location, const QString &spoolPath)
{
    std::unique_ptr<HistoryRecorder> recorder(new HistoryRecorder(location));
    History::Opened opened = History::open(location);
    // A server that answered and refused (a schema newer than this program's) would refuse every
    // record: nothing waits for it.
    if (!opened.history && (!location.isServer() || !opened.unreachable))
        return {.recorder = nullptr, .error = opened.error};
    if (!location.isServer()) {
        recorder->m_history = std::move(opened.history);
        return {.recorder = std::move(recorder)};
    }
    HistorySpool::Opened spool =
        HistorySpool::open(spoolPath.isEmpty() ? HistorySpool::defaultPath(location.displayName()) : spoolPath);
    if (!spool.spool)
        return {.recorder = nullptr, .error = spool.error};
    recorder->m_spool = std::move(spool.spool);
    recorder->m_sinceTried.start();
    QString warning;
    if (opened.history) {
        recorder->m_history = std::move(opened.history);
        recorder->sendSpool();
    } else {
        warning = opened.error + QStringLiteral(" Zapisy historii czekają w kolejce na tym komputerze.");
    }
    return {.recorder = std::move(recorder), .warning = warning};
}

HistoryRecorder::Outcome HistoryRecorder::recordRead(const RecordStamp &stamp, const UnitIdentity &unit,
                                                     QByteArrayView document)
{
    return keep(readRecord(stamp, unit, document, m_secrets));
}

HistoryRecorder::Outcome HistoryRecorder::recordWrite(const RecordStamp &stamp, const UnitIdentity &unit,
                                                      const WriteFacts &facts,
                                                      std::optional<QByteArrayView> documentAfter)
{
    return keep(writeRecord(stamp, unit, facts, documentAfter, m_secrets));
}

int HistoryRecorder::waitingInSpool()
{
    return m_spool ? m_spool->count() : 0;
}

bool HistoryRecorder::serverAnswers()
{
    if (m_history && !m_history->database().connectionBroken())
        return true;
    if (m_sinceTried.isValid() && m_sinceTried.elapsed() < m_retry.count())
        return false;
    m_sinceTried.restart();
    if (m_history)
        return !m_history->database().reconnect();
    History::Opened opened = History::open(m_location);
    m_history = std::move(opened.history);
    return m_history != nullptr;
}

int HistoryRecorder::sendSpool()
{
    int sent = 0;
    for (const QJsonObject &record : m_spool->waiting()) {
        const StoreResult stored = m_history->store(record);
        if (!stored.stored) {
            // The server went away: the rest waits. One it refused waits too, without holding up
            // those behind it.
            if (m_history->database().connectionBroken())
                break;
            continue;
        }
        // Kept (or found kept before): it leaves the spool. Were this removal lost, the key
        // would keep the record from being kept twice when it is sent again.
        m_spool->remove(record.value(QStringLiteral("key")).toString());
        ++sent;
    }
    return sent;
}

HistoryRecorder::Outcome HistoryRecorder::keep(const PreparedRecord &prepared)
{
    if (!prepared.record)
        return {.status = Outcome::Status::Failed, .message = prepared.error};
    if (!m_location.isServer()) {
        const StoreResult stored = m_history->store(*prepared.record);
        if (!stored.stored)
            return {.status = Outcome::Status::Failed, .message = stored.error};
        return {.status = Outcome::Status::Kept, .stored = stored};
    }
    Outcome outcome;
    if (serverAnswers()) {
        outcome.sentFromSpool = sendSpool();
        if (!m_history->database().connectionBroken()) {
            outcome.stored = m_history->store(*prepared.record);
            if (outcome.stored.stored) {
                outcome.status = Outcome::Status::Kept;
                return outcome;
            }
            outcome.message = outcome.stored.error;
        }
    }
    // The server is away, or it refused: the record waits, in order behind the others.
    if (auto failed = m_spool->add(*prepared.record))
        return {.status = Outcome::Status::Failed, .message = *failed};
    outcome.status = Outcome::Status::Spooled;
    return outcome;
}
