// The entries of a zip archive, listed in one pass over its central
// directory, for both readers of archives from outside (a workbook, an
// update). minizip's own walk reads each entry's extra field four bytes at
// a time, looking for its 64-bit sizes, and does so again for each question
// asked of the entry: an archive of a thousand entries with 64 KiB of extra
// field each held an open for seconds. Here an entry's name is kept and its
// extra field and comment are passed over by their lengths; minizip is then
// sent straight to the one entry that is read (unzGoToFilePos64).
//
// The directory is found as minizip finds it (the last end record in the
// archive's last 64 KiB, the 64-bit record its locator names), so that each
// place listed is one minizip reads the same entry at, and as many entries
// are listed as minizip's walk reaches (the count it took from the end
// records, or up to the first that is not an entry where that count is
// 0xffff).
#pragma once

#include "runtime/zip_limits.h"

#include <minizip/unzip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// The number of `bytes` bytes (at most 8) at `p`, least significant first,
// as every field of an archive is stored.
std::uint64_t little_endian(const unsigned char* p, int bytes);

struct ZipEntry {
    std::string name; // as stored, zero bytes and all
    unz64_file_pos at;
};

class ZipDirectory {
public:
    // Lists the archive that `funcs` open under `path` (a file name, or what
    // the functions take for one), which minizip has opened as `zip`.
    ZipDirectory(const zlib_filefunc64_def& funcs, const void* path, unzFile zip,
                 std::size_t max_entries = zip_max_entries);

    // The entries in the directory's order, up to the first that is not
    // whole (minizip's walk stops there too).
    const std::vector<ZipEntry>& entries() const { return entries_; }
    // Whether the archive holds more entries than allowed; none are listed.
    bool too_many() const { return too_many_; }
    // Whether the end record was found and every entry it counts listed.
    bool whole() const { return whole_; }
    // Whether the archive ends in a whole end record (its comment included)
    // over an empty directory: the one archive that has no entries. A
    // record cut short, or one that counts no entries before a directory,
    // is damage.
    bool empty() const { return empty_; }

private:
    std::vector<ZipEntry> entries_;
    bool too_many_ = false;
    bool whole_ = false;
    bool empty_ = false;
};

} // namespace rt
