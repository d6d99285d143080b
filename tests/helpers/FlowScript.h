// Scripted answers for the connection flow's dialogs.
#pragma once

#include <QStringList>

class ModalAnswerer;

class FlowScript
{
public:
    // Queues one answer per step: a message-box button text, or
    //   "addr:DESCRIPTOR|N"  fill the first address row and press OK
    //   "addr-cancel"        press Cancel in the address dialog
    //   "pick:i,j"           select the i-th, j-th selectable cards (1-based) of the list, press OK
    //   "pick-cancel"        press Cancel in the selection list
    static void queue(ModalAnswerer &answerer, const QStringList &steps);
};
