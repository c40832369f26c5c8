// The .xlsx side of runtime/sheet/spreadsheet.h: a streaming reader over minizip
// and libxml2. Every part goes through the SAX2 parser, pulling from the
// inflater a large piece at a time, with a state of its own on one handler.
// What the open keeps (sheet names and parts, relationships, number formats,
// cell styles, shared strings within their cap, runtime/sheet/shared_strings.h)
// is held for the workbook's life and taken from its ReadBudget; a sheet's
// rows go out one at a time as they end, in the order the file gives them,
// each row's cells viewing their texts where the reader holds them (within
// the same budget). Every part read is checked against its checksum, capped
// in its inflated size and parsed under rt::XmlGuard (runtime/xml_guard.h);
// the parts of one open, and of one read, share one count of inflated
// bytes and one deadline (rt::sheet::ReadDeadline), and an open with any
// one of its reads one count of what the parser walks
// (rt::sheet::max_walk_events), within the
// caller's rt::sheet::ReadLimits. A decrypted package, held in memory, is
// the first thing its workbook's budget holds.
#pragma once

#include "runtime/files.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/spreadsheet.h"

#include <memory>
#include <string>

namespace rt::sheet {

// The archive is the open file Workbook::open checked, read for the
// workbook's life.
std::unique_ptr<Workbook> open_xlsx(std::shared_ptr<const HeldFile> file, std::string& error, CellText text,
                                    const ReadLimits& limits = {});
// The same, over the archive's bytes in memory (a decrypted package).
std::unique_ptr<Workbook> open_xlsx_bytes(std::string bytes, std::string& error, CellText text,
                                          const ReadLimits& limits = {});

// A part name resolved against the folder of the part that points to it:
// "/xl/worksheets/sheet1.xml" stands for itself, "worksheets/sheet1.xml"
// seen from "xl/workbook.xml" is "xl/worksheets/sheet1.xml"; ".." goes up.
// The answer has no leading "/", as zip entry names have none.
std::string resolve_target(const std::string& source_part, const std::string& target);

} // namespace rt::sheet
