#include "control/statuspanel.h"

#include "common/dialogs.h"
#include "common/session.h"
#include "core/statusfields.h"
#include "common/pagerequests.h"
#include "control/readingfreshness.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <numeric>

namespace {

constexpr int kGridRows = 13;
constexpr int kGridColumns = 6;
constexpr int kRowHeight = 18;
constexpr std::array<int, kGridColumns> kColumnWidths{100, 67, 59, 67, 56, 67};
constexpr QSize kGridPanelSize{429, 246};

constexpr const char *kUnused = "--";

// The fields run down the label columns 0, 2 and 4, each value in the column to the right of its
// label: a run places the next count fields from a row down; label cells left over read "--".
struct GridRun {
    int labelColumn;
    int firstRow;
    int count;
};
constexpr std::array<GridRun, 4> kGridRuns{{
    {0, 1, 12}, // "Vin (ADC)" to "DTH w"
    {2, 1, 8},  // "DS1" to "DS8"
    {4, 1, 4},  // "INP1D" to "INP4D"
    {4, 6, 5},  // "OUT0" to "OUT4"
}};
static_assert(std::accumulate(kGridRuns.begin(), kGridRuns.end(), 0, [](int fields, const GridRun &run) {
                  return fields + run.count;
              }) == kReadingCount);

QTableWidgetItem *headerCell(const QString &text, const QPalette &palette)
{
    auto *cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled);
    cell->setBackground(palette.button());
    cell->setForeground(palette.buttonText());
    return cell;
}

QTableWidgetItem *valueCell()
{
    auto *cell = new QTableWidgetItem;
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return cell;
}

} // namespace

StatusPanel::StatusPanel(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    auto *column = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    odswiez = new QPushButton(QStringLiteral("Odświ&eż"), this);
    odswiez->setObjectName(QStringLiteral("odswiez"));
    AutoRefresh = new QCheckBox(QStringLiteral("Odśwież &automatycznie"), this);
    AutoRefresh->setObjectName(QStringLiteral("AutoRefresh"));
    buttons->addWidget(odswiez);
    buttons->addWidget(AutoRefresh);
    BtWykres = new QPushButton(QStringLiteral("Wykres odczytów"), this);
    BtWykres->setObjectName(QStringLiteral("BtWykres"));
    buttons->addWidget(BtWykres);
    buttons->addStretch();
    column->addLayout(buttons);

    auto *gridPanel = new QWidget(this);
    gridPanel->setObjectName(QStringLiteral("Panel5"));
    gridPanel->setFixedSize(kGridPanelSize);
    auto *gridFill = new QVBoxLayout(gridPanel);
    gridFill->setContentsMargins(0, 0, 0, 0);
    StringGrid1 = new QTableWidget(kGridRows, kGridColumns, gridPanel);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    gridFill->addWidget(StringGrid1);
    column->addWidget(gridPanel);
    column->addStretch();
    buildGrid();
    m_freshness = new ReadingFreshness(StringGrid1, QStringLiteral("Odczyt"));

    TimerAutoRefresh = new QTimer(this);
    TimerAutoRefresh->setObjectName(QStringLiteral("TimerAutoRefresh"));
    TimerAutoRefresh->setInterval(kRefreshInterval);

    connect(odswiez, &QPushButton::clicked, this, [this] { requestStatus(m_session); });
    connect(BtWykres, &QPushButton::clicked, this, &StatusPanel::chartRequested);
    connect(AutoRefresh, &QCheckBox::toggled, this, &StatusPanel::AutoRefreshChange);
    connect(TimerAutoRefresh, &QTimer::timeout, this, &StatusPanel::TimerAutoRefreshTimer);
}

// The first row and column are header cells drawn as the grid's own (Qt's headers stay hidden so
// that cell (column, row) of the grid is the cell the labels name).
void StatusPanel::buildGrid()
{
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One stop in the Tab order; the arrows move between the cells.
    StringGrid1->setTabKeyNavigation(false);
    StringGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setMinimumSectionSize(kRowHeight);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kRowHeight);
    for (int c = 0; c < kGridColumns; ++c)
        StringGrid1->setColumnWidth(c, kColumnWidths[c]);

    const QPalette palette = StringGrid1->palette();
    for (int c = 0; c < kGridColumns; ++c)
        StringGrid1->setItem(0, c, headerCell(c % 2 == 0 ? QStringLiteral("Czujnik") : QStringLiteral("Wartość"),
                                              palette));
    for (int r = 1; r < kGridRows; ++r)
        for (int c = 1; c < kGridColumns; ++c)
            StringGrid1->setItem(r, c, valueCell());
    for (int r = 1; r < kGridRows; ++r) {
        StringGrid1->setItem(r, 0, headerCell(QString::fromLatin1(kUnused), palette));
        for (int c : {2, 4})
            StringGrid1->item(r, c)->setText(QString::fromLatin1(kUnused));
    }
    int field = 0;
    for (const GridRun &run : kGridRuns) {
        for (int r = run.firstRow; r < run.firstRow + run.count; ++r, ++field) {
            StringGrid1->item(r, run.labelColumn)->setText(readingLabel(field));
            m_valueCells.append(StringGrid1->item(r, run.labelColumn + 1));
        }
    }
}

void StatusPanel::showStatus(const QList<QByteArray> &fields)
{
    for (qsizetype i = 0; i < m_valueCells.size() && i < fields.size(); ++i)
        m_valueCells[i]->setText(QString::fromUtf8(fields[i]));
}

void StatusPanel::AutoRefreshChange()
{
    // Stopping needs no device. Starting offers to connect first; declining leaves it off, and
    // the box says so.
    const bool on = AutoRefresh->isChecked();
    setAutoRefresh(on && m_session.EnsureConnection());
}

bool StatusPanel::stopAutoRefresh()
{
    if (!AutoRefresh->isChecked() && !TimerAutoRefresh->isActive())
        return false;
    setAutoRefresh(false);
    return true;
}

// The box, the timer and the console's clear button always tell the same story.
void StatusPanel::setAutoRefresh(bool on)
{
    const QSignalBlocker quiet(AutoRefresh);
    AutoRefresh->setChecked(on);
    if (on)
        TimerAutoRefresh->start();
    else
        TimerAutoRefresh->stop();
    emit autoRefreshSwitched(on);
}

void StatusPanel::TimerAutoRefreshTimer()
{
    // A tick while a question is open (the connect question of "Odśwież", a login box) waits for
    // the next one: questions must never stack up.
    if (!AutoRefresh->isChecked() || !isPageShown() || m_session.dialogs().anyOpen() || m_held ||
        m_deviceAway)
        return;
    // The port is closed and the user would not (or could not) open it: asking again every
    // second would trap them in questions, so the refresh ends here.
    if (!m_session.EnsureConnection()) {
        stopAutoRefresh();
        emit autoRefreshStopped();
        return;
    }
    odswiez->click();
}

// This panel lives on "Panel Kontroli"; that page is shown when the tab control has not hidden it.
bool StatusPanel::isPageShown() const
{
    return isVisibleTo(window());
}
