/*
 * Feeds each status block to the history, the time window and the recorder, in that order, and
 * tells the views by signals. Connection events and settings fill in the source, which the
 * recorder gets with every row and sourceText puts into words. State is changed before the signal
 * that reports it, so a slot that reads the session back sees the new state.
 */
#include "chart/readingssession.h"

#include "chart/readings.h"
#include "core/settingsrecord.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The controller's own words for itself, without the padding of its settings.
QByteArray reported(const SettingsRecord &settings, SettingsField field)
{
    return settings.value(field).trimmed();
}

} // namespace

ReadingsSession::ReadingsSession(QObject *parent, qsizetype capacity)
    : QObject(parent)
    , m_history(capacity)
{
}

void ReadingsSession::addStatus(const QList<QByteArray> &fields, const QDateTime &arrival)
{
    m_history.append(arrival.toMSecsSinceEpoch(), fields);
    // The window gets the time the history kept, which is later than arrival when the clock was
    // set back.
    m_window.sampleArrived(m_history.newest().msecsSinceEpoch);
    if (const auto error = m_recorder.record(arrival, fields, m_source)) {
        // Stopped before the signals, so that their receivers already find no recording running.
        // The sample itself stays in the history, and samplesChanged still follows.
        m_recorder.stop();
        emit recordingChanged();
        emit recordingFailed(*error);
    } else if (m_recorder.isRecording()) {
        emit recordingChanged();
    }
    emit samplesChanged();
}

void ReadingsSession::connectionOpened(const QString &port, const QDateTime &at)
{
    // Whatever was read before may be another controller's.
    m_source = {port, {}, {}};
    m_connectedAt = at;
    // Without this, sourceText would go on naming the end of the previous connection.
    m_endedAt.reset();
    emit sourceChanged();
}

void ReadingsSession::connectionEnded(const QDateTime &at)
{
    // Set even when the history ignores the end because it holds no sample: sourceText then still
    // tells when the connection ended.
    m_endedAt = at;
    m_history.connectionEnded(at.toMSecsSinceEpoch());
    // The disconnect is the newest thing known: the window following shows its mark.
    if (!m_history.disconnects().isEmpty())
        m_window.sampleArrived(m_history.disconnects().last());
    emit sourceChanged();
    emit samplesChanged();
}

void ReadingsSession::settingsRead(const SettingsRecord &settings)
{
    m_source.name = reported(settings, SettingsField::NAME);
    m_source.version = reported(settings, SettingsField::VERSION);
    emit sourceChanged();
}

qint64 ReadingsSession::latest() const
{
    // With no sample there is no disconnect either, since the history notes one only after a
    // sample; the end of the window stands in.
    if (m_history.isEmpty())
        return m_window.to();
    const qint64 newest = m_history.newest().msecsSinceEpoch;
    // The last disconnect may be older than the newest sample, after a reconnection, or newer,
    // while disconnected: the later of the two counts.
    return m_history.disconnects().isEmpty() ? newest : std::max(newest, m_history.disconnects().last());
}

// The readings after a change of port or controller are told apart from the ones before by the
// disconnect mark between them.
QString ReadingsSession::sourceText() const
{
    if (m_source.port.isEmpty())
        return QStringLiteral("Brak połączenia z urządzeniem.");
    const QString since = clockText(m_connectedAt.toMSecsSinceEpoch());
    const QString name = QString::fromUtf8(m_source.name);
    QString text;
    // Either one being known is enough for the long form, which has its own words for the one that
    // is empty.
    if (m_source.name.isEmpty() && m_source.version.isEmpty())
        text = QStringLiteral("Port %1, połączono o %2 (ustawień urządzenia jeszcze nie odczytano)")
                   .arg(m_source.port, since);
    else
        text = QStringLiteral("Urządzenie: %1 (%2), port %3, połączono o %4")
                   .arg(name.isEmpty() ? QStringLiteral("bez nazwy") : u'„' + name + u'”',
                        m_source.version.isEmpty() ? QStringLiteral("wersja nieznana")
                                                   : QString::fromUtf8(m_source.version),
                        m_source.port, since);
    if (m_endedAt)
        text += QStringLiteral(", rozłączono o %1").arg(clockText(m_endedAt->toMSecsSinceEpoch()));
    return text + u'.';
}

std::optional<QString> ReadingsSession::startRecording(const QString &fileName)
{
    auto error = m_recorder.start(fileName);
    // Emitted on failure too, so the views read the recorder's state again whatever came of the
    // start.
    emit recordingChanged();
    return error;
}

void ReadingsSession::stopRecording()
{
    m_recorder.stop();
    emit recordingChanged();
}

QString ReadingsSession::recordingText() const
{
    if (!m_recorder.isRecording())
        return {};
    return QStringLiteral("Nagrywanie do pliku %1 (zapisane wiersze: %2)")
        .arg(QDir::toNativeSeparators(m_recorder.fileName()))
        .arg(m_recorder.rowCount());
}

QString ReadingsSession::recordingIndicatorText() const
{
    if (!m_recorder.isRecording())
        return {};
    return QStringLiteral("● Nagrywanie odczytów: %1 (wiersze: %2)")
        .arg(QFileInfo(m_recorder.fileName()).fileName())
        .arg(m_recorder.rowCount());
}
