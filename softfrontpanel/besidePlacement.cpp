#include "besidePlacement.h"

#include <algorithm>

namespace {

// lo clamped so that a span of length n starting there stays within first .. last.
int clampStart(int lo, int n, int first, int last)
{
    return std::max(first, std::min(lo, last - n + 1));
}

// Length of the overlap of a .. a + n - 1 with b .. b + m - 1.
int overlap(int a, int n, int b, int m)
{
    return std::max(0, std::min(a + n, b + m) - std::max(a, b));
}

// The window beside the panel on one side, at most size, at least minimum; empty without room.
QRect onSide(int side, const QRect &panel, const QSize &size, const QSize &minimum, const QRect &screen)
{
    const int y = clampStart(panel.top(), size.height(), screen.top(), screen.bottom());
    const int x = clampStart(panel.left(), size.width(), screen.left(), screen.right());
    switch (side) {
    case 0: {
        const int room = screen.right() - panel.right();
        if (room < minimum.width())
            return QRect();
        return QRect(panel.right() + 1, y, std::min(room, size.width()), size.height());
    }
    case 1: {
        const int w = std::min(panel.left() - screen.left(), size.width());
        if (w < minimum.width())
            return QRect();
        return QRect(panel.left() - w, y, w, size.height());
    }
    case 2: {
        const int room = screen.bottom() - panel.bottom();
        if (room < minimum.height())
            return QRect();
        return QRect(x, panel.bottom() + 1, size.width(), std::min(room, size.height()));
    }
    default: {
        const int h = std::min(panel.top() - screen.top(), size.height());
        if (h < minimum.height())
            return QRect();
        return QRect(x, panel.top() - h, size.width(), h);
    }
    }
}

// Of the starts (first is preferred on ties), the one whose span covers the least of b .. b + m - 1.
int leastCover(std::initializer_list<int> starts, int n, int b, int m)
{
    int best = *starts.begin();
    for (int s : starts)
        if (overlap(s, n, b, m) < overlap(best, n, b, m))
            best = s;
    return best;
}

// The panel moved sideways as little as gives a window of width w room on one side; empty
// without such a move.
besidePlacement shifted(const QRect &panel, int w, int h, const QRect &screen)
{
    besidePlacement p;
    if (panel.width() + w > screen.width())
        return p;
    const int y = clampStart(panel.top(), h, screen.top(), screen.bottom());
    const int toLeft = w - (screen.right() - panel.right());
    const int toRight = w - (panel.left() - screen.left());
    if (toLeft <= toRight) {
        p.panelShift = QPoint(-toLeft, 0);
        p.window = QRect(panel.right() + 1 - toLeft, y, w, h);
    } else {
        p.panelShift = QPoint(toRight, 0);
        p.window = QRect(panel.left() + toRight - w, y, w, h);
    }
    return p;
}

} // namespace

besidePlacement besidePlacement::find(const QRect &panel, const QSize &wanted, const QSize &minimum,
                                      const QRect &screen)
{
    const QSize size = wanted.expandedTo(minimum).boundedTo(screen.size());
    const QSize least = minimum.boundedTo(size);
    besidePlacement p;
    for (const QSize &smallest : {size, least})
        for (int side = 0; side < 4; ++side) {
            p.window = onSide(side, panel, size, smallest, screen);
            if (!p.window.isEmpty())
                return p;
        }
    p = shifted(panel, std::max(least.width(), std::min(size.width(), screen.width() - panel.width())),
                size.height(), screen);
    if (!p.window.isEmpty())
        return p;
    const int w = size.width(), h = size.height();
    const int x = leastCover({clampStart(panel.right() + 1, w, screen.left(), screen.right()), screen.left()}, w,
                             panel.left(), panel.width());
    const int y = leastCover({clampStart(panel.top(), h, screen.top(), screen.bottom()), screen.top(),
                              screen.bottom() - h + 1},
                             h, panel.top(), panel.height());
    p.window = QRect(x, y, w, h);
    return p;
}
