#include "replies/statuspanel.h"

#include "shell/session.h"

#include <QTableWidget>
#include <QVBoxLayout>

StatusPanel::StatusPanel(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    auto *column = new QVBoxLayout(this);
    StringGrid1 = new QTableWidget(13, 6, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    column->addWidget(StringGrid1);
}

void StatusPanel::showStatus(const QList<QByteArray> &)
{
}
