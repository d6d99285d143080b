// The 6620 card descriptor.
#pragma once

#include "hx6500fp_genFC.h"

// One object remembers one connection: a further openSessionRemembered() overwrites the resource
// that reopenSession() uses.
class hx6620_fc : public hx6500fp_genFC
{
public:
    hx6620_fc();
    bool isModelSupported(uint16_t code) override;
    QString description() override;
    QString legalNotice() override;
    QString swVersion() override;
    QString driverRevision() override;
    QString errorMessage(ViStatus status) override;
    ViStatus openSession(const char *resource, uint16_t *cardNumbers, uint16_t flagA, uint16_t flagB,
                         ViSession *vi) override;
    ViStatus openSessionRemembered(const char *resource, uint16_t *cardNumbers, int16_t count, uint16_t flagA,
                                   uint16_t flagB, ViSession *vi) override;
    ViStatus reopenSession(ViSession *vi) override;
    ViStatus closeSession(ViSession vi) override;
    ViStatus resetCard(ViSession vi) override;

    // Takes 2047 characters and the terminating zero; a longer name is cut.
    char rememberedResource[2048];
    // Entries beyond the count given last keep their earlier values; reopenSession() reads only
    // entry 0.
    uint16_t rememberedCardNumbers[256];
};
