// The cells of the row an .xlsx read is in, gathered apart from the sheet's
// state so that the way a row holds its texts (views where they lie, copies
// in blocks that never move, each charged to the budget) is kept in one
// place that the sheet's callbacks, the hottest code of a read, only call.
#pragma once

#include "runtime/sheet/spreadsheet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
        if (room_ < text.size()) new_block(text.size());
        char* at = end_;
        std::memcpy(at, text.data(), text.size());
        end_ += text.size();
        room_ -= text.size();
        place(column, std::string_view(at, text.size()));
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
    // Ready for the next row; the blocks past the first are given back.
    void clear() {
        cells_.clear();
        in_order_ = true;
        if (blocks_.size() > 1) blocks_.resize(1);
        if (!blocks_.empty()) {
            end_ = blocks_.front().bytes.get();
            room_ = blocks_.front().size;
        }
    }

private:
    static constexpr std::size_t block_size = std::size_t{64} << 10;

    // In line in each cell's way out (bench/mailmerge_bench BM_SheetReaderOnly).
    [[gnu::always_inline]] void place(std::int32_t column, std::string_view text) {
        if (!cells_.empty() && column <= cells_.back().column) in_order_ = false;
        add(column, text);
        // A row that names its cells again and again holds no more than
        // twice the columns there are.
        if (!in_order_ && cells_.size() >= 2 * static_cast<std::size_t>(max_columns)) put_in_order();
    }
    void put_in_order();

    // A block for texts of at least `size` bytes, made current.
    void new_block(std::size_t size);
    // Sets the new cell's parts in place: a cell made first and copied in
    // is read back in one piece that spans the two stores that made it,
    // which the processor cannot forward (bench/mailmerge_bench
    // BM_SheetReaderOnly).
    [[gnu::noinline]] void add(std::int32_t column, std::string_view text) {
        CellView& cell = cells_.emplace_back();
        cell.column = column;
        cell.text = text;
    }

    // Texts are copied into blocks of their own, never grown, so that a
    // cell's view stays where it is until the row has gone out.
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };
    ReadBudget& budget_;
    std::vector<Block> blocks_;
    char* end_ = nullptr;  // where the current block's next text goes
    std::size_t room_ = 0; // what the current block has left
    std::vector<CellView> cells_;
    bool in_order_ = true;
};

} // namespace rt::sheet::xlsx
