/*
 * Gives minizip file callbacks over a string held in memory. Each open allocates a Cursor over the
 * bytes, reads and seeks move it, and close frees it, so several handles can read the same bytes
 * independently.
 */
#include "runtime/sheet/xlsx/memory_zip.h"

namespace rt::sheet::xlsx {

namespace {

// One opened stream's place in the bytes.
struct Cursor {
    const std::string* bytes;
    ZPOS64_T at = 0;
};

voidpf open_cb(voidpf opaque, const void*, int mode) {
    // Only plain reading is accepted; any write or create mode fails the open.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    return new Cursor{static_cast<const std::string*>(opaque)};
}

uLong read_cb(voidpf, voidpf stream, void* buf, uLong size) {
    auto* c = static_cast<Cursor*>(stream);
    // A read at or past the end returns 0 bytes rather than failing.
    const ZPOS64_T left = c->at < c->bytes->size() ? c->bytes->size() - c->at : 0;
    const uLong n = size < left ? size : static_cast<uLong>(left);
    if (n > 0) c->bytes->copy(static_cast<char*>(buf), n, static_cast<std::size_t>(c->at));
    c->at += n;
    return n;
}

uLong write_cb(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T tell_cb(voidpf, voidpf stream) { return static_cast<Cursor*>(stream)->at; }

long seek_cb(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* c = static_cast<Cursor*>(stream);
    const ZPOS64_T size = c->bytes->size();
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = c->at; break;
    case ZLIB_FILEFUNC_SEEK_END: base = size; break;
    default: return -1;
    }
    // Checked without adding so base + offset cannot wrap; e.g. size 100, base 90, offset 20 fails
    // since 90 > 100 - 20.
    if (offset > size || base > size - offset) return -1;
    c->at = base + offset;
    return 0;
}

int close_cb(voidpf, voidpf stream) {
    delete static_cast<Cursor*>(stream);
    return 0;
}

int error_cb(voidpf, voidpf) { return 0; }

} // namespace

MemoryZip::MemoryZip(std::string bytes) : bytes_(std::move(bytes)) {
    funcs_.zopen64_file = open_cb;
    funcs_.zread_file = read_cb;
    funcs_.zwrite_file = write_cb;
    funcs_.ztell64_file = tell_cb;
    funcs_.zseek64_file = seek_cb;
    funcs_.zclose_file = close_cb;
    funcs_.zerror_file = error_cb;
    // The callbacks reach the bytes through opaque, a pointer into this object; copying is deleted
    // so no copy carries a pointer into another.
    funcs_.opaque = &bytes_;
}

unzFile MemoryZip::open() { return unzOpen2_64("", &funcs_); }

} // namespace rt::sheet::xlsx
