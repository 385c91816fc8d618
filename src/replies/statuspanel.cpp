#include "replies/statuspanel.h"

#include "common/dialogs.h"
#include "common/session.h"
#include "replies/pagerequests.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int kGridRows = 13;
constexpr int kGridColumns = 6;
constexpr int kRowHeight = 18;
constexpr std::array<int, kGridColumns> kColumnWidths{100, 67, 59, 67, 56, 67};
constexpr QSize kGridPanelSize{429, 246};

constexpr const char *kUnused = "--";

// The sensor names of the three label columns (0, 2, 4), rows 1 to 12. Each named row shows the
// next field of the status block in the column to its right; "--" rows show nothing. So the
// fields run down column 1, then column 3, then column 5.
constexpr std::array<std::array<const char *, kGridRows - 1>, 3> kSensorLabels{{
    {"Vin (ADC)", "PT1000 (ADC)", "INP1A (ADC)", "INP2A (ADC)", "INP3A (ADC)", "Vin", "PT100", "INP1A",
     "INP2A", "INP3A", "DTH t", "DTH w"},
    {"DS1", "DS2", "DS3", "DS4", "DS5", "DS6", "DS7", "DS8", kUnused, kUnused, kUnused, kUnused},
    {"INP1D", "INP2D", "INP3D", "INP4D", kUnused, "OUT0", "OUT1", "OUT2", "OUT3", "OUT4", kUnused, kUnused},
}};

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
    for (int labelColumn = 0; labelColumn < int(kSensorLabels.size()); ++labelColumn) {
        const int c = 2 * labelColumn;
        for (int r = 1; r < kGridRows; ++r) {
            const QString label = QString::fromUtf8(kSensorLabels[labelColumn][r - 1]);
            if (c == 0)
                StringGrid1->setItem(r, c, headerCell(label, palette));
            else
                StringGrid1->item(r, c)->setText(label);
            if (label != QLatin1String(kUnused))
                m_valueCells.append(StringGrid1->item(r, c + 1));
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
    if (!AutoRefresh->isChecked() || !isPageShown() || m_session.dialogs().anyOpen())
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
