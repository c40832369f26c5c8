// What one workbook may make the readers hold, print or wait for. Each bound
// lies far past what an office program writes, so only a damaged or hostile
// file meets it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

namespace rt::sheet {

// A number format code: office programs write at most 255 characters; a
// workbook of a longer code is refused as too large.
inline constexpr std::size_t max_format_code_bytes = 65535;
// The text of one cell, as stored or as its number format shows it.
inline constexpr std::size_t max_cell_text_bytes = 10000000;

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
