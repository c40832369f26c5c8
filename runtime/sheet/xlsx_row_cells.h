#pragma once

#include "runtime/sheet/spreadsheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt::sheet::xlsx {

// The cells of the row being read, handed out when the row ends, so that
// a sheet of any length holds one row at a time. A cell views its text
// where it lies: a shared string shown as it is in the workbook's table,
// any other text in blocks that are never grown, so that a view stays valid
// until the row has gone out and no text is ever moved. Every text is taken
// from the workbook's budget as it comes, so a row cannot hold more than
// the budget allows. Cells come in column order from every known writer;
// a row that breaks it is put in order before it goes out, the last write
// of a cell winning.
class RowCells {
public:
    explicit RowCells(ReadBudget& budget) : budget_(budget) {}
    RowCells(const RowCells&) = delete;
    RowCells& operator=(const RowCells&) = delete;

    // A cell whose text is copied here; false, and nothing kept, when the
    // budget cannot take it.
    bool copy(std::int32_t column, std::string_view text) {
        if (!budget_.take(text.size())) return false;
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(block_size, text.size()));
        }
        std::string& block = blocks_.back();
        const std::size_t at = block.size();
        block.append(text);
        place(column, std::string_view(block).substr(at));
        return true;
    }
    // A cell whose text lies where it stays while the row is read (the
    // shared strings); false when the budget cannot take it.
    bool view(std::int32_t column, std::string_view text) {
        if (!budget_.take(text.size())) return false;
        place(column, text);
        return true;
    }

    bool empty() const { return cells_.empty(); }
    // The row's cells, in column order, one for each column.
    const std::vector<CellView>& cells() {
        if (!in_order_) put_in_order();
        return cells_;
    }
    // Ready for the next row; a block that one long text took is given back.
    void clear() {
        cells_.clear();
        in_order_ = true;
        if (blocks_.size() > 1) blocks_.resize(1);
        if (!blocks_.empty()) blocks_.front().clear();
    }

private:
    static constexpr std::size_t block_size = std::size_t{64} << 10;

    // In line in each cell's way out (bench/mailmerge_bench BM_SheetReaderOnly).
    [[gnu::always_inline]] void place(std::int32_t column, std::string_view text) {
        if (!cells_.empty() && column <= cells_.back().column) in_order_ = false;
        cells_.push_back({column, text});
        // A row that names its cells again and again holds no more than
        // twice the columns there are.
        if (!in_order_ && cells_.size() >= 2 * static_cast<std::size_t>(max_columns)) put_in_order();
    }
    void put_in_order();

    ReadBudget& budget_;
    std::vector<std::string> blocks_;
    std::vector<CellView> cells_;
    bool in_order_ = true;
};

} // namespace rt::sheet::xlsx
