/*
 * Connects first, then asks for the code, checks it and writes the command; a cancelled box, a
 * refused code or an empty command ends it with nothing written.
 */
#include "settings/operatorcodes.h"

#include "common/dialogs.h"
#include "common/session.h"
#include "core/settingscommands.h"

void sendOperatorCode(Session &session, QWidget *parent)
{
    if (!session.EnsureConnection())
        return;
    const auto code =
        session.dialogs().text(parent, kVardexToolsTitle, QStringLiteral("Wprowadź tekst SMS:"));
    if (!code || !session.acceptValue(parent, CommandValue::OperatorCode, *code))
        return;
    const QByteArray command = operatorCodeCommand(code->toUtf8());
    if (!command.isEmpty())
        session.writeCommand(command);
}
