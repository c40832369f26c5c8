#include "runtime/file_zip.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rt {

namespace {

// One opened stream's place in the archive as minizip sees it (the pad
// byte first), with a small window for the header fields minizip reads a
// few bytes at a time; larger reads (entry data) go straight to the file.
struct Cursor {
    const HeldFile* file;
    std::uint64_t pad;
    std::uint64_t at = 0;
    static constexpr std::size_t window = 4096;
    std::vector<char> buffer = std::vector<char>(window);
    std::uint64_t start = 0;
    std::size_t filled = 0;
    bool failed = false;

    std::uint64_t size() const { return file->size() + pad; }

    // From the file, at a place past the pad byte.
    std::size_t read_file(std::uint64_t from, char* out, std::size_t n) {
        if (n >= window) {
            const std::int64_t got = file->read_at(from - pad, out, n);
            failed = failed || got < 0;
            return got < 0 ? 0 : static_cast<std::size_t>(got);
        }
        if (from < start || from + n > start + filled) {
            const std::int64_t got = file->read_at(from - pad, buffer.data(), window);
            failed = failed || got < 0;
            start = from;
            filled = got < 0 ? 0 : static_cast<std::size_t>(got);
        }
        const std::size_t have = from - start < filled ? static_cast<std::size_t>(filled - (from - start)) : 0;
        const std::size_t k = std::min(n, have);
        std::memcpy(out, buffer.data() + (from - start), k);
        return k;
    }
};

voidpf open_cb(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    const auto* zip = static_cast<const std::pair<const HeldFile*, std::uint64_t>*>(opaque);
    return new Cursor{zip->first, zip->second};
}

uLong read_cb(voidpf, voidpf stream, void* buf, uLong size) {
    auto* c = static_cast<Cursor*>(stream);
    auto* out = static_cast<char*>(buf);
    uLong done = 0;
    if (size > 0 && c->at < c->pad) {
        out[done++] = 0;
        c->at = c->pad;
    }
    // Past the end nothing is read: a damaged header can have minizip ask
    // there tens of thousands of times.
    if (done == size || c->at >= c->size()) return done;
    const std::size_t n = c->read_file(c->at, out + done, size - done);
    c->at += n;
    return done + static_cast<uLong>(n);
}

uLong write_cb(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T tell_cb(voidpf, voidpf stream) { return static_cast<Cursor*>(stream)->at; }

// minizip moves back within the directory by a SEEK_CUR of a negative
// offset, passed as its unsigned wrap-around; a place past the end is
// allowed, as for a file, and reads nothing.
long seek_cb(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* c = static_cast<Cursor*>(stream);
    const auto delta = static_cast<std::int64_t>(offset);
    std::int64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = static_cast<std::int64_t>(c->at); break;
    case ZLIB_FILEFUNC_SEEK_END: base = static_cast<std::int64_t>(c->size()); break;
    default: return -1;
    }
    if (delta < 0 ? base < -delta : delta > INT64_MAX - base) return -1;
    c->at = static_cast<std::uint64_t>(base + delta);
    return 0;
}

int close_cb(voidpf, voidpf stream) {
    delete static_cast<Cursor*>(stream);
    return 0;
}

int error_cb(voidpf, voidpf stream) { return static_cast<Cursor*>(stream)->failed ? 1 : 0; }

} // namespace

FileZip::FileZip(std::shared_ptr<const HeldFile> file, bool padded)
    : file_(std::move(file)), pad_(padded ? 1 : 0), opened_(file_.get(), pad_) {
    funcs_.zopen64_file = open_cb;
    funcs_.zread_file = read_cb;
    funcs_.zwrite_file = write_cb;
    funcs_.ztell64_file = tell_cb;
    funcs_.zseek64_file = seek_cb;
    funcs_.zclose_file = close_cb;
    funcs_.zerror_file = error_cb;
    funcs_.opaque = &opened_;
}

unzFile FileZip::open() { return unzOpen2_64("", &funcs_); }

} // namespace rt
