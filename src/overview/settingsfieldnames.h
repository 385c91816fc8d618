#pragma once

#include "core/settingsrecord.h"

#include <QByteArrayView>
#include <QString>

#include <array>

// How much of a value the overview hides until the user asks to see it.
enum class Secrecy {
    None,
    Whole,            // the authorization code, the SIM PIN
    AfterSecondComma, // the GPRS setting: APN and user stay readable, the password does not
};

// What the overview and the saved document know of one settings field.
struct OverviewField {
    SettingsField field;
    // The field's key in a saved document. Files outlive the program: never rename one.
    const char *key;
    const char *label; // UTF-8
    Secrecy secrecy;
};

// One row per field, in the controller's dump order.
extern const std::array<OverviewField, kSettingsFieldCount> kOverviewFields;

inline const OverviewField &overviewField(SettingsField field)
{
    return kOverviewFields[SettingsRecord::index(field)];
}

// What a masked value shows, whatever its length: the length of a PIN or code is a hint too.
inline constexpr char16_t kMask[] = u"●●●●●●";

// A value as a table cell shows it: decoded as UTF-8 (a byte that is not UTF-8 shows as U+FFFD)
// and control characters, line ends included, drawn as their Unicode pictures so that a row
// stays one line; a C1 control or a bidirectional override, which has no picture, shows as U+FFFD.
QString displayText(QByteArrayView value);

// The same, with the secret part replaced by the mask unless revealed. A secret that is empty
// shows as empty: dots would claim that one is set.
QString displayText(SettingsField field, QByteArrayView value, bool revealSecrets);
// True when displayText hides some of the value.
bool isMasked(SettingsField field, QByteArrayView value, bool revealSecrets);

// True when the bytes are UTF-8 that decode and encode back to themselves.
bool isExactUtf8(QByteArrayView value);
