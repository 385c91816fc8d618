#pragma once

#include "core/commandvalues.h"

#include <array>
#include <optional>
#include <string_view>

// The controller's settings as the "setread" dump lists them. The dump carries no keys: a value's
// meaning is its position, so the enum order is the dump order.
enum class SettingsField {
    VERSION, CODE, PIN, TIME, REMOUNTS, ACNUMBER, NAME, CALL_FUNCTION, MONITOR_ONOFF, CONFIRM,
    ACDPRINT, INP4CON, INPD1D_UPDOWN, INPD2D_UPDOWN, INPD3D_UPDOWN, INPD4D_UPDOWN, VIN_MONITOR,
    VIN_COMPARE, VINHIS, GPRSAPN, HTTPAUTOSEND, HTTPVER, DEBUGMODEM, INPD1DES_H, INPD1DES_L,
    INPD2DES_H, INPD2DES_L, INPD3DES_H, INPD3DES_L, INPD4DES_H, INPD4DES_L, VIN_UP, VIN_DOWN,
    PT100DES_UP, PT100DES_DOWN, INP1ADES_UP, INP1ADES_DOWN, INP2ADES_UP, INP2ADES_DOWN,
    INP3ADES_UP, INP3ADES_DOWN, HTTPURL,
};

// How much of a value nobody may see unless they ask to.
enum class Secrecy {
    None,
    Whole,            // the authorization code, the SIM PIN
    AfterSecondComma, // the GPRS setting: APN and user stay readable, the password does not
};

// How a command sets the field again from the value the dump reports.
enum class SetBy {
    None,         // no command sets it
    Text,         // the value goes into its command as it is
    Switch,       // "0" or "1"
    HttpVersion,
    PrintMode,
    InputList,    // the monitored inputs: one pair of commands for all four
    InputLevel,   // one of the four active levels: a pair of commands for all four
    CallFunction,
    Gprs,
};

// Everything known of one settings field.
struct SettingsFieldInfo {
    SettingsField field;
    // The field's name, also its key in a saved settings document. Files outlive the program:
    // never rename one.
    const char *name;
    int width;         // how many bytes of the received text the record keeps
    const char *label; // Polish, UTF-8
    Secrecy secrecy;
    SetBy setBy;
    // For Text, the value check of its command; for the parsed forms, what the pieces are checked as.
    std::optional<CommandValue> value;
    // What a controller fresh from the factory reports (the simulator starts from it).
    const char *factory;
};

inline constexpr int kSettingsFieldCount = 42;

// One row per field, in dump order. A new field is one row here (and its place in the enum).
inline constexpr std::array<SettingsFieldInfo, kSettingsFieldCount> kSettingsFields{{
    // clang-format off
    {SettingsField::VERSION, "VERSION", 100, "Wersja urządzenia i oprogramowania", Secrecy::None, SetBy::None, {}, "Vardex3 HW 3.1 FW 2.07 (symulator)"},
    {SettingsField::CODE, "CODE", 4, "Kod autoryzacji", Secrecy::Whole, SetBy::Text, CommandValue::NewCode, "1234"},
    {SettingsField::PIN, "PIN", 4, "PIN karty SIM", Secrecy::Whole, SetBy::Text, CommandValue::Pin, "1111"},
    {SettingsField::TIME, "TIME", 10, "Domyślny czas restartu wyjścia [s]", Secrecy::None, SetBy::None, {}, "3"},
    {SettingsField::REMOUNTS, "REMOUNTS", 1, "Pamięć stanu wyjść po restarcie", Secrecy::None, SetBy::None, {}, "1"},
    {SettingsField::ACNUMBER, "ACNUMBER", 1, "Liczba numerów otrzymujących powiadomienia SMS", Secrecy::None, SetBy::Text, CommandValue::NumberCount, "2"},
    {SettingsField::NAME, "NAME", 32, "Nazwa urządzenia", Secrecy::None, SetBy::Text, CommandValue::DeviceName, "Kotłownia"},
    {SettingsField::CALL_FUNCTION, "CALL_FUNCTION", 100, "Reakcja na połączenie przychodzące", Secrecy::None, SetBy::CallFunction, CommandValue::Delay, "reboot=0,t3"},
    {SettingsField::MONITOR_ONOFF, "MONITOR_ONOFF", 10, "Monitorowane wejścia cyfrowe", Secrecy::None, SetBy::InputList, {}, "0,1"},
    {SettingsField::CONFIRM, "CONFIRM", 100, "SMS potwierdzenia poleceń reboot, on, off", Secrecy::None, SetBy::Switch, {}, "1"},
    {SettingsField::ACDPRINT, "ACDPRINT", 100, "Automatyczne wypisywanie wartości analogowych", Secrecy::None, SetBy::PrintMode, {}, "0"},
    {SettingsField::INP4CON, "INP4CON", 100, "Zliczanie impulsów na wejściu INP4D", Secrecy::None, SetBy::Switch, {}, "0"},
    {SettingsField::INPD1D_UPDOWN, "INPD1D_UPDOWN", 100, "Poziom aktywny wejścia INP1D", Secrecy::None, SetBy::InputLevel, {}, "1"},
    {SettingsField::INPD2D_UPDOWN, "INPD2D_UPDOWN", 100, "Poziom aktywny wejścia INP2D", Secrecy::None, SetBy::InputLevel, {}, "1"},
    {SettingsField::INPD3D_UPDOWN, "INPD3D_UPDOWN", 100, "Poziom aktywny wejścia INP3D", Secrecy::None, SetBy::InputLevel, {}, "0"},
    {SettingsField::INPD4D_UPDOWN, "INPD4D_UPDOWN", 100, "Poziom aktywny wejścia INP4D", Secrecy::None, SetBy::InputLevel, {}, "1"},
    {SettingsField::VIN_MONITOR, "VIN_MONITOR", 100, "Monitorowanie napięcia zasilania", Secrecy::None, SetBy::Switch, {}, "1"},
    {SettingsField::VIN_COMPARE, "VIN_COMPARE", 100, "Próg napięcia zasilania", Secrecy::None, SetBy::Text, CommandValue::VinThreshold, "11.5"},
    {SettingsField::VINHIS, "VINHIS", 3, "Histereza napięcia zasilania", Secrecy::None, SetBy::Text, CommandValue::VinHysteresis, "0.3"},
    {SettingsField::GPRSAPN, "GPRSAPN", 30, "GPRS: APN, użytkownik, hasło", Secrecy::AfterSecondComma, SetBy::Gprs, {}, R"("internet","","")"},
    {SettingsField::HTTPAUTOSEND, "HTTPAUTOSEND", 100, "Okres automatycznej wysyłki HTTP", Secrecy::None, SetBy::Text, CommandValue::SendPeriod, "60"},
    {SettingsField::HTTPVER, "HTTPVER", 100, "Wersja protokołu HTTP", Secrecy::None, SetBy::HttpVersion, {}, "1"},
    {SettingsField::DEBUGMODEM, "DEBUGMODEM", 100, "Debugowanie modemu", Secrecy::None, SetBy::None, {}, "0"},
    {SettingsField::INPD1DES_H, "INPD1DES_H", 100, "Tekst powiadomienia: INP1D stan wysoki", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Drzwi otwarte"},
    {SettingsField::INPD1DES_L, "INPD1DES_L", 100, "Tekst powiadomienia: INP1D stan niski", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Drzwi zamknięte"},
    {SettingsField::INPD2DES_H, "INPD2DES_H", 100, "Tekst powiadomienia: INP2D stan wysoki", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Alarm pompy"},
    {SettingsField::INPD2DES_L, "INPD2DES_L", 100, "Tekst powiadomienia: INP2D stan niski", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Pompa w normie"},
    {SettingsField::INPD3DES_H, "INPD3DES_H", 100, "Tekst powiadomienia: INP3D stan wysoki", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Zalanie"},
    {SettingsField::INPD3DES_L, "INPD3DES_L", 100, "Tekst powiadomienia: INP3D stan niski", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Brak zalania"},
    {SettingsField::INPD4DES_H, "INPD4DES_H", 100, "Tekst powiadomienia: INP4D stan wysoki", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Licznik aktywny"},
    {SettingsField::INPD4DES_L, "INPD4DES_L", 100, "Tekst powiadomienia: INP4D stan niski", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Licznik nieaktywny"},
    {SettingsField::VIN_UP, "VIN_UP", 100, "Tekst powiadomienia: VIN powyżej progu", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Zasilanie przywrócone"},
    {SettingsField::VIN_DOWN, "VIN_DOWN", 100, "Tekst powiadomienia: VIN poniżej progu", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Niskie napięcie zasilania"},
    {SettingsField::PT100DES_UP, "PT100DES_UP", 100, "Tekst powiadomienia: PT1000 powyżej progu", Secrecy::None, SetBy::None, {}, "Temperatura PT1000 za wysoka"},
    {SettingsField::PT100DES_DOWN, "PT100DES_DOWN", 100, "Tekst powiadomienia: PT1000 poniżej progu", Secrecy::None, SetBy::None, {}, "Temperatura PT1000 za niska"},
    {SettingsField::INP1ADES_UP, "INP1ADES_UP", 100, "Tekst powiadomienia: INP1A powyżej progu", Secrecy::None, SetBy::None, {}, "INP1A powyżej progu"},
    {SettingsField::INP1ADES_DOWN, "INP1ADES_DOWN", 100, "Tekst powiadomienia: INP1A poniżej progu", Secrecy::None, SetBy::None, {}, "INP1A poniżej progu"},
    {SettingsField::INP2ADES_UP, "INP2ADES_UP", 100, "Tekst powiadomienia: INP2A powyżej progu", Secrecy::None, SetBy::None, {}, "INP2A powyżej progu"},
    {SettingsField::INP2ADES_DOWN, "INP2ADES_DOWN", 100, "Tekst powiadomienia: INP2A poniżej progu", Secrecy::None, SetBy::None, {}, "INP2A poniżej progu"},
    {SettingsField::INP3ADES_UP, "INP3ADES_UP", 100, "Tekst powiadomienia: INP3A powyżej progu", Secrecy::None, SetBy::None, {}, "INP3A powyżej progu"},
    {SettingsField::INP3ADES_DOWN, "INP3ADES_DOWN", 100, "Tekst powiadomienia: INP3A poniżej progu", Secrecy::None, SetBy::None, {}, "INP3A poniżej progu"},
    {SettingsField::HTTPURL, "HTTPURL", 200, "Adres URL", Secrecy::None, SetBy::Text, CommandValue::Url, "http://example.com/vardex.php?id=01"},
    // clang-format on
}};

namespace settingsfields_detail {
// Each row sits at its field's place in the dump, named after it, and a factory value fits its width.
constexpr bool rowsMatchTheEnum()
{
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        const SettingsFieldInfo &row = kSettingsFields[std::size_t(i)];
        if (static_cast<int>(row.field) != i || std::string_view(row.factory).size() > std::size_t(row.width))
            return false;
    }
    return static_cast<int>(SettingsField::HTTPURL) == kSettingsFieldCount - 1;
}
static_assert(rowsMatchTheEnum(), "one row per settings field, in dump order");
} // namespace settingsfields_detail

constexpr const SettingsFieldInfo &settingsField(SettingsField field)
{
    return kSettingsFields[std::size_t(static_cast<int>(field))];
}
