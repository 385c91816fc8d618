/*
 * Looks up a status reading's label; reading must be 0 to kReadingCount - 1.
 */
#include "core/statusfields.h"

QString readingLabel(int reading)
{
    return QString::fromUtf8(kReadings[reading].label);
}
