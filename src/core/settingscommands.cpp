/*
 * Composes the controller's configuration commands from the values given. Commands without a
 * marked secret are returned as bytes; those that carry a code, a PIN or a password are built as
 * SentCommand, so that the value stays marked when the command is shown. An empty result means
 * there is nothing to send.
 */
#include "core/settingscommands.h"

#include "core/commands.h"
#include "core/settingsfields.h"

namespace {
QByteArray assignment(QByteArrayView word, QByteArrayView value)
{
    return word.toByteArray() + '=' + value.toByteArray();
}
} // namespace

SentCommand codeCommand(QByteArrayView code)
{
    return SentCommand("code=").appendValue(SettingsField::CODE, code);
}

QByteArray nameCommand(QByteArrayView name)
{
    return assignment("name", name);
}

QByteArray urlCommand(QByteArrayView url)
{
    return assignment("httpurl", url);
}

QByteArray autosendCommand(QByteArrayView seconds)
{
    return assignment("httpautosend", seconds);
}

SentCommand pinCommand(QByteArrayView pin)
{
    return SentCommand("pin=").appendValue(SettingsField::PIN, pin);
}

QByteArray countCommand(QByteArrayView count)
{
    return assignment("acnumber", count);
}

QByteArray httpVersionCommand(HttpVersion version)
{
    return assignment("httpver", version == HttpVersion::Http11 ? "1" : "0");
}

QByteArray factoryResetCommand(bool reset)
{
    return assignment("settingsreset", reset ? "1" : "0");
}

QByteArray upgradeCommand()
{
    return QByteArrayLiteral("upgrade");
}

QByteArray confirmationCommand(bool on)
{
    return assignment("confirm", on ? "1" : "0");
}

QByteArray gprsSwitchCommand(bool start)
{
    return start ? QByteArrayLiteral("gprsstart") : QByteArrayLiteral("gprsstop");
}

SentCommand gprsCommand(QByteArrayView apn, QByteArrayView user, QByteArrayView password)
{
    // The field's secrecy names its pieces: all three, or the password after the second comma.
    const bool whole = settingsField(SettingsField::GPRSAPN).secrecy == Secrecy::Whole;
    SentCommand command("gprsapn=\"");
    // Each pass closes its piece and opens the next quote, so the password needs only its closing
    // one: internet, u and p give gprsapn="internet","u","p". With the secrecy AfterSecondComma
    // only p is marked.
    for (const QByteArrayView piece : {apn, user}) {
        whole ? command.appendSecret(piece) : command.append(piece);
        command.append("\",\"");
    }
    return command.appendValue(SettingsField::GPRSAPN, password).append("\"");
}

QByteArray numberCommand(int selectedIndex, QByteArrayView text)
{
    // Index 2 with the text 600 gives "number=3:600"; an empty text still gives a command, ending
    // at the colon.
    return "number=" + QByteArray::number(selectedIndex + 1) + ':' + text.toByteArray();
}

QByteArray callReactionCommand(CallReaction reaction, const QList<bool> &outputs, QByteArrayView delay)
{
    const QByteArray list = checkedList(outputs);
    if (list.isEmpty())
        return {};
    switch (reaction) {
    case CallReaction::Reboot:
        // Only a reboot uses the delay; on and off ignore it, so an empty one does not stop them.
        if (delay.isEmpty())
            return {};
        return "call=reboot=" + list + ",t" + delay.toByteArray();
    case CallReaction::On:
        return "call=on=" + list;
    case CallReaction::Off:
        return "call=off=" + list;
    case CallReaction::None:
        break;
    }
    return {};
}

QByteArray operatorCodeCommand(QByteArrayView code)
{
    // Without this check an empty code would go out as "cusd=", just as an empty name does go out
    // as "name=".
    if (code.isEmpty())
        return {};
    return assignment("cusd", code);
}
