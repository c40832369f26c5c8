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

// What the parser may walk of a part: one event for every
// walk_bytes_per_event bytes it has been fed, and walk_floor_events besides,
// for the namespaces and heads of small parts. An event is each element,
// each of its attributes and namespace declarations, each text, comment,
// processing instruction and reference (rt::XmlGuard::met); each costs the
// parser about as much as the next (some 600 instructions under callgrind,
// a comment or a reference a third of it), so events, not bytes, are its
// time. Writers hold their events far more thinly: an office program's or
// LibreOffice's cell (<c r="A1" s="1" t="s"><v>0</v></c>) is 5.7 bytes an
// event and grows with its row's number, a rich run with its format (as
// LibreOffice writes one for each change of script, as an office program
// writes a partly formatted cell) 8 to 9, a phonetic run 7 to 8, the
// densest writer's (a cell of one digit and no reference, <c><v>1</v></c>)
// 5. So a part is refused only when it is denser in events than any writer
// makes it: empty elements (<x/>, 4 bytes) or texts between them. What it
// keeps is no matter to the count; the budget and the byte caps weigh that.
// The byte caps then bound the walk: a part of max_part_bytes at this
// density is some 107 million events, which is what a real sheet of its size
// and density costs too: 3.5 s here, 6 s on a busy machine
// (bench/hostile_workbooks_bench a_sheet_at_the_walk_density_to_the_byte_cap),
// and 6.2 s (7.6 s through the automation stand-in, which copies every
// line) with every part of the open at its cap as well
// (every_kind_at_its_cap_and_a_sheet_at_the_read_cap): past the 5 s the
// other bounds keep a walk within, short of the 10 s a window may be held.
// A lower density, or smaller byte caps, would refuse real lists, which is
// the worse fault. The instruction counts and
// densities are those of callgrind over libxml2 alone.
inline constexpr std::uint64_t walk_bytes_per_event = 5;
inline constexpr std::uint64_t walk_floor_events = std::uint64_t{1} << 16;

// How long opening a workbook, or reading one of its sheets, may take. The
// other bounds keep every file we know of far below it; this one answers a
// file that finds a way past them with a reason instead of a frozen window.
inline constexpr std::chrono::seconds max_read_time{60};

// What one open or read may spend, handed to the readers by the caller of
// Workbook::open: these bounds for a clerk's file, lower ones for a test
// that shows with a small file what a large one meets.
struct ReadLimits {
    std::uint64_t walk_floor_events = rt::sheet::walk_floor_events;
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
