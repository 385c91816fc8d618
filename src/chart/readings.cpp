/*
 * Gives the chart's axes their captions and units, and turns readings from text to float and back.
 * Both number conversions use the charconv functions, which ignore the locale, so the decimal sign
 * is a point under Polish settings too.
 */
#include "chart/readings.h"

#include <charconv>
#include <cmath>

QString axisTitle(ReadingKind axis)
{
    switch (axis) {
    case ReadingKind::Adc:
        return QStringLiteral("Przetwornik (ADC)");
    case ReadingKind::Analog:
        return QStringLiteral("Wartości analogowe");
    case ReadingKind::Temperature:
        return QStringLiteral("Temperatura [°C]");
    case ReadingKind::Humidity:
        return QStringLiteral("Wilgotność [%]");
    case ReadingKind::State:
        return QStringLiteral("Stany 0/1");
    }
    return {};
}

QString axisUnit(ReadingKind axis)
{
    switch (axis) {
    case ReadingKind::Adc:
        return QStringLiteral("ADC");
    case ReadingKind::Analog:
        return QStringLiteral("Wartość");
    case ReadingKind::Temperature:
        return QStringLiteral("°C");
    case ReadingKind::Humidity:
        return QStringLiteral("%");
    case ReadingKind::State:
        // States are plain 0/1 values, so their axis gets an empty unit.
        break;
    }
    return {};
}

std::optional<float> readingNumber(QByteArrayView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    float value = 0;
    const char *end = text.data() + text.size();
    // The whole text must be used up: for "1,5" the parse stops at the comma, short of end, and
    // the text is refused. A leading plus or a value beyond float's range, such as "1e50", is
    // refused too.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars also reads "nan" and "inf": neither is a reading.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString numberText(float value)
{
    char text[32];
    // Without a precision to_chars writes the shortest form that reads back exactly, which for a
    // float fits in 32 characters.
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    // to_chars adds no terminating zero, so the length comes from result.ptr.
    return QString::fromLatin1(text, result.ptr - text);
}
