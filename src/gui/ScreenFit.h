#pragma once
// Where a window goes so that it lies wholly on its screen.

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

// The room a window's contents may take on the screen: its available area
// less what a window frame takes, since a window's frame is only known once
// it is shown.
QRect RoomOnScreen(const QScreen& screen);

// The position (of the frame's top-left, as QWidget::move takes it) of a
// window with contents of this size centred on centre, moved as little as
// needed to lie within the screen's available area.
QPoint PlaceCentred(QSize size, QPoint centre, const QScreen& screen);
