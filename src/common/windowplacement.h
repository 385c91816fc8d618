#pragma once

#include <QSize>

class QScreen;
class QWidget;

// What the window manager's frame and a panel are taken to need around a window.
inline constexpr QSize kFrameAllowance{16, 48};

// The design size where the screen has room for it and its frame, else as much as there is, and
// never less than minimum.
QSize designSizeOn(const QScreen *screen, QSize design, QSize minimum);

// Puts other beside main where the screen has room for it, else centred over main; either way on
// the screen, made smaller if the screen is.
void placeBesideOrOver(const QWidget &main, QWidget &other);
