#pragma once

#include "core/statusfields.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

// The chart's panes, top to bottom: each plots the readings of one kind against an axis of its own.
inline constexpr std::array<ReadingKind, 5> kReadingAxes{ReadingKind::Adc, ReadingKind::Analog,
                                                         ReadingKind::Temperature, ReadingKind::Humidity,
                                                         ReadingKind::State};

// The caption of the group of readings plotted on an axis.
QString axisTitle(ReadingKind axis);
// The short title of the axis itself, beside its numbers.
QString axisUnit(ReadingKind axis);

// The number a reading's text stands for: a plain decimal, maybe with an exponent, spaces around
// it allowed. Anything else (an empty field, "err", "nan", "1,5") is no number.
std::optional<float> readingNumber(QByteArrayView text);
// The local offset from UTC at a time, in ms. Asking the system reads the time zone again each
// time, which a chart drawing every second would do many times over: the offset is kept for the
// hour it was asked for (clocks change on the hour).
qint64 localOffsetMsecs(qint64 msecsSinceEpoch);
// The local time of day, "HH:mm:ss".
QString clockText(qint64 msecsSinceEpoch);
// A reading as the chart names it: its number, or that it is none.
QString valueText(float value);

// The shortest text that reads back as the same number: what the controller sent, for the texts
// it sends ("12.34", "4095", "-5.5").
QString numberText(float value);
