#include "runtime/sheet/spreadsheet.h"

#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/numfmt.h"
#include "runtime/sheet/package_decryption.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/workbook_text.h"
#include "runtime/sheet/xls_reader.h"
#include "runtime/sheet/xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <unordered_map>

namespace rt::sheet {

Workbook::~Workbook() = default;

namespace {

enum class Format { unknown, xlsx, compound };

// The one place a file's format is decided, by its first bytes; a compound
// document holds an .xls workbook or an office package encrypted in it.
Format decide(const HeldFile& file) {
    unsigned char head[8] = {};
    if (file.read_at(0, reinterpret_cast<char*>(head), sizeof head) != sizeof head) return Format::unknown;
    if (head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) return Format::xlsx;
    static const unsigned char cfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return std::memcmp(head, cfb, sizeof cfb) == 0 ? Format::compound : Format::unknown;
}

// A compound document is held whole while it is read (the workbook stream,
// or the package): one whose file alone passes the budget is refused by
// the size of the open file, before its directory is read. Its header,
// tables and directory are parsed here; the streams it holds say whether
// it is an encrypted package (an .xlsx) or an .xls.
std::unique_ptr<Workbook> open_compound(std::shared_ptr<const HeldFile> held, std::string& error, CellText text,
                                        const ReadLimits& limits) {
    if (held->size() > ReadBudget::default_cap) {
        error = reason(Reason::too_large);
        return nullptr;
    }
    CompoundFile file;
    if (!file.parse(std::move(held))) {
        error = reason(file.too_large() ? Reason::too_large : Reason::damaged);
        return nullptr;
    }
    if (file.has_stream("EncryptedPackage") || file.has_stream("EncryptionInfo"))
        return open_encrypted_package(file, ReadDeadline(limits.open_time), error, text);
    return open_xls(file, error, text, limits);
}

} // namespace

std::unique_ptr<Workbook> Workbook::open(const std::string& native_path, std::string& error, CellText text,
                                         const ReadLimits& limits) {
    // Opened once, and read only through this open file: a FIFO or a device
    // (or a link to one) is no workbook, its open never waits for a writer
    // that never comes, and no other file put at the name meanwhile is read.
    const RegularFile opened = OpenRegular(native_path);
    if (opened.as != Opened::regular) {
        error = reason(Reason::cannot_open);
        return nullptr;
    }
    auto held = std::make_shared<const HeldFile>(opened);
    try {
        switch (decide(*held)) {
        case Format::xlsx: return open_xlsx(std::move(held), error, text, limits);
        case Format::compound: return open_compound(std::move(held), error, text, limits);
        case Format::unknown: break;
        }
    } catch (const std::bad_alloc&) {
        // Whatever the reader held is gone with the unwinding.
        error = reason(Reason::too_large);
        return nullptr;
    }
    error = reason(Reason::not_workbook);
    return nullptr;
}

bool Workbook::read(int sheet, const RowSink& sink, std::string& error) {
    try {
        if (read_sheet(sheet, sink, error)) return true;
    } catch (const std::bad_alloc&) {
        error = reason(Reason::too_large);
        return false;
    }
    if (budget_.spent()) error = reason(Reason::too_large);
    return false;
}

std::string to_gbk(const std::string& utf8) { return workbook_text_gbk(utf8, TextForm::utf8); }

namespace {

// What keeping a row costs: its entry, its cells and their text.
std::size_t kept_bytes(const std::vector<CellView>& cells) {
    std::size_t bytes = sizeof(SheetRows::Row);
    for (const CellView& c : cells) bytes += sizeof(Cell) + c.text.size();
    return bytes;
}

bool in_column_order(const std::vector<Cell>& cells) {
    for (std::size_t i = 1; i < cells.size(); ++i)
        if (cells[i].column <= cells[i - 1].column) return false;
    return true;
}

// How many cells put_rows_in_order walks between two looks at the clock.
constexpr std::size_t row_order_step = 4096;

// A damaged file may name a cell twice or out of order: the cells go into
// column order and the one written last wins, so no cell is dropped unseen.
void put_cells_in_order(std::vector<Cell>& cells) {
    if (in_column_order(cells)) return;
    std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.column < b.column; });
    std::vector<Cell> kept;
    kept.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (i + 1 == cells.size() || cells[i + 1].column != cells[i].column) kept.push_back(std::move(cells[i]));
    cells = std::move(kept);
}

// Rows that came out of order go into row order, and every row's cells
// into column order, the cells of each row gathered from every time it was
// named and put in order once. Rows already in row order (`sorted`) are
// only put in column order. False, the rows half-ordered, when the deadline
// passes.
bool put_rows_in_order(std::vector<SheetRows::Row>& rows, bool sorted, const ReadDeadline& deadline) {
    if (deadline.passed()) return false;
    if (!sorted)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const SheetRows::Row& a, const SheetRows::Row& b) { return a.number < b.number; });
    std::size_t walked = 0;
    for (SheetRows::Row& r : rows) {
        walked += r.cells.size();
        if (walked >= row_order_step) {
            walked = 0;
            if (deadline.passed()) return false;
        }
        put_cells_in_order(r.cells);
    }
    return !deadline.passed();
}

// The rows read_rows keeps as the read hands them out. A row named more
// than once is one row: a hostile sheet names row 1 a million times, a cell
// each time (or rows 1 and 2 by turns), and a kept row for each naming,
// ordered at each naming or all sorted at the end, would cost time and
// memory far past what its bytes cost to parse. Each naming joins the row
// kept for it (found in `place` once rows stopped coming in order), whose
// cells are put in order once at the end, and whenever they reach twice the
// columns there are.
struct RowKeeper {
    RowKeeper(SheetRows& out, ReadBudget& budget) : out(out), budget(budget) {}

    SheetRows& out;
    ReadBudget& budget;
    bool in_order = true, joined = false;
    std::unordered_map<std::int32_t, std::size_t> place; // each row's, once rows came out of order

    // What finding a row's place costs: an entry of the table.
    static constexpr std::size_t place_bytes = 64;

    bool keep(std::int32_t row, const std::vector<CellView>& cells) {
        if (cells.empty()) return true;
        if (!budget.take(kept_bytes(cells))) return false;
        std::vector<SheetRows::Row>& rows = out.rows;
        SheetRows::Row* kept = !rows.empty() && rows.back().number == row ? &rows.back() : nullptr;
        if (!kept && !rows.empty() && row < rows.back().number && in_order) {
            in_order = false;
            if (!budget.take(rows.size() * place_bytes)) return false;
            for (std::size_t i = 0; i < rows.size(); ++i) place.emplace(rows[i].number, i);
        }
        if (!kept && !in_order) {
            const auto found = place.find(row);
            if (found != place.end()) kept = &rows[found->second];
        }
        if (kept) {
            joined = true;
            for (const CellView& c : cells) kept->cells.push_back({c.column, std::string(c.text)});
            if (kept->cells.size() >= 2 * static_cast<std::size_t>(max_columns)) put_cells_in_order(kept->cells);
            return true;
        }
        if (!in_order) {
            if (!budget.take(place_bytes)) return false;
            place.emplace(row, rows.size());
        }
        SheetRows::Row& added = rows.emplace_back();
        added.number = row;
        added.cells.reserve(cells.size());
        for (const CellView& c : cells) added.cells.push_back({c.column, std::string(c.text)});
        put_cells_in_order(added.cells);
        return true;
    }
};

void set_used_range(SheetRows& out) {
    if (out.rows.empty()) return;
    out.first_row = out.rows.front().number;
    out.last_row = out.rows.back().number;
    for (const auto& r : out.rows) {
        const std::int32_t first = r.cells.front().column, last = r.cells.back().column;
        if (out.first_column == 0 || first < out.first_column) out.first_column = first;
        if (last > out.last_column) out.last_column = last;
    }
}

} // namespace

bool read_rows(Workbook& book, int sheet, SheetRows& out, std::string& error) {
    out = SheetRows{};
    RowKeeper keeper(out, book.budget());
    bool ok = book.read(
        sheet, [&keeper](std::int32_t row, const std::vector<CellView>& cells) { return keeper.keep(row, cells); },
        error);
    if (ok && book.budget().spent()) {
        error = reason(Reason::too_large);
        ok = false;
    }
    try {
        if (ok && (!keeper.in_order || keeper.joined) &&
            !put_rows_in_order(out.rows, keeper.in_order, book.deadline())) {
            error = reason(Reason::too_slow);
            ok = false;
        }
    } catch (const std::bad_alloc&) {
        error = reason(Reason::too_large);
        ok = false;
    }
    if (!ok) {
        out = SheetRows{};
        return false;
    }
    set_used_range(out);
    return true;
}

} // namespace rt::sheet
