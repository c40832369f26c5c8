// A compound document (the container of .xls workbooks and of encrypted
// office packages): its header, allocation tables and directory, and the
// streams at the top of its storage tree. The file is outside input: every
// sector number, chain and length is checked against the bytes there are,
// and every walk is bounded by the number of sectors.
//
// Opened from a file, only the header, the allocation tables and the
// directory are read at once; a stream is read when asked for, sector run by
// sector run, straight into the string that takes it. So the caller can weigh
// a stream's size before any of it is read, and a workbook stream of hundreds
// of megabytes is held once, never beside a copy of the file around it.
#pragma once

#include "runtime/files.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace rt::sheet {

class CompoundFile {
public:
    // Takes the file's bytes; false when they are no sound compound
    // document (header, allocation table or directory damaged).
    [[nodiscard]] bool parse(std::string data);
    // The same from an open file (binary, positioned anywhere), which the
    // compound file keeps to read its streams from; false also when the
    // file cannot be read. A file of at most `whole_up_to` bytes is read
    // into memory at once.
    static constexpr std::uint64_t small_file_bytes = 1 << 20;
    [[nodiscard]] bool parse(std::unique_ptr<std::istream> file, std::uint64_t whole_up_to = small_file_bytes);
    // The same from the open file Workbook::open checked, its size the one
    // taken at the open.
    [[nodiscard]] bool parse(std::shared_ptr<const HeldFile> file, std::uint64_t whole_up_to = small_file_bytes);

    // A workbook's directory holds a few dozen entries (its streams and
    // storages); one of more than this many is refused before it is read,
    // and the parse then fails with too_large() set.
    static constexpr std::size_t max_directory_entries = 4096;
    bool too_large() const { return too_large_; }

    // Whether the root storage holds a stream of this name (ASCII, compared
    // without case).
    bool has_stream(const std::string& name) const;
    // The size the directory gives that stream, 0 when there is none: what
    // stream() will hold, known before any of it is read.
    std::uint64_t stream_size(const std::string& name) const;
    // The whole stream of that name at the root; false when there is none or
    // its chain of sectors is damaged.
    [[nodiscard]] bool stream(const std::string& name, std::string& out) const;

private:
    struct Entry {
        std::string name; // UTF-16 name with every unit below 0x80 kept, others as '?'
        unsigned type = 0;
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    // Reads `n` bytes at `at` of the file; fewer only where it ends.
    using ReadAt = std::function<std::size_t(std::uint64_t at, char* out, std::size_t n)>;
    bool parse_file(std::uint64_t size, ReadAt read, std::uint64_t whole_up_to);
    bool parse_structure();
    bool read_at(std::uint64_t at, std::size_t count, char* out) const;
    bool read_sector(std::uint32_t s, std::string& out) const;
    std::size_t sector_count() const;
    bool chain(std::uint32_t start, const std::vector<std::uint32_t>& table, std::vector<std::uint32_t>& out,
               std::size_t limit) const;
    bool read_entry(const Entry& e, std::string& out) const;
    const Entry* find(const std::string& name) const;

    // The bytes: in memory, or read from the file as asked.
    std::string data_;
    ReadAt file_;
    std::uint64_t size_ = 0; // the bytes there are, padded to whole sectors
    std::string header_;
    std::size_t sector_size_ = 512;
    std::uint32_t mini_cutoff_ = 4096;
    std::vector<std::uint32_t> fat_;
    std::vector<std::uint32_t> mini_fat_;
    std::vector<Entry> entries_;
    std::vector<std::size_t> top_; // entries that are children of the root
    bool too_large_ = false;
    // The mini stream, the root entry's own chain: its sectors and its size.
    std::vector<std::uint32_t> mini_sectors_;
    std::uint64_t mini_size_ = 0;
};

} // namespace rt::sheet
