#include "chart/csvrecorder.h"

#include "chart/readings.h"

namespace {

constexpr char kSeparator = ',';
constexpr char kLineEnd[] = "\r\n";

// A text the spreadsheet could split or join (a separator, a quote, a line end) goes in quotes,
// its quotes doubled; any other text stays as it came.
QByteArray csvField(QByteArrayView text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text.toByteArray();
    QByteArray quoted = text.toByteArray();
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

QString writeError(const QFile &file)
{
    return QStringLiteral("Nie można zapisać pliku %1: %2").arg(file.fileName(), file.errorString());
}

} // namespace

QByteArray CsvRecorder::header()
{
    QByteArrayList names{"Czas"};
    for (const Reading &reading : kReadings)
        names.append(csvField(reading.label));
    return names.join(kSeparator) + kLineEnd;
}

QByteArray CsvRecorder::row(const QDateTime &arrival, const QList<QByteArray> &fields)
{
    // Local time with its offset from UTC, to the millisecond: readable, and unambiguous when
    // the clocks change.
    const QDateTime local = arrival.toLocalTime();
    QByteArrayList cells{local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs).toLatin1()};
    for (int i = 0; i < kReadingCount; ++i)
        cells.append(i < fields.size() ? csvField(fields[i]) : QByteArray());
    return cells.join(kSeparator) + kLineEnd;
}

std::optional<QString> CsvRecorder::start(const QString &fileName)
{
    stop();
    m_file.setFileName(fileName);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString error = writeError(m_file);
        m_file.setFileName(QString());
        return error;
    }
    m_rows = 0;
    return write(header());
}

std::optional<QString> CsvRecorder::record(const QDateTime &arrival, const QList<QByteArray> &fields)
{
    if (!isRecording())
        return std::nullopt;
    if (auto error = write(row(arrival, fields)))
        return error;
    ++m_rows;
    return std::nullopt;
}

void CsvRecorder::stop()
{
    if (m_file.isOpen())
        m_file.close();
}

std::optional<QString> CsvRecorder::write(const QByteArray &bytes)
{
    if (m_file.write(bytes) == bytes.size() && m_file.flush())
        return std::nullopt;
    const QString error = writeError(m_file);
    m_file.close();
    return error;
}
