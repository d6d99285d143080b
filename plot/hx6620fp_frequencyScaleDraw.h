// Frequency axis labels in Hz, with k and M for thousands and millions ("250 k").
#pragma once

#include <qwt_scale_draw.h>

class hx6620fp_frequencyScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double hz) const override;
};
