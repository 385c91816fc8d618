#pragma once

#include <QCache>
#include <QFont>
#include <QStaticText>
#include <QString>

class QPainter;
class QPointF;

// The arrival times in the console's gutter, "hh:mm:ss.zzz" in local time. At the controller's
// pace nearly every line brings a new time, and laying a text out costs far more than drawing it:
// a time is drawn as the clock to the second, new once a second, and the milliseconds, one of a
// thousand, each laid out once and kept. The pieces meet where the whole would have put them.
class ConsoleTimeLabels {
public:
    static QString text(qint64 msecs);

    // The font they are drawn in: the painter's when they are drawn.
    void setFont(const QFont &font);
    void draw(QPainter &painter, const QPointF &topLeft, qint64 msecs);

private:
    using Labels = QCache<qint64, QStaticText>;
    // The label kept under key, laid out from text(msecs) the first time.
    const QStaticText &kept(Labels &labels, qint64 key, QString (*text)(qint64), qint64 msecs);

    QFont m_font;
    Labels m_seconds{16};        // by the second
    Labels m_milliseconds{1000}; // by the millisecond within it
};
