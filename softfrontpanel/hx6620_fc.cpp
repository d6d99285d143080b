/*
 * Describes the 6620 card to the generic panel code and forwards its session calls to the hx6620
 * driver functions. openSessionRemembered() stores the resource and the card numbers, from which
 * reopenSession() later opens a session without being given them again. Driver texts are read into
 * zeroed local buffers and terminated before conversion.
 */
#include "hx6620_fc.h"

#include <cstdio>
#include <cstring>

#include "hx_api.h"

namespace {
const uint16_t supportedModels[] = {0x6620};
}

hx6620_fc::hx6620_fc()
{
    modelCode = 0x6620;
    std::memset(rememberedResource, 0, sizeof rememberedResource);
    std::memset(rememberedCardNumbers, 0, sizeof rememberedCardNumbers);
}

bool hx6620_fc::isModelSupported(uint16_t code)
{
    for (uint16_t m : supportedModels)
        if (m == code)
            return true;
    return false;
}

QString hx6620_fc::description()
{
    return QStringLiteral("4-Channel, Sigma-Delta ADC Function Card");
}

QString hx6620_fc::legalNotice()
{
    return QStringLiteral("Copyright (C) 2009-2026 Halvex. All rights reserved.");
}

QString hx6620_fc::swVersion()
{
    return QStringLiteral("4.3.1.12514");
}

QString hx6620_fc::driverRevision()
{
    char rev[hx6620_REVISION_LEN] = {0};
    // The returned status is not checked; if the call leaves the buffer untouched, the result is
    // an empty string.
    hx6620_revision_query(VI_NULL, rev, nullptr);
    rev[sizeof rev - 1] = '\0';
    return QString::fromLocal8Bit(rev);
}

QString hx6620_fc::errorMessage(ViStatus status)
{
    char buffer[hx6620_ERROR_MESSAGE_LEN];
    std::memset(buffer, 0, sizeof buffer);
    if (hx6620_error_message(VI_NULL, status, buffer) != 0)
        return QString();
    buffer[sizeof buffer - 1] = '\0';
    return QString::fromLocal8Bit(buffer);
}

ViStatus hx6620_fc::openSession(const char *resource, uint16_t *cardNumbers, uint16_t flagA, uint16_t flagB,
                                ViSession *vi)
{
    // Only the first card number is used, so the array must hold at least one entry.
    return hx6620_init(resource, cardNumbers[0], flagA, flagB, vi);
}

ViStatus hx6620_fc::openSessionRemembered(const char *resource, uint16_t *cardNumbers, int16_t count,
                                          uint16_t flagA, uint16_t flagB, ViSession *vi)
{
    // Stored before the open and whatever its result, so reopenSession() can also retry an open
    // that failed. resource must not be null.
    std::snprintf(rememberedResource, sizeof rememberedResource, "%s", resource);
    // The list holds 256 entries: a larger or negative count must not write past it.
    const int n = count < 0 ? 0 : (count > 256 ? 256 : count);
    for (int i = 0; i < n; ++i)
        rememberedCardNumbers[i] = cardNumbers[i];
    return openSession(resource, cardNumbers, flagA, flagB, vi);
}

ViStatus hx6620_fc::reopenSession(ViSession *vi)
{
    // Both flags are 1 here, whatever values the first open was given.
    return hx6620_init(rememberedResource, rememberedCardNumbers[0], 1, 1, vi);
}

ViStatus hx6620_fc::closeSession(ViSession vi)
{
    return hx6620_close(vi);
}

ViStatus hx6620_fc::resetCard(ViSession vi)
{
    return hx6620_reset(vi);
}
