// The text import behind rt::DataStore's ImportString, ImportFile and
// ImportClipboard: a number file or a pasted text read, weighed and cut into
// cells. It is a reader of outside input (fuzz/import_fuzz.cpp): every text
// is weighed before it is held. The store keeps its rows; this file only
// fills the column vectors it is handed and answers the codes below.
#pragma once

#include "runtime/any.h"
#include "runtime/dataobject.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rt::import {

inline constexpr std::int32_t no_rows = -1;          // the text holds no line at all
inline constexpr std::int32_t empty_source = -2;     // empty file, or no text on the clipboard
inline constexpr std::int32_t invalid_argument = -3; // null text or file name, no columns
inline constexpr std::int32_t invalid_input = -4;    // a field that its column rejects
inline constexpr std::int32_t cannot_open = -5;      // missing or unreadable file, a folder
inline constexpr std::int32_t not_text = -6;         // holds a NUL (a spreadsheet, UTF-16 without its mark)
inline constexpr std::int32_t read_error = -7;       // the file could not be read to its end
inline constexpr std::int32_t too_large = -15;       // more cells than a store takes by import (max_cells)

// The cells (rows times columns, the rows already there included) that a
// store may hold after an import. Every row costs its cells whether they
// hold anything or not, so a few megabytes of bare line ends would otherwise
// make gigabytes of empty rows; the bound keeps a store under a gigabyte
// and lies far past a real list (16 million numbers, or 600,000 rows of a
// 27-column grid). A text past it is refused whole, before a row is made.
inline constexpr std::size_t max_cells = std::size_t{1} << 24;
// The longest line (for CSV, row) a file import takes, in bytes of its GBK
// text, its line break not counted. A number list's row is a number and a
// few fields beside it, a few dozen bytes, or a line of numbers joined by
// "," as the send window invites: this takes some 5,000 such numbers, and
// keeps a file of one endless line (or of NULs with no line break at all)
// from being held and kept as one "number" of gigabytes.
inline constexpr std::size_t max_line_bytes = std::size_t{64} << 10;
// The largest file an import holds, refused as too_large before a byte is
// read: lines under max_line_bytes and rows under the cell bound still let a
// file of gigabytes through, where a real list of the most numbers a store
// takes, names beside them and in UTF-16, is a few hundred megabytes.
inline constexpr std::size_t max_file_bytes = std::size_t{512} << 20;
// What a number file or a paste may cost the program as it is imported, in
// bytes: the text it holds while it cuts it, the cells of every row of the
// store (a row costs its cells, 40 bytes each, whatever they hold), and
// the texts too long to stand in a cell. A text past it is refused as
// too_large, so that the client holding its largest list stays within a
// gigabyte: it takes 15 million numbers a line each, with the file they
// come from, or 6.7 million lines of 30 digits.
inline constexpr std::size_t max_import_bytes = std::size_t{768} << 20;
// The bounds an import holds to: the defaults above for the client; a
// test or a fuzz target hands its own, lower ones to try them on small
// texts.
struct Limits {
    std::size_t cells = max_cells;         // cells a store may hold after the import
    std::size_t budget = max_import_bytes; // what a file import or a paste may cost
    // The pieces a file past the store's room is weighed in while it is
    // read; a test makes them small to cut a small file in many places.
    std::size_t piece_bytes = std::size_t{1} << 20;
    // Called between the weighing of a file and the read of its text, so
    // that a test can change the file just there; empty for the client.
    std::function<void()> before_read;
};

// How a text is cut: tab-separated lines, or comma-separated values;
// `unheld_marks` when it was converted from Unicode and may hold marks of
// characters GBK cannot hold, which no column takes.
struct Layout {
    bool csv = false;
    bool unheld_marks = false;
    std::size_t max_line_bytes = SIZE_MAX; // a longer line or CSV row: too_large
    std::size_t budget = SIZE_MAX;         // what the rows may cost (Limits::budget): too_large
    std::size_t cells = max_cells;         // what the store may hold after the cut: too_large
};

// Cuts a text into rows of the columns `defs` describes, appending each
// row's cells to `cols` (one vector per column, each `held` cells long on
// entry), the store's room for rows given by layout.cells. The rows added,
// or a code; on a code every vector is cut back to `held` cells.
std::int32_t cut_text(const char* data, std::size_t size, const Layout& layout,
                      const std::vector<const ColumnDef*>& defs, std::vector<std::vector<Any>>& cols, std::size_t held);

// Reads a number file (a program path) into `content` as GBK text, with
// the layout to cut it by: the kind from its name's ending, a byte-order
// mark's encoding converted. A file that would make more than `rows_left`
// rows, or holds a longer line than max_line_bytes, is refused while it is
// read. Only a regular file is read, and its size is taken once, from the
// open file: one that changes meanwhile is read up to that size (a file cut
// shorter is a read_error). 0, or a code.
std::int32_t read_file(const std::string& filename, std::size_t rows_left, const Limits& limits, std::string& content,
                       Layout& layout);

} // namespace rt::import
