// Where a second window goes beside the panel.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

struct besidePlacement {
    // The window's frame, and how far the panel moves to make room for it.
    QRect window;
    QPoint panelShift;

    // A window of frame size size (at least minimum) beside the frame panel on the available
    // area screen. Tried in order: right, left, below, above the panel at that size; the same
    // sides with the window narrowed (or shortened) to the room there; the panel moved sideways
    // as little as makes room on its right or left; else the window at its size where it covers
    // the least of the panel, level with the panel's top where that covers no more.
    static besidePlacement find(const QRect &panel, const QSize &size, const QSize &minimum, const QRect &screen);
};
