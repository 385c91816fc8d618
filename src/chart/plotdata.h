#pragma once

#include <QList>
#include <QPointF>

#include <chrono>
#include <optional>

class ReadingHistory;

// The part of the time line the chart shows: a span that ends at the newest sample while it
// follows, or wherever the user paused, zoomed or panned to; never later than the newest sample.
class TimeWindow {
public:
    static constexpr std::chrono::milliseconds kDefaultSpan = std::chrono::minutes(5);
    static constexpr std::chrono::milliseconds kMinSpan = std::chrono::seconds(10);
    static constexpr std::chrono::milliseconds kMaxSpan = std::chrono::hours(25);

    qint64 from() const { return m_end - m_span; }
    qint64 to() const { return m_end; }
    qint64 span() const { return m_span; }
    bool isFollowing() const { return m_following; }

    // A sample arrived at this time: the window moves with it while it follows.
    void sampleArrived(qint64 msecsSinceEpoch);
    // Following again jumps to the newest sample.
    void setFollowing(bool following, qint64 newestMsecs);
    // The span, kept between kMinSpan and kMaxSpan; while following the end stays on the newest
    // sample, otherwise the middle stays where it is.
    void setSpan(qint64 span);
    void zoom(double factor) { setSpan(qint64(double(m_span) * factor)); }
    // Zooms keeping the time about where it is in the window (under the pointer). The window
    // stops following when its end leaves the newest sample.
    void zoom(double factor, qint64 about);
    // Moves the window by delta (later when positive); the window stops following.
    void pan(qint64 delta);

private:
    void keepBeforeNewest();

    qint64 m_span = kDefaultSpan.count();
    qint64 m_end = 0;
    std::optional<qint64> m_newest;
    bool m_following = true;
};

// Samples a pixel column may have before a line is thinned.
inline constexpr int kPointsPerColumn = 2;

// A reading's samples between from and to (with one more on each side, so the line reaches the
// edges), as the pieces of line to draw across a plot that many pixel columns wide: x is the
// arrival in ms since the epoch, y the value. A reading that is no number ends a piece, and so does
// a sample after missing ones (a disconnect, a long wait): no line joins the two sides. More than
// kPointsPerColumn samples a column are thinned to each column's lowest and highest value, so that
// spikes stay visible and a line has at most about twice as many points as the plot has columns,
// however many samples the window holds. Steps draw each value flat until the next.
QList<QList<QPointF>> plotSegments(const ReadingHistory &history, int reading, qint64 from, qint64 to,
                                   int columns, bool steps);
