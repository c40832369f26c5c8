// The cell records of one sheet of an .xls workbook, gathered whole before
// its rows go out: cells come in row order from every writer known, but
// nothing in the format promises it.
#pragma once

#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "runtime/sheet/xls/xls_stream.h"
#include "runtime/sheet/xls/xls_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rt::sheet::xls {

// A cell as its record gives it; its text is made only once the sheet has
// read to its end.
struct RawCell {
    enum Kind : std::uint8_t { number, shared, own };
    std::uint32_t key; // row << 16 | column, both from 0
    Kind kind;
    std::uint16_t xf;    // of a text: its style, or no_style for a boolean or an error
    std::uint32_t index; // the XF of a number, the string of a text
    double value;
    static constexpr std::uint16_t no_style = 0xFFFF;
};

struct SheetCells {
    std::vector<RawCell> cells;
    std::vector<std::string> texts; // the texts of the cells that are not shared strings
};

// Every cell of the sheet whose BOF BOUNDSHEET places at `offset`; false
// with `why` when its records are damaged, the deadline passes or what the
// cells hold passes `budget`: what a sheet holds on the way (each cell and
// the texts of cells that are no shared string) is taken from the budget.
// A cell naming a shared string past the table's `shared_strings` is passed
// over. Cells of charts or objects embedded in the sheet's own substreams
// are passed over.
bool read_cells(const WorkbookStream& stream, std::uint32_t offset, const TextCoding& coding,
                std::size_t shared_strings, ReadBudget& budget, const ReadDeadline& deadline, SheetCells& out,
                Reason& why);

} // namespace rt::sheet::xls
