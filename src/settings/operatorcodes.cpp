#include "settings/operatorcodes.h"

#include "common/dialogs.h"
#include "common/session.h"
#include "core/settingscommands.h"

void sendOperatorCode(Session &session, QWidget *parent)
{
    if (!session.EnsureConnection())
        return;
    const QString code = session.dialogs()
                             .text(parent, kVardexToolsTitle, QStringLiteral("Wprowadź tekst SMS:"))
                             .value_or(QString());
    const QByteArray command = operatorCodeCommand(code.toUtf8());
    if (!command.isEmpty())
        session.writeCommand(command);
}
