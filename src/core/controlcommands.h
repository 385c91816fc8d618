#pragma once

#include "core/settingsrecord.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Commands of the output controls and the event page, composed without their line end.

// "on=N" for a checked output, "off=N" for an unchecked one.
QByteArray outputSwitchCommand(int output, bool on);

// "reboot=" with the checked outputs and, when a delay was typed, ",t" and the delay as typed.
// Nothing when no output is checked: there is nothing to reboot.
std::optional<QByteArray> rebootCommand(const QList<bool> &outputs, const QString &delay);

// Pulse counting on INP4D: "inp4con=1" switches it on, "inp4con=0" resets the counter.
QByteArray pulseCounterCommand(bool on);

// Automatic printing of the analog values: "adcprint=0" stops it, 1 to 3 print every few seconds
// (scaled values, converter counts, the DS18B20 sensors).
QByteArray printModeCommand(int mode);

// The VIN threshold and hysteresis go out as typed: the controller owns their unit and range.
QByteArray vinThresholdCommand(const QString &value);
QByteArray vinHysteresisCommand(const QString &value);
QByteArray vinMonitorCommand(bool on);

// "desanalog=input:condition:text"; input and condition are the selected indexes as they are
// (-1 when none is selected), the text goes out exactly as held.
QByteArray analogNotificationCommand(int input, int condition, const QString &text);
// "desinpd=input:condition:text"; the controller counts these inputs from 1, the list from 0.
QByteArray digitalNotificationCommand(int inputIndex, int condition, const QString &text);

// The settings field that holds a notification text, or nothing for an index out of range.
std::optional<SettingsField> analogNotificationField(int condition);
std::optional<SettingsField> digitalNotificationField(int inputIndex, int condition);

// The digital inputs' active level: "upinpd=" for the checked (active high), "downinpd=" for the
// others.
QByteArrayList inputPolarityCommands(const QList<bool> &activeHigh);
// Monitoring of the digital inputs: "monitoron=" for the checked, "monitoroff=" for the others.
QByteArrayList inputMonitoringCommands(const QList<bool> &monitored);

// One command for the checked items and one for the unchecked ones, the checked first; a word
// whose list would be empty is left out: {true, false} with "upinpd", "downinpd" gives
// "upinpd=0", "downinpd=1".
QByteArrayList checkedPairCommands(const QList<bool> &checks, QByteArrayView checkedWord,
                                   QByteArrayView uncheckedWord);
