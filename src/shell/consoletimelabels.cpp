/*
 * Draws a time as two cached labels side by side, "HH:MM:SS" and ".mmm", so that repeated times
 * need no new text layout. Times within one second share the first label, and the second recurs in
 * every second.
 */
#include "shell/consoletimelabels.h"

#include <QPainter>

#include <ctime>

namespace {
// Writes value as count decimal digits (QString::asprintf costs more than drawing the time).
void putDigits(char16_t *at, int value, int count)
{
    // Fills from the right, padding with zeros and dropping digits beyond count: 45 in three
    // places gives "045". value must not be negative.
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
    // The array's size includes the terminating zero, which must stay out of the string.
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
    // Cached labels are laid out for the old font, so both caches must go with it.
    m_font = font;
    m_seconds.clear();
    m_milliseconds.clear();
}

void ConsoleTimeLabels::draw(QPainter &painter, const QPointF &topLeft, qint64 msecs)
{
    // This reference stays valid through the next lookup because that one inserts into the other
    // cache only.
    const QStaticText &seconds = secondsLabel(msecs);
    painter.drawStaticText(topLeft, seconds);
    painter.drawStaticText(topLeft + QPointF(seconds.size().width(), 0), millisecondsLabel(msecs));
}

const QStaticText &ConsoleTimeLabels::secondsLabel(qint64 msecs)
{
    const qint64 second = msecs / 1000;
    if (QStaticText *known = m_seconds.object(second))
        return *known;
    auto *label = new QStaticText(prepared(clockText(msecs)));
    m_seconds.insert(second, label);
    return *label;
}

const QStaticText &ConsoleTimeLabels::millisecondsLabel(qint64 msecs)
{
    // The key ignores the second: 61045 and 2045 both use 45, drawn as ".045".
    const int millis = int(msecs % 1000);
    if (QStaticText *known = m_milliseconds.object(millis))
        return *known;
    auto *label = new QStaticText(prepared(millisecondsText(msecs)));
    m_milliseconds.insert(millis, label);
    return *label;
}

QStaticText ConsoleTimeLabels::prepared(const QString &text) const
{
    QStaticText label(text);
    label.setTextFormat(Qt::PlainText);
    // Prepared last, since changing the format discards the layout, and before draw() reads the
    // width that places the milliseconds.
    label.prepare(QTransform(), m_font);
    return label;
}
