// Numbers as text in one form, with the point, whatever the process's C locale or Qt's default
// locale: the panels' texts and fields read the same in every program that links them.
#pragma once

#include <QLocale>
#include <cstddef>

// snprintf in the "C" locale.
int hx6500fp_snprintf(char *buffer, size_t size, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// The Qt locale of the panels' fields and validators: the point, no group separators (a comma
// is refused, not taken as a separator).
QLocale hx6500fp_pointLocale();

class QString;
// A decimal comma typed into a numeric field is taken as the point: every ',' becomes '.'.
void hx6500fp_commaToPoint(QString &text);
