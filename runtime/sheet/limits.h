// What one workbook may make the readers hold, print or wait for. Each bound
// lies far past what an office program writes, so only a damaged or hostile
// file meets it.
#pragma once

#include <chrono>
#include <cstddef>

namespace rt::sheet {

// A number format code: office programs write at most 255 characters, so a
// longer code marks a damaged workbook.
inline constexpr std::size_t max_format_code_bytes = 65535;
// The text of one cell, as stored or as its number format shows it.
inline constexpr std::size_t max_cell_text_bytes = 10000000;

// How long opening a workbook, or reading one of its sheets, may take. The
// other bounds keep every file we know of far below it; this one answers a
// file that finds a way past them with a reason instead of a frozen window.
inline constexpr std::chrono::seconds max_read_time{60};

// The time one open or one read has left; readers ask it at a coarse step
// (a row, a piece of inflated XML, a record block), never per byte.
class ReadDeadline {
public:
    explicit ReadDeadline(std::chrono::steady_clock::duration allowed = max_read_time)
        : end_(std::chrono::steady_clock::now() + allowed) {}
    bool passed() const { return std::chrono::steady_clock::now() >= end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

} // namespace rt::sheet
