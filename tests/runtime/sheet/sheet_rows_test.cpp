// What read_rows keeps of a sheet, over a reader that hands out any rows in
// any order: row and column order, the used range, and the read budget.
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <utility>

namespace {

using rt::sheet::Cell;
using rt::sheet::CellView;
using Handed = std::vector<std::pair<std::int32_t, std::vector<CellView>>>;

// A workbook whose one sheet hands out the given rows as they stand,
// taking their text from the budget as the readers do.
class HandedRows : public rt::sheet::Workbook {
public:
    explicit HandedRows(Handed rows, std::size_t cap = rt::sheet::ReadBudget::default_cap) : rows_(std::move(rows)) {
        budget_ = rt::sheet::ReadBudget(cap);
    }
    const std::vector<std::string>& sheet_names() const override { return names_; }
    int active_sheet() const override { return 0; }
    bool throws = false;
    bool late = false;

protected:
    bool read_sheet(int, const rt::sheet::RowSink& sink, std::string& error) override {
        for (const auto& [row, cells] : rows_) {
            for (const CellView& c : cells)
                if (!budget_.take(c.text.size())) return error = "spent", false;
            if (!sink(row, cells)) return true;
        }
        if (throws) throw std::bad_alloc();
        // A read whose time ran out just as its last row went out.
        if (late) deadline_ = rt::sheet::ReadDeadline(std::chrono::steady_clock::duration::zero());
        return true;
    }

private:
    Handed rows_;
    std::vector<std::string> names_{"S"};
};

std::string shape(const rt::sheet::SheetRows& s) {
    std::string out;
    for (const auto& r : s.rows) {
        out += std::to_string(r.number) + ":";
        for (const Cell& c : r.cells) out += " " + std::to_string(c.column) + "=" + c.text;
        out += ";";
    }
    return out;
}

} // namespace

TEST(SheetRows, RowsAndCellsOutOfOrderAreKeptInOrderAndTheLastWriteWins) {
    HandedRows book(
        {{5, {{3, "c"}, {1, "a"}, {2, "b"}, {1, "A"}}}, {2, {{4, "x"}}}, {5, {{2, "B"}, {6, "f"}}}, {3, {{2, "y"}}}});
    rt::sheet::SheetRows rows;
    std::string error;
    ASSERT_TRUE(rt::sheet::read_rows(book, 0, rows, error)) << error;
    EXPECT_EQ("2: 4=x;3: 2=y;5: 1=A 2=B 3=c 6=f;", shape(rows));
    EXPECT_EQ(2, rows.first_row);
    EXPECT_EQ(5, rows.last_row);
    EXPECT_EQ(1, rows.first_column);
    EXPECT_EQ(6, rows.last_column);
}

// What is kept counts with what was handed out: a sheet whose text fits the
// budget once, but not twice, is refused, and nothing of it stays; so is a
// read that runs out of memory.
TEST(SheetRows, KeptRowsPastTheBudgetOrMemoryAreRefusedWhole) {
    const std::string text(1000, 'x');
    Handed handed;
    for (std::int32_t r = 1; r <= 10; ++r) handed.push_back({r, {{1, text}}});
    struct Case {
        std::size_t cap;
        bool throws;
        bool read;
    };
    for (const Case c : {Case{30000, false, true}, Case{15000, false, false}, Case{30000, true, false}}) {
        SCOPED_TRACE(c.cap);
        HandedRows book(handed, c.cap);
        book.throws = c.throws;
        rt::sheet::SheetRows rows;
        std::string error;
        EXPECT_EQ(c.read, rt::sheet::read_rows(book, 0, rows, error));
        EXPECT_EQ(c.read ? "" : rt::sheet::reason(rt::sheet::Reason::too_large), error);
        EXPECT_EQ(c.read ? 10u : 0u, rows.rows.size());
        EXPECT_EQ(c.read ? 10 : 0, rows.last_row);
        if (c.read) {
            EXPECT_GE(book.budget().used(), 20000u); // the text handed out, then kept
        }
    }
}

// Putting the rows in order is part of the read and answers to its
// deadline: rows out of order, or a row named twice, with the read's time
// run out as its last row went out, are refused as too slow and nothing is
// kept; rows already in order have nothing left to do and are kept.
TEST(SheetRows, OrderingRowsAnswersToTheReadsDeadline) {
    struct Case {
        Handed rows;
        bool kept;
    };
    const Case cases[] = {
        {{{1, {{1, "a"}}}, {2, {{1, "b"}}}}, true},
        {{{2, {{1, "b"}}}, {1, {{1, "a"}}}}, false},
        {{{1, {{2, "b"}}}, {1, {{1, "a"}}}}, false},
    };
    for (const Case& c : cases) {
        HandedRows book(c.rows);
        book.late = true;
        rt::sheet::SheetRows rows;
        std::string error;
        EXPECT_EQ(c.kept, rt::sheet::read_rows(book, 0, rows, error));
        EXPECT_EQ(c.kept ? "" : rt::sheet::reason(rt::sheet::Reason::too_slow), error);
        EXPECT_EQ(c.kept ? 2u : 0u, rows.rows.size());
    }
}
