#pragma once

#include "core/settingsfields.h"

#include <QByteArrayView>
#include <QString>

// What a masked value shows, whatever its length: the length of a PIN or code is a hint too.
inline constexpr char16_t kMask[] = u"●●●●●●";

// A value as a table cell shows it: decoded as UTF-8 (a byte that is not UTF-8 shows as U+FFFD)
// and control characters, line ends included, drawn as their Unicode pictures so that a row
// stays one line; a C1 control or a bidirectional override, which has no picture, shows as U+FFFD.
QString displayText(QByteArrayView value);

// The same, with the secret part (the field's secrecy) replaced by the mask unless revealed. A
// secret that is empty shows as empty: dots would claim that one is set.
QString displayText(SettingsField field, QByteArrayView value, bool revealSecrets);
// True when displayText hides some of the value.
bool isMasked(SettingsField field, QByteArrayView value, bool revealSecrets);

// A slot of the number list (counted from 1) by its key, as documents, tables, reports and
// vardexctl name it ("NUMBER3"), and by its label, as the overview and the preview show it
// ("Numer 3").
QString numberSlotKey(int slot);
QString numberSlotLabel(int slot);

// True when the bytes are UTF-8 that decode and encode back to themselves.
bool isExactUtf8(QByteArrayView value);
