// Message boxes, the uniform check after a driver or library call, and window placement.
#pragma once

#include <QRect>
#include <QString>
#include <functional>

#include "visa_types.h"

class QWidget;

// Process-wide model text ("6620") used in message titles; set once at start-up.
void hx6500fp_setModelText(const QString &text);
QString hx6500fp_modelText();

void showInfo(const QString &text);
void showWarning(const QString &text);
// Offers to end the program: Yes ends the process at once with status 0, after the before-exit
// work (if any).
void showError(const QString &text);
// Work that must be done before the process ends from an error box (bounded: nothing else of
// the program runs then). Empty to remove it.
void hx6500fp_setBeforeExit(std::function<void()> work);

void checkDriverStatus(ViStatus status, const char *callText);
void checkLibraryStatus(ViStatus status);

// Places the widget in the middle of the primary screen's available area (origin included, so a
// task bar at the top or left or a primary screen right of or below another is respected).
void centerOnScreen(QWidget *widget);
// Widens a window (never narrows it) so that a title bar shows its whole title beside the
// window icon and the title bar's buttons.
void fitWindowTitle(QWidget *window);
// The geometry centerOnScreen gives a widget of the given geometry on the given available area.
QRect centeredGeometry(const QRect &available, const QRect &geometry);
