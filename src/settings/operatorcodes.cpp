#include "settings/operatorcodes.h"

#include "core/settingscommands.h"
#include "settings/settingsform.h"
#include "shell/dialogs.h"
#include "shell/session.h"

void sendOperatorCode(Session &session, QWidget *parent)
{
    if (!session.EnsureConnection())
        return;
    const QString code =
        session.dialogs()
            .text(parent, QStringLiteral("Vardex Tools"), QStringLiteral("Wprowadź tekst SMS:"))
            .value_or(QString());
    const QByteArray command = operatorCodeCommand(code.toUtf8());
    if (!command.isEmpty())
        writeCommand(session, command);
}
