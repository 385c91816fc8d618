#pragma once

// Every composer of a device command that takes a value the user gives, with the values it takes,
// for the tests and the fuzzer that prove no accepted value changes what a command does.
#include "core/blocks.h"
#include "core/commands.h"
#include "core/commandvalues.h"
#include "core/controlcommands.h"
#include "core/replyinterpreter.h"
#include "core/settingscommands.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

struct Composer {
    const char *name;
    QList<CommandValue> values;
    // The whole device command, line end included, from one text per value.
    std::function<QByteArray(const QList<QByteArray> &)> compose;
    // The values read back out of a command: where a value sits between separators of its
    // command, what the controller will take as that value. Unset where the value is the
    // command's last part.
    std::function<QList<QByteArray>(QByteArrayView)> readBack;
    // Takes its value as text: bytes that are not UTF-8 go out as U+FFFD.
    bool decodes = false;
};

namespace composers {

inline QByteArrayView withoutLineEnd(QByteArrayView command)
{
    return command.endsWith("\r\n") ? command.chopped(2) : command;
}

// "reboot=0,2,t3": the delay is what follows ",t" after the list, up to the next comma.
inline QList<QByteArray> delayBack(QByteArrayView command)
{
    const QList<QByteArray> items = withoutLineEnd(command).toByteArray().split(',');
    if (items.size() != 3 || !items[2].startsWith('t'))
        return {};
    return {items[2].sliced(1)};
}

// gprsapn="APN","USER","PASSWORD": the pieces between the quotes, which the controller takes apart
// at each quote.
inline QList<QByteArray> gprsBack(QByteArrayView command)
{
    const QByteArrayView body = withoutLineEnd(command);
    const QByteArrayView prefix = "gprsapn=\"";
    if (!body.startsWith(prefix) || !body.endsWith('"'))
        return {};
    const QList<QByteArray> parts = body.sliced(prefix.size()).chopped(1).toByteArray().split('"');
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i % 2 == 0)
            pieces.append(parts[i]);
        else if (parts[i] != ",")
            return {};
    }
    return pieces;
}

inline QString text(const QByteArray &value)
{
    return QString::fromUtf8(value);
}

inline const QList<bool> kSomeOutputs{true, false, true, false, false};

} // namespace composers

inline const QList<Composer> &everyComposer()
{
    using namespace composers;
    using V = CommandValue;
    using Values = const QList<QByteArray> &;
    static const QList<Composer> list{
        {"login", {V::LoginCode}, [](Values v) { return deviceCommand(v[0]); }, {}},
        {"code", {V::NewCode}, [](Values v) { return codeCommand(v[0]).line(); }, {}},
        {"name", {V::DeviceName}, [](Values v) { return deviceCommand(nameCommand(v[0])); }, {}},
        {"httpurl", {V::Url}, [](Values v) { return deviceCommand(urlCommand(v[0])); }, {}},
        {"httpautosend", {V::SendPeriod}, [](Values v) { return deviceCommand(autosendCommand(v[0])); }, {}},
        {"pin", {V::Pin}, [](Values v) { return pinCommand(v[0]).line(); }, {}},
        {"acnumber", {V::NumberCount}, [](Values v) { return deviceCommand(countCommand(v[0])); }, {}},
        {"gprsapn",
         {V::Apn, V::GprsUser, V::GprsPassword},
         [](Values v) { return gprsCommand(v[0], v[1], v[2]).line(); },
         gprsBack},
        {"number", {V::PhoneNumber}, [](Values v) { return deviceCommand(numberCommand(2, v[0])); }, {}},
        {"call=reboot",
         {V::Delay},
         [](Values v) {
             return deviceCommand(callReactionCommand(CallReaction::Reboot, kSomeOutputs, v[0]));
         },
         delayBack},
        {"reboot",
         {V::Delay},
         [](Values v) {
             return deviceCommand(rebootCommand(kSomeOutputs, text(v[0])).value_or(QByteArray()));
         },
         delayBack,
         true},
        {"vinset",
         {V::VinThreshold},
         [](Values v) { return deviceCommand(vinThresholdCommand(text(v[0]))); },
         {}},
        {"vinhis",
         {V::VinHysteresis},
         [](Values v) { return deviceCommand(vinHysteresisCommand(text(v[0]))); },
         {}},
        {"desanalog",
         {V::NotificationText},
         [](Values v) { return deviceCommand(analogNotificationCommand(0, 1, text(v[0]))); },
         {}},
        {"desinpd",
         {V::NotificationText},
         [](Values v) { return deviceCommand(digitalNotificationCommand(1, 0, text(v[0]))); },
         {}},
        {"cusd", {V::OperatorCode}, [](Values v) { return deviceCommand(operatorCodeCommand(v[0])); }, {}},
    };
    return list;
}

// A value the controller keeps comes back as a field of one of its replies. That reply must read
// back whole, hold the value in its place, and ask for no code on the way: wherever a slow line
// stops in it, the console may not end with the login prompt. Returns what is wrong, or nothing.
inline std::optional<QByteArray> brokenKeptValue(CommandValue value, const QByteArray &text)
{
    const KeptIn kept = keptIn(value);
    if (kept == KeptIn::Nothing)
        return std::nullopt;
    const bool settings = kept == KeptIn::Settings;
    // The value first (after the start character), in the middle and last (before the end marker).
    QList<QByteArray> fields(settings ? kSettingsDump.fieldCount : 8, "x");
    fields[0] = fields[fields.size() / 2] = fields.last() = text;
    const QByteArray reply = formatBlock(settings ? kSettingsDump : kNumberList, fields);
    // The interpreter keeps an empty field before a separator as one space.
    for (qsizetype i = 0; i + 1 < fields.size(); ++i) {
        if (fields[i].isEmpty())
            fields[i] = " ";
    }
    const QList<Reply> replies = ReplyInterpreter().read(reply);
    if (replies.size() != 1 || !replies[0].error.isEmpty() || replies[0].fields != fields)
        return "a kept value does not come back whole in " + reply.toPercentEncoding();
    for (qsizetype size = 1; size <= reply.size(); ++size) {
        if (QByteArrayView(reply).first(size).endsWith(kLoginPrompt))
            return "a login prompt in " + reply.toPercentEncoding();
    }
    return std::nullopt;
}

// The property every composer keeps: for values that pass the check, the command is exactly one
// line (one CR LF, at its end, no NUL nor any other control character), values that sit between
// separators read back as themselves, and values the controller keeps come back whole in its
// replies. Returns what is wrong, or nothing.
inline std::optional<QByteArray> brokenFraming(const Composer &composer, const QList<QByteArray> &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (refusedValue(composer.values[i], values[i]))
            return std::nullopt; // refused: nothing is composed
    }
    const QByteArray command = composer.compose(values);
    if (!command.endsWith("\r\n") || command.count('\r') != 1 || command.count('\n') != 1)
        return "not exactly one line end, at the end: " + command.toPercentEncoding();
    if (command.contains('\0'))
        return "a NUL in " + command.toPercentEncoding();
    for (const char c : command.chopped(2)) {
        if ((c >= 0 && c < 0x20) || c == 0x7f)
            return "a control character in " + command.toPercentEncoding();
    }
    // A delay left empty leaves the reboot without ",t" (or, for the call reaction, unsent).
    QList<QByteArray> sent = values;
    if (composer.decodes) {
        for (QByteArray &value : sent)
            value = QString::fromUtf8(value).toUtf8();
    }
    if (composer.readBack && !(composer.values == QList{CommandValue::Delay} && values[0].isEmpty()) &&
        composer.readBack(command) != sent)
        return "values do not read back from " + command.toPercentEncoding();
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (const std::optional<QByteArray> broken = brokenKeptValue(composer.values[i], sent[i]))
            return broken;
    }
    return std::nullopt;
}
