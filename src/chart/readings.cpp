/*
 * Turns readings and times into text for the chart, and the text of a reading into a number.
 * readingNumber and numberText are the two directions for numbers; valueText adds wording for NaN,
 * the mark of a gap. clockText shifts a UTC time by localOffsetMsecs, which remembers its last
 * answer between calls.
 */
#include "chart/readings.h"

#include <QDateTime>
#include <QTime>

#include <charconv>
#include <cmath>
#include <limits>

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
    // Parsing ignores the locale and must use up the whole text: "12.3x" stops at the x and is
    // refused, though 12.3 was read.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars also reads "nan" and "inf": neither is a reading.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString numberText(float value)
{
    char text[32];
    // to_chars writes no terminating zero, so the length comes from result.ptr.
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    return QString::fromLatin1(text, result.ptr - text);
}

qint64 localOffsetMsecs(qint64 msecsSinceEpoch)
{
    constexpr qint64 kHour = 3'600'000;
    static qint64 knownHour = std::numeric_limits<qint64>::min();
    static qint64 knownOffset = 0;
    const qint64 hour = msecsSinceEpoch / kHour;
    // The starting value of knownHour is out of reach of the division above, so the first call
    // always asks the system.
    if (hour != knownHour) {
        knownOffset = qint64(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch).offsetFromUtc()) * 1000;
        knownHour = hour;
    }
    return knownOffset;
}

QString clockText(qint64 msecsSinceEpoch)
{
    constexpr qint64 kDay = 86'400'000;
    const qint64 local = msecsSinceEpoch + localOffsetMsecs(msecsSinceEpoch);
    // The remainder of a negative time is negative, so a day is added: -1 ms becomes 86399999,
    // shown as 23:59:59.
    return QTime::fromMSecsSinceStartOfDay(int(((local % kDay) + kDay) % kDay)).toString(QStringLiteral("HH:mm:ss"));
}

QString valueText(float value)
{
    return std::isnan(value) ? QStringLiteral("brak liczby") : numberText(value);
}
