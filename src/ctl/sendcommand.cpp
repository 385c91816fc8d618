// vardexctl send: commands as a terminal would send them, answers as they came.
#include "line/controllerline.h"
#include "line/interruption.h"
#include "ctl/subcommands.h"
#include "line/terminaltext.h"

#include "core/settingstext.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// A command is one line: a control character would end it early or reach the controller as
// something else. "*" and "#" are ordinary characters here (operator codes need them).
std::optional<Failure> refusedCommand(int number, const QByteArray &command)
{
    // An empty argument has no bytes for the loop below to object to, so it is caught here and
    // counts as wrong usage rather than as a refused character.
    if (command.isEmpty())
        return Failure{ExitStatus::Usage, QStringLiteral("Polecenie %1 jest puste; nic nie wysłano.").arg(number)};
    for (const char c : command) {
        // Where plain char is signed, the bytes of "ł" (0xC5 0x82) are negative and would fall
        // below 0x20; as unsigned they pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return Failure{ExitStatus::Refused,
                           QStringLiteral("Polecenie %1 zawiera znak sterujący 0x%2; nic nie wysłano.")
                               .arg(number)
                               .arg(byte, 2, 16, QLatin1Char('0'))};
    }
    return std::nullopt;
}


} // namespace

// Checks every command and option before the line is opened, so a bad third command keeps the
// first two from being sent as well. Text answers are written as each one arrives; JSON results
// are gathered and printed only after the last exchange has succeeded.
int runSend(Invocation &invocation)
{
    QList<QByteArray> commands;
    for (const QString &argument : invocation.parser.positionalArguments())
        commands.append(argument.toUtf8());
    for (int i = 0; i < commands.size(); ++i) {
        if (auto refused = refusedCommand(i + 1, commands[i]))
            return invocation.fail(*refused);
    }
    std::chrono::milliseconds settle{300};
    if (invocation.parser.isSet(QStringLiteral("settle"))) {
        bool ok = false;
        const int ms = invocation.parser.value(QStringLiteral("settle")).toInt(&ok);
        // toInt gives 0 for text that is no number, so ok is tested too; 10 and 60000 themselves
        // are accepted.
        if (!ok || ms < 10 || ms > 60000)
            return invocation.fail(ExitStatus::Usage, QStringLiteral("--settle: podaj od 10 do 60000 milisekund."));
        settle = std::chrono::milliseconds(ms);
    }

    const bool raw = invocation.parser.isSet(QStringLiteral("raw"));
    ControllerLine line;
    if (auto failed = invocation.open(line))
        return invocation.fail(*failed);
    QJsonArray results;
    for (int i = 0; i < commands.size(); ++i) {
        // Looked at between commands: here i is the number already exchanged, so a stop before the
        // third of five reports 2 of 5.
        if (Interruption::requested())
            return invocation.fail(ExitStatus::Interrupted,
                                   QStringLiteral("Przerwano: wysłano %1 z %2 poleceń.").arg(i).arg(commands.size()));
        invocation.progress.step(QStringLiteral("Polecenie %1 z %2…").arg(i + 1).arg(commands.size()));
        QByteArray answer;
        if (auto failed = line.exchange(commands[i], settle, answer)) {
            // The command that failed is not counted, only those before it; a failure of the first
            // has nothing to add.
            if (i > 0)
                failed->message += QStringLiteral(" Wysłano wcześniej %1 z %2 poleceń.").arg(i).arg(commands.size());
            return invocation.fail(*failed);
        }
        // With JSON the raw option changes nothing, as the answer goes through jsonBytes either
        // way.
        if (invocation.common.json)
            results.append(QJsonObject{{QStringLiteral("command"), QString::fromUtf8(commands[i])},
                                       {QStringLiteral("answer"), jsonBytes(answer)}});
        else if (!invocation.write(raw ? answer : terminalText(answer)))
            return exitCode(ExitStatus::OutputFailed);
    }
    if (invocation.common.json)
        invocation.printJson(results);
    return 0;
}
