// The .xls side of runtime/sheet/spreadsheet.h: the records of a BIFF8 (or BIFF5)
// workbook stream, read by our own reader out of the compound document
// (runtime/sheet/compound_file.h), which runtime/sheet/spreadsheet.cpp has
// opened and found to hold a workbook stream.
#pragma once

#include "runtime/sheet/limits.h"
#include "runtime/sheet/spreadsheet.h"

#include <memory>
#include <string>

namespace rt::sheet {

class CompoundFile;

std::unique_ptr<Workbook> open_xls(const CompoundFile& file, std::string& error, CellText text,
                                   const ReadLimits& limits = {});

} // namespace rt::sheet
