/*
 * Text and drawing go through the same two formatters, so the string given for a time matches what
 * is painted. Drawing asks kept() for each half, and only a miss formats and lays out a label. The
 * font has to be set before the first draw, because labels are prepared for it.
 */
#include "consoleview/consoletimelabels.h"

#include <QPainter>

#include <ctime>

namespace {
// Writes value as count decimal digits (QString::asprintf costs more than drawing the time).
void putDigits(char16_t *at, int value, int count)
{
    // Fills from the right and pads with zeros: 45 in three digits writes 5, 4, 0 and gives "045".
    for (int i = count - 1; i >= 0; --i, value /= 10)
        at[i] = char16_t(u'0' + value % 10);
}

// The C library's local time: QDateTime looks the time zone up again for every conversion.
QString clockText(qint64 msecs)
{
    const time_t seconds = time_t(msecs / 1000);
    tm local{};
    localtime_r(&seconds, &local);
    char16_t text[] = u"00:00:00";
    putDigits(text, local.tm_hour, 2);
    putDigits(text + 3, local.tm_min, 2);
    putDigits(text + 6, local.tm_sec, 2);
    return QString::fromUtf16(text, std::size(text) - 1);
}

QString millisecondsText(qint64 msecs)
{
    char16_t text[] = u".000";
    putDigits(text + 1, int(msecs % 1000), 3);
    return QString::fromUtf16(text, std::size(text) - 1);
}
} // namespace

QString ConsoleTimeLabels::text(qint64 msecs)
{
    return clockText(msecs) + millisecondsText(msecs);
}

void ConsoleTimeLabels::setFont(const QFont &font)
{
    m_font = font;
    // Kept labels were laid out in the old font, and their widths place the milliseconds.
    m_seconds.clear();
    m_milliseconds.clear();
}

void ConsoleTimeLabels::draw(QPainter &painter, const QPointF &topLeft, qint64 msecs)
{
    const QStaticText &seconds = kept(m_seconds, msecs / 1000, clockText, msecs);
    painter.drawStaticText(topLeft, seconds);
    // The two halves have separate caches, so inserting milliseconds here cannot evict the label
    // that seconds refers to.
    painter.drawStaticText(topLeft + QPointF(seconds.size().width(), 0),
                           kept(m_milliseconds, msecs % 1000, millisecondsText, msecs));
}

const QStaticText &ConsoleTimeLabels::kept(Labels &labels, qint64 key, QString (*text)(qint64), qint64 msecs)
{
    if (QStaticText *known = labels.object(key))
        return *known;
    auto *label = new QStaticText(text(msecs));
    label->setTextFormat(Qt::PlainText);
    label->prepare(QTransform(), m_font);
    // The cache owns the label from here on and may delete it at a later insert.
    labels.insert(key, label);
    return *label;
}
