#pragma once

#include "chart/csvrecorder.h"
#include "chart/plotdata.h"
#include "chart/readinghistory.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class Dialogs;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class ReadingChartView;

// "Wykres odczytów": the readings of every status block plotted over time, the ones ticked in the
// list, on one pane per kind of axis; and the recording of the blocks to a CSV file. One instance
// lives for the whole run and takes in every block, shown or not.
class ChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartWindow(Dialogs &dialogs, QWidget *mainWindow);
    ~ChartWindow() override;

    // A status block arrived: its fields in field order.
    void addStatus(const QList<QByteArray> &fields, const QDateTime &arrival);

    // Shows the window, or brings it to the front when already shown.
    void showAndRaise();

    // Starts recording to a file the user picks, or stops the recording.
    void RecordBtnClick();
    // Saves the panes as a PNG picture.
    void ExportBtnClick();

    const ReadingHistory &history() const { return m_history; }
    const CsvRecorder &recorder() const { return m_recorder; }
    const TimeWindow &timeWindow() const { return m_window; }
    ReadingChartView *pane(ReadingKind axis) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildReadingList();
    QWidget *buildToolBar();
    QWidget *buildPanes();
    void wire();
    void readingsTicked();
    void scheduleReplot();
    void replot();
    void showPointedTime(ReadingChartView *pane, qint64 msecsSinceEpoch);
    void showRecordingState();
    void stopRecording(const QString &error = {});
    void setSpanFromBox();

    Dialogs &m_dialogs;
    ReadingHistory m_history;
    CsvRecorder m_recorder;
    TimeWindow m_window;
    bool m_replotPending = false;

    QListWidget *m_readingList = nullptr;
    QComboBox *m_spanBox = nullptr;
    QPushButton *m_pauseBtn = nullptr;
    QPushButton *m_recordBtn = nullptr;
    QPushButton *m_exportBtn = nullptr;
    QWidget *m_paneArea = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_pointedLabel = nullptr;
    QLabel *m_recordingLabel = nullptr;
    QList<ReadingChartView *> m_panes;
};
