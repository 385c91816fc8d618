#pragma once

#include "core/settingscommands.h"
#include "core/settingsrecord.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// The forms in which the controller reports the settings that have to be taken apart before they
// can be written again. Each reader accepts only the form the commands write: composing the
// command from what it read gives back exactly the stored text. Anything else is unknown and
// never guessed at.

// "0" or "1": the confirmation SMS, VIN monitoring, pulse counting, an input's active level.
std::optional<bool> readSwitch(QByteArrayView stored);

// "0" or "1" as the command takes it, or "1.0" and "1.1" as the version's name.
std::optional<HttpVersion> readHttpVersion(QByteArrayView stored);

// "0" to "3": the automatic printing mode.
std::optional<int> readPrintMode(QByteArrayView stored);

// "0,2": the numbers below count in ascending order, each once, no spaces; at least one.
std::optional<QList<bool>> readNumberList(QByteArrayView stored, int count);

// The reaction to an incoming call as the "call=" command carries it, with or without the word
// "call=" in front: "reboot=0,2,t3", "on=4", "off=1,3".
struct CallFunction {
    CallReaction reaction = CallReaction::None;
    QList<bool> outputs;
    QByteArray delay; // reboot only
};
std::optional<CallFunction> readCallFunction(QByteArrayView stored);

// "\"APN\",\"USER\",\"PASSWORD\"" as the GPRS command writes it: three quoted pieces, no quote
// inside a piece.
std::optional<GprsPieces> readGprsSetting(QByteArrayView stored);
