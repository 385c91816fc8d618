#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include "core/sentcommand.h"

// The configuration commands of the settings pages, without their CR LF. The user's text goes
// in as typed: the controller is the judge of what it accepts. A value of a field whose secrecy
// (core/settingsfields.h) hides it is marked secret in the command.

SentCommand codeCommand(QByteArrayView code);       // "code=1234"
QByteArray nameCommand(QByteArrayView name);        // "name=Garaż"
QByteArray urlCommand(QByteArrayView url);          // "httpurl=http://host/x"
QByteArray autosendCommand(QByteArrayView seconds); // "httpautosend=60"
SentCommand pinCommand(QByteArrayView pin);         // "pin=1111"
QByteArray countCommand(QByteArrayView count);      // "acnumber=2"

enum class HttpVersion { Http10, Http11 };
QByteArray httpVersionCommand(HttpVersion version); // "httpver=0" for 1.0, "httpver=1" for 1.1

// "settingsreset=1": back to factory settings at the next restart; "settingsreset=0" cancels it.
QByteArray factoryResetCommand(bool reset);
QByteArray upgradeCommand(); // "upgrade"

QByteArray confirmationCommand(bool on);  // "confirm=1", "confirm=0": the confirmation SMS
QByteArray gprsSwitchCommand(bool start); // "gprsstart", "gprsstop"

// "gprsapn=\"APN\",\"USER\",\"PASSWORD\"": the user name comes before the password. Quotes or
// commas inside a piece are not escaped; the controller has no escape for them. The quotes are
// never secret.
SentCommand gprsCommand(QByteArrayView apn, QByteArrayView user, QByteArrayView password);

// "number=SLOT:TEXT" for the list entry at selectedIndex (-1 for none): slots count from 1, so
// no selection gives slot 0.
QByteArray numberCommand(int selectedIndex, QByteArrayView text);

// The reaction to an incoming call, as the "call" radio group orders it.
enum class CallReaction { None = -1, Reboot = 0, On = 1, Off = 2 };

// "call=reboot=0,2,t3", "call=on=4", "call=off=1,3"; empty (nothing to send) without a
// reaction, without a checked output, or for reboot without a delay.
QByteArray callReactionCommand(CallReaction reaction, const QList<bool> &outputs, QByteArrayView delay);

// "cusd=*100#"; empty (nothing to send) for an empty code.
QByteArray operatorCodeCommand(QByteArrayView code);
