#include "hx6500fp_pointNumbers.h"

#include <QString>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

namespace {

locale_t cLocale()
{
    // Made once, kept for the process's life; uselocale only changes the calling thread.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

int hx6500fp_snprintf(char *buffer, size_t size, const char *format, ...)
{
    const locale_t c = cLocale();
    // uselocale(0) only queries, so a missing "C" object leaves the thread as it is.
    const locale_t previous = uselocale(c);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (c)
        uselocale(previous);
    return n;
}

QLocale hx6500fp_pointLocale()
{
    QLocale point = QLocale::c();
    point.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return point;
}

void hx6500fp_commaToPoint(QString &text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
}
