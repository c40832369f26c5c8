/*
 * Adapts the BIFF reader to the Workbook interface. load opens the workbook stream and reads the
 * globals once under the open deadline. Each read_sheet gathers one sheet's raw cells from its
 * offset in that stream, orders them by place, renders each into text with the book's styles and
 * shared strings, and hands them to the sink a row at a time. Every sheet read charges the same
 * budget the open charged.
 */
#include "runtime/sheet/xls_reader.h"

#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/xls/xls_book.h"
#include "runtime/sheet/xls/xls_cells.h"
#include "runtime/sheet/xls/xls_records.h"
#include "runtime/sheet/xls/xls_stream.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rt::sheet {

namespace {

using namespace xls;

// A workbook as the caller sees it: its workbook stream, what the open kept
// of its globals (XlsBook), and each sheet's cells gathered when it is read.
class XlsWorkbook final : public Workbook {
public:
    XlsWorkbook(CellText mode, const ReadLimits& limits) : book_(mode), limits_(limits) {}

    bool load(const CompoundFile& file, std::string& error) {
        const ReadDeadline deadline(limits_.open_time);
        // The stream must be open before book_.read walks its records; && stops at the first
        // failure.
        return open_workbook_stream(file, budget_, stream_, error) && book_.read(stream_, deadline, error);
    }

    const std::vector<std::string>& sheet_names() const override { return book_.names(); }
    int active_sheet() const override { return book_.active(); }

    bool read_sheet(int sheet, const RowSink& sink, std::string& error) override {
        if (sheet < 0 || static_cast<std::size_t>(sheet) >= book_.sheets().size()) {
            error = reason(Reason::no_sheet);
            return false;
        }
        // A fresh deadline for each sheet read, so time spent on earlier sheets does not count
        // against this one.
        deadline_ = ReadDeadline(limits_.read_time);
        const ReadDeadline& deadline = deadline_;
        SheetCells sc;
        std::vector<RawCell>& cells = sc.cells;
        Reason why = Reason::damaged;
        if (!read_cells(stream_, book_.sheets()[static_cast<std::size_t>(sheet)].offset, book_.coding(),
                        book_.strings().size(), budget_, deadline, sc, why)) {
            error = reason(why);
            return false;
        }
        // Cells come in row order from every writer known, but nothing in
        // the format promises it; a cell written twice keeps its last value.
        const auto by_place = [](const RawCell& a, const RawCell& b) { return a.key < b.key; };
        if (!std::is_sorted(cells.begin(), cells.end(), by_place))
            std::stable_sort(cells.begin(), cells.end(), by_place);
        const CellStyles& styles = book_.styles();
        const SharedStrings& strings = book_.strings();
        std::vector<Cell> row;
        std::vector<CellView> views;
        unsigned rows = 0;
        for (std::size_t i = 0; i < cells.size();) {
            if (rows++ % deadline_step == 0 && deadline.passed()) {
                error = reason(Reason::too_slow);
                return false;
            }
            // key holds the row in its high bits and the column in its low 16, so key order is row
            // then column; e.g. key 0x00030002 is row 3, column 2, handed out as row 4, column 3.
            const std::uint32_t number = cells[i].key >> 16;
            row.clear();
            for (; i < cells.size() && cells[i].key >> 16 == number; ++i) {
                const RawCell& c = cells[i];
                // Of cells sharing a key, stable_sort keeps file order, so skipping all but the
                // last keeps the last value written.
                if (i + 1 < cells.size() && cells[i + 1].key == c.key) continue;
                const std::int32_t column = static_cast<std::int32_t>(c.key & 0xFFFF) + 1;
                if (column > max_columns) continue;
                // A number cell is formatted by its style index, a shared cell looks its index up
                // in the table, and any other moves its own text out of sc.texts.
                std::string text = c.kind == RawCell::number   ? styles.number_cell(c.value, c.index)
                                   : c.kind == RawCell::shared ? styles.text_cell(std::string(strings[c.index]), c.xf)
                                                               : styles.text_cell(std::move(sc.texts[c.index]), c.xf);
                if (text.empty()) continue;
                // Every text handed out is taken from the workbook's budget
                // (Workbook::read answers a spent one as too large).
                if (!budget_.take(text.size())) return false;
                row.push_back({column, std::move(text)});
            }
            // A row with no non-empty cell never reaches the sink.
            if (row.empty()) continue;
            views.clear();
            // The views point into row's strings, which stay alive until the sink returns.
            for (const Cell& c : row) views.push_back({c.column, c.text});
            // A false from the sink ends the read early, still as success.
            if (!sink(static_cast<std::int32_t>(number) + 1, views)) break;
        }
        return true;
    }

private:
    WorkbookStream stream_;
    XlsBook book_;
    ReadLimits limits_;
};

} // namespace

std::unique_ptr<Workbook> open_xls(const CompoundFile& file, std::string& error, CellText text,
                                   const ReadLimits& limits) {
    auto book = std::make_unique<XlsWorkbook>(text, limits);
    if (!book->load(file, error)) return nullptr;
    return book;
}

} // namespace rt::sheet
