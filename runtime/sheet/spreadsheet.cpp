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
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

namespace rt::sheet {

Workbook::~Workbook() = default;

namespace {

enum class Format { unknown, xlsx, xls, encrypted_package };

// The one place a file's format is decided: by its first bytes, and for a
// compound document by the streams it holds, as an office package encrypted
// in one is an .xlsx. The compound document is parsed here (its header,
// tables and directory, not its streams) and handed on in `compound` for its
// reader; null there when it does not parse.
Format decide(const std::string& native_path, std::unique_ptr<CompoundFile>* compound) {
    auto in = std::make_unique<std::ifstream>(native_path, std::ios::binary);
    unsigned char head[8] = {};
    if (!in->read(reinterpret_cast<char*>(head), sizeof head)) return Format::unknown;
    if (head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) return Format::xlsx;
    static const unsigned char cfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (std::memcmp(head, cfb, sizeof cfb) != 0) return Format::unknown;
    auto file = std::make_unique<CompoundFile>();
    if (!file->parse(std::move(in))) file.reset();
    const bool package = file && (file->has_stream("EncryptedPackage") || file->has_stream("EncryptionInfo"));
    if (compound) *compound = std::move(file);
    return package ? Format::encrypted_package : Format::xls;
}

// A compound document is held whole while it is read (the workbook stream,
// or the package): one whose file alone passes the budget is refused before
// a stream of it is read.
std::unique_ptr<Workbook> open_compound(const std::string& native_path, const CompoundFile* file, Format format,
                                        std::string& error, CellText text, const ReadLimits& limits) {
    std::ifstream in(native_path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        error = reason(Reason::cannot_open);
        return nullptr;
    }
    if (static_cast<std::uint64_t>(size) > ReadBudget::default_cap) {
        error = reason(Reason::too_large);
        return nullptr;
    }
    if (!file) {
        error = reason(Reason::damaged);
        return nullptr;
    }
    if (format == Format::encrypted_package)
        return open_encrypted_package(*file, ReadDeadline(limits.open_time), error, text);
    return open_xls(*file, error, text, limits);
}

} // namespace

std::unique_ptr<Workbook> Workbook::open(const std::string& native_path, std::string& error, CellText text,
                                         const ReadLimits& limits) {
    // A FIFO or a device (or a link to one) is no workbook, and its open
    // must not wait for a writer that never comes.
    if (!IsRegularFile(native_path)) {
        error = reason(Reason::cannot_open);
        return nullptr;
    }
    try {
        std::unique_ptr<CompoundFile> compound;
        switch (const Format format = decide(native_path, &compound)) {
        case Format::xlsx: return open_xlsx(native_path, error, text, limits);
        case Format::xls:
        case Format::encrypted_package: return open_compound(native_path, compound.get(), format, error, text, limits);
        case Format::unknown: break;
        }
    } catch (const std::bad_alloc&) {
        // Whatever the reader held is gone with the unwinding.
        error = reason(Reason::too_large);
        return nullptr;
    }
    std::ifstream probe(native_path, std::ios::binary);
    error = reason(probe ? Reason::not_workbook : Reason::cannot_open);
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

// Rows that came out of order go into row order; a row named more than
// once is one row, its cells gathered from every time it was named and put
// in order once, its later cells winning. A hostile sheet names one row
// again and again, a cell each time: ordering the row at each naming would
// take time that grows with the square of the namings. Rows already in
// row order (`sorted`) are only put in column order. False, the rows
// half-ordered, when the deadline passes.
bool put_rows_in_order(std::vector<SheetRows::Row>& rows, bool sorted, const ReadDeadline& deadline) {
    if (deadline.passed()) return false;
    if (!sorted)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const SheetRows::Row& a, const SheetRows::Row& b) { return a.number < b.number; });
    std::size_t out = 0, walked = 0;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i + 1, cells = rows[i].cells.size();
        for (; end < rows.size() && rows[end].number == rows[i].number; ++end) cells += rows[end].cells.size();
        walked += cells;
        if (walked >= row_order_step) {
            walked = 0;
            if (deadline.passed()) return false;
        }
        auto& into = rows[i].cells;
        if (end - i > 1) {
            into.reserve(cells);
            for (std::size_t k = i + 1; k < end; ++k)
                into.insert(into.end(), std::make_move_iterator(rows[k].cells.begin()),
                            std::make_move_iterator(rows[k].cells.end()));
        }
        put_cells_in_order(into);
        if (out != i) rows[out] = std::move(rows[i]);
        ++out;
        i = end;
    }
    rows.resize(out);
    return !deadline.passed();
}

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
    bool in_order = true, joined = false;
    bool ok = book.read(
        sheet,
        [&](std::int32_t row, const std::vector<CellView>& cells) {
            if (cells.empty()) return true;
            if (!book.budget().take(kept_bytes(cells))) return false;
            if (!out.rows.empty() && row == out.rows.back().number) {
                // The row just kept, named again (a hostile sheet names one
                // row a cell at a time): its cells join it, to be put in
                // order with it once. It holds no more than twice the
                // columns there are.
                std::vector<Cell>& kept = out.rows.back().cells;
                for (const CellView& c : cells) kept.push_back({c.column, std::string(c.text)});
                joined = true;
                if (kept.size() >= 2 * static_cast<std::size_t>(max_columns)) put_cells_in_order(kept);
                return true;
            }
            if (!out.rows.empty() && row < out.rows.back().number) in_order = false;
            SheetRows::Row& kept = out.rows.emplace_back();
            kept.number = row;
            kept.cells.reserve(cells.size());
            for (const CellView& c : cells) kept.cells.push_back({c.column, std::string(c.text)});
            put_cells_in_order(kept.cells);
            return true;
        },
        error);
    if (ok && book.budget().spent()) {
        error = reason(Reason::too_large);
        ok = false;
    }
    try {
        if (ok && (!in_order || joined) && !put_rows_in_order(out.rows, in_order, book.deadline())) {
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
