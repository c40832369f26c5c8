// The .xlsx side of runtime/sheet/spreadsheet.h: a streaming reader over minizip
// and libxml2. Every part goes through the SAX2 parser with one handler:
// worksheets and shared strings pulling from the inflater a large piece at a
// time, the small parts (relationships, workbook, styles) pushed a piece at
// a time and read node by node. The shared strings (within a cap,
// runtime/sheet/shared_strings.h) and the number formats are held for the
// workbook's life; a sheet's rows go out one at a time as they end, in the
// order the file gives them, each row's cells viewing their texts where the
// reader holds them (within the workbook's ReadBudget). Every part read is checked
// against its checksum, capped in its inflated size, counted for the
// attributes of its start tags before the parser sees it (rt::XmlAttributeCount)
// and timed (rt::sheet::ReadDeadline); a DOCTYPE is refused in every part.
#pragma once

#include "runtime/sheet/spreadsheet.h"

#include <memory>
#include <string>

namespace rt::sheet {

std::unique_ptr<Workbook> open_xlsx(const std::string& native_path, std::string& error, CellText text);
// The same, over the archive's bytes in memory (a decrypted package).
std::unique_ptr<Workbook> open_xlsx_bytes(std::string bytes, std::string& error, CellText text);

// A part name resolved against the folder of the part that points to it:
// "/xl/worksheets/sheet1.xml" stands for itself, "worksheets/sheet1.xml"
// seen from "xl/workbook.xml" is "xl/worksheets/sheet1.xml"; ".." goes up.
// The answer has no leading "/", as zip entry names have none.
std::string resolve_target(const std::string& source_part, const std::string& target);

} // namespace rt::sheet
