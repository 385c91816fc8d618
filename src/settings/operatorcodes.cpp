#include "settings/operatorcodes.h"

#include "shell/dialogs.h"
#include "shell/session.h"

void sendOperatorCode(Session &session, QWidget *parent)
{
    if (!session.EnsureConnection())
        return;
    const QString code = session.dialogs()
                             .text(parent, QStringLiteral("Vardex Tools"), QStringLiteral("Wprowadź tekst SMS:"))
                             .value_or(QString());
    if (code.isEmpty())
        return;
    session.WriteData(deviceCommand(QString(QStringLiteral("cusd=") + code)));
}
