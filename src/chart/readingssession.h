#pragma once

#include "chart/csvrecorder.h"
#include "chart/plotdata.h"
#include "chart/readinghistory.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class SettingsRecord;

// The readings of one run, whatever shows them: the samples of every status block, the part of
// the time line shown, the CSV recording, and which controller over which port they come from.
// It takes every block and every change of the connection whether a chart is open or not; the
// chart window, the main window's recording indicator and vardexctl's watch are views of it.
// Nothing here sends a command.
class ReadingsSession : public QObject {
    Q_OBJECT
public:
    // A session that keeps capacity samples (vardexctl, which only writes rows, keeps one).
    explicit ReadingsSession(QObject *parent = nullptr, qsizetype capacity = ReadingHistory::kCapacity);

    // A status block arrived: its fields in field order. It is kept, and recorded when a recording
    // runs.
    void addStatus(const QList<QByteArray> &fields, const QDateTime &arrival);
    // The port was opened; the readings that follow come from it, from a controller not yet named.
    void connectionOpened(const QString &port, const QDateTime &at);
    // The port was closed or the device lost: the lines break here.
    void connectionEnded(const QDateTime &at);
    // The controller's settings were read: its name and version name the readings that follow.
    void settingsRead(const SettingsRecord &settings);

    const ReadingHistory &history() const { return m_history; }
    // The part of the time line shown; the views move it (zoom, pan, follow) and then draw.
    TimeWindow &timeWindow() { return m_window; }
    const TimeWindow &timeWindow() const { return m_window; }
    // The newest time known: of the newest sample, or of a disconnect after it.
    qint64 latest() const;

    const ReadingSource &source() const { return m_source; }
    // Which controller, over which port, since when (and until when), as a sentence.
    QString sourceText() const;

    // Starts recording to the file; the error to show when it cannot be written.
    std::optional<QString> startRecording(const QString &fileName);
    void stopRecording();
    const CsvRecorder &recorder() const { return m_recorder; }
    // What the chart window says of the recording (the whole path, the rows), empty when none runs.
    QString recordingText() const;
    // What the main window's status bar says of it (the file's name, the rows), empty when none runs.
    QString recordingIndicatorText() const;

signals:
    // A sample or a disconnect came: what is drawn changed.
    void samplesChanged();
    // The port, the controller's name or version, or the time of connecting or ending changed.
    void sourceChanged();
    // A recording started or stopped, or wrote a row.
    void recordingChanged();
    // A write failed: the recording stopped, with the error to show.
    void recordingFailed(const QString &error);

private:
    ReadingHistory m_history;
    TimeWindow m_window;
    CsvRecorder m_recorder;
    ReadingSource m_source;
    QDateTime m_connectedAt;
    std::optional<QDateTime> m_endedAt;
};
