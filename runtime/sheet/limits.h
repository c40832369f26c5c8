// What one workbook may make the readers hold, print or wait for. Each bound
// lies far past what an office program writes, so only a damaged or hostile
// file meets it.
#pragma once

#include "runtime/zip_limits.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace rt::sheet {

// A number format code: office programs write at most 255 characters; a
// workbook of a longer code is refused as too large.
inline constexpr std::size_t max_format_code_bytes = 65535;
// The text of one cell, as stored or as its number format shows it.
inline constexpr std::size_t max_cell_text_bytes = 10000000;

// ---- .xlsx ----

// The entries of a package (rt::zip_max_entries, shared with the update's
// archive).
inline constexpr std::size_t max_entries = rt::zip_max_entries;

// Caps on what a workbook declares, past what office programs write (at
// most 64,000 cell styles and some 250 number formats of their own; sheet
// names of at most 31 characters, 124 bytes of UTF-8; sheets and
// relationships in the thousands; part names of a few dozen bytes) and past
// what other generators come near (one format to each cell style), so that
// only a damaged or hostile file meets them; past any, the workbook is
// too large. A name of 1,024 bytes (over 300 Chinese characters) still fits
// a tab.
inline constexpr std::size_t max_styles = std::size_t{1} << 18;
inline constexpr std::size_t max_number_formats = std::size_t{1} << 16;
inline constexpr std::size_t max_sheets = std::size_t{1} << 16;
inline constexpr std::size_t max_relationships = std::size_t{1} << 17; // in one part: a sheet's, and a few dozen others
inline constexpr std::size_t max_sheet_name_bytes = 1024;
inline constexpr std::size_t max_part_name_bytes = 1024;
inline constexpr std::size_t max_relationship_id_bytes = 255;
// Shared-string items: a million rows of sixteen distinct texts. More is
// refused as too large, as more text than the table's cap is, and as an
// open of more than max_open_bytes of XML is, which holds some five million
// items of 40 bytes.
inline constexpr std::size_t max_shared_strings = std::size_t{1} << 24;

// The largest part, inflated, and what an open inflates over all the parts
// it reads together (the package's and the workbook's relationships, the
// workbook part, the styles, the shared strings). Past either the workbook
// is too large: a few kilobytes of zip inflate to a gigabyte, which would
// hold the reader for many seconds only to give nothing a clerk could use.
// An office program's sheet of a million rows of ten short cells, about
// 450 MB of XML, fits the one. The other is the shared strings in all but
// name, and sized as the sheet: LibreOffice writes each text that mixes
// Chinese with digits or Latin letters as runs with a format each, so its
// customer list of 300,000 rows and 8 columns holds 282 MB of shared
// strings (0.94 KB a row), and one with phonetic runs on names and
// addresses more. A part is UTF-8 or UTF-16, which the parser reads without
// a converter (rt::XmlGuard refuses any other).
inline constexpr std::uint64_t max_part_bytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t max_open_bytes = std::uint64_t{512} << 20;

// What the parser may walk over all the parts of an open and of any one
// of its reads together: each element, each of its attributes and namespace
// declarations, each text, comment, processing instruction and reference,
// each once (rt::XmlGuard), so that the count is the parser's time: some
// 30 to 70 ns each here, whatever their kind. No density of events bounds
// it, as writers come as dense as filler: ExcelJS writes a JSON column's
// quotes as "&quot;" (4.6 bytes an event in its shared strings, SheetJS
// 5.1 in its cells), a Java tool re-indenting a sheet puts a line break
// before each element (4.2 over one-digit numbers), where empty elements
// (<x/>) are 4 and an office program's cells 5.7. So the total is bounded
// instead, sized from the largest lists the program reads:
//   - LibreOffice's customer list of 500,000 rows, the largest the README
//     promises: 467 MB of shared strings in runs per script (9.5 bytes an
//     event, some 49 million) and a sheet of 8 columns (some 25 million),
//     74 million in all, and a margin of 7%;
//   - a list of 8 columns of numbers bordered out to column Z as an office
//     program writes one, as many rows as the mail-merge grid takes
//     (621,000: 60 million); a plain list of 27 full columns reads to
//     some 500,000 rows (164 events a row);
//   - an office program's list with phonetic guides and partly formatted
//     names of 400,000 rows (some 65 million).
// Filler out to it, with every other cap of an open filled
// (every_kind_at_its_cap_and_a_sheet_at_the_read_cap in
// bench/hostile_workbooks_bench), costs about what LibreOffice's list
// (a_LibreOffice_list_of_500000_rows_and_467MB_of_shared_strings_in_runs)
// does, whose events each cost more for what they keep: run side by side at
// a load of 3, 5.4 s against 5.6 s through Workbook, 6.0 s against 6.3 s
// (254 MB against 295 MB) through the automation stand-in. A larger
// walk would let filler cost more than any list read; a smaller one would
// refuse that list. Past it the workbook is too large.
inline constexpr std::uint64_t max_walk_events = (std::uint64_t{5} << 24) - (std::uint64_t{1} << 22);

// How long opening a workbook, or reading one of its sheets, may take. The
// other bounds keep every file we know of far below it; this one answers a
// file that finds a way past them with a reason instead of a frozen window.
inline constexpr std::chrono::seconds max_read_time{60};

// What one open or read may spend, handed to the readers by the caller of
// Workbook::open: these bounds for a clerk's file, lower ones for a test
// that shows with a small file what a large one meets.
struct ReadLimits {
    std::uint64_t walk_events = max_walk_events;                   // an open's and a read's together
    std::chrono::steady_clock::duration open_time = max_read_time; // the open's, a password's rounds among it
    std::chrono::steady_clock::duration read_time = max_read_time; // each read's
};

// The time one open or one read has left; readers ask it at a coarse step
// (a row, a piece of inflated XML, a record block), never per byte.
class ReadDeadline {
public:
    ReadDeadline() : ReadDeadline(max_read_time) {}
    explicit ReadDeadline(std::chrono::steady_clock::duration allowed)
        : end_(std::chrono::steady_clock::now() + allowed) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

} // namespace rt::sheet
