/*
 * Turns raw settings bytes into text for the overview and decides which part of a value stays
 * hidden. A constant table gives each field its key, label and secrecy, and a compile-time check
 * keeps its order equal to the record's, so that overviewField can find a row by index. The
 * masking displayText and isMasked both ask secretStart where the secret begins, so the two agree
 * on what is hidden. The functions keep no state.
 */
#include "overview/settingsfieldnames.h"

#include "core/commandvalues.h"

#include <optional>
#include <string_view>

using F = SettingsField;

// The secrecy column is what secretStart goes by: a field marked None is shown in full. Rows are
// found by position, so a new field needs its row at the same place as in the record.
constexpr std::array<OverviewField, kSettingsFieldCount> kOverviewFields{{
    {F::VERSION, "VERSION", "Wersja urządzenia i oprogramowania", Secrecy::None},
    {F::CODE, "CODE", "Kod autoryzacji", Secrecy::Whole},
    {F::PIN, "PIN", "PIN karty SIM", Secrecy::Whole},
    {F::TIME, "TIME", "Domyślny czas restartu wyjścia [s]", Secrecy::None},
    {F::REMOUNTS, "REMOUNTS", "Pamięć stanu wyjść po restarcie", Secrecy::None},
    {F::ACNUMBER, "ACNUMBER", "Liczba numerów otrzymujących powiadomienia SMS", Secrecy::None},
    {F::NAME, "NAME", "Nazwa urządzenia", Secrecy::None},
    {F::CALL_FUNCTION, "CALL_FUNCTION", "Reakcja na połączenie przychodzące", Secrecy::None},
    {F::MONITOR_ONOFF, "MONITOR_ONOFF", "Monitorowane wejścia cyfrowe", Secrecy::None},
    {F::CONFIRM, "CONFIRM", "SMS potwierdzenia poleceń reboot, on, off", Secrecy::None},
    {F::ACDPRINT, "ACDPRINT", "Automatyczne wypisywanie wartości analogowych", Secrecy::None},
    {F::INP4CON, "INP4CON", "Zliczanie impulsów na wejściu INP4D", Secrecy::None},
    {F::INPD1D_UPDOWN, "INPD1D_UPDOWN", "Poziom aktywny wejścia INP1D", Secrecy::None},
    {F::INPD2D_UPDOWN, "INPD2D_UPDOWN", "Poziom aktywny wejścia INP2D", Secrecy::None},
    {F::INPD3D_UPDOWN, "INPD3D_UPDOWN", "Poziom aktywny wejścia INP3D", Secrecy::None},
    {F::INPD4D_UPDOWN, "INPD4D_UPDOWN", "Poziom aktywny wejścia INP4D", Secrecy::None},
    {F::VIN_MONITOR, "VIN_MONITOR", "Monitorowanie napięcia zasilania", Secrecy::None},
    {F::VIN_COMPARE, "VIN_COMPARE", "Próg napięcia zasilania", Secrecy::None},
    {F::VINHIS, "VINHIS", "Histereza napięcia zasilania", Secrecy::None},
    {F::GPRSAPN, "GPRSAPN", "GPRS: APN, użytkownik, hasło", Secrecy::AfterSecondComma},
    {F::HTTPAUTOSEND, "HTTPAUTOSEND", "Okres automatycznej wysyłki HTTP", Secrecy::None},
    {F::HTTPVER, "HTTPVER", "Wersja protokołu HTTP", Secrecy::None},
    {F::DEBUGMODEM, "DEBUGMODEM", "Debugowanie modemu", Secrecy::None},
    {F::INPD1DES_H, "INPD1DES_H", "Tekst powiadomienia: INP1D stan wysoki", Secrecy::None},
    {F::INPD1DES_L, "INPD1DES_L", "Tekst powiadomienia: INP1D stan niski", Secrecy::None},
    {F::INPD2DES_H, "INPD2DES_H", "Tekst powiadomienia: INP2D stan wysoki", Secrecy::None},
    {F::INPD2DES_L, "INPD2DES_L", "Tekst powiadomienia: INP2D stan niski", Secrecy::None},
    {F::INPD3DES_H, "INPD3DES_H", "Tekst powiadomienia: INP3D stan wysoki", Secrecy::None},
    {F::INPD3DES_L, "INPD3DES_L", "Tekst powiadomienia: INP3D stan niski", Secrecy::None},
    {F::INPD4DES_H, "INPD4DES_H", "Tekst powiadomienia: INP4D stan wysoki", Secrecy::None},
    {F::INPD4DES_L, "INPD4DES_L", "Tekst powiadomienia: INP4D stan niski", Secrecy::None},
    {F::VIN_UP, "VIN_UP", "Tekst powiadomienia: VIN powyżej progu", Secrecy::None},
    {F::VIN_DOWN, "VIN_DOWN", "Tekst powiadomienia: VIN poniżej progu", Secrecy::None},
    {F::PT100DES_UP, "PT100DES_UP", "Tekst powiadomienia: PT1000 powyżej progu", Secrecy::None},
    {F::PT100DES_DOWN, "PT100DES_DOWN", "Tekst powiadomienia: PT1000 poniżej progu", Secrecy::None},
    {F::INP1ADES_UP, "INP1ADES_UP", "Tekst powiadomienia: INP1A powyżej progu", Secrecy::None},
    {F::INP1ADES_DOWN, "INP1ADES_DOWN", "Tekst powiadomienia: INP1A poniżej progu", Secrecy::None},
    {F::INP2ADES_UP, "INP2ADES_UP", "Tekst powiadomienia: INP2A powyżej progu", Secrecy::None},
    {F::INP2ADES_DOWN, "INP2ADES_DOWN", "Tekst powiadomienia: INP2A poniżej progu", Secrecy::None},
    {F::INP3ADES_UP, "INP3ADES_UP", "Tekst powiadomienia: INP3A powyżej progu", Secrecy::None},
    {F::INP3ADES_DOWN, "INP3ADES_DOWN", "Tekst powiadomienia: INP3A poniżej progu", Secrecy::None},
    {F::HTTPURL, "HTTPURL", "Adres URL", Secrecy::None},
}};

namespace {
// A field's row sits at its place in the dump, and its key in a saved document is the field's own name.
constexpr bool rowsMatchTheRecord()
{
    for (int i = 0; i < kSettingsFieldCount; ++i) {
        // The string_view makes this compare characters; bare char pointers would compare
        // addresses.
        if (SettingsRecord::index(kOverviewFields[i].field) != i || std::string_view(kOverviewFields[i].key) != kSettingsFields[i].name)
            return false;
    }
    return true;
}
static_assert(rowsMatchTheRecord(), "one overview row per settings field, in dump order, keyed by the field's name");
} // namespace

QString displayText(QByteArrayView value)
{
    QString text = QString::fromUtf8(value);
    for (QChar &c : text) {
        // The pictures lie in the same order as the controls, so adding the code is enough: a line
        // feed, 0x0A, becomes U+240A. Delete, 0x7F, lies outside that run and needs its own
        // branch.
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode()); // ␀ to ␟
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421); // ␡
        else if (isHiddenControl(c.unicode()))
            c = QChar(QChar::ReplacementCharacter); // no picture, and never acted on
    }
    return text;
}

namespace {
// Where the secret starts in the value, or nothing when none is hidden. The controller reports
// an empty setting as one space, and an empty GPRS password as "".
std::optional<qsizetype> secretStart(SettingsField field, QByteArrayView value, bool revealSecrets)
{
    // The view is taken by value, so trimming it here leaves the caller's value and offsets alone.
    const auto isEmpty = [](QByteArrayView secret) {
        secret = secret.trimmed();
        return secret.isEmpty() || secret == "\"\"";
    };
    // Revealing counts as having no secret, whatever the table says.
    switch (revealSecrets ? Secrecy::None : overviewField(field).secrecy) {
    case Secrecy::None:
        return std::nullopt;
    case Secrecy::Whole:
        return isEmpty(value) ? std::nullopt : std::optional<qsizetype>(0);
    case Secrecy::AfterSecondComma: {
        const qsizetype first = value.indexOf(',');
        // This index counts from just past the first comma. For internet,user,pw first is 8 and
        // second is 4, so start is 8 + 1 + 4 + 1 = 14, the p of pw. Later commas belong to the
        // password.
        const qsizetype second = first < 0 ? -1 : value.sliced(first + 1).indexOf(',');
        // Without two commas there is no telling where the password is: hide it all.
        if (second < 0)
            return isEmpty(value) ? std::nullopt : std::optional<qsizetype>(0);
        const qsizetype start = first + 1 + second + 1;
        // A value ending at the second comma gives a start equal to its size, an empty slice, and
        // so no mask.
        return isEmpty(value.sliced(start)) ? std::nullopt : std::optional(start);
    }
    }
    return std::nullopt;
}
} // namespace

// Whole gives offset 0 and leaves the mask alone; internet,user,pw gives 14 and shows
// internet,user, before the mask. The cut falls at the start or just after a comma, so it splits
// no UTF-8 sequence.
QString displayText(SettingsField field, QByteArrayView value, bool revealSecrets)
{
    const auto secret = secretStart(field, value, revealSecrets);
    if (!secret)
        return displayText(value);
    return displayText(value.first(*secret)) + QString::fromUtf16(kMask);
}

bool isMasked(SettingsField field, QByteArrayView value, bool revealSecrets)
{
    return secretStart(field, value, revealSecrets).has_value();
}

// A malformed byte decodes to U+FFFD, which encodes back as the three bytes EF BF BD, so the
// comparison fails. An empty value passes.
bool isExactUtf8(QByteArrayView value)
{
    return QString::fromUtf8(value).toUtf8() == value;
}
