#pragma once

#include "core/commandvalues.h"

#include <array>
#include <optional>
#include <string_view>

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

// One row per settings field, in the order of the "setread" dump: the dump carries no keys, a
// value's meaning is its position. Each row: the field (its name is also its key in a saved
// settings document; files outlive the program, so never rename one), how many bytes of the
// received text the record keeps, the Polish label, how much of it is secret, the form of the
// command that sets it again with that command's value check, and what a controller fresh from
// the factory reports (the simulator starts from it). A new field is one row here.
// clang-format off
#define VARDEX_SETTINGS_FIELDS(X) \
    X(VERSION, 100, "Wersja urządzenia i oprogramowania", Secrecy::None, SetBy::None, std::nullopt, "Vardex3 HW 3.1 FW 2.07 (symulator)") \
    X(CODE, 4, "Kod autoryzacji", Secrecy::Whole, SetBy::Text, CommandValue::NewCode, "1234") \
    X(PIN, 4, "PIN karty SIM", Secrecy::Whole, SetBy::Text, CommandValue::Pin, "1111") \
    X(TIME, 10, "Domyślny czas restartu wyjścia [s]", Secrecy::None, SetBy::None, std::nullopt, "3") \
    X(REMOUNTS, 1, "Pamięć stanu wyjść po restarcie", Secrecy::None, SetBy::None, std::nullopt, "1") \
    X(ACNUMBER, 1, "Liczba numerów otrzymujących powiadomienia SMS", Secrecy::None, SetBy::Text, CommandValue::NumberCount, "2") \
    X(NAME, 32, "Nazwa urządzenia", Secrecy::None, SetBy::Text, CommandValue::DeviceName, "Kotłownia") \
    X(CALL_FUNCTION, 100, "Reakcja na połączenie przychodzące", Secrecy::None, SetBy::CallFunction, CommandValue::Delay, "reboot=0,t3") \
    X(MONITOR_ONOFF, 10, "Monitorowane wejścia cyfrowe", Secrecy::None, SetBy::InputList, std::nullopt, "0,1") \
    X(CONFIRM, 100, "SMS potwierdzenia poleceń reboot, on, off", Secrecy::None, SetBy::Switch, std::nullopt, "1") \
    X(ACDPRINT, 100, "Automatyczne wypisywanie wartości analogowych", Secrecy::None, SetBy::PrintMode, std::nullopt, "0") \
    X(INP4CON, 100, "Zliczanie impulsów na wejściu INP4D", Secrecy::None, SetBy::Switch, std::nullopt, "0") \
    X(INPD1D_UPDOWN, 100, "Poziom aktywny wejścia INP1D", Secrecy::None, SetBy::InputLevel, std::nullopt, "1") \
    X(INPD2D_UPDOWN, 100, "Poziom aktywny wejścia INP2D", Secrecy::None, SetBy::InputLevel, std::nullopt, "1") \
    X(INPD3D_UPDOWN, 100, "Poziom aktywny wejścia INP3D", Secrecy::None, SetBy::InputLevel, std::nullopt, "0") \
    X(INPD4D_UPDOWN, 100, "Poziom aktywny wejścia INP4D", Secrecy::None, SetBy::InputLevel, std::nullopt, "1") \
    X(VIN_MONITOR, 100, "Monitorowanie napięcia zasilania", Secrecy::None, SetBy::Switch, std::nullopt, "1") \
    X(VIN_COMPARE, 100, "Próg napięcia zasilania", Secrecy::None, SetBy::Text, CommandValue::VinThreshold, "11.5") \
    X(VINHIS, 3, "Histereza napięcia zasilania", Secrecy::None, SetBy::Text, CommandValue::VinHysteresis, "0.3") \
    X(GPRSAPN, 30, "GPRS: APN, użytkownik, hasło", Secrecy::AfterSecondComma, SetBy::Gprs, std::nullopt, R"("internet","","")") \
    X(HTTPAUTOSEND, 100, "Okres automatycznej wysyłki HTTP", Secrecy::None, SetBy::Text, CommandValue::SendPeriod, "60") \
    X(HTTPVER, 100, "Wersja protokołu HTTP", Secrecy::None, SetBy::HttpVersion, std::nullopt, "1") \
    X(DEBUGMODEM, 100, "Debugowanie modemu", Secrecy::None, SetBy::None, std::nullopt, "0") \
    X(INPD1DES_H, 100, "Tekst powiadomienia: INP1D stan wysoki", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Drzwi otwarte") \
    X(INPD1DES_L, 100, "Tekst powiadomienia: INP1D stan niski", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Drzwi zamknięte") \
    X(INPD2DES_H, 100, "Tekst powiadomienia: INP2D stan wysoki", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Alarm pompy") \
    X(INPD2DES_L, 100, "Tekst powiadomienia: INP2D stan niski", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Pompa w normie") \
    X(INPD3DES_H, 100, "Tekst powiadomienia: INP3D stan wysoki", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Zalanie") \
    X(INPD3DES_L, 100, "Tekst powiadomienia: INP3D stan niski", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Brak zalania") \
    X(INPD4DES_H, 100, "Tekst powiadomienia: INP4D stan wysoki", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Licznik aktywny") \
    X(INPD4DES_L, 100, "Tekst powiadomienia: INP4D stan niski", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Licznik nieaktywny") \
    X(VIN_UP, 100, "Tekst powiadomienia: VIN powyżej progu", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Zasilanie przywrócone") \
    X(VIN_DOWN, 100, "Tekst powiadomienia: VIN poniżej progu", Secrecy::None, SetBy::Text, CommandValue::NotificationText, "Niskie napięcie zasilania") \
    X(PT100DES_UP, 100, "Tekst powiadomienia: PT1000 powyżej progu", Secrecy::None, SetBy::None, std::nullopt, "Temperatura PT1000 za wysoka") \
    X(PT100DES_DOWN, 100, "Tekst powiadomienia: PT1000 poniżej progu", Secrecy::None, SetBy::None, std::nullopt, "Temperatura PT1000 za niska") \
    X(INP1ADES_UP, 100, "Tekst powiadomienia: INP1A powyżej progu", Secrecy::None, SetBy::None, std::nullopt, "INP1A powyżej progu") \
    X(INP1ADES_DOWN, 100, "Tekst powiadomienia: INP1A poniżej progu", Secrecy::None, SetBy::None, std::nullopt, "INP1A poniżej progu") \
    X(INP2ADES_UP, 100, "Tekst powiadomienia: INP2A powyżej progu", Secrecy::None, SetBy::None, std::nullopt, "INP2A powyżej progu") \
    X(INP2ADES_DOWN, 100, "Tekst powiadomienia: INP2A poniżej progu", Secrecy::None, SetBy::None, std::nullopt, "INP2A poniżej progu") \
    X(INP3ADES_UP, 100, "Tekst powiadomienia: INP3A powyżej progu", Secrecy::None, SetBy::None, std::nullopt, "INP3A powyżej progu") \
    X(INP3ADES_DOWN, 100, "Tekst powiadomienia: INP3A poniżej progu", Secrecy::None, SetBy::None, std::nullopt, "INP3A poniżej progu") \
    X(HTTPURL, 200, "Adres URL", Secrecy::None, SetBy::Text, CommandValue::Url, "http://example.com/vardex.php?id=01")
// clang-format on

enum class SettingsField {
#define VARDEX_FIELD_NAME(name, ...) name,
    VARDEX_SETTINGS_FIELDS(VARDEX_FIELD_NAME)
#undef VARDEX_FIELD_NAME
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

inline constexpr int kSettingsFieldCount = 0
#define VARDEX_FIELD_ONE(...) +1
    VARDEX_SETTINGS_FIELDS(VARDEX_FIELD_ONE)
#undef VARDEX_FIELD_ONE
    ;

// The rows as data, in dump order.
inline constexpr std::array<SettingsFieldInfo, kSettingsFieldCount> kSettingsFields{{
#define VARDEX_FIELD_ROW(name, width, label, secrecy, setBy, value, factory) \
    {SettingsField::name, #name, width, label, secrecy, setBy, value, factory},
    VARDEX_SETTINGS_FIELDS(VARDEX_FIELD_ROW)
#undef VARDEX_FIELD_ROW
}};

namespace settingsfields_detail {
constexpr bool factoryValuesFit()
{
    for (const SettingsFieldInfo &row : kSettingsFields) {
        if (std::string_view(row.factory).size() > std::size_t(row.width))
            return false;
    }
    return true;
}
static_assert(factoryValuesFit(), "a factory value fits its field's width");
} // namespace settingsfields_detail

constexpr const SettingsFieldInfo &settingsField(SettingsField field)
{
    return kSettingsFields[std::size_t(static_cast<int>(field))];
}
