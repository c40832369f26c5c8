/*
 * Gives a row a fresh block for its texts and puts a row's cells in column order, one cell per
 * column.
 */
#include "runtime/sheet/xlsx/xlsx_row_cells.h"

namespace rt::sheet::xlsx {

void RowCells::new_block(std::size_t size) {
    size = std::max(block_size, size);
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(size), size});
    end_ = blocks_.back().bytes.get();
    room_ = size;
}

void RowCells::put_in_order() {
    std::stable_sort(cells_.begin(), cells_.end(),
                     [](const CellView& a, const CellView& b) { return a.column < b.column; });
    std::size_t out = 0;
    // The stable sort keeps cells of equal column in arrival order, so keeping the last of each
    // run lets the last write win: 3, 1, 3' becomes 1, 3'.
    for (std::size_t i = 0; i < cells_.size(); ++i)
        if (i + 1 == cells_.size() || cells_[i + 1].column != cells_[i].column) cells_[out++] = cells_[i];
    cells_.resize(out);
    in_order_ = true;
}

} // namespace rt::sheet::xlsx
