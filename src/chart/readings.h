#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

// The readings of a status block, in field order, as the chart and the recording know them: the
// grid's own label and the axis the reading is plotted on.
enum class ReadingAxis { Adc, Analog, Temperature, Humidity, State };

struct Reading {
    const char *label;
    ReadingAxis axis;
};

inline constexpr int kReadingCount = 29;

inline constexpr std::array<Reading, kReadingCount> kReadings{{
    {"Vin (ADC)", ReadingAxis::Adc},     {"PT1000 (ADC)", ReadingAxis::Adc},
    {"INP1A (ADC)", ReadingAxis::Adc},   {"INP2A (ADC)", ReadingAxis::Adc},
    {"INP3A (ADC)", ReadingAxis::Adc},   {"Vin", ReadingAxis::Analog},
    {"PT100", ReadingAxis::Temperature}, {"INP1A", ReadingAxis::Analog},
    {"INP2A", ReadingAxis::Analog},      {"INP3A", ReadingAxis::Analog},
    {"DTH t", ReadingAxis::Temperature}, {"DTH w", ReadingAxis::Humidity},
    {"DS1", ReadingAxis::Temperature},   {"DS2", ReadingAxis::Temperature},
    {"DS3", ReadingAxis::Temperature},   {"DS4", ReadingAxis::Temperature},
    {"DS5", ReadingAxis::Temperature},   {"DS6", ReadingAxis::Temperature},
    {"DS7", ReadingAxis::Temperature},   {"DS8", ReadingAxis::Temperature},
    {"INP1D", ReadingAxis::State},       {"INP2D", ReadingAxis::State},
    {"INP3D", ReadingAxis::State},       {"INP4D", ReadingAxis::State},
    {"OUT0", ReadingAxis::State},        {"OUT1", ReadingAxis::State},
    {"OUT2", ReadingAxis::State},        {"OUT3", ReadingAxis::State},
    {"OUT4", ReadingAxis::State},
}};

inline constexpr std::array<ReadingAxis, 5> kReadingAxes{ReadingAxis::Adc, ReadingAxis::Analog,
                                                         ReadingAxis::Temperature, ReadingAxis::Humidity,
                                                         ReadingAxis::State};

QString readingLabel(int reading);
// The caption of the group of readings plotted on an axis.
QString axisTitle(ReadingAxis axis);
// The short title of the axis itself, beside its numbers.
QString axisUnit(ReadingAxis axis);

// The number a reading's text stands for: a plain decimal, maybe with an exponent, spaces around
// it allowed. Anything else (an empty field, "err", "nan", "1,5") is no number.
std::optional<float> readingNumber(QByteArrayView text);
// The shortest text that reads back as the same number: what the controller sent, for the texts
// it sends ("12.34", "4095", "-5.5").
QString numberText(float value);
