// A stand-in for the VISA library, the card driver and the common library in one: every
// output (status, state, scan count, samples, records, texts) is taken from a byte stream
// the fuzz input supplies. When the stream runs out, every call succeeds and an acquisition
// ends: the card reports "stopped" with nothing held.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Starts a new card on these bytes (the bytes must live until the next feed). Forgets every
// record handed out before.
void hostileCard_feed(const uint8_t *data, size_t size);
// Bytes not yet taken.
size_t hostileCard_remaining();
// The scan count the card holds: the last one hx6620_setNScans accepted, else its largest.
int32_t hostileCard_lastScans();
}
