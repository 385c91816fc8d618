#include "core/isotime.h"

QString isoTime(const QDateTime &time)
{
    // A local time is written without its offset unless it is made an offset from UTC first.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}
