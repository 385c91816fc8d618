/*
 * Fits windows to a screen's available area, setting kFrameAllowance aside for the frame around
 * them.
 */
#include "common/windowplacement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QSize designSizeOn(const QScreen *screen, QSize design, QSize minimum)
{
    QSize size = design;
    if (screen)
        size = design.boundedTo(screen->availableGeometry().size() - kFrameAllowance);
    // Applied last, so minimum wins over the screen: 1200x800 on 1024x768 gives 1008x720, which a
    // 1100x700 minimum widens to 1100x720.
    return size.expandedTo(minimum);
}

void placeBesideOrOver(const QWidget &main, QWidget &other)
{
    const QRect room = main.screen()->availableGeometry();
    const QRect frame = main.frameGeometry();
    const QSize size = other.size().boundedTo(room.size() - kFrameAllowance);
    other.resize(size);
    const QSize outer = size + kFrameAllowance;
    QPoint at = frame.center() - QPoint(outer.width() / 2, outer.height() / 2);
    // right() is the last pixel inside: from 999, an outer width of 920 ends at 1919, just fitting
    // a room 0 to 1919.
    if (frame.right() + outer.width() <= room.right())
        at = {frame.right() + 1, frame.top()};
    else if (frame.left() - outer.width() >= room.left())
        at = {frame.left() - outer.width(), frame.top()};
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - outer.width())));
    // Needed beside main too, where other takes main's top but may be taller.
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - outer.height())));
    other.move(at);
}
