/*
 * Builds the events page and turns its buttons into controller commands. The analog and digital
 * notification editors run through the same code and differ only in the design they are built from
 * and in two function pointers, which map an input and a condition to a settings field and to a
 * command. Choosing an input unlocks an editor, changing the condition loads the stored text, and
 * saving writes it, locks the editor and reads the settings back. The constructor creates the
 * widgets first and calls wire() last, since the connections need them.
 */
#include "control/eventspage.h"

#include "common/checkgroup.h"
#include "common/dialogs.h"
#include "common/named.h"
#include "common/session.h"
#include "core/controlcommands.h"
#include "common/pagerequests.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The order matters: row 0 of the digital list is INP1D, and that row number is what the field
// lookup and the command builder receive. Both check groups use the same list, so their states
// follow it too. Reordering the names without changing the builders would address other inputs.
const QStringList kDigitalInputs{"INP1D", "INP2D", "INP3D", "INP4D"};
constexpr int kListHeight = 62;

// The selected input, -1 for none. The current row is not enough: focus alone makes a row current.
int chosenRow(const QListWidget *inputs)
{
    const QList<QListWidgetItem *> selected = inputs->selectedItems();
    return selected.isEmpty() ? -1 : inputs->row(selected.first());
}
} // namespace

// What sets one editor's looks apart from the other's. It is read only while
// buildNotificationEditor() runs; what is needed afterwards is kept in NotificationEditor.
struct EventsPage::NotificationDesign {
    const char *groupName;
    QString groupCaption;
    const char *listName;
    QStringList inputs;
    const char *radioName;
    QString radioCaption;
    QStringList conditions;
    const char *memoName;
    const char *buttonName;
    QString buttonCaption;
};

EventsPage::EventsPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("EventsConfig"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(2);
    column->addWidget(buildVinRow());

    // There is a single analog input, so its row is dropped and the condition alone picks the
    // field. The lambda captures nothing, which lets it convert to the plain function pointer.
    m_analog.field = [](int, int condition) { return analogNotificationField(condition); };
    m_analog.compose = analogNotificationCommand;
    column->addWidget(buildNotificationEditor(
        {"desanalog", QStringLiteral("desanalog- treść powiadomień we analogowych: "), "ListBox1",
         {QStringLiteral("1 - Vin")}, "RadioGroup1", QStringLiteral("Treść komunikatu jeśli: "),
         {QStringLiteral("wzrośnie powyżej"), QStringLiteral("spadnie poniżej")}, "MemoDesanalog", "BtDesanalog",
         QStringLiteral("&Save")},
        m_analog));

    // Unlike the analog lookup, this one receives the list row as it is, including -1 while no
    // input is selected.
    m_digital.field = digitalNotificationField;
    m_digital.compose = digitalNotificationCommand;
    column->addWidget(buildNotificationEditor(
        {"desinpd", QStringLiteral("desinpd- treść powiadomień we logicznych: "), "ListBox2", kDigitalInputs,
         "RadioGroup2", QStringLiteral("Treść kom jeśli zmieni się na"),
         {QStringLiteral("wysoki"), QStringLiteral("niski")}, "MemoDesinpd", "BtDesinpd", QStringLiteral("Z&apisz")},
        m_digital));

    column->addWidget(buildInputGroups());
    column->addStretch();
    wire();
}

QWidget *EventsPage::buildVinRow()
{
    auto *rowWidget = new QWidget(this);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    m_vinThresholdBtn = addButton(row, "BtVIN", QStringLiteral("Ustaw parametr &VINset"));
    m_vinHysteresisBtn = addButton(row, "BtHis", QStringLiteral("Ustaw parametr VIN&his"));
    // The monitoring buttons' hints are the very commands they send.
    m_vinMonitorOnBtn = addButton(row, "vinmonon", QStringLiteral("Włącz &monitorowanie VIN"));
    m_vinMonitorOnBtn->setToolTip(QString::fromLatin1(vinMonitorCommand(true)));
    m_vinMonitorOffBtn = addButton(row, "vinmonoff", QStringLiteral("Wyłącz monitorowanie VIN"));
    m_vinMonitorOffBtn->setToolTip(QString::fromLatin1(vinMonitorCommand(false)));
    return rowWidget;
}

// The row must already be installed on a widget, as in buildVinRow(): the button takes that widget
// as its parent, and a layout without one would give null.
QPushButton *EventsPage::addButton(QLayout *row, const char *name, const QString &caption)
{
    auto *button = named(new QPushButton(caption, row->parentWidget()), name);
    row->addWidget(button);
    return button;
}

// Fills in the editor's four widget pointers and leaves field and compose alone, so the caller can
// set those before or after the build, but before the user can act. The widgets belong to the
// group box through Qt's parent chain; the editor only points at them.
QWidget *EventsPage::buildNotificationEditor(const NotificationDesign &design, NotificationEditor &editor)
{
    auto *group = named(new QGroupBox(design.groupCaption, this), design.groupName);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(4, 2, 4, 2);

    editor.inputs = named(new QListWidget(group), design.listName);
    editor.inputs->addItems(design.inputs);
    editor.inputs->setMaximumHeight(kListHeight);
    row->addWidget(editor.inputs);

    editor.conditions = named(new RadioGroup(design.radioCaption, design.conditions, 2, group), design.radioName);
    row->addWidget(editor.conditions);

    auto *textColumn = new QVBoxLayout;
    editor.memo = named(new QPlainTextEdit(group), design.memoName);
    // 62 - 20 leaves the memo 42 pixels, as the save button is stacked under it beside the
    // 62-pixel list.
    editor.memo->setMaximumHeight(kListHeight - 20);
    // The memo and its button start locked, so nothing can be typed or saved until an item of the
    // list has been clicked, activated or selected. A successful save brings the editor back to
    // this state.
    editor.memo->setEnabled(false);
    textColumn->addWidget(editor.memo);
    editor.save = named(new QPushButton(design.buttonCaption, group), design.buttonName);
    editor.save->setEnabled(false);
    textColumn->addWidget(editor.save);
    row->addLayout(textColumn, 1);
    return group;
}

QWidget *EventsPage::buildInputGroups()
{
    auto *columns = new QWidget(this);
    auto *row = new QHBoxLayout(columns);
    row->setContentsMargins(0, 0, 0, 0);
    // Puts a button under a finished check group and returns it, so that the caller can keep it
    // for wire(). The captures are by reference, which is fine as the lambda does not outlive this
    // function.
    const auto addColumn = [&](CheckGroup *group, const char *buttonName, const QString &caption) {
        auto *column = new QVBoxLayout;
        column->addWidget(group);
        auto *button = named(new QPushButton(caption, columns), buttonName);
        column->addWidget(button);
        row->addLayout(column);
        return button;
    };
    m_upDown = named(new CheckGroup(QStringLiteral("upinpd/downinpd- aktywne stanem wysokim: "), kDigitalInputs, 4,
                                    columns),
                     "UpDownPD");
    m_polarityBtn = addColumn(m_upDown, "downinpd", QStringLiteral("Zaznacz wejścia logiczne"));
    m_monitoring = named(
        new CheckGroup(QStringLiteral("monitor on – monitorowanie wejść logicznych"), kDigitalInputs, 4, columns),
        "CGmonitoron");
    m_monitoringBtn = addColumn(m_monitoring, "Button1", QStringLiteral("Włącz zaznaczone"));
    return columns;
}

// Must run after all the builders: until then the pointers are null, and connecting a null sender
// does nothing but print a warning.
void EventsPage::wire()
{
    connect(m_vinThresholdBtn, &QPushButton::clicked, this, &EventsPage::BtVINClick);
    connect(m_vinHysteresisBtn, &QPushButton::clicked, this, &EventsPage::BtHisClick);
    connect(m_vinMonitorOnBtn, &QPushButton::clicked, this, &EventsPage::vinmononClick);
    connect(m_vinMonitorOffBtn, &QPushButton::clicked, this, &EventsPage::vinmonoffClick);

    // An input is chosen by a click (also on the one already selected, which opens the editor again
    // after a save), by selecting it with the keyboard, or by Enter on it. The list taking the focus
    // makes its first row current without selecting it: that chooses nothing.
    const auto whenChosen = [this](QListWidget *inputs, void (EventsPage::*handler)()) {
        // One click on a row not yet selected runs the handler twice, once for the selection and
        // once for the click. A handler given here must therefore be harmless when repeated, as
        // unlocking an editor is.
        connect(inputs, &QListWidget::itemClicked, this, handler);
        connect(inputs, &QListWidget::itemActivated, this, handler);
        // This signal also comes when the selection is emptied, and then no input was chosen,
        // hence the test of the row.
        connect(inputs, &QListWidget::itemSelectionChanged, this, [this, inputs, handler] {
            if (chosenRow(inputs) >= 0)
                (this->*handler)();
        });
    };
    whenChosen(m_analog.inputs, &EventsPage::ListBox1Click);
    connect(m_analog.conditions, &RadioGroup::selectionChanged, this, &EventsPage::RadioGroup1Click);
    connect(m_analog.save, &QPushButton::clicked, this, &EventsPage::BtDesanalogClick);
    whenChosen(m_digital.inputs, &EventsPage::ListBox2Click);
    connect(m_digital.conditions, &RadioGroup::selectionChanged, this, &EventsPage::RadioGroup2Click);
    connect(m_digital.save, &QPushButton::clicked, this, &EventsPage::BtDesinpdClick);

    connect(m_polarityBtn, &QPushButton::clicked, this, &EventsPage::downinpdClick);
    connect(m_monitoringBtn, &QPushButton::clicked, this, &EventsPage::Button1Click);
}

// The connection comes before the prompt, so that nobody types a value that then has nowhere to
// go. A prompt that returns no value, or a value that is not accepted, ends here without a
// command, so compose sees only accepted text.
void EventsPage::sendValue(const QString &prompt, CommandValue what, QByteArray (*compose)(const QString &))
{
    if (!m_session.EnsureConnection())
        return;
    const auto value = m_session.dialogs().text(this, kVardexToolsTitle, prompt);
    if (value && m_session.acceptValue(this, what, *value))
        m_session.writeCommand(compose(*value));
}

void EventsPage::BtVINClick()
{
    sendValue(QStringLiteral("Wprowadź wartość napięcia:"), CommandValue::VinThreshold, vinThresholdCommand);
}

void EventsPage::BtHisClick()
{
    sendValue(QStringLiteral("Wprowadź wartość histerezy:"), CommandValue::VinHysteresis,
              vinHysteresisCommand);
}

void EventsPage::vinmononClick()
{
    // No EnsureConnection() is needed first: sendCommand() deals with the connection itself, while
    // writeCommand() is used on this page only after that check.
    m_session.sendCommand(vinMonitorCommand(true));
}

void EventsPage::vinmonoffClick()
{
    m_session.sendCommand(vinMonitorCommand(false));
}

void EventsPage::enableEditor(const NotificationEditor &editor)
{
    editor.memo->setEnabled(true);
    editor.save->setEnabled(true);
}

void EventsPage::loadNotification(const NotificationEditor &editor)
{
    // Only the text changes: a memo still disabled shows it until an input is chosen.
    const auto field = editor.field(chosenRow(editor.inputs), editor.conditions->itemIndex());
    // Without a field for this pair the memo keeps what it shows. With one, the stored text
    // replaces the memo's whole content, including typing not yet saved.
    if (field)
        editor.memo->setPlainText(m_session.settings().text(*field));
}

// The text is judged before the connection is asked for, so a text that is refused does not make
// the page connect. The editor is emptied and locked only after the write succeeded; each earlier
// way out leaves it as the user had it.
void EventsPage::saveNotification(const NotificationEditor &editor)
{
    const QString text = editor.memo->toPlainText();
    if (text.isEmpty()) {
        m_session.dialogs().message(this, QStringLiteral("Nie wprowadzono tresci."));
        return;
    }
    // A notification is one line of the command: a text of several lines is refused, never sent
    // as several commands.
    if (!m_session.acceptValue(this, CommandValue::NotificationText, text) || !m_session.EnsureConnection())
        return;
    // A text that did not reach the controller stays in the editor.
    if (!m_session.writeCommand(
            editor.compose(chosenRow(editor.inputs), editor.conditions->itemIndex(), text)))
        return;
    editor.memo->clear();
    editor.memo->setEnabled(false);
    editor.save->setEnabled(false);
    // Read the settings back so that the texts shown next are the controller's.
    READSETTINGSPROTECT(m_session);
}

void EventsPage::ListBox1Click()
{
    // This only unlocks the editor. The stored text is fetched when the condition changes, in
    // RadioGroup1Click().
    enableEditor(m_analog);
}

void EventsPage::RadioGroup1Click()
{
    loadNotification(m_analog);
}

void EventsPage::BtDesanalogClick()
{
    saveNotification(m_analog);
}

void EventsPage::ListBox2Click()
{
    enableEditor(m_digital);
}

void EventsPage::RadioGroup2Click()
{
    loadNotification(m_digital);
}

void EventsPage::BtDesinpdClick()
{
    saveNotification(m_digital);
}

// Sends a batch built from the states of the whole group, unchecked inputs included as false. The
// connection is ensured once for the batch, and the commands are written in the order compose
// returns them; an empty list writes nothing.
void EventsPage::sendInputCommands(const CheckGroup *group, QByteArrayList (*compose)(const QList<bool> &))
{
    if (!m_session.EnsureConnection())
        return;
    for (const QByteArray &command : compose(group->checkStates()))
        m_session.writeCommand(command);
}

void EventsPage::downinpdClick()
{
    sendInputCommands(m_upDown, inputPolarityCommands);
}

void EventsPage::Button1Click()
{
    sendInputCommands(m_monitoring, inputMonitoringCommands);
}
