/*
 * Shows what writing a saved profile would change in the connected controller, performs the write
 * and shows its outcome. A read fills m_current, replan() builds the plan from it, the profile and
 * the user's ticks, and showPlan() draws that plan; a changed tick or new unit values go through
 * replan() again. The write button hands the plan to the writer, whose finished signal leads back
 * here, where the results are drawn over the same rows. Once m_result is set, ticks, unit values
 * and another write are refused. Table rows are the settings fields by index, then the number
 * slots counted from 1.
 */
#include "overview/profilewritedialog.h"

#include "common/dialogs.h"
#include "common/plaintext.h"
#include "common/named.h"
#include "common/session.h"
#include "common/windowplacement.h"
#include "core/settingstext.h"
#include "profile/profileline.h"
#include "profile/profiletexts.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "overview/unitvaluespicker.h"
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr QSize kStartSize{980, 680};
const QString kReportFilter = QStringLiteral("Raport zapisu (*.json);;Wszystkie pliki (*)");
// Backgrounds for a whole row after the write, picked by verdictColor(); the darker colours below
// are for text in the action column and the status line.
const QColor kConfirmed{200, 240, 200};
const QColor kFailed{255, 205, 200};
const QColor kUnconfirmed{255, 228, 160};
const QColor kOkText{0, 110, 0};
const QColor kFailedText{180, 0, 0};
const QColor kWriteText{0, 60, 170};
const QColor kSkippedText{100, 100, 100};

// A value is cut in its middle, where a URL or a text keeps both its start and its end in sight.
class ElideMiddleDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills the option first, so the elide mode set after it wins over the
        // table's own, which buildTable() sets to cut at the end.
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
    }
};

// The action's colour; its word says the same, for whom colours say nothing.
QColor actionColor(FieldAction action)
{
    switch (action) {
    case FieldAction::Write:
        return kWriteText;
    case FieldAction::NotWritable:
        return kFailedText;
    case FieldAction::Skipped:
        return kSkippedText;
    // An unchanged field gets an invalid QColor, which showAction() turns into an empty brush, so
    // the cell returns to the default text colour.
    case FieldAction::Unchanged:
        break;
    }
    return {};
}

// A cell's text, drawn shortened when it does not fit, and whole in its tooltip.
void setWhole(QTableWidgetItem *item, const QString &text)
{
    // Text and tooltip are set together: a value changed with setText() alone would leave the old
    // one in the tooltip.
    item->setText(text);
    item->setToolTip(plainToolTip(text));
}

QTableWidgetItem *cell(const QString &text = {})
{
    auto *item = new QTableWidgetItem(text);
    // This replaces the default flags of a QTableWidgetItem, which include editing and ticking;
    // showAction() grants the tick where one is wanted.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// An action's cell: its word with why, its colour, the commands and why as its tooltip, bold when
// it writes; with a tick when tickable, ticked as checked says.
void showAction(QTableWidgetItem *action, FieldAction what, const QString &text, QStringList tip, const QString &reason,
                bool tickable, bool checked)
{
    // These setters emit itemChanged, which tickChanged() would take for a user's tick. Both
    // callers run under the signal blocker of showPlan().
    action->setText(text);
    const QColor color = actionColor(what);
    action->setForeground(color.isValid() ? QBrush(color) : QBrush());
    if (!reason.isEmpty())
        tip.prepend(reason);
    action->setToolTip(plainToolTip(tip.join(u'\n'))); // the commands hold the profile's values
    action->setFlags(tickable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                              : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Cells are reused from plan to plan. Without the empty CheckStateRole a box drawn for an
    // earlier plan would stay in the cell, since the flags only decide whether it can be clicked.
    if (tickable)
        action->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    else
        action->setData(Qt::CheckStateRole, QVariant());
    QFont font = action->font();
    // Set in both directions, so that a field no longer written loses its bold type.
    font.setBold(what == FieldAction::Write);
    action->setFont(font);
}

// Row background for a verdict. Seven verdicts share three colours; None gives an invalid QColor,
// which the callers turn into an empty brush, clearing the row.
QColor verdictColor(FieldVerdict verdict)
{
    switch (verdict) {
    case FieldVerdict::Confirmed:
        return kConfirmed;
    case FieldVerdict::Differs:
    case FieldVerdict::NotPortable:
        return kFailed;
    case FieldVerdict::NoAnswer:
    case FieldVerdict::Uncheckable:
    case FieldVerdict::Unverified:
    case FieldVerdict::NotSent:
        return kUnconfirmed;
    case FieldVerdict::None:
        break;
    }
    return {};
}
// What became of a written field or slot, in its action's place.
QString writtenText(FieldVerdict verdict)
{
    // Asked only for rows whose planned action was Write. A value sent but unanswered or found
    // different still reads as written here; the result column and the row's colour tell how it
    // ended.
    return verdict == FieldVerdict::NotSent ? QStringLiteral("nie zapisano") : QStringLiteral("zapisano");
}
} // namespace

// m_givenProfile is copied from m_profile and not from the parameter, which the move has emptied
// by then. This relies on the header declaring m_profile first, because members are initialised in
// declaration order. The constructor only builds and connects; the preview needs readController()
// afterwards.
ProfileWriteDialog::ProfileWriteDialog(ProfileLine &line, Session &session, LoadedProfile profile, QWidget *parent)
    : QDialog(parent)
    , m_line(line)
    , m_session(session)
    , m_writer(line)
    , m_profile(std::move(profile))
    , m_givenProfile(m_profile)
{
    setObjectName(QStringLiteral("ProfileWriteDialog"));
    setWindowTitle(QStringLiteral("Zapisz do urządzenia"));

    auto *column = new QVBoxLayout(this);
    auto *file = named(plainLabel(new QLabel(this)), "ProfileFile"); // the file's name
    file->setText(QStringLiteral("Profil: %1 (zapisany %2)")
                      .arg(QFileInfo(m_profile.fileName).fileName(),
                           m_profile.snapshot.readAt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))));
    file->setToolTip(plainToolTip(
        QStringLiteral("%1\nSHA-256: %2").arg(m_profile.fileName, QString::fromLatin1(m_profile.sha256))));
    column->addWidget(file);
    m_target = named(plainLabel(new QLabel(this)), "ProfileTarget"); // quotes the controller's name
    m_target->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_target);
    // Nothing has been read yet, so this shows the port alone; currentRead() calls it again with
    // the name and version.
    showTarget();
    m_status = named(plainLabel(new QLabel(this)), "ProfileStatus"); // may quote the profile or the controller
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_status);
    m_unitValues = named(plainLabel(new QLabel(this)), "ProfileUnitValuesShown"); // values from a file or typed
    m_unitValues->setWordWrap(true);
    m_unitValues->setVisible(false);
    column->addWidget(m_unitValues);
    auto *filter = new QHBoxLayout;
    m_onlyChanges = named(new QCheckBox(QStringLiteral("&Tylko zmiany"), this), "ProfileOnlyChanges");
    // Ticked before the signal is connected further down, so showRows() does not run while
    // m_hidden and m_table are still null.
    m_onlyChanges->setChecked(true);
    m_onlyChanges->setToolTip(
        QStringLiteral("Pokazuje tylko pola do zapisania, pominięte i te, których nie da się "
                       "zapisać"));
    filter->addWidget(m_onlyChanges);
    m_hidden = named(new QLabel(this), "ProfileHiddenCount");
    filter->addWidget(m_hidden, 1);
    column->addLayout(filter);
    // Creates m_table, which the layout line below and the connections at the end need.
    buildTable();
    column->addWidget(m_table, 1);
    m_progress = named(new QProgressBar(this), "ProfileProgress");
    m_progress->setFormat(QStringLiteral("%v z %m"));
    m_progress->hide();
    column->addWidget(m_progress);

    auto *buttons = new QHBoxLayout;
    m_saveReport = named(new QPushButton(QStringLiteral("Zapisz raport…"), this), "ProfileSaveReport");
    m_saveReport->setEnabled(false);
    buttons->addWidget(m_saveReport);
    buttons->addStretch(1);
    // Looked at once, in writeClicked(), to choose the writer's pace; it is disabled from then on.
    m_quietPace = named(new QCheckBox(QStringLiteral("Czekaj na ciszę"), this), "ProfileQuietPace");
    m_quietPace->setToolTip(QStringLiteral("Dla sterownika, który nic nie odpowiada: każde polecenie po 150 ms ciszy "
                                           "na linii, a nie po wierszu odpowiedzi na poprzednie"));
    buttons->addWidget(m_quietPace);
    m_unitValuesButton = named(new QPushButton(QStringLiteral("Wartości jednostki…"), this), "ProfileUnitValues");
    m_unitValuesButton->setToolTip(QStringLiteral("Wartości tej jednostki (nazwa, PIN, numery…) zamiast wartości "
                                                  "profilu: wiersz tabeli CSV albo wpisane"));
    buttons->addWidget(m_unitValuesButton);
    m_write = named(new QPushButton(QStringLiteral("Zapisz"), this), "ProfileWrite");
    // Stays disabled until replan() has a plan that is not refused, which takes a successful read.
    m_write->setEnabled(false);
    m_write->setToolTip(QStringLiteral("Wysyła polecenia z kolumny „Działanie” i sprawdza je nowym odczytem"));
    buttons->addWidget(m_write);
    m_cancel = named(new QPushButton(QStringLiteral("Anuluj"), this), "ProfileCancel");
    m_cancel->setToolTip(QStringLiteral("Zatrzymuje zapis przed następnym poleceniem"));
    m_cancel->setEnabled(false);
    buttons->addWidget(m_cancel);
    auto *close = named(new QPushButton(QStringLiteral("Zamknij"), this), "ProfileClose");
    buttons->addWidget(close);
    column->addLayout(buttons);

    connect(m_write, &QPushButton::clicked, this, &ProfileWriteDialog::writeClicked);
    connect(m_unitValuesButton, &QPushButton::clicked, this, &ProfileWriteDialog::unitValuesClicked);
    connect(m_cancel, &QPushButton::clicked, &m_writer, &ProfileWriter::cancel);
    connect(close, &QPushButton::clicked, this, &ProfileWriteDialog::reject);
    connect(m_saveReport, &QPushButton::clicked, this, &ProfileWriteDialog::saveReportClicked);
    // itemChanged also fires for changes made by code. Connecting after buildTable() keeps the
    // filling of the table out of it, and later code that changes cells blocks the table's signals
    // first.
    connect(m_table, &QTableWidget::itemChanged, this, &ProfileWriteDialog::tickChanged);
    connect(m_onlyChanges, &QCheckBox::toggled, this, &ProfileWriteDialog::showRows);
    connect(&m_writer, &ProfileWriter::currentRead, this, &ProfileWriteDialog::currentRead);
    // Only stores the list. The numbers enter the plan at the next replan(), so they have to be
    // here before currentRead() runs if that plan is to include them.
    connect(&m_writer, &ProfileWriter::currentNumbersRead, this,
            [this](const QList<QByteArray> &numbers) { m_currentNumbers = numbers; });
    // A failed read changes the status line only: an earlier record, its plan and the state of the
    // write button stay as they were.
    connect(&m_writer, &ProfileWriter::readFailed, this,
            [this](const QString &message) { setStatus(message, kFailedText); });
    connect(&m_writer, &ProfileWriter::progress, this, &ProfileWriteDialog::progress);
    connect(&m_writer, &ProfileWriter::finished, this, &ProfileWriteDialog::finished);
    // On a screen of 1024 × 700 the buttons stay in sight, the frame and a panel beside.
    resize(designSizeOn(screen(), kStartSize, minimumSizeHint()));
}

void ProfileWriteDialog::buildTable()
{
    // Starts with the fields' rows; showNumberRows() appends those of the slots once a plan has
    // them.
    m_table = named(new QTableWidget(kSettingsFieldCount, kColumnCount, this), "ProfilePreview");
    m_table->setHorizontalHeaderLabels({QStringLiteral("Ustawienie"), QStringLiteral("Teraz"),
                                        QStringLiteral("Profil"), QStringLiteral("Działanie"),
                                        QStringLiteral("Wynik")});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 8);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setTabKeyNavigation(false); // the arrows go from cell to cell, Tab on to the buttons
    m_table->setTextElideMode(Qt::ElideRight); // reasons and results: their whole in the tooltip
    // The view does not take ownership of a column delegate, so the table is made its parent. One
    // delegate serves both value columns.
    auto *values = new ElideMiddleDelegate(m_table);
    m_table->setItemDelegateForColumn(NowColumn, values);
    m_table->setItemDelegateForColumn(ProfileColumn, values);
    // Every cell gets an item here, so the drawing methods can use m_table->item() on these rows
    // without a null check.
    for (int row = 0; row < kSettingsFieldCount; ++row) {
        const SettingsFieldInfo &field = kSettingsFields[row];
        QTableWidgetItem *name = cell(QString::fromUtf8(field.label));
        // The label is for the user; the tooltip gives the field's own name.
        name->setToolTip(QLatin1String(field.name));
        m_table->setItem(row, FieldColumn, name);
        for (int c = NowColumn; c < kColumnCount; ++c)
            m_table->setItem(row, c, cell());
    }
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(FieldColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(NowColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ProfileColumn, QHeaderView::Stretch);
    // The reasons and results share the width with the values, so that "Wynik" stays in sight.
    header->setSectionResizeMode(ActionColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ResultColumn, QHeaderView::Stretch);
}

void ProfileWriteDialog::readController()
{
    // Without a connection the method ends here, leaving m_current and the plan untouched; it can
    // be called again.
    if (!m_session.EnsureConnection()) {
        setStatus(QStringLiteral("Nie połączono z urządzeniem: nic nie odczytano i nic nie zapisano."), kFailedText);
        return;
    }
    // Set before the read starts, so that a message arriving from the writer is not overwritten by
    // this one.
    setStatus(QStringLiteral("Odczyt ustawień urządzenia…"));
    // The number list is asked for only when the profile carries one to compare it with.
    m_writer.readCurrent(m_profile.snapshot.numbers.has_value());
}

void ProfileWriteDialog::currentRead(const SettingsRecord &current)
{
    // Stored first, because showTarget() and replan() both take the record from m_current.
    m_current = current;
    showTarget();
    replan();
}

void ProfileWriteDialog::unitValuesClicked()
{
    // A plan being written, or already written, must keep the values it was made from.
    if (m_writer.isBusy() || m_result)
        return;
    const std::optional<UnitValues> values = askUnitValues(m_session.dialogs(), this);
    if (!values)
        return;
    // Checked before anything is changed, so a refusal leaves the profile and choices as they
    // were. It also guarantees that the list dereferenced in the loop below exists.
    if (!values->numbers.isEmpty() && !m_givenProfile.snapshot.numbers) {
        m_session.dialogs().error(this, QStringLiteral("Profil nie zawiera listy numerów (plik w wersji 1): numerów "
                                                       "jednostki nie da się zapisać. Nic nie zmieniono."));
        return;
    }
    // The profile as given, then this unit's values in it, each of those fields chosen.
    m_profile = m_givenProfile;
    // Starting again from m_givenProfile means that a second set of unit values replaces the first
    // and does not mix with it. Inserting the field into m_choices has the same effect as the user
    // ticking it.
    for (auto it = values->fields.cbegin(); it != values->fields.cend(); ++it) {
        m_profile.snapshot.values.store(it.key(), it.value());
        m_choices.insert(it.key());
    }
    // Replaced as a whole, so slots that only an earlier set gave are no longer marked as the
    // unit's own.
    const QList<int> ownSlots = values->numbers.keys();
    m_ownSlots = QSet<int>(ownSlots.cbegin(), ownSlots.cend());
    for (auto it = values->numbers.cbegin(); it != values->numbers.cend(); ++it) {
        // Slots count from 1 and the list from 0. With three numbers in the profile and a value
        // for slot 6, three empty entries are appended and the value goes to index 5; a slot
        // already in the list is simply overwritten.
        QByteArrayList &numbers = *m_profile.snapshot.numbers;
        while (numbers.size() < it.key())
            numbers.append(QByteArray());
        numbers[it.key() - 1] = it.value();
    }
    m_unitValues->setText(QStringLiteral("Wartości jednostki (%1): %2").arg(values->source, unitValuesText(*values)));
    m_unitValues->setVisible(true);
    // Does nothing before the first read; the values wait in m_profile and enter the plan when the
    // read arrives.
    replan();
}

void ProfileWriteDialog::replan()
{
    // No record, nothing to compare the profile with. Values and ticks gathered so far are kept
    // for the first plan.
    if (!m_current)
        return;
    // The plan is made anew each time, so the user's decisions live in m_choices and m_skips;
    // anything changed in m_plan itself would be lost at the next tick.
    m_plan = makeProfilePlan(*m_current, m_profile.snapshot.values, m_choices, m_skips, m_profile.snapshot.notCarried);
    if (m_profile.snapshot.numbers && m_currentNumbers) {
        // planNumbers() works on the same plan and may set its refusal. The one the fields gave is
        // kept aside and put back, so it takes precedence over a refusal from the numbers.
        const std::optional<ProfileRefusal> refusal = m_plan.refusal;
        planNumbers(m_plan, *m_currentNumbers, *m_profile.snapshot.numbers, m_ownSlots, m_skips);
        if (refusal)
            m_plan.refusal = refusal;
    }
    showPlan();
    setStatus(planStatus(m_plan), m_plan.isRefused() ? kFailedText : QColor());
    // Decided afresh with each plan: a tick that resolves the refusal enables the button, and one
    // that brings it back disables it.
    m_write->setEnabled(!m_plan.isRefused());
}

void ProfileWriteDialog::showPlan()
{
    // Without this, the first changed cell would call tickChanged(), which replans and comes back
    // here. The block lasts to the end of the method and so covers showNumberRows() too.
    const QSignalBlocker quiet(m_table);
    for (const FieldPlan &fp : m_plan.fields) {
        const int row = SettingsRecord::index(fp.field);
        setWhole(m_table->item(row, NowColumn), shownValue(fp.field, fp.current));
        // The dash tells a field the profile does not carry from one it carries with an empty
        // value.
        setWhole(m_table->item(row, ProfileColumn), fp.notCarried ? QStringLiteral("—") : shownValue(fp.field, fp.wanted));
        // The individual and opt-in fields that differ carry the tick that lets them be written;
        // those no command can carry, the tick that leaves them out knowingly.
        const bool tickable = !m_result && ((fp.choice != FieldChoice::Always && fp.current != fp.wanted) ||
                                            fp.action == FieldAction::NotWritable || fp.skippedOnRequest);
        // A tick means "write it" on an individual or opt-in field and "leave it out" on the
        // others, so the box is ticked when either was asked for. A field skipped on request keeps
        // its box, or the user could not take the skip back.
        showAction(m_table->item(row, ActionColumn), fp.action, actionText(fp), fp.shownCommands(), fp.reason,
                   tickable, fp.chosen || fp.skippedOnRequest);
    }
    // The slot rows must exist before showRows() sets which of them are hidden.
    showNumberRows();
    showRows();
}

void ProfileWriteDialog::showNumberRows()
{
    // A slot's row is kSettingsFieldCount + slot - 1: with 42 fields, slot 3 lands in row 44. The
    // plan's slots therefore have to run from 1 to its size, or a row would fall outside the
    // table.
    m_table->setRowCount(kSettingsFieldCount + int(m_plan.numbers.size()));
    // These sizes separate a slot that is absent from one that is empty. With four numbers in the
    // profile, slot 5 shows a dash, while an empty slot 4 goes through shownNumber(). A missing
    // list counts as size 0.
    const qsizetype reported = m_currentNumbers ? m_currentNumbers->size() : 0;
    const qsizetype carried = m_profile.snapshot.numbers ? m_profile.snapshot.numbers->size() : 0;
    for (const NumberPlan &np : m_plan.numbers) {
        const int row = kSettingsFieldCount + np.slot - 1;
        // setRowCount() adds rows without items, so a slot's cells are made the first time it is
        // drawn and reused by later plans.
        if (!m_table->item(row, FieldColumn)) {
            QTableWidgetItem *name = cell(numberSlotLabel(np.slot));
            name->setToolTip(numberSlotKey(np.slot));
            m_table->setItem(row, FieldColumn, name);
            for (int c = NowColumn; c < kColumnCount; ++c)
                m_table->setItem(row, c, cell());
        }
        setWhole(m_table->item(row, NowColumn), np.slot <= reported ? shownNumber(np.current) : QStringLiteral("—"));
        setWhole(m_table->item(row, ProfileColumn), np.slot <= carried ? shownNumber(np.wanted) : QStringLiteral("—"));
        // A slot the profile or this unit's values give carries the tick that leaves it to the unit,
        // when the write would change it or cannot.
        const bool tickable = !m_result && !np.chosen && np.slot <= carried &&
                              (np.action == FieldAction::Write || np.action == FieldAction::NotWritable ||
                               np.skippedOnRequest);
        // On a slot the tick has one meaning, leaving it to the unit, so it is set only for a skip
        // on request.
        showAction(m_table->item(row, ActionColumn), np.action, actionText(np),
                   np.command ? QStringList{shownCommand(*np.command)} : QStringList(), np.reason, tickable,
                   np.skippedOnRequest);
    }
}

void ProfileWriteDialog::showNumberResults(const ProfileResult &result)
{
    // Needs the rows made by showPlan() and a signal blocker on the table; finished() provides
    // both. The loop runs by index because numberOutcome() takes the position in the plan, not the
    // slot number.
    for (qsizetype i = 0; i < result.plan.numbers.size(); ++i) {
        const NumberPlan &np = result.plan.numbers[i];
        const int row = kSettingsFieldCount + np.slot - 1;
        const FieldResult r = numberOutcome(result, i);
        setWhole(m_table->item(row, ResultColumn), r.verdict == FieldVerdict::None ? QString() : numberResultText(r));
        // Without a reported value the cell keeps the one read before the write.
        if (r.reported)
            setWhole(m_table->item(row, NowColumn), shownNumber(*r.reported));
        // Only the text is replaced: the tooltip set by showAction() goes on telling the commands
        // and the reason.
        if (np.action == FieldAction::Write)
            m_table->item(row, ActionColumn)->setText(writtenText(r.verdict));
        const QColor color = verdictColor(r.verdict);
        for (int c = 0; c < kColumnCount; ++c)
            m_table->item(row, c)->setBackground(color.isValid() ? QBrush(color) : QBrush());
    }
}

// "Tylko zmiany" leaves out the fields the write leaves as they are, unless the read after the
// write finds one of them otherwise than the profile.
void ProfileWriteDialog::showRows()
{
    // Stays empty until there is a result, so before the write the filter looks at the planned
    // action alone.
    QSet<int> failing; // rows
    if (m_result) {
        for (const FailingField &f : failingFields(*m_result))
            failing.insert(f.slot ? kSettingsFieldCount + f.slot - 1 : SettingsRecord::index(f.field));
    }
    int hidden = 0;
    // Called for each planned row, also those to be shown, because a row hidden by an earlier pass
    // has to be brought back. An unchanged field that the read after the write finds different
    // stays visible although the filter is on.
    const auto show = [&](int row, FieldAction action) {
        const bool hide = m_onlyChanges->isChecked() && action == FieldAction::Unchanged && !failing.contains(row);
        m_table->setRowHidden(row, hide);
        hidden += hide ? 1 : 0;
    };
    for (const FieldPlan &fp : m_plan.fields)
        show(SettingsRecord::index(fp.field), fp.action);
    for (const NumberPlan &np : m_plan.numbers)
        show(kSettingsFieldCount + np.slot - 1, np.action);
    // The count covers number slots as well as fields; with nothing hidden the label is emptied.
    m_hidden->setText(hidden ? QStringLiteral("Ukryto %1 bez zmian.").arg(fieldCountText(hidden))
                             : QString());
}

// Which controller on which port is written: its name and version as the read for this write
// reported them.
void ProfileWriteDialog::showTarget()
{
    const QString port = m_line.devicePath();
    if (!m_current) {
        m_target->setText(QStringLiteral("Urządzenie: port %1").arg(port));
        return;
    }
    m_target->setText(QStringLiteral("Urządzenie: „%1”, wersja %2, port %3")
                          .arg(shownValue(SettingsField::NAME, m_current->value(SettingsField::NAME)),
                               shownValue(SettingsField::VERSION, m_current->value(SettingsField::VERSION)),
                               port));
}

void ProfileWriteDialog::tickChanged(QTableWidgetItem *item)
{
    // Changes in other columns are no ticks. During and after the write the plan has to stay what
    // was sent, so ticks no longer count.
    if (item->column() != ActionColumn || m_writer.isBusy() || m_result)
        return;
    // The reverse of the row formula in showNumberRows(): row kSettingsFieldCount + 2 is slot 3.
    if (item->row() >= kSettingsFieldCount) {
        const int slot = item->row() - kSettingsFieldCount + 1;
        if (item->checkState() == Qt::Checked)
            m_skips.numberSlots.insert(slot);
        else
            m_skips.numberSlots.remove(slot);
        replan();
        return;
    }
    // The row is the field's enum value, which holds as long as SettingsRecord::index() numbers
    // the fields in enum order.
    const auto field = static_cast<SettingsField>(item->row());
    const FieldPlan &fp = m_plan.field(field);
    // The same tick feeds one of two sets: m_choices for a field written only when chosen, m_skips
    // for one that is written unless left out.
    QSet<SettingsField> &ticks = fp.choice != FieldChoice::Always ? m_choices : m_skips.fields;
    if (item->checkState() == Qt::Checked)
        ticks.insert(field);
    else
        ticks.remove(field);
    // Replaces m_plan, to which fp refers, so fp must not be used after this call.
    replan();
}

void ProfileWriteDialog::writeClicked()
{
    // The method is public and can be called without the button, so the conditions that disable
    // the button are tested here again.
    if (!m_current || m_plan.isRefused() || m_writer.isBusy() || m_result)
        return;
    // The line may have closed since the read. If the user does not reconnect, nothing has been
    // changed yet and the button stays usable.
    if (!m_session.EnsureConnection())
        return;
    // Taken before the start, since finished() passes it on with the result and the saved report
    // uses it again, with the port as it was at this moment.
    m_context = reportContext(m_profile, m_line.devicePath(),
                              QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                                          QCoreApplication::applicationVersion()));
    // finished() enables neither of these two again: the dialog keeps showing the write it has
    // made.
    m_write->setEnabled(false);
    m_quietPace->setEnabled(false);
    m_cancel->setEnabled(true);
    ProfileWriter::Timing timing;
    timing.pace = m_quietPace->isChecked() ? WritePace::Quiet : WritePace::Answer;
    m_writer.setTiming(timing);
    // A first range from the plan, for the time until progress() brings the writer's own total.
    m_progress->setRange(0, m_plan.commandCount());
    m_progress->setValue(0);
    m_progress->show();
    m_table->setEnabled(true);
    m_writer.start(m_plan);
}

void ProfileWriteDialog::progress(int done, int total, const QString &text)
{
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    // With 3 of 10 sent the count precedes the text; at 10 of 10 the text stands alone, as there
    // is nothing left to count.
    setStatus(done < total ? QStringLiteral("Wysłano %1 z %2: %3").arg(done).arg(total).arg(text) : text);
}

void ProfileWriteDialog::finished(const ProfileResult &result)
{
    // Set before anything is drawn, because showPlan() drops the tick boxes and showRows() looks
    // for failing rows once a result exists.
    m_result = result;
    // The signal belongs to the line object, so its listeners need not know this dialog. They get
    // the profile as written, with the unit's own values in it.
    emit m_line.profileWritten(m_profile, m_context, result);
    m_cancel->setEnabled(false);
    m_progress->hide();
    // Draws the plan once more, now without boxes, as the base for the results below. Called
    // later, it would overwrite the action texts and current values set there.
    showPlan();
    // The blocker inside showPlan() ended with that call, so the changes below need their own.
    const QSignalBlocker quiet(m_table);
    for (int row = 0; row < kSettingsFieldCount; ++row) {
        const auto field = static_cast<SettingsField>(row);
        const FieldResult r = fieldOutcome(result, field);
        setWhole(m_table->item(row, ResultColumn), fieldResultText(field, r));
        // What the controller holds now, and what was done to it.
        if (r.reported)
            setWhole(m_table->item(row, NowColumn), shownValue(field, *r.reported));
        // As with the slots, the tooltip with the commands stays and only the word changes.
        if (result.plan.field(field).action == FieldAction::Write)
            m_table->item(row, ActionColumn)->setText(writtenText(r.verdict));
        const QColor color = verdictColor(r.verdict);
        for (int c = 0; c < kColumnCount; ++c)
            m_table->item(row, c)->setBackground(color.isValid() ? QBrush(color) : QBrush());
    }
    showNumberResults(result);
    showRows();
    // The colour follows whether the unit now holds the profile, not whether the commands were
    // sent.
    setStatus(result.message, unitHoldsProfile(result) ? kOkText : kFailedText);
    // A refused write leaves no report to save.
    m_saveReport->setEnabled(result.outcome != WriteOutcome::Refused);
}

void ProfileWriteDialog::saveReportClicked()
{
    if (!m_result)
        return;
    // The time is the context's, not that of saving: a report saved twice gets the same suggested
    // name.
    const QString suggested = QStringLiteral("raport-%1.json")
                                  .arg(m_context.time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString fileName =
        m_session.dialogs().saveFileName(this, QStringLiteral("Zapisz raport"), kReportFilter, suggested);
    // An empty name means that the user cancelled the file dialog.
    if (fileName.isEmpty())
        return;
    if (const auto error = saveProfileReport(fileName, profileReport(*m_result, m_context))) {
        m_session.dialogs().error(this, *error);
        return;
    }
    // The line is added to the message already shown, so the outcome stays readable; the colour is
    // worked out again because setStatus() would otherwise reset it.
    setStatus(m_status->text() + QStringLiteral("\nRaport zapisano w %1.").arg(fileName),
              unitHoldsProfile(*m_result) ? kOkText : kFailedText);
}

// Escape or "Zamknij" during the write stops it first; the dialog stays to show what was done.
void ProfileWriteDialog::reject()
{
    // QDialog sends the window's close button here as well. The request to stop does not close the
    // dialog by itself: that takes another call once the writer is idle.
    if (m_writer.isBusy()) {
        m_writer.cancel();
        return;
    }
    QDialog::reject();
}

void ProfileWriteDialog::setStatus(const QString &text, const QColor &color)
{
    m_status->setText(text);
    QPalette palette = m_status->palette();
    // Without a valid colour the dialog's own text colour is used. The label's palette still holds
    // the previous message's colour, so a neutral text after an error would stay red.
    palette.setColor(QPalette::WindowText, color.isValid() ? color : this->palette().color(QPalette::WindowText));
    m_status->setPalette(palette);
}
