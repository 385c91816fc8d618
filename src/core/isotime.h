#pragma once

#include <QDateTime>
#include <QString>

// A moment as documents, reports and recordings write it: ISO 8601 with milliseconds and the
// offset from UTC ("2027-01-04T03:14:39.120+01:00"), so that it tells the moment wherever it is
// read. QDateTime::fromString(text, Qt::ISODateWithMs) reads it back.
QString isoTime(const QDateTime &time);
