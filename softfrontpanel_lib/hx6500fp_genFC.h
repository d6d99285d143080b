// Abstract function-card descriptor: everything the framework knows about one card model.
#pragma once

#include <QString>
#include <cstdint>

#include "visa_types.h"

class hx6500fp_genFC
{
public:
    virtual ~hx6500fp_genFC();
    virtual bool isModelSupported(uint16_t code) = 0;
    virtual QString description() = 0;
    virtual QString legalNotice() = 0;
    virtual QString swVersion() = 0;
    virtual QString driverRevision() = 0;
    virtual QString errorMessage(ViStatus status) = 0;
    virtual ViStatus openSession(const char *resource, uint16_t *cardNumbers, uint16_t flagA, uint16_t flagB,
                                 ViSession *vi) = 0;
    virtual ViStatus openSessionRemembered(const char *resource, uint16_t *cardNumbers, int16_t count,
                                           uint16_t flagA, uint16_t flagB, ViSession *vi) = 0;
    virtual ViStatus reopenSession(ViSession *vi) = 0;
    virtual ViStatus closeSession(ViSession vi) = 0;
    virtual ViStatus resetCard(ViSession vi) = 0;

    uint32_t modelCode = 0;

    // The model number as shown to the user: base 16, width 4, blank-padded ("6620").
    QString modelText() const;
};
