// Process-wide tables of the card panel: the gain set and the acquisition state names.
#pragma once

#include <Qt>

#include "hx6620_types.h"
#include "visa_types.h"

// The card's gain set; a zero entry ends the list of valid gains. Overwritten from the
// driver at start-up.
extern ViUInt16 gainArr[hx6620_GAIN_COUNT];

// Names of the acquisition states 0..5, as the status lamp shows them.
#define hx6620fp_STATE_COUNT 6
extern const char *const stateText[hx6620fp_STATE_COUNT];

// Curve colour of each channel, index 0 = channel 1.
extern const Qt::GlobalColor chanColor[hx6620_CHANNELS];

// Number of valid entries at the start of gainArr (up to the first zero, at most 8).
int hx6620fp_gainCount();
