// Acquisition, plot and axis interaction of the main panel.
#include "hx6620fp_App.h"

#include <QMouseEvent>

void hx6620fp_App::updatePlot() {}

void hx6620fp_App::pulseTrig() {}

void hx6620fp_App::startDaq() {}

void hx6620fp_App::timerSlot() {}

void hx6620fp_App::asSlot(bool asOn)
{
    (void)asOn;
}

void hx6620fp_App::zoomed(QRectF rect)
{
    (void)rect;
}

void hx6620fp_App::mouseReleaseEvent(QMouseEvent *event)
{
    (void)event;
}
