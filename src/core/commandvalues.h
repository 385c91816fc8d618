#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// What may go into a device command. A command is one line, so a value holding a line end would
// make the controller run the rest as a command of its own; NUL ends the controller's text early;
// the other control characters (Tab, BS, Ctrl-U, ESC, DEL...) would edit the controller's input
// line or its terminal. No value needs any of them, Tab included. Some values also sit between the
// separators of their command: a quote in a GPRS piece or a comma in a delay would move the
// command's other parts. Values the controller keeps come back in its replies, so they may not
// hold what would cut such a reply short: the block's start character ("*" for the settings, "^"
// for the number list) or four of a block's end character in a row ("####", "@@@@", "&&&&").
// Values never kept (the login code, an operator code such as *100#) keep those characters.
// Every value the user types, pastes or leaves pre-filled from the controller's settings is
// checked here before anything is written. C1 controls (U+0080 to U+009F, which a terminal may
// take for ESC sequences) and the bidirectional embeddings, overrides and isolates (U+202A to
// U+202E, U+2066 to U+2069, which turn the text shown after them around) are refused in any value. The console's free-text line is not a value: it goes
// out as typed.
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

// Which of the controller's replies carries a value back once it is set.
enum class KeptIn { Nothing, Settings, NumberList };

struct RefusedValue {
    enum class Reason {
        LineBreak, // CR, LF or NUL
        Separator, // one of the command's own separators
        Control,   // another control character, DEL, a C1 control or a bidirectional override
        CutsReply, // would cut the reply that carries the value back
    };

    CommandValue value;
    char32_t character;  // the first character that may not go in
    qsizetype count = 1; // how many of it in a row were refused: four for a block's end marker
    Reason reason = Reason::LineBreak;

    // The field's name as the window shows it.
    QString field() const;
    // The refused character or run, named plainly: "znak sterujący ESC (0x1B)", "„####”".
    QString what() const;
    // For the user: which field, what it holds, why not, and that nothing was sent.
    QString message() const;
};

// The field's name as the window shows it.
QString commandValueLabel(CommandValue value);
KeptIn keptIn(CommandValue value);

// A C1 control or a bidirectional embedding, override or isolate: refused in every value, and never
// shown as it is (a terminal may act on it, a text view turns the text after it around).
bool isHiddenControl(char32_t c);

// Nothing when text may go into a command as this value; otherwise the first thing refused in it.
// Needs no widgets: the window, the profile engine and vardexctl all check here.
std::optional<RefusedValue> refusedValue(CommandValue value, QByteArrayView text);
std::optional<RefusedValue> refusedValue(CommandValue value, QStringView text);
