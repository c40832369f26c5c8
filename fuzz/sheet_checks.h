// What a workbook reader promises of every sheet it hands out, checked
// alike by the targets that read workbooks: a broken promise aborts, which
// the fuzzer reports as a finding.
#pragma once

#include "runtime/sheet/spreadsheet.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzing {

// A row as the reader streams it: inside the sheet's bounds, its cells in
// column order, none of them empty.
inline void check_row(std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
    if (row < 1 || row > rt::sheet::max_rows || cells.empty()) std::abort();
    std::int32_t last_column = 0;
    for (const rt::sheet::CellView& c : cells) {
        if (c.column <= last_column || c.column > rt::sheet::max_columns || c.text.empty()) std::abort();
        last_column = c.column;
    }
}

// A sheet as the mail merge keeps it (rt::sheet::read_rows): rows in row
// order, each with cells in column order, none empty, all inside the used
// range; or nothing at all, with the reason, when the read failed.
inline void check_kept(bool ok, const rt::sheet::SheetRows& kept, const std::string& error) {
    if (!ok && (!kept.rows.empty() || error.empty())) std::abort();
    std::int32_t last_row = 0;
    for (const auto& r : kept.rows) {
        if (r.number <= last_row || r.cells.empty() || r.number < kept.first_row || r.number > kept.last_row)
            std::abort();
        last_row = r.number;
        std::int32_t last_column = 0;
        for (const rt::sheet::Cell& c : r.cells) {
            if (c.column <= last_column || c.column < kept.first_column || c.column > kept.last_column ||
                c.text.empty())
                std::abort();
            last_column = c.column;
        }
    }
}

} // namespace fuzzing
