#pragma once

#include "core/blocks.h"

#include <QString>

#include <array>
#include <string_view>

// What a field of the status block measures: converter counts, a scaled analogue value, a
// temperature, a humidity, or the 0/1 state of an input or output.
enum class ReadingKind { Adc, Analog, Temperature, Humidity, State };

struct Reading {
    const char *label; // the sensor's name, as the status grid, the chart and the recording show it
    ReadingKind kind;
};

inline constexpr int kReadingCount = kStatusBlock.fieldCount;

// The readings of a status block, in field order: every view of them takes its names from here.
inline constexpr std::array<Reading, kReadingCount> kReadings{{
    {"Vin (ADC)", ReadingKind::Adc},     {"PT1000 (ADC)", ReadingKind::Adc},
    {"INP1A (ADC)", ReadingKind::Adc},   {"INP2A (ADC)", ReadingKind::Adc},
    {"INP3A (ADC)", ReadingKind::Adc},   {"Vin", ReadingKind::Analog},
    {"PT100", ReadingKind::Temperature}, {"INP1A", ReadingKind::Analog},
    {"INP2A", ReadingKind::Analog},      {"INP3A", ReadingKind::Analog},
    {"DTH t", ReadingKind::Temperature}, {"DTH w", ReadingKind::Humidity},
    {"DS1", ReadingKind::Temperature},   {"DS2", ReadingKind::Temperature},
    {"DS3", ReadingKind::Temperature},   {"DS4", ReadingKind::Temperature},
    {"DS5", ReadingKind::Temperature},   {"DS6", ReadingKind::Temperature},
    {"DS7", ReadingKind::Temperature},   {"DS8", ReadingKind::Temperature},
    {"INP1D", ReadingKind::State},       {"INP2D", ReadingKind::State},
    {"INP3D", ReadingKind::State},       {"INP4D", ReadingKind::State},
    {"OUT0", ReadingKind::State},        {"OUT1", ReadingKind::State},
    {"OUT2", ReadingKind::State},        {"OUT3", ReadingKind::State},
    {"OUT4", ReadingKind::State},
}};

// Where OUT0 to OUT4 stand in a status block: the output checks read them from there.
inline constexpr int kOutputCount = 5;
inline constexpr int kFirstOutputReading = kReadingCount - kOutputCount;
static_assert(std::string_view(kReadings[kFirstOutputReading].label) == "OUT0"
                  && std::string_view(kReadings[kReadingCount - 1].label) == "OUT4",
              "the outputs are the last readings of a status block");

QString readingLabel(int reading);
