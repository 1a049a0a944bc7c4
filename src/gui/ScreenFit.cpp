/*
 * Works out window sizes and positions from an estimated frame. RoomOnScreen takes the estimate
 * off the screen's available area, while PlaceCentred adds it to the contents before clamping.
 */
#include "ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// What a frame adds around the contents: the style's title bar and a border.
QMargins FrameAllowance() {
    const QStyle* style = QApplication::style();
    const int border = style ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) : 4;
    const int title = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 24;
    return QMargins(border, title + border, border, border);
}

}  // namespace

QRect RoomOnScreen(const QScreen& screen) { return screen.availableGeometry() - FrameAllowance(); }

QPoint PlaceCentred(QSize size, QPoint centre, const QScreen& screen) {
    const QRect avail = screen.availableGeometry();
    QRect frame = QRect(QPoint(0, 0), size) + FrameAllowance();
    frame.moveCenter(centre);
    // QRect's right is left + width - 1, hence the + 1: on 0..1919 a frame 808 wide starts at 1112
    // at most. The max keeps clamp's bounds in order when the frame is wider than the screen; its
    // left edge then stays visible.
    frame.moveLeft(std::clamp(frame.left(), avail.left(), std::max(avail.left(), avail.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - frame.height())));
    return frame.topLeft();
}
