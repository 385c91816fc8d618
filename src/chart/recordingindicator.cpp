/*
 * A label that redraws itself from the session's recorder each time recordingChanged comes: hidden
 * with no recording, otherwise showing the session's indicator text. It keeps only a reference, so
 * the session has to outlive it.
 */
#include "chart/recordingindicator.h"

#include "chart/readingssession.h"
#include "common/plaintext.h"

#include <QDir>

RecordingIndicator::RecordingIndicator(const ReadingsSession &readings, QWidget *parent)
    : QLabel(parent)
    , m_readings(readings)
{
    setObjectName(QStringLiteral("RecordingIndicator"));
    plainLabel(this); // names the file
    connect(&readings, &ReadingsSession::recordingChanged, this, &RecordingIndicator::showRecordingState);
    // The signal tells only of later changes; a recording already running is picked up here.
    showRecordingState();
}

void RecordingIndicator::showRecordingState()
{
    const bool recording = m_readings.recorder().isRecording();
    setVisible(recording);
    setText(m_readings.recordingIndicatorText());
    setToolTip(recording ? plainToolTip(QDir::toNativeSeparators(m_readings.recorder().fileName())) : QString());
}
