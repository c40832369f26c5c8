// What one workbook may make the readers hold, print or wait for. Each bound
// lies far past what an office program writes, so only a damaged or hostile
// file meets it.
#pragma once

#include "runtime/zip_limits.h"

#include <atomic>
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
// hold the reader for many seconds only to give nothing a clerk could use. Bytes the parser walks without reporting
// them cost it up to some 5 ns each (a tab in an attribute's value, an instruction's data, Chinese text 3 ns), so the
// two caps together keep that walk within four seconds here. An office program's sheet of a million rows of ten short
// cells, about 450 MB of XML, fits the one; a workbook's other parts are a few megabytes, and the other holds some five
// million shared strings of 40 bytes or three million Chinese names. A part is UTF-8 or UTF-16, which the parser reads
// without a converter (rt::XmlGuard refuses any other).
inline constexpr std::uint64_t max_part_bytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t max_open_bytes = std::uint64_t{256} << 20;

// The most a read, or an open, may make the parser walk of what produces
// nothing: each element, attribute, text, comment, processing instruction
// and reference is one (rt::XmlGuard::met), as each costs the parser some
// 20 to 60 ns, and a row, cell or shared string that is kept gives back what
// it cost, up to max_kept_units. What is kept is weighed by the workbook's
// budget and by the bytes a part may inflate, however its writer dresses it
// (a phonetic run, xml:space, a formula); the count is left for filler.
// A read's cap holds some 11 million formatted empty cells (the cell, its
// reference and its style, three each): as many rows as the mail-merge grid
// takes (about 621,000), each bordered by 18 of them out to column Z, as an
// office program writes a list of 8 columns with borders to Z. An open's is
// a quarter of it, as what an open keeps (shared strings) gives back what it
// walks. Both together, with every other cap filled, are walked in about
// five seconds here (bench/hostile_workbooks_bench every_kind_at_its_cap_and_
// a_sheet_at_the_read_cap), where caps of 3*2^24 and 2^24 took six to seven.
// Past either the workbook is too large.
inline constexpr std::uint64_t max_read_units = std::uint64_t{1} << 25;
inline constexpr std::uint64_t max_open_units = std::uint64_t{1} << 23;
// The small parts (relationships, workbook, styles) together: an office
// program's largest, the styles of 64,000 cell styles of a dozen attributes
// and an alignment each, hold about a million.
inline constexpr std::uint64_t max_small_part_units = std::uint64_t{1} << 23;
// What a kept row, cell or shared string gives back at most: a real one
// costs 3 to 12 (a shared string with a rich run's format, 17), so that
// filler hidden in kept things walks no faster than a real sheet of its
// bytes.
inline constexpr std::uint64_t max_kept_units = 16;

// The three caps above halved `shift` times, for a test to show with a
// small file what a large one meets.
inline std::atomic<unsigned> walk_caps_shift{0};
inline void set_walk_caps_shift(unsigned shift) { walk_caps_shift = shift; }

// How long opening a workbook, or reading one of its sheets, may take. The
// other bounds keep every file we know of far below it; this one answers a
// file that finds a way past them with a reason instead of a frozen window.
inline constexpr std::chrono::seconds max_read_time{60};

// The time allowed from now on: max_read_time, unless a test has set another
// to see a read given up without waiting for it.
inline std::atomic<std::chrono::steady_clock::rep> read_time_ticks{
    std::chrono::steady_clock::duration(max_read_time).count()};
inline void set_read_time(std::chrono::steady_clock::duration allowed) { read_time_ticks = allowed.count(); }
inline std::chrono::steady_clock::duration read_time() {
    return std::chrono::steady_clock::duration(read_time_ticks.load());
}

// The time one open or one read has left; readers ask it at a coarse step
// (a row, a piece of inflated XML, a record block), never per byte.
class ReadDeadline {
public:
    ReadDeadline() : ReadDeadline(read_time()) {}
    explicit ReadDeadline(std::chrono::steady_clock::duration allowed)
        : end_(std::chrono::steady_clock::now() + allowed) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

} // namespace rt::sheet
