#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <optional>

// Records the status blocks to a CSV file: a header with the grid's labels, then one row a block,
// the arrival time in ISO 8601 and the controller's texts exactly as received. Every row is
// handed to the system as soon as it is written, so a crash or a vanished device loses none.
class CsvRecorder {
public:
    // Starts a new file (an existing one is replaced) and writes the header. Returns the error
    // to show when the file cannot be written; the recorder then stays stopped.
    std::optional<QString> start(const QString &fileName);
    // Writes one row. On a write error the recording stops and the error to show comes back.
    std::optional<QString> record(const QDateTime &arrival, const QList<QByteArray> &fields);
    // Closes the file.
    void stop();

    bool isRecording() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    qint64 rowCount() const { return m_rows; }

    static QByteArray header();
    static QByteArray row(const QDateTime &arrival, const QList<QByteArray> &fields);

private:
    std::optional<QString> write(const QByteArray &bytes);

    QFile m_file;
    qint64 m_rows = 0;
};
