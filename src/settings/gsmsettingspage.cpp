#include "settings/gsmsettingspage.h"

#include "core/replyinterpreter.h"
#include "shell/session.h"

#include <QLineEdit>
#include <QVBoxLayout>

GsmSettingsPage::GsmSettingsPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("GsmConfiguration"));
    auto *column = new QVBoxLayout(this);
    const auto field = [&](const char *name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        column->addWidget(edit);
        return edit;
    };
    EdAPN = field("EdAPN");
    EdPWD = field("EdPWD");
    EdPWD->setEchoMode(QLineEdit::Password);
    EdUser = field("EdUser");
    column->addStretch();
}

void GsmSettingsPage::showGprs(const GprsPieces &pieces)
{
    EdAPN->setText(QString::fromUtf8(pieces.apn));
    EdUser->setText(QString::fromUtf8(pieces.user));
    EdPWD->setText(QString::fromUtf8(pieces.password));
}
