#include "chart/csvrecorder.h"

#include "chart/readings.h"
#include "core/isotime.h"
#include "files/privatefile.h"
#include "files/systemreason.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kSeparator = ',';
constexpr char kLineEnd[] = "\r\n";

bool isPlainNumber(QByteArrayView text)
{
    static const QRegularExpression number(QStringLiteral(R"(^-?[0-9]+(\.[0-9]+)?$)"));
    return number.match(QString::fromLatin1(text)).hasMatch();
}

QString failure(const QString &fileName, int error)
{
    return QStringLiteral("Nie można zapisać pliku %1: %2.").arg(fileName, systemReason(error));
}

} // namespace

QByteArray CsvRecorder::cell(QByteArrayView text)
{
    QByteArray written = text.toByteArray();
    if (!text.isEmpty() && QByteArrayView("=+-@\t\r").contains(text.front()) && !isPlainNumber(text))
        written.prepend('\'');
    if (!written.contains(kSeparator) && !written.contains('"') && !written.contains('\r') &&
        !written.contains('\n'))
        return written;
    written.replace('"', "\"\"");
    return '"' + written + '"';
}

QByteArray CsvRecorder::header()
{
    QByteArrayList names{"Czas"};
    for (const Reading &reading : kReadings)
        names.append(cell(reading.label));
    names += {"Port", "Urządzenie", "Wersja"};
    return names.join(kSeparator) + kLineEnd;
}

QByteArray CsvRecorder::row(const QDateTime &arrival, const QList<QByteArray> &fields, const ReadingSource &source)
{
    // Local time with its offset from UTC, to the millisecond: readable, and unambiguous when
    // the clocks change.
    const QDateTime local = arrival.toLocalTime();
    QByteArrayList cells{isoTime(local).toLatin1()};
    for (int i = 0; i < kReadingCount; ++i)
        cells.append(i < fields.size() ? cell(fields[i]) : QByteArray());
    cells += {cell(source.port.toUtf8()), cell(source.name), cell(source.version)};
    return cells.join(kSeparator) + kLineEnd;
}

std::optional<QString> CsvRecorder::start(const QString &fileName)
{
    stop();
    // A pipe would block the window at the first row, a device take rows anywhere.
    if (auto refused = notARegularFile(fileName))
        return refused;
    // Unbuffered: each row goes to the system as it is written, and a failure carries its reason.
    m_fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return failure(fileName, errno);
    m_fileName = fileName;
    m_rows = 0;
    m_whole = 0;
    return write(header());
}

std::optional<QString> CsvRecorder::record(const QDateTime &arrival, const QList<QByteArray> &fields,
                                           const ReadingSource &source)
{
    if (!isRecording())
        return std::nullopt;
    if (auto error = write(row(arrival, fields, source)))
        return error;
    ++m_rows;
    return std::nullopt;
}

void CsvRecorder::stop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::optional<QString> CsvRecorder::write(const QByteArray &bytes)
{
    // A write that stops short (a full disk) reports nothing; the next one says why.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            QString error = failure(m_fileName, written < 0 ? errno : ENOSPC);
            // What went out of this row is cut off again, so the file ends with a whole row.
            if (done > 0 && ::ftruncate(m_fd, m_whole) != 0)
                error += QStringLiteral("\nNie można obciąć niepełnego wiersza: %1.").arg(systemReason(errno));
            stop();
            return error + QStringLiteral("\nNagrywanie zatrzymano.");
        }
        done += written;
    }
    m_whole += bytes.size();
    return std::nullopt;
}
