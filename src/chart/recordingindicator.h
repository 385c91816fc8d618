#pragma once

#include <QLabel>

class ReadingsSession;

// The main window's status-bar note of a recording of the readings: shown while one runs, the
// chart window open or not, with the file's name and the rows written; the whole path as its
// tooltip.
class RecordingIndicator : public QLabel {
    Q_OBJECT
public:
    RecordingIndicator(const ReadingsSession &readings, QWidget *parent);

private:
    void showRecordingState();

    const ReadingsSession &m_readings;
};
