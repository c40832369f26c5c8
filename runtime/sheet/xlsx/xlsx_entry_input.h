// Reading the parts of an .xlsx archive: the archive, open for the
// workbook's life, and its current entry as libxml2 pulls it, each piece
// judged against what one open or one read may spend (ReadGuard).
#pragma once

#include "runtime/sheet/limits.h"
#include "runtime/sheet/xlsx/memory_zip.h"
#include "runtime/xml_guard.h"

#include <minizip/unzip.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rt::sheet::xlsx {

// One zip archive, open for the workbook's life.
class Archive {
public:
    explicit Archive(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
    explicit Archive(std::unique_ptr<MemoryZip> memory) : memory_(std::move(memory)), zip_(memory_->open()) {}
    ~Archive() {
        if (zip_) unzClose(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    bool ok() const { return zip_ != nullptr; }
    unzFile handle() const { return zip_; }
    // Makes the named entry current: exact name first, then without regard to case.
    bool locate(const std::string& name) const {
        return unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK || unzLocateFile(zip_, name.c_str(), 2) == UNZ_OK;
    }

private:
    std::unique_ptr<MemoryZip> memory_; // the bytes of an archive read from memory
    unzFile zip_;
};

// The largest part, inflated, and what an open inflates over all the parts
// it reads together (the package's and the workbook's relationships, the
// workbook part, the styles, the shared strings). Past either the workbook
// is too large: a few kilobytes of zip inflate to a gigabyte, which would
// hold the reader for many seconds only to give nothing a clerk could use.
// Bytes the parser walks without reporting them cost it up to some 5 ns
// each (a tab in an attribute's value, an instruction's data, Chinese text
// 3 ns), so the two caps together keep that walk within four seconds here.
// An office program's sheet of a million rows of ten short cells, about
// 450 MB of XML, fits the one; a workbook's other parts are a few
// megabytes, and the other holds some five million shared strings of 40
// bytes or three million Chinese names.
inline constexpr std::uint64_t max_part_bytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t max_open_bytes = std::uint64_t{256} << 20;

// The most a read, or an open, may make the parser walk of what produces
// nothing: each element, attribute, text, comment, processing instruction
// and reference is one (rt::XmlGuard::met), as each costs the parser some
// 20 to 60 ns, and a row, cell or shared string that is kept gives back what
// it cost, up to max_kept_units. What is kept is weighed by the workbook's
// budget and by the bytes a part may inflate, however its writer dresses it
// (a phonetic run, xml:space, a formula); the count is left for filler.
// A read's cap holds 2^24 formatted empty cells (the cell, its reference
// and its style), as many cells as the mail-merge grid takes, and is walked
// in some three seconds here (bench/hostile_workbooks_bench); an open's is
// a third of it. Past either the workbook is too large.
inline constexpr std::uint64_t max_read_units = std::uint64_t{3} << 24;
inline constexpr std::uint64_t max_open_units = std::uint64_t{1} << 24;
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

// What one open or one read of the workbook may spend over every part it
// reads: the time left, what the parser may walk and the bytes it may
// inflate, and why a part was given up on when it was not for its XML: the
// time, or a cap on its bytes (too large, as every cap is).
struct ReadGuard {
    ReadGuard(std::uint64_t units, std::uint64_t bytes) : units_left(units >> walk_caps_shift), bytes_left(bytes) {}
    ReadDeadline deadline;
    bool too_slow = false;
    bool too_large = false;
    std::uint64_t units_left;
    std::uint64_t small_part_units_left = max_small_part_units >> walk_caps_shift;
    std::uint64_t bytes_left;
};

// The current zip entry as libxml2 pulls it: inflated in large pieces and
// handed out in the few kilobytes the parser asks for at a time, so that the
// inflater is called a few dozen times for a large sheet, not thousands.
// Only the entry's end tells whether its checksum holds. Each piece is
// judged before the parser sees any of it: the attributes of its start tags
// counted (through the parse's rt::XmlGuard), the part's size, the bytes
// the open or read has left and the deadline checked.
class EntryInput {
public:
    EntryInput(const Archive& zip, const std::string& part, ReadGuard& guard, rt::XmlGuard& xml)
        : zip_(zip), guard_(guard), xml_(xml) {
        open_ = zip.locate(part) && unzOpenCurrentFile(zip.handle()) == UNZ_OK;
        opened_ = open_;
    }
    ~EntryInput() {
        if (open_) unzCloseCurrentFile(zip_.handle());
    }
    EntryInput(const EntryInput&) = delete;
    EntryInput& operator=(const EntryInput&) = delete;

    bool opened() const { return opened_; }
    bool failed() const { return failed_; }
    // What the parser left unread is inflated and passed over, so that the
    // checksum at the entry's end still judges the bytes that were read;
    // false when the entry does not inflate or does not match it.
    bool finish();
    // libxml2's input read callback, with this as its context.
    static int read_cb(void* ctx, char* buffer, int len);

private:
    // The next piece of the entry, judged; its size, 0 at the end, or -1
    // when the entry does not inflate or the piece is refused.
    int inflate();
    // Whether `n` more inflated bytes stay within the part's cap and what
    // the open or read has left, taken from it; false past either.
    bool inflated(std::size_t n);
    bool out_of_time();

    static constexpr std::size_t inflate_chunk = 256 * 1024;
    const Archive& zip_;
    ReadGuard& guard_;
    rt::XmlGuard& xml_;
    std::vector<char> inflated_;
    std::size_t pos_ = 0, filled_ = 0;
    std::uint64_t total_ = 0;
    bool opened_ = false, open_ = false, failed_ = false;
};

} // namespace rt::sheet::xlsx
