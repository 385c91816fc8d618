/*
 * Builds the text commands for the outputs, the event page and the digital inputs purely from the
 * arguments; nothing is sent and no state is kept. Typed text goes in as UTF-8 without checks, and
 * a command that would carry an empty output or input list is not composed at all. The two field
 * lookups take the same selected indexes as the notification commands and give the settings field
 * for the stored text; they check the range, the command builders do not.
 */
#include "core/controlcommands.h"

#include "core/commands.h"

#include <array>

namespace {
QByteArray onOff(bool on)
{
    return on ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

// The text comes last and unescaped, so colons inside it pass through: "desinpd", 1, 0 and "A:B"
// give "desinpd=1:0:A:B".
QByteArray notificationCommand(QByteArrayView word, int input, int condition, const QString &text)
{
    return word.toByteArray() + '=' + QByteArray::number(input) + ':' + QByteArray::number(condition) + ':' +
           text.toUtf8();
}

// checkedList names only checked positions, so flipping the checks makes it name the unchecked
// ones: {true, false} becomes {false, true}, which lists position 1.
QList<bool> inverted(const QList<bool> &checks)
{
    QList<bool> result;
    for (const bool checked : checks)
        result.append(!checked);
    return result;
}

// Indexed by condition: 0 is VIN_UP, 1 is VIN_DOWN.
constexpr std::array kAnalogFields{SettingsField::VIN_UP, SettingsField::VIN_DOWN};

// One row per digital input, high first: the dump keeps them in this order.
constexpr std::array<std::array<SettingsField, 2>, 4> kDigitalFields{{
    {SettingsField::INPD1DES_H, SettingsField::INPD1DES_L},
    {SettingsField::INPD2DES_H, SettingsField::INPD2DES_L},
    {SettingsField::INPD3DES_H, SettingsField::INPD3DES_L},
    {SettingsField::INPD4DES_H, SettingsField::INPD4DES_L},
}};

bool inRange(int index, std::size_t size)
{
    // A negative index, such as the -1 of an empty selection, is rejected before the cast to
    // unsigned.
    return index >= 0 && std::size_t(index) < size;
}
} // namespace

QByteArray outputSwitchCommand(int output, bool on)
{
    return (on ? QByteArrayLiteral("on=") : QByteArrayLiteral("off=")) + QByteArray::number(output);
}

std::optional<QByteArray> rebootCommand(const QList<bool> &outputs, const QString &delay)
{
    const QByteArray list = checkedList(outputs);
    if (list.isEmpty())
        return std::nullopt;
    QByteArray command = "reboot=" + list;
    // Outputs 0 and 2 with delay "5" give "reboot=0,2,t5"; without a delay the command ends after
    // the list.
    if (!delay.isEmpty())
        command += ",t" + delay.toUtf8();
    return command;
}

QByteArray pulseCounterCommand(bool on)
{
    return "inp4con=" + onOff(on);
}

QByteArray printModeCommand(int mode)
{
    return "adcprint=" + QByteArray::number(mode);
}

QByteArray vinThresholdCommand(const QString &value)
{
    return "vinset=" + value.toUtf8();
}

QByteArray vinHysteresisCommand(const QString &value)
{
    return "vinhis=" + value.toUtf8();
}

QByteArray vinMonitorCommand(bool on)
{
    return "vinmon=" + onOff(on);
}

QByteArray analogNotificationCommand(int input, int condition, const QString &text)
{
    return notificationCommand("desanalog", input, condition, text);
}

QByteArray digitalNotificationCommand(int inputIndex, int condition, const QString &text)
{
    // List index 0 goes out as input 1; no selection, -1, goes out as 0.
    return notificationCommand("desinpd", inputIndex + 1, condition, text);
}

std::optional<SettingsField> analogNotificationField(int condition)
{
    if (!inRange(condition, kAnalogFields.size()))
        return std::nullopt;
    return kAnalogFields[std::size_t(condition)];
}

std::optional<SettingsField> digitalNotificationField(int inputIndex, int condition)
{
    // std::array's operator[] checks nothing, so both indexes are tested first. Input index 2 with
    // condition 1 gives INPD3DES_L.
    if (!inRange(inputIndex, kDigitalFields.size()) || !inRange(condition, kDigitalFields[0].size()))
        return std::nullopt;
    return kDigitalFields[std::size_t(inputIndex)][std::size_t(condition)];
}

QByteArrayList checkedPairCommands(const QList<bool> &checks, QByteArrayView checkedWord,
                                   QByteArrayView uncheckedWord)
{
    QByteArrayList commands;
    // With every item checked the inverted list is empty and one command results; with no items at
    // all, none does.
    for (const auto &[word, list] : {std::pair{checkedWord, checkedList(checks)},
                                     std::pair{uncheckedWord, checkedList(inverted(checks))}}) {
        if (!list.isEmpty())
            commands.append(word.toByteArray() + '=' + list);
    }
    return commands;
}

QByteArrayList inputPolarityCommands(const QList<bool> &activeHigh)
{
    return checkedPairCommands(activeHigh, "upinpd", "downinpd");
}

QByteArrayList inputMonitoringCommands(const QList<bool> &monitored)
{
    return checkedPairCommands(monitored, "monitoron", "monitoroff");
}
