#include "profile/storedforms.h"

#include "core/commands.h"

namespace {
// The command's text after its word and "=": what composing from the parsed value gives.
QByteArrayView argument(QByteArrayView command)
{
    // Cuts at the first "=", so "call=on=4" gives "on=4" with its own "=" kept. The view points
    // into the caller's bytes and must not outlive them.
    return command.sliced(command.indexOf('=') + 1);
}
} // namespace

std::optional<bool> readSwitch(QByteArrayView stored)
{
    if (stored == "0")
        return false;
    if (stored == "1")
        return true;
    return std::nullopt;
}

std::optional<HttpVersion> readHttpVersion(QByteArrayView stored)
{
    if (stored == "0" || stored == "1.0")
        return HttpVersion::Http10;
    if (stored == "1" || stored == "1.1")
        return HttpVersion::Http11;
    return std::nullopt;
}

std::optional<int> readPrintMode(QByteArrayView stored)
{
    if (stored.size() != 1 || stored[0] < '0' || stored[0] > '3')
        return std::nullopt;
    return stored[0] - '0';
}

std::optional<QList<bool>> readNumberList(QByteArrayView stored, int count)
{
    QList<bool> checks(count, false);
    // An empty text still splits into one empty item, which the size check refuses. Items are
    // single digits, so count may be at most 10.
    for (const QByteArray &item : stored.toByteArray().split(',')) {
        if (item.size() != 1 || item[0] < '0' || item[0] >= '0' + count)
            return std::nullopt;
        // Flags lose order and repeats: "2,0" and "0,0,2" set the same two as "0,2", and only the
        // comparison below tells them apart.
        checks[item[0] - '0'] = true;
    }
    // Ascending, each once: the list the commands write.
    if (checkedList(checks) != stored)
        return std::nullopt;
    return checks;
}

std::optional<CallFunction> readCallFunction(QByteArrayView stored)
{
    constexpr int kOutputs = 5;
    QByteArrayView rest = stored;
    if (rest.startsWith("call="))
        rest = rest.sliced(5);
    CallFunction call;
    QByteArrayView list;
    if (rest.startsWith("reboot=")) {
        call.reaction = CallReaction::Reboot;
        // In "reboot=0,2,t3" the last ",t" is at 10: the list is the 3 characters from 7, "0,2",
        // and the delay is "3".
        const qsizetype t = rest.lastIndexOf(",t");
        if (t < 0)
            return std::nullopt;
        list = rest.sliced(7, t - 7);
        call.delay = rest.sliced(t + 2).toByteArray();
        if (call.delay.isEmpty() || call.delay.contains(','))
            return std::nullopt;
    } else if (rest.startsWith("on=")) {
        call.reaction = CallReaction::On;
        list = rest.sliced(3);
    } else if (rest.startsWith("off=")) {
        call.reaction = CallReaction::Off;
        list = rest.sliced(4);
    } else {
        return std::nullopt;
    }
    const auto outputs = readNumberList(list, kOutputs);
    if (!outputs)
        return std::nullopt;
    call.outputs = *outputs;
    if (argument(callReactionCommand(call.reaction, call.outputs, call.delay)) != rest)
        return std::nullopt;
    return call;
}

std::optional<GprsPieces> readGprsSetting(QByteArrayView stored)
{
    if (stored.size() < 2 || !stored.startsWith('"') || !stored.endsWith('"'))
        return std::nullopt;
    const QByteArrayList pieces = stored.sliced(1, stored.size() - 2).toByteArray().split('"');
    // a","b","c splits at the quotes into a , b , c: pieces at even places, "," between them.
    if (pieces.size() != 5 || pieces[1] != "," || pieces[3] != ",")
        return std::nullopt;
    GprsPieces gprs{pieces[0], pieces[2], pieces[4]};
    if (argument(gprsCommand(gprs.apn, gprs.user, gprs.password).text()) != stored)
        return std::nullopt;
    return gprs;
}
