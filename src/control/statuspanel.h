#pragma once

#include <QList>
#include <QWidget>

#include <chrono>

class QCheckBox;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class ReadingFreshness;
class Session;

// The right half of "Panel Kontroli": the live status grid, "Odśwież" and the refresh once a
// second.
class StatusPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{1000};

    explicit StatusPanel(Session &session, QWidget *parent = nullptr);

    // Fills the value cells from the fields of a status block, in field order; extra fields are ignored.
    void showStatus(const QList<QByteArray> &fields);

    // The box was ticked or unticked: the refresh follows it once the port is (or has been) opened.
    void AutoRefreshChange();
    // A tick of the timer: "Odśwież" is clicked while the box is ticked and this page is shown.
    void TimerAutoRefreshTimer();
    // Unticks the box and stops the timer, without asking anything; true when it was running.
    bool stopAutoRefresh();
    // While held (a profile is being written), the ticks send nothing; the box stays as it is.
    void holdAutoRefresh(bool held) { m_held = held; }
    // While the device is away and awaited, the ticks send nothing and ask nothing; the box stays
    // ticked, and the refresh goes on once the device is back.
    void waitForDevice(bool away) { m_deviceAway = away; }

    // Greys the grid while its readings may be out of date; told of the port and the readings.
    ReadingFreshness &freshness() const { return *m_freshness; }

signals:
    // The automatic refresh went on or off; the console is not to be cleared while it is on.
    void autoRefreshSwitched(bool on);
    // "Wykres odczytów" was clicked.
    void chartRequested();
    // A tick found the port closed and the user did not open it: the refresh has stopped.
    void autoRefreshStopped();

private:
    void buildGrid();
    void setAutoRefresh(bool on);
    bool isPageShown() const;

    Session &m_session;
    QPushButton *odswiez = nullptr;
    QCheckBox *AutoRefresh = nullptr;
    QPushButton *BtWykres = nullptr;
    QTableWidget *StringGrid1 = nullptr;
    QTimer *TimerAutoRefresh = nullptr;
    ReadingFreshness *m_freshness = nullptr;
    bool m_held = false;
    bool m_deviceAway = false;
    QList<QTableWidgetItem *> m_valueCells; // in the order of the status block's fields
};
