#pragma once
#include <QRect>

// Where a window goes so that its frame, title bar and borders included, lies within the screen's available
// geometry: as large as it is, less what does not fit (never below its minimum), and moved in as far as it
// sticks out. frame and client are the window's frame and client geometry now; the result is the client
// geometry to give it, the same one when the frame fits already.
QRect FramedWindowFit(const QRect &available, const QRect &frame, const QRect &client, const QSize &minimum);
