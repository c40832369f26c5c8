// The shared-string table of a BIFF8 workbook (SST), which CONTINUE records
// carry on past 8,224 bytes.
#pragma once

#include "runtime/sheet/limits.h"
#include "runtime/sheet/shared_strings.h"
#include "runtime/sheet/xls/xls_records.h"

#include <string>

namespace rt::sheet::xls {

// Reads the table that starts at the SST record `sst` (the CONTINUE records
// after it taken from `in`) into `strings`, held once and within the table's
// cap; false with the reason in `error`.
bool read_shared_strings(const Record& sst, Records& in, SharedStrings& strings, const ReadDeadline& deadline,
                         std::string& error);

} // namespace rt::sheet::xls
