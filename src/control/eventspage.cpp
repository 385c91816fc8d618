#include "control/eventspage.h"
#include "shell/named.h"

#include "core/controlcommands.h"
#include "shell/checkgroup.h"
#include "shell/dialogs.h"
#include "shell/session.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QStringList kDigitalInputs{"INP1D", "INP2D", "INP3D", "INP4D"};
constexpr int kListHeight = 62;
} // namespace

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

    m_analog.field = [](int, int condition) { return analogNotificationField(condition); };
    m_analog.compose = analogNotificationCommand;
    column->addWidget(buildNotificationEditor(
        {"desanalog", QStringLiteral("desanalog- treść powiadomień we analogowych: "), "ListBox1",
         {QStringLiteral("1 - Vin")}, "RadioGroup1", QStringLiteral("Treść komunikatu jeśli: "),
         {QStringLiteral("wzrośnie powyżej"), QStringLiteral("spadnie poniżej")}, "MemoDesanalog", "BtDesanalog",
         QStringLiteral("Save")},
        m_analog));

    m_digital.field = digitalNotificationField;
    m_digital.compose = digitalNotificationCommand;
    column->addWidget(buildNotificationEditor(
        {"desinpd", QStringLiteral("desinpd- treść powiadomień we logicznych: "), "ListBox2", kDigitalInputs,
         "RadioGroup2", QStringLiteral("Treść kom jeśli zmieni się na"),
         {QStringLiteral("wysoki"), QStringLiteral("niski")}, "MemoDesinpd", "BtDesinpd", QStringLiteral("Zapisz")},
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
    row->addWidget(named(new QPushButton(QStringLiteral("Ustaw parametr VINset"), rowWidget), "BtVIN"));
    row->addWidget(named(new QPushButton(QStringLiteral("Ustaw parametr VINhis"), rowWidget), "BtHis"));
    auto *on = named(new QPushButton(QStringLiteral("Włącz monitorowanie VIN"), rowWidget), "vinmonon");
    on->setToolTip(QStringLiteral("vinmon=1"));
    row->addWidget(on);
    auto *off = named(new QPushButton(QStringLiteral("Wyłącz monitorowanie VIN"), rowWidget), "vinmonoff");
    off->setToolTip(QStringLiteral("vinmon=0"));
    row->addWidget(off);
    return rowWidget;
}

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
    editor.memo->setMaximumHeight(kListHeight - 20);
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
    const auto addColumn = [&](CheckGroup *group, QPushButton *button) {
        auto *column = new QVBoxLayout;
        column->addWidget(group);
        column->addWidget(button);
        row->addLayout(column);
    };
    m_upDown = named(new CheckGroup(QStringLiteral("upinpd/downinpd- aktywne stanem wysokim: "), kDigitalInputs, 4,
                                    columns),
                     "UpDownPD");
    addColumn(m_upDown, named(new QPushButton(QStringLiteral("Zaznacz wejścia logiczne"), columns), "downinpd"));
    m_monitoring = named(
        new CheckGroup(QStringLiteral("monitor on – monitorowanie wejść logicznych"), kDigitalInputs, 4, columns),
        "CGmonitoron");
    addColumn(m_monitoring, named(new QPushButton(QStringLiteral("Włącz zaznaczone"), columns), "Button1"));
    return columns;
}

void EventsPage::wire()
{
    const auto button = [this](const char *name) { return findChild<QPushButton *>(QString::fromLatin1(name)); };
    connect(button("BtVIN"), &QPushButton::clicked, this, &EventsPage::BtVINClick);
    connect(button("BtHis"), &QPushButton::clicked, this, &EventsPage::BtHisClick);
    connect(button("vinmonon"), &QPushButton::clicked, this, &EventsPage::vinmononClick);
    connect(button("vinmonoff"), &QPushButton::clicked, this, &EventsPage::vinmonoffClick);

    // A click on an input, also on the one already selected, opens the editor again after a save;
    // the keyboard moves the selection without a click.
    connect(m_analog.inputs, &QListWidget::itemClicked, this, &EventsPage::ListBox1Click);
    connect(m_analog.inputs, &QListWidget::currentRowChanged, this, &EventsPage::ListBox1Click);
    connect(m_analog.conditions, &RadioGroup::selectionChanged, this, &EventsPage::RadioGroup1Click);
    connect(m_analog.save, &QPushButton::clicked, this, &EventsPage::BtDesanalogClick);
    connect(m_digital.inputs, &QListWidget::itemClicked, this, &EventsPage::ListBox2Click);
    connect(m_digital.inputs, &QListWidget::currentRowChanged, this, &EventsPage::ListBox2Click);
    connect(m_digital.conditions, &RadioGroup::selectionChanged, this, &EventsPage::RadioGroup2Click);
    connect(m_digital.save, &QPushButton::clicked, this, &EventsPage::BtDesinpdClick);

    connect(button("downinpd"), &QPushButton::clicked, this, &EventsPage::downinpdClick);
    connect(button("Button1"), &QPushButton::clicked, this, &EventsPage::Button1Click);
}

void EventsPage::sendValue(const QString &prompt, QByteArray (*compose)(const QString &))
{
    if (!m_session.EnsureConnection())
        return;
    // Cancel leaves the box's empty text, which goes out like an empty OK.
    const auto value = m_session.dialogs().text(this, QStringLiteral("Vardex Tools"), prompt);
    m_session.WriteData(deviceCommand(compose(value.value_or(QString()))));
}

void EventsPage::BtVINClick()
{
    sendValue(QStringLiteral("Wprowadź wartość napięcia:"), vinThresholdCommand);
}

void EventsPage::BtHisClick()
{
    sendValue(QStringLiteral("Wprowadź wartość histerezy:"), vinHysteresisCommand);
}

void EventsPage::vinmononClick()
{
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
    const auto field = editor.field(editor.inputs->currentRow(), editor.conditions->itemIndex());
    if (field)
        editor.memo->setPlainText(m_session.settings().text(*field));
}

void EventsPage::saveNotification(const NotificationEditor &editor)
{
    const QString text = editor.memo->toPlainText();
    if (text.isEmpty()) {
        m_session.dialogs().message(this, QStringLiteral("Nie wprowadzono tresci."));
        return;
    }
    if (!m_session.EnsureConnection())
        return;
    m_session.WriteData(
        deviceCommand(editor.compose(editor.inputs->currentRow(), editor.conditions->itemIndex(), text)));
    editor.memo->clear();
    editor.memo->setEnabled(false);
    editor.save->setEnabled(false);
    // Read the settings back so that the texts shown next are the controller's.
    m_session.READSETTINGSPROTECT();
}

void EventsPage::ListBox1Click()
{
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

void EventsPage::sendCheckedPair(const CheckGroup *group, QByteArrayView checkedWord, QByteArrayView uncheckedWord)
{
    if (!m_session.EnsureConnection())
        return;
    for (const QByteArray &command : checkedPairCommands(group->checkStates(), checkedWord, uncheckedWord))
        m_session.WriteData(deviceCommand(command));
}

void EventsPage::downinpdClick()
{
    sendCheckedPair(m_upDown, "upinpd", "downinpd");
}

void EventsPage::Button1Click()
{
    sendCheckedPair(m_monitoring, "monitoron", "monitoroff");
}
