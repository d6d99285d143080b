// Main window of a function-card panel: runs the connection flow and holds the driver session.
#pragma once

#include <cstdint>

#include "hx6500fp_app.h"
#include "hx6500fp_connectRequest.h"
#include "visa_types.h"

class hx6500fp_genFC;

class hx6500fp_AppFC : public hx6500fp_app
{
    Q_OBJECT
public:
    // multiSelect: several cards may be chosen at once; noConnect: start in demo mode
    // without any dialog; qwtVersion and kissFft are handed to the About dialog; request
    // says where the connection flow starts.
    hx6500fp_AppFC(hx6500fp_genFC *fc, int multiSelect, bool noConnect, const char *qwtVersion, bool kissFft,
                   const hx6500fp_connectRequest &request = hx6500fp_connectRequest());
    ~hx6500fp_AppFC() override;

    ViSession d_vi = 0;      // driver session of the connected card; 0 in demo mode
    int demo = 0;            // nonzero without hardware
    int32_t fcNumbers[256];  // function-card numbers delivered by the connection flow
    int fcCount = 0;
    bool lxi = false;        // the session reaches the card over LXI
    QString descriptor;      // resource descriptor of the session; empty in demo mode
    hx6500fp_genFC *fc = nullptr;

signals:
    // The card was sent a reset, successful or not: its settings may differ from the panel's.
    void deviceReset();

public slots:
    void resetDevice();
};
