#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace talvorn {

// Where a window of size `wanted` goes on a screen whose work area (the screen less its
// task bars) is `available`, its frame (title bar, borders) being `frame`: the size it
// wants where that fits, else as much as fits, and centred, so that no part of it, title
// bar included, is off the work area. A large font scale (144 DPI) made the window taller
// than a 900-pixel screen's work area.
QRect PlaceWindow(QSize wanted, const QRect &available, const QMargins &frame);

} // namespace talvorn
