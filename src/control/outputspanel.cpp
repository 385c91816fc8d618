#include "control/outputspanel.h"
#include "shell/named.h"

#include "core/controlcommands.h"
#include "shell/checkgroup.h"
#include "shell/dialogs.h"
#include "shell/session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct ButtonRow {
    const char *name;
    const char *caption;
};

// Full-width rows under the reboot row, top to bottom. The two "remounts" buttons have no
// command: the controller offers none for that setting.
constexpr ButtonRow kButtonRows[] = {
    {"BtINP4CON", "Włącz zliczanie impulsów na we INP4D"},
    {"inp4conReset", "Wyzeruj licznik inp4con"},
    {"remountson", "Zapamiętaj stany wyjść po ponownym uruchomieniu"},
    {"remountsoff", "Nie zapamiętuj stanów wyjść po ponownym uruchomieniu"},
};
} // namespace

OutputsPanel::OutputsPanel(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("PanelCPleft"));
    auto *column = new QVBoxLayout(this);
    CheckOUT = new CheckGroup(QStringLiteral("reboot"), {"OUT0", "OUT1", "OUT2", "OUT3", "OUT4"}, 5, this);
    CheckOUT->setObjectName(QStringLiteral("CheckOUT"));
    column->addWidget(CheckOUT);
    column->addWidget(buildRebootRow());
    for (const auto &row : kButtonRows)
        column->addWidget(named(new QPushButton(QString::fromUtf8(row.caption), this), row.name));
    column->addStretch();
    wire();
}

QWidget *OutputsPanel::buildRebootRow()
{
    auto *rowWidget = new QWidget(this);
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(named(new QLabel(QStringLiteral("Opóźnienie t="), rowWidget), "Label9"));
    EdTime1 = named(new QLineEdit(QStringLiteral("3"), rowWidget), "EdTime1");
    row->addWidget(EdTime1);
    row->addWidget(named(new QLabel(QStringLiteral("[s]"), rowWidget), "Label10"));
    row->addWidget(named(new QPushButton(QStringLiteral("Wykonaj z opóźnieniem"), rowWidget), "BtReboot"));
    return rowWidget;
}

void OutputsPanel::wire()
{
    connect(CheckOUT, &CheckGroup::itemClicked, this, &OutputsPanel::CheckOUTItemClick);
    const auto button = [this](const char *name) { return findChild<QPushButton *>(QString::fromLatin1(name)); };
    connect(button("BtReboot"), &QPushButton::clicked, this, &OutputsPanel::BtRebootClick);
    connect(button("BtINP4CON"), &QPushButton::clicked, this, &OutputsPanel::BtINP4CONClick);
    connect(button("inp4conReset"), &QPushButton::clicked, this, &OutputsPanel::inp4conResetClick);
}

void OutputsPanel::showOutputs(const QList<QByteArray> &statusFields)
{
    constexpr int kFirstOutputField = 24;
    for (int i = 0; i < CheckOUT->count(); ++i)
        CheckOUT->setChecked(i, statusFields.value(kFirstOutputField + i) == "1");
}

void OutputsPanel::CheckOUTItemClick(int index)
{
    // The click has already toggled the item; declining the connection leaves it so until the
    // next status reply sets it from the controller's report.
    if (!m_session.EnsureConnection())
        return;
    m_session.WriteData(deviceCommand(outputSwitchCommand(index, CheckOUT->isChecked(index))));
    m_session.odswiezClick();
}

void OutputsPanel::BtRebootClick()
{
    if (!m_session.EnsureConnection())
        return;
    const auto command = rebootCommand(CheckOUT->checkStates(), EdTime1->text());
    if (!command) {
        m_session.dialogs().message(this, QStringLiteral("Nothing to do."));
        return;
    }
    m_session.WriteData(deviceCommand(*command));
}

void OutputsPanel::BtINP4CONClick()
{
    m_session.sendCommand(pulseCounterCommand(true));
}

void OutputsPanel::inp4conResetClick()
{
    m_session.sendCommand(pulseCounterCommand(false));
}
