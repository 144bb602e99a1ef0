#include "app/WindowPlacement.h"

#include <algorithm>

namespace talvorn {

QRect PlaceWindow(QSize wanted, const QRect &available, const QMargins &frame) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize size(std::max(1, std::min(wanted.width(), room.width())),
                     std::max(1, std::min(wanted.height(), room.height())));
    QRect inside(QPoint(0, 0), size);
    const QRect whole = inside.marginsAdded(frame);
    QRect placed = whole;
    placed.moveCenter(available.center());
    // The title bar first: a window too large for the area still shows its top-left.
    placed.moveLeft(std::max(placed.left(), available.left()));
    placed.moveTop(std::max(placed.top(), available.top()));
    return placed.marginsRemoved(frame);
}

} // namespace talvorn
