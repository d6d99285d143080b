// What every record a reader accepts must be: one to four channels, 1..65536 scans, values
// filling the channels, finite increasing times, finite values and unit.
#pragma once

#include <QString>

#include "hx6620fp_recordFile.h"

namespace RecordShape {

// Empty when the record has that shape; else what is wrong, with the offending number.
QString fault(const hx6620fp_recordFile::Record &rec);

} // namespace RecordShape
