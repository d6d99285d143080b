// Every operation of the 80-bit integer against an __int128 model reduced modulo 2^80.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "intXXL.h"

namespace {

// Runs one input-chosen sequence of operations on four intXXL registers and on four __int128
// models side by side, and aborts at the first difference. Results stay in their registers and
// become operands of later steps, so a sequence can build up values that no single constructor
// call would give. Each model is held sign-extended from bit 79, which lets the plain __int128
// comparison and division serve as the reference.
typedef __int128 i128;
typedef unsigned __int128 u128;

// Two's-complement value of the low 80 bits.
i128 wrap80(u128 v)
{
    v &= (u128(1) << 80) - 1;
    // Bit 79 is the sign: 2^79 comes out as -2^79, and eighty one bits come out as -1.
    if (v & (u128(1) << 79))
        v |= ~((u128(1) << 80) - 1);
    return i128(v);
}

i128 modelOf(const intXXL &x)
{
    u128 v = 0;
    // Word 0 is the least significant, so it has to be shifted in last.
    for (int i = 4; i >= 0; --i)
        v = (v << 16) | x.word(i);
    return wrap80(v);
}

[[noreturn]] void fail(const char *what, i128 expected, const intXXL &got)
{
    const u128 e = u128(expected);
    // The expected value prints with its sign extension, 32 digits against the 20 of toHex(0): for
    // -1 the extra twelve f's are no difference.
    std::fprintf(stderr, "intXXL %s: expected %016llx%016llx, got %s\n", what, (unsigned long long)(e >> 64),
                 (unsigned long long)e, intXXL(got).toHex(0));
    std::abort();
}

void check(const char *what, const intXXL &got, i128 expected)
{
    if (modelOf(got) != wrap80(u128(expected)))
        fail(what, wrap80(u128(expected)), got);
}

void checkBool(const char *what, bool got, bool expected)
{
    if (got != expected) {
        std::fprintf(stderr, "intXXL %s: expected %d, got %d\n", what, expected, got);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    intXXL reg[4];
    i128 model[4] = {0, 0, 0, 0};
    // Input that runs out in the middle of an operation does not stop it: the provider then
    // returns the lowest value of the range asked for.
    while (in.remaining_bytes() > 0) {
        const int op = in.ConsumeIntegralInRange<int>(0, 11);
        const int a = in.ConsumeIntegralInRange<int>(0, 3);
        const int b = in.ConsumeIntegralInRange<int>(0, 3);
        switch (op) {
        case 0: { // from a 64-bit value
            const qint64 v = in.ConsumeIntegral<qint64>();
            reg[a] = intXXL(v);
            model[a] = v;
            check("from qint64", reg[a], model[a]);
            break;
        }
        case 1: { // from five words
            quint16 w[5];
            for (quint16 &x : w)
                x = in.ConsumeIntegral<quint16>();
            // The constructor takes the most significant word first, the reverse of the order in
            // w.
            reg[a] = intXXL(w[4], w[3], w[2], w[1], w[0]);
            u128 v = 0;
            for (int i = 4; i >= 0; --i)
                v = (v << 16) | w[i];
            model[a] = wrap80(v);
            check("from words", reg[a], model[a]);
            break;
        }
        case 2:
            reg[a] = reg[a] + reg[b];
            // Only the low 80 bits of the sum count: 2^79 - 1 plus 1 becomes -2^79.
            model[a] = wrap80(u128(model[a]) + u128(model[b]));
            check("+", reg[a], model[a]);
            break;
        case 3:
            reg[a] = reg[a] - reg[b];
            model[a] = wrap80(u128(model[a]) - u128(model[b]));
            check("-", reg[a], model[a]);
            break;
        case 4:
            reg[a] = reg[a] & reg[b];
            // And, or and complement of sign-extended values are themselves sign-extended, so
            // these models need no wrap80.
            model[a] = model[a] & model[b];
            check("&", reg[a], model[a]);
            break;
        case 5:
            reg[a] = reg[a] | reg[b];
            model[a] = model[a] | model[b];
            check("|", reg[a], model[a]);
            break;
        case 6:
            reg[a] = ~reg[a];
            model[a] = ~model[a];
            check("~", reg[a], model[a]);
            break;
        case 7: {
            // Counts outside 0..79 are drawn on purpose; the expected result is then 0, and the
            // model must not shift by a negative count, which C++ leaves undefined.
            const int n = in.ConsumeIntegralInRange<int>(-4, 84);
            reg[a] = reg[a] << n;
            model[a] = (n < 0 || n >= 80) ? 0 : wrap80(u128(model[a]) << n);
            check("<<", reg[a], model[a]);
            break;
        }
        case 8: {
            // Zero is a possible divisor: the quotient expected is 0, and the model's own division
            // is skipped.
            const qint16 d = in.ConsumeIntegral<qint16>();
            reg[a] = reg[a] / d;
            // Truncation toward zero; -2^79 / -1 wraps back to -2^79.
            model[a] = d == 0 ? 0 : wrap80(u128(model[a] / d));
            check("/", reg[a], model[a]);
            break;
        }
        case 9: {
            const intXXL &x = reg[a], &y = reg[b];
            const i128 mx = model[a], my = model[b];
            checkBool("==", x == y, mx == my);
            checkBool("!=", x != y, mx != my);
            checkBool("<", x < y, mx < my);
            checkBool("<=", x <= y, mx <= my);
            checkBool(">", x > y, mx > my);
            checkBool(">=", x >= y, mx >= my);
            checkBool("isNegative", x.isNegative(), mx < 0);
            break;
        }
        case 10: {
            const qint64 low = reg[a].toInt64();
            // Shifting up and back down drops the upper 64 bits, sign extension included, so only
            // the low half is compared: for 2^64 + 5 toInt64 must give 5.
            if (u128(low) << 64 >> 64 != (u128(model[a]) << 64 >> 64))
                fail("toInt64", model[a], reg[a]);
            break;
        }
        case 11: {
            char expected[32];
            const u128 v = u128(model[a]);
            // The mask keeps bits 64..79 to four digits; without it a negative value would print
            // its sign extension too.
            std::snprintf(expected, sizeof expected, "%04x%016llx", unsigned((v >> 64) & 0xFFFF),
                          (unsigned long long)v);
            if (std::strcmp(reg[a].toHex(0), expected) != 0)
                fail("toHex", model[a], reg[a]);
            reg[a].clear();
            model[a] = 0;
            check("clear", reg[a], 0);
            break;
        }
        }
    }
    return 0;
}
