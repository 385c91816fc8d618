#pragma once

#include "chart/csvrecorder.h"
#include "chart/plotdata.h"
#include "chart/readinghistory.h"
#include "common/dialogs.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class ReadingChartView;
class SettingsRecord;

// "Wykres odczytów": the readings of every status block plotted over time, the ones ticked in the
// list, on one pane per kind of axis, lined up in time; and the recording of the blocks to a CSV
// file. One instance lives for the whole run and takes in every block, shown or not. It says which
// controller and port the readings come from, and breaks its lines where the connection ended.
class ChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartWindow(Dialogs &dialogs, QWidget *mainWindow);
    ~ChartWindow() override;

    // A status block arrived: its fields in field order.
    void addStatus(const QList<QByteArray> &fields, const QDateTime &arrival);
    // The port was opened; the readings that follow come from it.
    void connectionOpened(const QString &port, const QDateTime &at);
    // The port was closed or the device lost: the lines break here, and the time axis marks it.
    void connectionEnded(const QDateTime &at);
    // The controller's settings were read: its name and version name the readings that follow.
    void settingsRead(const SettingsRecord &settings);

    // A label for the main window's status bar, shown while a recording runs (the chart window
    // may be closed meanwhile); it belongs to the parent given.
    QWidget *createRecordingIndicator(QWidget *parent);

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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildReadingList();
    QWidget *buildToolBar();
    QWidget *buildPanes();
    void wire();
    void readingsTicked();
    void later(bool &pending, void (ChartWindow::*what)());
    void scheduleReplot();
    void replot();
    void scheduleAlignment();
    void alignPanes();
    void follow();
    qint64 latest() const;
    void windowMoved();
    void showSpan();
    void showPointedTime(ReadingChartView *pane, qint64 msecsSinceEpoch);
    void showSource();
    void showRecordingState();
    void stopRecording(const QString &error = {});
    void setSpanFromBox();

    Dialogs &m_dialogs;
    ReadingHistory m_history;
    CsvRecorder m_recorder;
    TimeWindow m_window;
    bool m_replotPending = false;
    bool m_alignmentPending = false;
    SavePlace m_recordingPlace{QStringLiteral("odczyty"), QStringLiteral("csv")};
    SavePlace m_picturePlace{QStringLiteral("wykres"), QStringLiteral("png")};

    ReadingSource m_source;
    QDateTime m_connectedAt;
    std::optional<QDateTime> m_endedAt;

    QListWidget *m_readingList = nullptr;
    QComboBox *m_spanBox = nullptr;
    QPushButton *m_pauseBtn = nullptr;
    QPushButton *m_recordBtn = nullptr;
    QPushButton *m_exportBtn = nullptr;
    QLabel *m_sourceLabel = nullptr;
    QWidget *m_paneArea = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_pointedLabel = nullptr;
    QLabel *m_recordingLabel = nullptr;
    QPointer<QLabel> m_recordingIndicator;
    QList<ReadingChartView *> m_panes;
};
