#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The controller's structured replies: a start character, fields separated by RS, the end
// character four times, then CR LF.
inline constexpr char kRecordSeparator = '\x1e';

struct BlockKind {
    char start;
    char end;
    int fieldCount; // fields the program needs; 0 for a list of any length
};

inline constexpr BlockKind kSettingsDump{'*', '#', 42};
inline constexpr BlockKind kStatusBlock{'!', '@', 29};
inline constexpr BlockKind kNumberList{'^', '&', 0};

// What the controller prints when it wants its authorization code (no line end after it).
inline constexpr QByteArrayView kLoginPrompt{"----"};

// Builds a whole block as the controller sends it, line end included.
QByteArray formatBlock(const BlockKind &kind, const QList<QByteArray> &fields);
