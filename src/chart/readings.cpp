#include "chart/readings.h"

#include <charconv>
#include <cmath>

QString readingLabel(int reading)
{
    return QString::fromLatin1(kReadings[reading].label);
}

QString axisTitle(ReadingAxis axis)
{
    switch (axis) {
    case ReadingAxis::Adc:
        return QStringLiteral("Przetwornik (ADC)");
    case ReadingAxis::Analog:
        return QStringLiteral("Wartości analogowe");
    case ReadingAxis::Temperature:
        return QStringLiteral("Temperatura [°C]");
    case ReadingAxis::Humidity:
        return QStringLiteral("Wilgotność [%]");
    case ReadingAxis::State:
        return QStringLiteral("Stany 0/1");
    }
    return {};
}

QString axisUnit(ReadingAxis axis)
{
    switch (axis) {
    case ReadingAxis::Adc:
        return QStringLiteral("ADC");
    case ReadingAxis::Analog:
        return QStringLiteral("Wartość");
    case ReadingAxis::Temperature:
        return QStringLiteral("°C");
    case ReadingAxis::Humidity:
        return QStringLiteral("%");
    case ReadingAxis::State:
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
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars also reads "nan" and "inf": neither is a reading.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString numberText(float value)
{
    char text[32];
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return QString::fromLatin1(text, result.ptr - text);
}
