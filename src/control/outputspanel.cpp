/*
 * Builds a column of controls for the controller's outputs and turns clicks on them into commands
 * for the session. The output checks are shared state: status readings set them, a click switches
 * one output at once, and the delayed reboot takes all their states together. The delay field is
 * likewise filled from the settings, edited by the user and read back when the reboot is
 * requested.
 */
#include "control/outputspanel.h"

#include "common/checkgroup.h"
#include "common/dialogs.h"
#include "common/named.h"
#include "common/session.h"
#include "core/controlcommands.h"
#include "core/settingsrecord.h"
#include "core/statusfields.h"
#include "common/pagerequests.h"
#include "control/readingfreshness.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

OutputsPanel::OutputsPanel(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PanelCPleft"));
    auto *column = new QVBoxLayout(this);
    CheckOUT = new CheckGroup(QStringLiteral("reboot"), {"OUT0", "OUT1", "OUT2", "OUT3", "OUT4"}, 5, this);
    CheckOUT->setObjectName(QStringLiteral("CheckOUT"));
    column->addWidget(CheckOUT);
    // Made after the checks because it takes them as the view to grey.
    m_freshness = new ReadingFreshness(CheckOUT, QStringLiteral("Stan wyjść"));
    column->addWidget(buildRebootRow());
    // Full-width rows under the reboot row. The two "remounts" buttons have no command: the
    // controller offers none for that setting.
    const auto addRow = [&](const char *name, const char *caption) {
        // The captions are plain char literals with Polish letters, so they are decoded as UTF-8.
        auto *button = named(new QPushButton(QString::fromUtf8(caption), this), name);
        column->addWidget(button);
        return button;
    };
    m_pulseCounterOnBtn = addRow("BtINP4CON", "Włącz zliczanie impulsów na we INP4D");
    m_pulseCounterResetBtn = addRow("inp4conReset", "Wyzeruj licznik inp4con");
    addRow("remountson", "Zapamiętaj stany wyjść po ponownym uruchomieniu");
    addRow("remountsoff", "Nie zapamiętuj stanów wyjść po ponownym uruchomieniu");
    column->addStretch();
    // Comes last: it connects buttons that exist only once the rows above are built.
    wire();
}

QWidget *OutputsPanel::buildRebootRow()
{
    auto *rowWidget = new QWidget(this);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    auto *delayLabel = named(new QLabel(QStringLiteral("Opóźnienie t="), rowWidget), "Label9");
    row->addWidget(delayLabel);
    EdTime1 = named(new QLineEdit(QStringLiteral("3"), rowWidget), "EdTime1");
    delayLabel->setBuddy(EdTime1);
    row->addWidget(EdTime1);
    row->addWidget(named(new QLabel(QStringLiteral("[s]"), rowWidget), "Label10"));
    m_rebootBtn = named(new QPushButton(QStringLiteral("Wykonaj z opóźnieniem"), rowWidget), "BtReboot");
    row->addWidget(m_rebootBtn);
    return rowWidget;
}

void OutputsPanel::wire()
{
    connect(CheckOUT, &CheckGroup::itemClicked, this, &OutputsPanel::CheckOUTItemClick);
    connect(m_rebootBtn, &QPushButton::clicked, this, &OutputsPanel::BtRebootClick);
    connect(m_pulseCounterOnBtn, &QPushButton::clicked, this, &OutputsPanel::BtINP4CONClick);
    connect(m_pulseCounterResetBtn, &QPushButton::clicked, this, &OutputsPanel::inp4conResetClick);
}

void OutputsPanel::showOutputs(const QList<QByteArray> &statusFields)
{
    // value() gives an empty array past the end of a short block, so an output without a field
    // shows unchecked, as does one whose field is anything but exactly "1". With the first output
    // at field 24, i = 3 reads field 27.
    for (int i = 0; i < CheckOUT->count(); ++i)
        CheckOUT->setChecked(i, statusFields.value(kFirstOutputReading + i) == "1");
}

void OutputsPanel::showSettings(const SettingsRecord &settings)
{
    // Replaces whatever delay the user had typed.
    EdTime1->setText(settings.text(SettingsField::TIME));
}

QString OutputsPanel::rebootDelay() const
{
    return EdTime1->text();
}

void OutputsPanel::CheckOUTItemClick(int index)
{
    // The click has already toggled the item. A check shows what the controller was told: when
    // the switch is not written (the user would not connect, the port would not open, the write
    // failed) it goes back, so that it neither lies nor slips into a later reboot's outputs.
    const bool on = CheckOUT->isChecked(index);
    if (!m_session.sendCommand(outputSwitchCommand(index, on))) {
        CheckOUT->setChecked(index, !on);
        return;
    }
    // Reached only after a successful write; a failed one has already put the check back and
    // returned.
    requestStatus(m_session);
}

void OutputsPanel::BtRebootClick()
{
    // The delay is checked first, so a refused value ends here without a connection being asked
    // for.
    if (!m_session.acceptValue(this, CommandValue::Delay, EdTime1->text()) || !m_session.EnsureConnection())
        return;
    // The result may be empty, in which case the user gets a message and nothing is written.
    const auto command = rebootCommand(CheckOUT->checkStates(), EdTime1->text());
    if (!command) {
        m_session.dialogs().message(this, QStringLiteral("Nothing to do."));
        return;
    }
    m_session.writeCommand(*command);
}

void OutputsPanel::BtINP4CONClick()
{
    // The result can be ignored: unlike an output check, the button shows no state to put back.
    m_session.sendCommand(pulseCounterCommand(true));
}

void OutputsPanel::inp4conResetClick()
{
    // The same command builder serves both counter buttons; false is the reset.
    m_session.sendCommand(pulseCounterCommand(false));
}
