/*
 * Holds the gain set, state names and channel colours, and counts the gains before the zero that
 * ends them.
 */
#include "hx6620fp_tables.h"

ViUInt16 gainArr[hx6620_GAIN_COUNT] = {1, 2, 5, 10, 20, 50, 100, 0};

const char *const stateText[hx6620fp_STATE_COUNT] = {"   Idle", "  Armed", "  Synch",
                                                     "  Ready", "Running", " Stopped"};

const Qt::GlobalColor chanColor[hx6620_CHANNELS] = {Qt::cyan, Qt::magenta, Qt::yellow, Qt::green};

int hx6620fp_gainCount()
{
    int n = 0;
    // The size is tested first, so a full table without a zero is not read past its end.
    while (n < hx6620_GAIN_COUNT && gainArr[n] != 0)
        ++n;
    return n;
}
