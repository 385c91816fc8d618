#include "settings/numberspage.h"

#include "shell/session.h"

#include <QListWidget>
#include <QVBoxLayout>

NumbersPage::NumbersPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("NumbersSettings"));
    auto *column = new QVBoxLayout(this);
    ListBoxNumRead1 = new QListWidget(this);
    ListBoxNumRead1->setObjectName(QStringLiteral("ListBoxNumRead1"));
    column->addWidget(ListBoxNumRead1);
}

void NumbersPage::showNumbers(const QList<QByteArray> &fields)
{
    ListBoxNumRead1->clear();
    for (const QByteArray &field : fields)
        ListBoxNumRead1->addItem(QString::fromUtf8(field));
}
