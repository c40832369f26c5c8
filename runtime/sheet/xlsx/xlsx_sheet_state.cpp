#include "runtime/sheet/xlsx/xlsx_sheet_state.h"

#include "runtime/sheet/xlsx/xlsx_value_text.h"

#include <algorithm>

namespace rt::sheet::xlsx {

const xmlSAXHandler& SheetState::handler() {
    static const xmlSAXHandler h = handler_for<SheetState>();
    return h;
}

void SheetState::start(const xmlChar* local, const xmlChar*, int nb_attributes, const xmlChar** attributes) {
    if (halted) return;
    try {
        ++depth;
        // Innermost first: most elements are a cell's value and the cell.
        // A cell is open only inside a row, and a row only inside the rows.
        if (cell_depth) {
            if (rph_depth || capture_depth) return;
            if (local == v) {
                has_v = true;
                capture = &value;
                capture_depth = depth;
            } else if (local == t) {
                capture = &inline_text;
                capture_depth = depth;
            } else if (local == rPh) {
                rph_depth = depth;
            }
        } else if (row_depth) {
            if (depth == row_depth + 1 && local == c) begin_cell(nb_attributes, attributes);
        } else if (data_depth) {
            if (local == row) begin_row(nb_attributes, attributes);
        } else if (!data_seen && local == sheetData) {
            data_depth = depth;
            data_seen = true;
        }
    } catch (...) {
        hold_thrown();
    }
}

void SheetState::end() {
    if (halted || depth == 0) return; // after a fatal error the parser may report what it never opened
    try {
        if (depth == capture_depth) {
            capture_depth = 0;
        } else if (depth == rph_depth) {
            rph_depth = 0;
        } else if (depth == cell_depth) {
            end_cell();
            cell_depth = 0;
        } else if (depth == row_depth) {
            end_row();
            row_depth = 0;
        } else if (depth == data_depth) {
            data_depth = 0;
            stop(); // what follows the rows is not wanted
        }
        --depth;
    } catch (...) {
        hold_thrown();
    }
}

void SheetState::text(const char* ch, std::size_t n) {
    if (halted || !capture_depth || depth != capture_depth) return;
    if (capture->size() + n > max_cell_text_bytes) {
        too_large = true;
        return fail();
    }
    try {
        capture->append(ch, n);
    } catch (...) {
        hold_thrown();
    }
}

void SheetState::stop() {
    halted = true;
    parser->stop();
}

void SheetState::fail() {
    halted = true;
    parser->fail();
}

void SheetState::hold_thrown() {
    thrown = std::current_exception();
    fail();
}

void SheetState::begin_row(int nb_attributes, const xmlChar** attributes) {
    row_depth = depth;
    long rr = row_number + 1;
    for (int i = 0; i < nb_attributes; ++i)
        if (attributes[5 * i] == r) rr = to_long(attr_value(attributes, i, scratch), row_number + 1);
    row_number = rr < 1 ? 0 : rr > max_rows ? max_rows + 1 : static_cast<std::int32_t>(rr);
    column = 0;
    cells.clear();
}

void SheetState::begin_cell(int nb_attributes, const xmlChar** attributes) {
    cell_depth = depth;
    std::int32_t next = column + 1;
    type.clear();
    style = -1;
    // A cell's reference and style are read from their values as the
    // parser hands them over: the only reference it leaves unresolved is
    // one to "&" (see attr_value), which ends a column's letters or a
    // style's digits as the "&" itself would, so resolving them first
    // changes nothing and costs a look over every value
    // (bench/mailmerge_bench BM_SheetReaderOnly).
    for (int i = 0; i < nb_attributes; ++i) {
        const xmlChar* name = attributes[5 * i];
        if (name == r) {
            const std::string_view ref = raw_value(attributes, i);
            if (!ref.empty()) next = column_of(ref);
        } else if (name == t) {
            type.assign(attr_value(attributes, i, scratch));
        } else if (name == s) {
            style = to_long(raw_value(attributes, i), -1);
        }
    }
    column = next;
    value.clear();
    inline_text.clear();
    has_v = false;
}

void SheetState::end_cell() {
    if (row_number < 1 || row_number > max_rows || column < 1 || column > max_columns) return;
    // Some writers pad a value with blanks (<v>0 </v>): a number, a shared
    // string's index or a truth value reads as without them, as LibreOffice
    // reads it; a formula's text keeps them.
    if (!value.empty() && (is_blank(value.front()) || is_blank(value.back())) && type != "str") trim_blanks(value);
    // Most cells are a number written as it shows: copied as it stands,
    // without the whole of the cell's rules (bench/mailmerge_bench
    // BM_SheetReaderOnly).
    if (type.empty() && has_v && written_as_shown(value) && book.number_as_written(style)) {
        if (!cells.copy(column, value)) {
            too_large = true;
            return fail();
        }
        return;
    }
    if (!inline_text.empty()) unescape(inline_text);
    std::string_view text;
    bool lasting = false;
    if (!book.cell_text(type, style, value, has_v, inline_text, shown, text, lasting)) return fail();
    if (text.empty()) return;
    if (!(lasting ? cells.view(column, text) : cells.copy(column, text))) {
        too_large = true;
        fail();
    }
}

void SheetState::end_row() {
    if (cells.empty()) return;
    if (!sink(row_number, cells.cells())) stop();
    cells.clear();
}

} // namespace rt::sheet::xlsx
