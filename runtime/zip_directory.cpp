#include "runtime/zip_directory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace rt {

std::uint64_t little_endian(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes; i-- > 0;) v = v << 8 | p[i];
    return v;
}

namespace {

constexpr std::uint32_t entry_signature = 0x02014b50;
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t end64_signature = 0x06064b50;
constexpr std::uint32_t locator_signature = 0x07064b50;
constexpr std::size_t entry_header_bytes = 46;

// The archive as minizip's file functions give it, read through a window of
// 64 KiB, so that the directory's many small fields cost no call each.
class Stream {
public:
    Stream(const zlib_filefunc64_def& funcs, const void* path)
        : funcs_(funcs),
          stream_(funcs.zopen64_file(funcs.opaque, path, ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING)) {
        if (stream_ && funcs_.zseek64_file(funcs_.opaque, stream_, 0, ZLIB_FILEFUNC_SEEK_END) == 0)
            size_ = funcs_.ztell64_file(funcs_.opaque, stream_);
    }
    ~Stream() {
        if (stream_) funcs_.zclose_file(funcs_.opaque, stream_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool ok() const { return stream_ != nullptr; }
    std::uint64_t size() const { return size_; }

    // `n` bytes (at most the window) at `at`, or null past the end.
    const unsigned char* at(std::uint64_t at, std::size_t n) {
        if (n > window || at > size_ || n > size_ - at) return nullptr;
        if (at < start_ || at - start_ + n > filled_) {
            const std::uint64_t want = std::min<std::uint64_t>(window, size_ - at);
            if (funcs_.zseek64_file(funcs_.opaque, stream_, at, ZLIB_FILEFUNC_SEEK_SET) != 0) return nullptr;
            filled_ = funcs_.zread_file(funcs_.opaque, stream_, buffer_.data(), static_cast<uLong>(want));
            start_ = at;
            if (filled_ < n) return nullptr;
        }
        return buffer_.data() + (at - start_);
    }

private:
    static constexpr std::size_t window = 64 * 1024;
    const zlib_filefunc64_def& funcs_;
    voidpf stream_;
    std::uint64_t size_ = 0;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(window);
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

// The last place of `signature` in the archive's last 64 KiB, searched as
// minizip searches for an end record, block by block from the end; 0 for
// none (minizip takes a record at the archive's first byte for none too).
std::uint64_t search_back(Stream& s, std::uint32_t signature) {
    constexpr std::uint64_t block = 0x400;
    const std::uint64_t most = std::min<std::uint64_t>(0xffff, s.size());
    for (std::uint64_t back = 4; back < most;) {
        back = back + block > most ? most : back + block;
        const std::uint64_t from = s.size() - back;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block + 4, s.size() - from));
        const unsigned char* p = s.at(from, n);
        if (!p) return 0;
        for (std::size_t i = n - 3; i-- > 0;)
            if (little_endian(p + i, 4) == signature) {
                if (from + i != 0) return from + i;
                break;
            }
    }
    return 0;
}

// Where the 64-bit end record lies, as its locator names it; 0 for none.
std::uint64_t end64_record(Stream& s) {
    const std::uint64_t locator = search_back(s, locator_signature);
    const unsigned char* l = locator ? s.at(locator, 20) : nullptr;
    if (!l || little_endian(l + 4, 4) != 0 || little_endian(l + 16, 4) != 1) return 0;
    const std::uint64_t record = little_endian(l + 8, 8);
    const unsigned char* r = s.at(record, 4);
    return r && little_endian(r, 4) == end64_signature ? record : 0;
}

struct End {
    std::uint64_t offset = 0, size = 0, record = 0;
    bool empty = false; // the classic record ends the archive and counts nothing
};

bool find_end(Stream& s, End& e) {
    if ((e.record = end64_record(s))) {
        const unsigned char* r = s.at(e.record, 56);
        if (!r) return false;
        e.size = little_endian(r + 40, 8);
        e.offset = little_endian(r + 48, 8);
    } else {
        e.record = search_back(s, end_signature);
        const unsigned char* r = e.record ? s.at(e.record, 22) : nullptr;
        if (!r) return false;
        e.size = little_endian(r + 12, 4);
        e.offset = little_endian(r + 16, 4);
        e.empty = e.record + 22 + little_endian(r + 20, 2) == s.size() && little_endian(r + 8, 2) == 0 &&
                  little_endian(r + 10, 2) == 0 && e.size == 0;
    }
    return e.record >= e.size && e.offset <= UINT64_MAX - e.size;
}

} // namespace

ZipDirectory::ZipDirectory(const zlib_filefunc64_def& funcs, const void* path, unzFile zip, std::size_t max_entries) {
    unz_global_info64 global{};
    if (!zip || unzGetGlobalInfo64(zip, &global) != UNZ_OK) return;
    Stream s(funcs, path);
    End end;
    if (!s.ok() || !find_end(s, end)) return;
    empty_ = end.empty;
    // minizip reads the directory where the end record says it lies, moved
    // by the bytes in front of the archive, and walks the number of entries
    // it counts; a count of 0xffff it walks to the first that is not an
    // entry.
    const std::uint64_t physical = end.record - end.size;
    const std::uint64_t count = global.number_entry;
    const bool counted = count != 0xffff;
    std::uint64_t within = 0;
    for (std::uint64_t k = 0; !counted || k < count; ++k) {
        const unsigned char* h = s.at(physical + within, entry_header_bytes);
        if (!h || little_endian(h, 4) != entry_signature) {
            whole_ = !counted;
            return;
        }
        if (entries_.size() == max_entries) {
            too_many_ = true;
            entries_.clear();
            return;
        }
        const auto name_bytes = static_cast<std::size_t>(little_endian(h + 28, 2));
        const std::uint64_t extra = little_endian(h + 30, 2), comment = little_endian(h + 32, 2);
        const std::uint64_t bytes = entry_header_bytes + name_bytes + extra + comment;
        const unsigned char* name = s.at(physical + within + entry_header_bytes, name_bytes);
        // minizip reads the extra field and the comment too, and fails on
        // an entry whose fields run past the archive.
        if (!name || bytes > s.size() - (physical + within)) return;
        ZipEntry e{std::string(reinterpret_cast<const char*>(name), name_bytes), {}};
        e.at.pos_in_zip_directory = end.offset + within;
        e.at.num_of_file = k;
        entries_.push_back(std::move(e));
        within += bytes;
    }
    whole_ = true;
}

} // namespace rt
