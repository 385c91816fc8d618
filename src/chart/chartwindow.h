#pragma once

#include "chart/readings.h"
#include "common/dialogs.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class ReadingChartView;
class ReadingsSession;

// "Wykres odczytów": a view of the readings session. Its readings plotted over time, the ones
// ticked in the list, on one pane per kind of axis, lined up in time, with the lines broken and
// marked where the connection ended; which controller and port they come from; and the recording
// of the blocks to a CSV file started and stopped. Hidden, it draws nothing.
class ChartWindow : public QWidget {
    Q_OBJECT
public:
    ChartWindow(ReadingsSession &readings, Dialogs &dialogs, QWidget *mainWindow);
    ~ChartWindow() override;

    // Shows the window, or brings it to the front when already shown.
    void showAndRaise();

    // Starts recording to a file the user picks, or stops the recording.
    void RecordBtnClick();
    // Saves the panes as a PNG picture.
    void ExportBtnClick();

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
    void windowMoved();
    void showSpan();
    void showPointedTime(ReadingChartView *pane, qint64 msecsSinceEpoch);
    void showSource();
    void showRecordingState();
    void setSpanFromBox();

    ReadingsSession &m_readings;
    Dialogs &m_dialogs;
    bool m_replotPending = false;
    bool m_alignmentPending = false;
    SavePlace m_recordingPlace{QStringLiteral("odczyty"), QStringLiteral("csv")};
    SavePlace m_picturePlace{QStringLiteral("wykres"), QStringLiteral("png")};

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
    QList<ReadingChartView *> m_panes;
};
