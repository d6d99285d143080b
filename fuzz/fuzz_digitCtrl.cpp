// The digit control under sequences of format, width, signedness, range, base, cleared low
// bits, typed text, steps and value reads. In integer mode the value always lies within the
// range and the variable's width, and the shown text, taken over, gives the same value.
#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QLineEdit>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzApp.h"
#include "ModalCloser.h"
#include "hx6500fp_digitCtrl.h"

namespace {

// Prints the control's state before aborting, so that a failure can be understood from the log
// alone.
[[noreturn]] void fail(const char *what, hx6500fp_digitCtrl &d)
{
    intXXL v = d.intValue(), lo = d.intMinimum(), hi = d.intMaximum();
    std::fprintf(stderr, "digit control: %s\n  width %d, signed %d, base %d, text \"%s\"\n  value %s\n", what,
                 d.bitWidth(), int(d.isSignedVariable()), d.currentBase(), qPrintable(d.text()), v.toHex(0));
    std::fprintf(stderr, "  minimum %s\n", lo.toHex(0));
    std::fprintf(stderr, "  maximum %s\n", hi.toHex(0));
    std::abort();
}

// Looks the editor up among the control's children; the result is null if it has no QLineEdit.
QLineEdit *editorOf(hx6500fp_digitCtrl &d)
{
    return d.findChild<QLineEdit *>();
}

// Sets the editor's text and commits it as Return does.
void commit(hx6500fp_digitCtrl &d, const QString &text)
{
    QLineEdit *e = editorOf(d);
    e->setText(text);
    emit e->returnPressed();
}

// Not a pure check: it commits the shown text, so the next operation starts from a control whose
// text has just been taken over.
void checkInvariants(hx6500fp_digitCtrl &d)
{
    if (d.isIntegerMode()) {
        const intXXL v = d.intValue();
        const int w = d.bitWidth();
        // Must come before the limits are computed, because a width of 0 would shift by -1 below.
        if (w < 1 || w > 64)
            fail("width outside 1..64", d);
        const intXXL one(1);
        // For width 8 the limits are -128 and 127 when signed, 0 and 255 when unsigned. The
        // arithmetic is done in intXXL because an unsigned width of 64 needs 1 << 64, which a
        // 64-bit integer cannot form.
        const intXXL lowest = d.isSignedVariable() ? intXXL() - (one << (w - 1)) : intXXL();
        const intXXL highest = (d.isSignedVariable() ? (one << (w - 1)) : (one << w)) - one;
        if (v < lowest || v > highest)
            fail("value outside the variable's width", d);
        // Minimum and maximum can arrive in reverse order; no value could lie between them then,
        // so only the width limits are checked.
        if (d.intMinimum() <= d.intMaximum() && (v < d.intMinimum() || v > d.intMaximum()))
            fail("value outside the range", d);
        // The shown text, taken over, gives the same value.
        const QString shown = editorOf(d)->text();
        commit(d, shown);
        if (d.intValue() != v)
            fail("shown text taken over changes the value", d);
    } else {
        const double v = d.value();
        // A NaN value is let through, and a reversed range is not checked, as in integer mode.
        if (d.minimum() <= d.maximum() && !std::isnan(v) && (v < d.minimum() || v > d.maximum()))
            fail("floating value outside the range", d);
        // Taken over once, the shown text is stable.
        commit(d, editorOf(d)->text());
        // The first commit may round the value to what the format shows: with "%3.3f", 1.23456
        // becomes 1.235. Only the second commit must leave it unchanged.
        const double once = d.value();
        commit(d, editorOf(d)->text());
        // NaN never equals itself, so two NaN results are accepted as the same value.
        if (!(d.value() == once) && !(std::isnan(once) && std::isnan(d.value())))
            fail("floating text not stable when taken over twice", d);
    }
}

// Besides ordinary formats the table holds ones that do not fit a single number: "%s" and "%n"
// would take the value for a pointer, "%*d" wants a second argument, and "%" is incomplete.
// "%999d" and "%.300f" ask for very long text.
const char *const formats[] = {"%d", "%x", "%o", "%u", "%08x", "%+5d", "%3.3f", "%.0f", "%10.4e", "%g", "%#x",
                               "%-6d", "%lld", "%llx", "%", "", "%s", "%n", "%999d", "%.300f", "%1$d", "%*d"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzApp::start(argc, argv);
    // A call of the other mode's functions is answered by a box; the script avoids them.
    new ModalCloser(qApp);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Once the input is used up, integer reads return the lowest value of their range, so a short
    // input still builds a control.
    FuzzedDataProvider in(data, size);
    std::unique_ptr<hx6500fp_digitCtrl> d;
    // The first value picks the constructor and with it integer or floating mode.
    if (in.ConsumeBool()) {
        const qint64 a = in.ConsumeIntegral<qint64>(), b = in.ConsumeIntegral<qint64>();
        const qint64 step = in.ConsumeIntegral<qint64>();
        const bool isSigned = in.ConsumeBool();
        // Reaches past both ends of 1..64 on purpose; the check after construction still demands a
        // width inside it.
        const int width = in.ConsumeIntegralInRange<int>(-8, 100);
        // The range is inclusive, hence the - 1: 22 formats give the indices 0 to 21.
        const char *format = formats[in.ConsumeIntegralInRange<size_t>(0, sizeof formats / sizeof *formats - 1)];
        d = std::make_unique<hx6500fp_digitCtrl>(a, b, step, isSigned, width, format);
    } else {
        // ConsumeFloatingPoint gives finite values only, so NaN and infinity do not enter through
        // these arguments.
        const double a = in.ConsumeFloatingPoint<double>(), b = in.ConsumeFloatingPoint<double>();
        const char *format = formats[in.ConsumeIntegralInRange<size_t>(0, sizeof formats / sizeof *formats - 1)];
        d = std::make_unique<hx6500fp_digitCtrl>(a, b, in.ConsumeFloatingPoint<double>(), format);
    }
    // The rules must already hold before the first operation.
    checkInvariants(*d);
    // Ends after 64 operations or when the input runs out, which bounds the time of one run.
    for (int ops = 0; ops < 64 && in.remaining_bytes() > 0; ++ops) {
        switch (in.ConsumeIntegralInRange<int>(0, 12)) {
        case 0: {
            const std::string f = in.ConsumeBool()
                                      ? std::string(formats[in.ConsumeIntegralInRange<size_t>(
                                            0, sizeof formats / sizeof *formats - 1)])
                                      : in.ConsumeRandomLengthString(24);
            // c_str() ends the format at its first zero byte, so random text may arrive shorter
            // than it was drawn.
            d->setFormat(f.c_str());
            break;
        }
        case 1:
            d->selectBase(in.ConsumeIntegralInRange<int>(-1, 4));
            break;
        case 2: {
            // The mode is asked anew at each operation instead of being remembered from
            // construction.
            if (!d->isIntegerMode())
                break;
            const qint64 a = in.ConsumeIntegral<qint64>(), b = in.ConsumeIntegral<qint64>();
            d->setRange(intXXL(a), intXXL(b), intXXL(in.ConsumeIntegral<qint64>()),
                        in.ConsumeIntegralInRange<int>(-8, 100));
            break;
        }
        case 3: {
            if (d->isIntegerMode())
                break;
            const double a = in.ConsumeFloatingPoint<double>(), b = in.ConsumeFloatingPoint<double>();
            d->setRange(a, b, in.ConsumeFloatingPoint<double>());
            break;
        }
        case 4:
            if (d->isIntegerMode())
                d->setBitWidth(in.ConsumeIntegralInRange<int>(-8, 100));
            break;
        case 5:
            // Covers negative counts and counts above the largest width, 64.
            if (d->isIntegerMode())
                d->setClearedLowBits(in.ConsumeIntegralInRange<int>(-4, 80));
            break;
        case 6:
            if (d->isIntegerMode())
                d->setValue(in.ConsumeIntegral<qint64>());
            break;
        case 7:
            if (!d->isIntegerMode())
                d->setValue(in.ConsumeFloatingPoint<double>());
            break;
        case 8:
            // The text stops at the first zero byte, and bytes that are not valid UTF-8 become
            // replacement characters.
            commit(*d, QString::fromUtf8(in.ConsumeRandomLengthString(40).c_str()));
            break;
        case 9:
            d->stepBy(in.ConsumeIntegralInRange<int>(-1000, 1000));
            break;
        case 10:
            if (d->isIntegerMode())
                d->setSingleStep(in.ConsumeIntegral<qint64>());
            else
                d->setSingleStep(in.ConsumeFloatingPoint<double>());
            break;
        case 11:
            // Up and down steps are drawn separately, so they can differ in size and sign.
            if (d->isIntegerMode()) {
                d->setUpStep(in.ConsumeIntegral<qint64>());
                d->setDownStep(in.ConsumeIntegral<qint64>());
            } else {
                d->setUpStep(in.ConsumeFloatingPoint<double>());
                d->setDownStep(in.ConsumeFloatingPoint<double>());
            }
            break;
        // The results are dropped, as the calls only have to return. value() is also reached in
        // integer mode here, where checkInvariants reads intValue() instead.
        case 12:
            (void)d->value();
            (void)d->minimumSizeHint();
            break;
        }
        // Checking after each operation ties a failure to the operation that caused it.
        checkInvariants(*d);
    }
    return 0;
}
