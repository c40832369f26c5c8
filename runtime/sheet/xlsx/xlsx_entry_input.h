// Reading the parts of an .xlsx archive: the archive, open for the
// workbook's life, and its current entry as libxml2 pulls it, each piece
// judged against what one open or one read may spend (ReadGuard).
#pragma once

#include "runtime/file_zip.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/xlsx/memory_zip.h"
#include "runtime/xml_guard.h"

#include <minizip/unzip.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rt::sheet::xlsx {

// One zip archive, open for the workbook's life. Its entries are listed
// once when it opens, in one pass over its directory (rt::ZipDirectory), so
// that finding a part takes no walk through the entries before it
// (minizip's own lookup walks from the first entry each time); an archive
// of more than max_entries is not listed at all.
class Archive {
public:
    explicit Archive(std::unique_ptr<FileZip> file) : file_(std::move(file)), zip_(file_->open()) {
        list(file_->functions(), "");
    }
    explicit Archive(std::unique_ptr<MemoryZip> memory) : memory_(std::move(memory)), zip_(memory_->open()) {
        list(memory_->functions(), "");
    }
    ~Archive() {
        if (zip_) unzClose(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    bool ok() const { return zip_ != nullptr && !too_many_; }
    // Whether it holds more entries than max_entries.
    bool too_many() const { return too_many_; }
    unzFile handle() const { return zip_; }
    // Makes the named entry current: exact name first, then without regard
    // to (ASCII) case; the first entry of the name in the archive's order.
    bool locate(const std::string& name) const;

private:
    void list(const zlib_filefunc64_def& files, const void* path);

    std::unique_ptr<FileZip> file_;     // the open file of an archive read from disk
    std::unique_ptr<MemoryZip> memory_; // the bytes of an archive read from memory
    unzFile zip_;
    bool too_many_ = false;
    // Where each entry lies, by its name and by its name in lower case.
    std::unordered_map<std::string, unz64_file_pos> exact_, folded_;
};

// What one open or one read of the workbook may spend over every part it
// reads: the time left, the bytes it may inflate and what the parser may
// walk (rt::XmlGuard's count), and why a part was given up on when it was
// not for its XML: the time, or a cap on its bytes (too large, as every cap
// is).
struct ReadGuard {
    ReadGuard(std::uint64_t bytes, std::uint64_t events, std::chrono::steady_clock::duration time)
        : deadline(time), events_left(events), bytes_left(bytes) {}
    ReadDeadline deadline;
    std::uint64_t events_left;
    bool too_slow = false;
    bool too_large = false;
    std::uint64_t bytes_left;
};

// The current zip entry as libxml2 pulls it: inflated in large pieces and
// handed out in the few kilobytes the parser asks for at a time, so that the
// inflater is called a few dozen times for a large sheet, not thousands.
// Only the entry's end tells whether its checksum holds. Each piece is
// judged before the parser sees any of it: the attributes of its start tags
// counted and its head weighed (through the parse's rt::XmlGuard), the
// part's size and the bytes the open or read has left checked, and the
// deadline.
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
    // Whether `n` more inflated bytes stay within the
    // part's cap and what the open or read has left, taken from it; false
    // past either.
    bool inflated(std::uint64_t n);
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
