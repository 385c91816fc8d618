#include "control/outputspanel.h"

#include "shell/checkgroup.h"
#include "shell/session.h"

#include <QLineEdit>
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
    EdTime1 = new QLineEdit(QStringLiteral("3"), this);
    EdTime1->setObjectName(QStringLiteral("EdTime1"));
    column->addWidget(EdTime1);
    column->addStretch();
}

void OutputsPanel::showOutputs(const QList<QByteArray> &statusFields)
{
    constexpr int kFirstOutputField = 24;
    for (int i = 0; i < CheckOUT->count(); ++i)
        CheckOUT->setChecked(i, statusFields.value(kFirstOutputField + i) == "1");
}
