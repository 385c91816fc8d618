#include "settings/generalsettingspage.h"

#include "shell/session.h"

#include <QLineEdit>
#include <QVBoxLayout>

GeneralSettingsPage::GeneralSettingsPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("Setting"));
    auto *column = new QVBoxLayout(this);
    EdURL = new QLineEdit(this);
    EdURL->setObjectName(QStringLiteral("EdURL"));
    column->addWidget(EdURL);
    column->addStretch();
}
