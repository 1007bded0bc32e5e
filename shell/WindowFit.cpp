#include "shell/WindowFit.h"

#include <algorithm>

namespace {
// The frame's start on one axis: where it is, moved in as far as it sticks out past the end, then past the start.
int frameStart(int at, int size, int availableStart, int availableSize)
{
    return std::max(availableStart, std::min(at, availableStart + availableSize - size));
}
} // namespace

QRect FramedWindowFit(const QRect &available, const QRect &frame, const QRect &client, const QSize &minimum)
{
    const QSize decoration = frame.size() - client.size();
    const QSize size = client.size().boundedTo(available.size() - decoration).expandedTo(minimum);
    const QPoint offset = client.topLeft() - frame.topLeft();
    const QPoint frameAt(frameStart(frame.x(), size.width() + decoration.width(), available.x(), available.width()),
                         frameStart(frame.y(), size.height() + decoration.height(), available.y(), available.height()));
    return {frameAt + offset, size};
}
