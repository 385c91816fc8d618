#pragma once

#include "history/history.h"
#include "history/historyspool.h"

#include <QElapsedTimer>

#include <chrono>
#include <memory>

// How a program records: reads and writes made ready (secrets out), kept at once where the
// database answers, and, for a shared server that does not, kept in the local spool and sent
// once when it answers again. Recording never stops the work it records.
class HistoryRecorder {
public:
    struct Outcome {
        enum class Status { Kept, Spooled, Failed };
        Status status = Status::Failed;
        StoreResult stored {};   // when kept
        int sentFromSpool = 0; // records that waited and reached the server with this one
        QString message {};   // Polish: what went wrong, when it did
    };

    struct Opened {
        std::unique_ptr<HistoryRecorder> recorder;
        QString error {};
        QString warning {}; // the server did not answer: records wait in the spool
    };
    // A SQLite history must open; a server may be away, its records then wait in the spool
    // (spoolPath, or the server's own file beside the local history). A server that answers and
    // refuses (its schema newer than this program's) is an error, as a SQLite file is.
    static Opened open(const HistoryLocation &location, const QString &spoolPath = {});

    Outcome recordRead(const RecordStamp &stamp, const UnitIdentity &unit, QByteArrayView document);
    Outcome recordWrite(const RecordStamp &stamp, const UnitIdentity &unit, const WriteFacts &facts,
                        std::optional<QByteArrayView> documentAfter);

    // How long a server that did not answer is left alone before it is tried again.
    void setRetryInterval(std::chrono::milliseconds interval) { m_retry = interval; }
    int waitingInSpool();
    // The history, while its database answers (null for a server away).
    History *history() { return m_history.get(); }

private:
    explicit HistoryRecorder(HistoryLocation location);
    Outcome keep(const PreparedRecord &prepared);
    bool serverAnswers();
    int sendSpool();

    HistoryLocation m_location;
    std::unique_ptr<History> m_history;
    std::unique_ptr<HistorySpool> m_spool;
    SecretMemory m_secrets;
    QElapsedTimer m_sinceTried;
    std::chrono::milliseconds m_retry{10000};
};
