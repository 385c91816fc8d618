#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// What may go into a device command. A command is one line, so a value holding a line end would
// make the controller run the rest as a command of its own; NUL ends the controller's text early.
// Some values also sit between the separators of their command: a quote in a GPRS piece or a
// comma in a delay would move the command's other parts. Every value the user types, pastes or
// leaves pre-filled from the controller's settings is checked here before anything is written.
// The console's free-text line is not a value: it goes out as typed.
enum class CommandValue {
    LoginCode,
    NewCode,
    DeviceName,
    Url,
    SendPeriod,
    Pin,
    Apn,
    GprsUser,
    GprsPassword,
    PhoneNumber,
    NumberCount,
    Delay,
    VinThreshold,
    VinHysteresis,
    NotificationText,
    OperatorCode,
};

struct RefusedValue {
    CommandValue value;
    char character; // the first character that may not go in

    // For the user: which field, which character, and that nothing was sent.
    QString message() const;
};

// The field's name as the window shows it.
QString commandValueLabel(CommandValue value);

// Nothing when text may go into a command as this value; otherwise its first refused character.
std::optional<RefusedValue> refusedValue(CommandValue value, QByteArrayView text);
std::optional<RefusedValue> refusedValue(CommandValue value, QStringView text);
