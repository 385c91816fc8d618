#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Where the readings of a status block came from: the port, and the controller's name and version
// as read from its settings over that connection (empty when they were not read).
struct ReadingSource {
    QString port;
    QByteArray name;
    QByteArray version;
};

// Records the status blocks to a CSV file: a header with the grid's labels, then one row a block,
// the arrival time in ISO 8601, the controller's texts exactly as received, and the port, name and
// version they came from. Nothing is written but what arrived: where the connection ended or
// blocks did not come, the times of the rows show the gap. Every row reaches the system whole as
// soon as it is written, so a crash or a vanished device loses none, and a write that fails (a
// full disk) leaves the file ending with the last whole row.
class CsvRecorder {
public:
    CsvRecorder() = default;
    CsvRecorder(const CsvRecorder &) = delete;
    CsvRecorder &operator=(const CsvRecorder &) = delete;
    ~CsvRecorder() { stop(); }

    // Starts a new file (an existing regular file is replaced; a device, a pipe or a socket is
    // refused) and writes the header. Returns the error to show when the file cannot be written;
    // the recorder then stays stopped.
    std::optional<QString> start(const QString &fileName);
    // Writes one row. On a write error the recording stops and the error to show comes back.
    std::optional<QString> record(const QDateTime &arrival, const QList<QByteArray> &fields,
                                  const ReadingSource &source);
    // Closes the file.
    void stop();

    bool isRecording() const { return m_fd >= 0; }
    QString fileName() const { return m_fileName; }
    qint64 rowCount() const { return m_rows; }

    static QByteArray header();
    static QByteArray row(const QDateTime &arrival, const QList<QByteArray> &fields, const ReadingSource &source);
    // Where the device was lost, for a reader that goes on through a reconnect: the time, no
    // readings, and the source they came from until then.
    static QByteArray gapRow(const QDateTime &lostAt, const ReadingSource &source) { return row(lostAt, {}, source); }
    // A cell as written: quoted where a spreadsheet would split or join it, and a text that a
    // spreadsheet would take for a formula (=, +, -, @, Tab or CR first) led by an apostrophe.
    // Numbers, negative ones too, stay as they are.
    static QByteArray cell(QByteArrayView text);

private:
    std::optional<QString> write(const QByteArray &bytes);

    // A descriptor of its own, so that every failure is told with the system's own reason.
    int m_fd = -1;
    QString m_fileName;
    qint64 m_rows = 0;
    qint64 m_whole = 0; // the bytes of the file up to the end of its last whole row
};
