#include "zip/n_zlib.h"

#include "runtime/file_zip.h"
#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/path.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/zip_directory.h"
#include "zip/encrypted_entry_reader.h"
#include "zip/encrypted_entry_writer.h"

#include <QByteArray>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct n_zlib::unz_archive {
    // The one open file every read of the archive goes to.
    std::unique_ptr<rt::FileZip> file;
    unzFile uf;
    // The open entry when it is encrypted; minizip reads every other one.
    std::unique_ptr<encrypted_entry_reader> encrypted;
    // The archive ends in a whole end record over an empty directory.
    bool empty_directory = false;
    // The directory, listed once as the archive opens. A walk or a lookup
    // moves through the listing alone, and minizip is sent to an entry only
    // when it is asked about or read: minizip reads an entry's extra field
    // a few bytes at a time each time it comes to it, which held an
    // archive of a thousand entries of 64 KiB extra fields for seconds.
    std::vector<rt::ZipEntry> entries;
    // The current entry's place in `entries`; past them once minizip has
    // stepped beyond the listing on its own.
    std::size_t current = 0;
    // Whether minizip stands at the current entry.
    bool settled = true;
};

struct n_zlib::zip_archive {
    zipFile zf;
    // The open entry when it is encrypted; minizip writes every other one.
    std::unique_ptr<encrypted_entry_writer> encrypted;
};

namespace {

// An extracted entry is read and written in pieces of this size, a disk file
// imported into an archive in pieces of the runtime's stream read.
constexpr unsigned extract_piece = 8192;
constexpr std::size_t import_piece = 32765;
// The listing reads a stored name into a buffer of this many bytes.
constexpr std::size_t listing_name_bytes = 256;

void zlib_error(const std::string& function, const std::string& text) {
    rt::MessageBox("ZLib Error in " + function, text, rt::Icon::StopSign, rt::Buttons::OK, 1);
}

// ---- GBK-aware text --------------------------------------------------------
// A trail byte of a double-byte character may equal "\" or an ASCII letter;
// only whole characters are matched.

std::size_t find_at_char_start(std::string_view s, std::string_view what, std::size_t from) {
    for (std::size_t i = 0; i < s.size(); i += rt::char_len_at(s, i))
        if (i >= from && s.compare(i, what.size(), what) == 0) return i;
    return std::string::npos;
}

std::string replace_all(const std::string& source, const std::string& what, const std::string& with) {
    std::string r = source;
    if (what.empty()) return r;
    for (std::size_t p = find_at_char_start(r, what, 0); p != std::string::npos;
         p = find_at_char_start(r, what, p + with.size()))
        r.replace(p, what.size(), with);
    return r;
}

std::size_t last_backslash(std::string_view s) {
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < s.size(); i += rt::char_len_at(s, i))
        if (s[i] == '\\') last = i;
    return last;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t n = rt::char_len_at(a, i);
        if (n == 2) {
            if (a.compare(i, 2, b.substr(i, 2)) != 0) return false;
        } else if (ascii_upper(a[i]) != ascii_upper(b[i])) {
            return false;
        }
        i += n;
    }
    return true;
}

// ---- the file system edge --------------------------------------------------
// Only a regular file opens for reading, never waited for: a folder, a FIFO
// or a device fails, as it does for the runtime's file functions.
int open_for_reading(const std::string& program_path) { return rt::OpenRegular(rt::native_path(program_path)).fd; }

// The output of an extraction goes through rt::ReplaceFile: the entry is
// written into a new file beside the target, which replaces it only once
// the whole entry is in, so a failure leaves a file that was there untouched
// and no partial file; an extracted program stays executable. A target that
// another writer holds locked is refused, and held locked here until it is
// replaced.
struct target_lock {
    int fd = -1;

    // False when the target is a regular file that cannot be locked. It
    // is opened as any file from outside is (never a FIFO's open that
    // waits), and a link is not followed: the link itself is replaced.
    bool take(const std::string& native) {
        const rt::RegularFile held = rt::OpenRegular(native, false);
        if (held.as != rt::Opened::regular) return true;
        fd = held.fd;
        return flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~target_lock() {
        if (fd >= 0) ::close(fd);
    }
};

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Up to `n` bytes, fewer only at the end of the file; false on a read error.
bool read_up_to(int fd, char* p, std::size_t n, std::size_t& got) {
    got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// The Windows attribute word of a file on disk, from what stat knows.
std::uint32_t windows_attributes(const struct stat& st, const std::string& native) {
    std::uint32_t a = S_ISDIR(st.st_mode) ? 16u : 32u;
    if (!(st.st_mode & S_IWUSR)) a |= 1u;
    std::string_view base = native;
    while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    base = base.substr(base.rfind('/') + 1);
    if (base.size() > 1 && base[0] == '.' && base != "..") a |= 2u;
    return a;
}

// ---- entries of an archive open for reading --------------------------------
struct entry {
    unz_file_info64 info{};
    std::string name;
};

constexpr std::uint64_t zip64_marker = 0xFFFFFFFFu;

// A size of 0xFFFFFFFF stands in the entry's ZIP64 extra field (tag 1):
// the uncompressed size first, then the compressed one, each present only
// when its 32-bit field holds the marker. minizip misses the field on
// 64-bit systems, so it is read here.
void zip64_sizes(unzFile uf, unz_file_info64& info) {
    if (info.size_file_extra == 0 || (info.uncompressed_size != zip64_marker && info.compressed_size != zip64_marker))
        return;
    std::vector<unsigned char> extra(info.size_file_extra);
    unz_file_info64 again{};
    if (unzGetCurrentFileInfo64(uf, &again, nullptr, 0, extra.data(), static_cast<uLong>(extra.size()), nullptr, 0) !=
        UNZ_OK)
        return;
    auto number = [&](std::size_t at, int bytes) { return rt::little_endian(extra.data() + at, bytes); };
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto tag = number(at, 2);
        const std::size_t size = static_cast<std::size_t>(number(at + 2, 2));
        const std::size_t data = at + 4, end = std::min(extra.size(), data + size);
        if (tag == 1) {
            std::size_t field = data;
            for (ZPOS64_T* v : {&info.uncompressed_size, &info.compressed_size}) {
                if (*v != zip64_marker) continue;
                if (field + 8 > end) break;
                *v = number(field, 8);
                field += 8;
            }
            return;
        }
        at = data + size;
    }
}

// The current entry; its name cut to `name_bytes`, as a buffer of that size
// receives it.
bool current_entry(unzFile uf, entry& e, std::size_t name_bytes) {
    if (!uf) return false;
    std::vector<char> name(name_bytes + 1, '\0');
    if (unzGetCurrentFileInfo64(uf, &e.info, name.data(), static_cast<uLong>(name_bytes), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return false;
    zip64_sizes(uf, e.info);
    std::size_t n = std::min<std::size_t>(e.info.size_filename, name_bytes);
    e.name.assign(name.data(), strnlen(name.data(), n));
    return true;
}

// Makes the listed entry `k` the current one; minizip goes to it when it is
// next asked about it (at_current).
int go_to(n_zlib::unz_archive* a, std::size_t k) {
    a->current = k;
    a->settled = false;
    return UNZ_OK;
}

// The archive with minizip at its current entry.
unzFile at_current(n_zlib::unz_archive* a) {
    if (!a) return nullptr;
    if (!a->settled && a->current < a->entries.size()) {
        unz64_file_pos at = a->entries[a->current].at;
        if (unzGoToFilePos64(a->uf, &at) != UNZ_OK) return nullptr;
    }
    a->settled = true;
    return a->uf;
}

// Makes the entry of that name the current one, the first of it in the
// directory; the current entry stays when none is. minizip's own lookup
// folds every byte that looks like a letter, trail bytes of GBK characters
// included, and could take one name for another.
int locate(n_zlib::unz_archive* a, const std::string& name) {
    if (!a) return UNZ_PARAMERROR;
    for (std::size_t k = 0; k < a->entries.size(); ++k) {
        // A stored name stops at its first zero byte, as minizip gives it.
        const std::string& stored = a->entries[k].name;
        if (stored.size() == name.size() && same_name_ignoring_case(stored.c_str(), name)) return go_to(a, k);
    }
    return UNZ_END_OF_LIST_OF_FILE;
}

// Opens the current entry. The password serves only an entry that is
// encrypted: used on any other, it would turn its data into noise.
int open_current(n_zlib::unz_archive* a, const std::string& password) {
    if (!a) return UNZ_PARAMERROR;
    a->encrypted.reset();
    entry e;
    unzFile uf = at_current(a);
    if (!uf) return UNZ_BADZIPFILE;
    if (!password.empty() && current_entry(uf, e, 0) && (e.info.flag & 1u))
        return encrypted_entry_reader::open(uf, password, a->encrypted);
    return unzOpenCurrentFile(uf);
}

int read_current(n_zlib::unz_archive* a, char* p, unsigned n) {
    if (!a) return UNZ_PARAMERROR;
    if (a->encrypted) return a->encrypted->read(reinterpret_cast<unsigned char*>(p), n);
    return unzReadCurrentFile(a->uf, p, n);
}

int close_current(n_zlib::unz_archive* a) {
    if (!a) return UNZ_PARAMERROR;
    if (!a->encrypted) return unzCloseCurrentFile(a->uf);
    int rc = a->encrypted->close();
    a->encrypted.reset();
    return rc;
}

// Reads the open entry into the whole of `blob` and never past it. The
// result as of_unzreadcurrentfile's; `count` is the number of bytes stored.
int read_into(n_zlib::unz_archive* a, rt::blob& blob, std::size_t& count) {
    count = 0;
    for (;;) {
        if (count == blob.size()) {
            // Full: one more read tells whether the entry has ended.
            char probe[extract_piece];
            return read_current(a, probe, extract_piece);
        }
        unsigned want = static_cast<unsigned>(std::min<std::size_t>(extract_piece, blob.size() - count));
        int r = read_current(a, blob.data() + count, want);
        if (r <= 0) return r;
        count += static_cast<std::size_t>(r);
    }
}

// Reads the open entry to its end, handing each piece to `sink`, and never
// more than the entry's size, so a size that lies costs no memory. Whole
// when exactly that size arrived and the data match the entry's CRC (which
// minizip checks only where its own sizes were right).
enum class drained { whole, damaged, unwritten };

template <class Sink>
drained drain_entry(n_zlib::unz_archive* a, const unz_file_info64& info, Sink sink) {
    char piece[extract_piece];
    std::uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    while (total < info.uncompressed_size) {
        const auto want = static_cast<unsigned>(std::min<std::uint64_t>(extract_piece, info.uncompressed_size - total));
        const int n = read_current(a, piece, want);
        if (n < 0) return drained::damaged;
        if (n == 0) break;
        if (!sink(piece, static_cast<std::size_t>(n))) return drained::unwritten;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(piece), static_cast<uInt>(n));
        total += static_cast<std::uint64_t>(n);
    }
    return total == info.uncompressed_size && crc == info.crc ? drained::whole : drained::damaged;
}

// ---- listing line ----------------------------------------------------------
bool valid_date(int y, int m, int d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= days[m - 1] + ((m == 2 && leap) ? 1 : 0);
}

std::string entry_datetime(const tm_unz& t) {
    int y = static_cast<int>(t.tm_year), m = static_cast<int>(t.tm_mon) + 1, d = static_cast<int>(t.tm_mday);
    int h = static_cast<int>(t.tm_hour), mi = static_cast<int>(t.tm_min), s = static_cast<int>(t.tm_sec);
    if (!valid_date(y, m, d)) y = 1900, m = 1, d = 1;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) h = mi = s = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
    return buf;
}

std::string decimal_text(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string qt_to_gbk(const QString& s) { return rt::utf8_to_gbk(s.toUtf8().toStdString()); }
QString gbk_to_qt(const std::string& s) { return QString::fromUtf8(rt::gbk_to_utf8(s)); }

} // namespace

// ---- compression, checksums and whole files --------------------------------

rt::nstring n_zlib::of_findmimefromdata(const std::string& as_filename, const rt::blob& ablob_data) {
    QMimeDatabase db;
    QMimeType type;
    // The data decide; without data only the name can.
    if (ablob_data.empty()) {
        type = db.mimeTypeForFile(gbk_to_qt(as_filename), QMimeDatabase::MatchExtension);
        if (type.isDefault()) return rt::null;
    } else {
        type = db.mimeTypeForData(QByteArray(ablob_data.data(), static_cast<qsizetype>(ablob_data.size())));
    }
    if (!type.isValid()) return rt::null;
    std::string name = type.name().toStdString();
    return name.substr(0, 25);
}

std::uint32_t n_zlib::of_getfilecrc(const std::string& as_filename) {
    nblob data;
    if (!of_readfile(as_filename, data) || !data) return 0;
    return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data->data()), data->size()));
}

bool n_zlib::of_readfile(const std::string& as_filename, nblob& ablob_data) {
    int fd = open_for_reading(as_filename);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    rt::blob work(ok ? static_cast<std::size_t>(st.st_size) : 0, ' ');
    std::size_t got = 0;
    ok = ok && read_up_to(fd, work.data(), work.size(), got);
    ::close(fd);
    if (!ok) {
        ablob_data = rt::null;
        return false;
    }
    work.resize(got);
    ablob_data = std::move(work);
    return true;
}

bool n_zlib::of_writefile(const std::string& as_filename, const rt::blob& ablob_data) {
    const int fd = rt::OpenWritable(rt::native_path(as_filename), {.empty = true}).fd;
    if (fd < 0) return false;
    bool ok = write_all(fd, ablob_data.data(), ablob_data.size());
    return (::close(fd) == 0) && ok;
}

std::string n_zlib::of_zlibversion() { return zlibVersion(); }

namespace {

// What compress and uncompress answer: the `written` bytes of `work`, or a
// null destination after a box that says why (compress never reports damaged
// input, so that text is uncompress's alone).
bool zlib_answer(const char* function, int rc, rt::blob& work, uLongf written, n_zlib::nblob& dest) {
    if (rc == Z_OK) {
        work.resize(written);
        dest = std::move(work);
        return true;
    }
    dest = rt::null;
    switch (rc) {
    case Z_MEM_ERROR: zlib_error(function, "Not enough memory!"); break;
    case Z_BUF_ERROR: zlib_error(function, "Not enough room in the output buffer!"); break;
    case Z_DATA_ERROR: zlib_error(function, "The input data was corrupted!"); break;
    default: zlib_error(function, "Undefined error: " + std::to_string(rc)); break;
    }
    return false;
}

} // namespace

bool n_zlib::of_compress(const rt::blob& ablob_source, nblob& ablob_dest) {
    std::size_t n = ablob_source.size();
    // n × 1.01 + 12, the room zlib asks for, rounded down.
    uLongf capacity = static_cast<uLongf>(n + n / 100 + 12);
    rt::blob work(capacity, ' ');
    int rc = compress(reinterpret_cast<Bytef*>(work.data()), &capacity,
                      reinterpret_cast<const Bytef*>(ablob_source.data()), static_cast<uLong>(n));
    return zlib_answer("of_Compress", rc, work, capacity, ablob_dest);
}

bool n_zlib::of_compress(const char* as_source, nblob& ablob_dest) {
    return of_compress(rt::blob(as_source ? as_source : ""), ablob_dest);
}

bool n_zlib::of_uncompress(const rt::blob& ablob_src, std::uint32_t aul_destlen, nblob& ablob_dest) {
    uLongf length = aul_destlen;
    rt::blob work(aul_destlen, ' ');
    int rc = uncompress(reinterpret_cast<Bytef*>(work.data()), &length,
                        reinterpret_cast<const Bytef*>(ablob_src.data()), static_cast<uLong>(ablob_src.size()));
    return zlib_answer("of_UnCompress", rc, work, length, ablob_dest);
}

bool n_zlib::of_uncompress(const rt::blob& ablob_src, std::uint32_t aul_destlen, std::string& as_dest) {
    nblob work;
    if (!of_uncompress(ablob_src, aul_destlen, work) || !work) {
        as_dest.clear();
        return false;
    }
    // A text ends at its first zero byte.
    as_dest.assign(work->c_str());
    return true;
}

// ---- listing ---------------------------------------------------------------

bool n_zlib::of_getbit(std::uint32_t al_decimal, std::uint16_t aui_bit) {
    if (aui_bit < 1 || aui_bit > 32) return false;
    return (al_decimal >> (aui_bit - 1)) & 1u;
}

std::string n_zlib::of_replaceall(const std::string& as_oldstring, const std::string& as_findstr,
                                  const std::string& as_replace) {
    return replace_all(as_oldstring, as_findstr, as_replace);
}

std::string n_zlib::of_directory(const std::string& as_filename) {
    std::string listing;
    unzfile h = of_unzopen(as_filename);
    if (!h) return listing;
    for (int rc = of_unzgotofirstfile(h); rc == UNZ_OK; rc = of_unzgotonextfile(h)) {
        std::string line = of_unzgetcurrentfileinfo(h);
        if (line.empty()) continue;
        if (!listing.empty()) listing += "\r\n";
        listing += line;
    }
    of_unzclose(h);
    return listing;
}

n_zlib::unzfile n_zlib::of_unzopen(const std::string& as_filename) {
    // Opened once, as a regular file: a FIFO or a device is no archive and
    // must not hold the client in its open, and every read below is of
    // this one file, whatever its name is given meanwhile.
    const rt::RegularFile opened = rt::OpenRegular(rt::native_path(as_filename));
    std::shared_ptr<const rt::HeldFile> held;
    if (opened.as == rt::Opened::regular) held = std::make_shared<const rt::HeldFile>(opened);
    return of_unzopen(held);
}

n_zlib::unzfile n_zlib::of_unzopen(const std::shared_ptr<const rt::HeldFile>& held) {
    std::unique_ptr<rt::FileZip> file;
    unzFile uf = nullptr;
    if (held) {
        file = std::make_unique<rt::FileZip>(held);
        uf = file->open();
    }
    if (!uf && held) {
        // An archive without entries opens only with a byte in front of it.
        file = std::make_unique<rt::FileZip>(held, true);
        uf = file->open();
    }
    // An archive of more entries than any update or package holds is
    // refused as one that does not open: its directory alone would hold a
    // walk for long.
    std::unique_ptr<rt::ZipDirectory> directory;
    if (uf) {
        directory = std::make_unique<rt::ZipDirectory>(file->functions(), "", uf);
        if (directory->too_many()) {
            unzClose(uf);
            uf = nullptr;
        }
    }
    if (!uf) {
        zlib_error("of_unzOpen", "The zip file is invalid or can't be found!");
        return nullptr;
    }
    return new unz_archive{std::move(file), uf, nullptr, directory->empty(), directory->entries(), 0};
}

int n_zlib::of_unzclose(unzfile aul_unzfile) {
    if (!aul_unzfile) return UNZ_PARAMERROR;
    aul_unzfile->encrypted.reset();
    int rc = unzClose(aul_unzfile->uf);
    delete aul_unzfile;
    return rc;
}

std::string n_zlib::of_unzgetglobalcomment(unzfile aul_unzfile) {
    if (!aul_unzfile) return "";
    constexpr uLong size = 500;
    std::vector<char> buf(size + 1, '\0');
    int n = unzGetGlobalComment(aul_unzfile->uf, buf.data(), size);
    if (n < 0) return "";
    return std::string(buf.data(), strnlen(buf.data(), static_cast<std::size_t>(n)));
}

namespace {

int moved(const std::string& function, int rc) {
    switch (rc) {
    case UNZ_PARAMERROR: zlib_error(function, "Parameter Error!"); break;
    case UNZ_BADZIPFILE: zlib_error(function, "Bad zip file!"); break;
    case UNZ_INTERNALERROR: zlib_error(function, "Internal Error!"); break;
    case UNZ_CRCERROR: zlib_error(function, "CRC Error!"); break;
    default: break;
    }
    return rc;
}

} // namespace

int n_zlib::of_unzgotofirstfile(unzfile aul_unzfile) {
    if (!aul_unzfile) return moved("of_unzGotoFirstFile", UNZ_PARAMERROR);
    // minizip reads a first entry even where the directory holds none. Only
    // an archive that is nothing but its end record has no entries; an end
    // record that counts none in front of a directory is damaged.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(aul_unzfile->uf, &global) == UNZ_OK && global.number_entry == 0)
        return aul_unzfile->empty_directory ? UNZ_END_OF_LIST_OF_FILE : moved("of_unzGotoFirstFile", UNZ_BADZIPFILE);
    if (aul_unzfile->entries.empty()) return moved("of_unzGotoFirstFile", unzGoToFirstFile(aul_unzfile->uf));
    return moved("of_unzGotoFirstFile", go_to(aul_unzfile, 0));
}

int n_zlib::of_unzgotonextfile(unzfile aul_unzfile) {
    if (!aul_unzfile) return moved("of_unzGotoNextFile", UNZ_PARAMERROR);
    unz_archive* a = aul_unzfile;
    if (a->current + 1 < a->entries.size()) return moved("of_unzGotoNextFile", go_to(a, a->current + 1));
    // Past the listing minizip steps on its own: the end of the directory,
    // or the entry that is not whole, which the listing stopped before.
    unzFile uf = at_current(a);
    a->current = a->entries.size();
    return moved("of_unzGotoNextFile", uf ? unzGoToNextFile(uf) : UNZ_BADZIPFILE);
}

std::string n_zlib::of_unzgetcurrentfileinfo(unzfile aul_unzfile) {
    entry e;
    if (!aul_unzfile || !current_entry(at_current(aul_unzfile), e, listing_name_bytes)) return "";
    std::string copy = of_replaceall(e.name, "/", "\\");
    std::size_t p = last_backslash(copy);
    std::string file = p == std::string::npos ? e.name : e.name.substr(p + 1);
    std::string path = p == std::string::npos ? "" : copy.substr(0, p + 1);
    if (file.empty()) return ""; // a folder entry

    const unz_file_info64& fi = e.info;
    double ratio = 0;
    if (fi.uncompressed_size > 0 && fi.uncompressed_size != fi.compressed_size)
        ratio = static_cast<double>(fi.compressed_size) / static_cast<double>(fi.uncompressed_size);
    auto external = static_cast<std::uint32_t>(fi.external_fa);
    std::string attributes;
    if (of_getbit(external, 1)) attributes += "R";
    if (of_getbit(external, 2)) attributes += "H";
    if (of_getbit(external, 3)) attributes += "S";
    if (of_getbit(external, 6)) attributes += "A";

    file = rt::Trim(file);
    const char tab = '\t';
    return file + tab + rt::Trim(of_getfiledescription(file)) + tab + entry_datetime(fi.tmu_date) + tab +
           std::to_string(fi.uncompressed_size) + tab + decimal_text(ratio) + tab + std::to_string(fi.compressed_size) +
           tab + attributes + tab + ((fi.flag & 1u) ? "Y" : "N") + tab + rt::Trim(path) + tab + rt::Trim(e.name);
}

std::string n_zlib::of_getfiledescription(const std::string& as_filename) {
    // Judged by the name alone, as the shell does with a name's extension.
    QMimeDatabase db;
    QList<QMimeType> types = db.mimeTypesForFileName(gbk_to_qt(as_filename));
    if (types.isEmpty()) return "";
    return qt_to_gbk(types.first().comment());
}

std::string n_zlib::of_getlasterror() {
    int error = errno;
    char buf[256];
    const char* text = strerror_r(error, buf, sizeof buf);
    return rt::utf8_to_gbk(text) + "\r\n";
}

// ---- password --------------------------------------------------------------

void n_zlib::of_setpassword(const std::string& as_password) { is_password = as_password; }

std::string n_zlib::of_getpassword() { return is_password; }

// ---- writing ---------------------------------------------------------------

namespace {

// An encrypted entry still open is ended here: minizip would end it as an
// ordinary one, without its sizes and CRC.
int finish_encrypted(n_zlib::zip_archive& a) {
    if (!a.encrypted) return ZIP_OK;
    int rc = a.encrypted->close(a.zf);
    a.encrypted.reset();
    return rc;
}

int write_entry(n_zlib::zip_archive* a, const char* p, std::size_t n) {
    if (!a) return ZIP_PARAMERROR;
    if (a->encrypted) return a->encrypted->write(reinterpret_cast<const unsigned char*>(p), n);
    int rc;
    do {
        unsigned piece = static_cast<unsigned>(std::min<std::size_t>(n, UINT_MAX / 2));
        rc = zipWriteInFileInZip(a->zf, p, piece);
        p += piece;
        n -= piece;
    } while (rc == ZIP_OK && n > 0);
    return rc;
}

// The name an entry is stored under: without a leading drive ("C:\"), with
// "/" for "\".
std::string stored_name(const std::string& source) {
    std::string s = source;
    if (s.size() >= 3 && s.compare(1, 2, ":\\") == 0) s.erase(0, 3);
    return replace_all(s, "\\", "/");
}

} // namespace

n_zlib::zipfile n_zlib::of_zipopen(const std::string& as_filename) {
    zipFile zf = zipOpen64(rt::native_path(as_filename).c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        zlib_error("of_zipOpen", "The zip file could not be opened!");
        return nullptr;
    }
    return new zip_archive{zf, nullptr};
}

int n_zlib::of_zipclose(zipfile aul_zipfile, const std::string& as_comment) {
    if (!aul_zipfile) return ZIP_PARAMERROR;
    int pending = finish_encrypted(*aul_zipfile);
    int rc = zipClose(aul_zipfile->zf, as_comment.c_str());
    delete aul_zipfile;
    return pending != ZIP_OK ? pending : rc;
}

int n_zlib::of_zipopennewfileinzip(zipfile aul_zipfile, const std::string& as_filename) {
    std::string native = rt::native_path(as_filename);
    struct stat st {};
    if (native.empty() || ::stat(native.c_str(), &st) != 0) return -1;

    zip_fileinfo zi{};
    zi.internal_fa = static_cast<uLong>(of_internal_fa(as_filename));
    zi.external_fa = windows_attributes(st, native);
    std::time_t written = st.st_mtime;
    std::tm local{};
    localtime_r(&written, &local);
    zi.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    zi.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    zi.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    zi.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    zi.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    zi.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    zi.dosDate = 0;
    std::string name = stored_name(as_filename);

    if (!aul_zipfile) return ZIP_PARAMERROR;
    int pending = finish_encrypted(*aul_zipfile);
    if (pending != ZIP_OK) return pending;
    if (is_password.empty())
        return zipOpenNewFileInZip(aul_zipfile->zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, z_deflated,
                                   z_default_compression);

    // Raw: the data arrive deflated and encrypted; flag bit 0 marks them so.
    int rc =
        zipOpenNewFileInZip4(aul_zipfile->zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, z_deflated,
                             z_default_compression, 1, -max_wbits, def_mem_level, z_default_strategy, nullptr, 0, 0, 1);
    if (rc != ZIP_OK) return rc;
    auto writer = std::make_unique<encrypted_entry_writer>(is_password);
    if (writer->init_code() != Z_OK) {
        zipCloseFileInZipRaw(aul_zipfile->zf, 0, 0);
        return ZIP_INTERNALERROR;
    }
    aul_zipfile->encrypted = std::move(writer);
    return ZIP_OK;
}

int n_zlib::of_internal_fa(const std::string& as_filename) {
    int fd = open_for_reading(as_filename);
    if (fd < 0) return 2;
    rt::blob head(256, ' ');
    std::size_t got = 0;
    read_up_to(fd, head.data(), head.size(), got);
    ::close(fd);
    rt::nstring type = of_findmimefromdata(as_filename, head);
    if (!type || type->size() < 4) return 0;
    std::string first = type->substr(0, 4);
    std::transform(first.begin(), first.end(), first.begin(), [](char c) { return ascii_upper(c); });
    return first == "TEXT" ? 1 : 0;
}

int n_zlib::of_zipclosefileinzip(zipfile aul_zipfile) {
    if (!aul_zipfile) return ZIP_PARAMERROR;
    if (aul_zipfile->encrypted) return finish_encrypted(*aul_zipfile);
    return zipCloseFileInZip(aul_zipfile->zf);
}

int n_zlib::of_zipwriteinfileinzip(zipfile aul_zipfile, const rt::blob& ablob_data) {
    return write_entry(aul_zipfile, ablob_data.data(), ablob_data.size());
}

int n_zlib::of_importfile(zipfile aul_zipfile, const std::string& as_filename, const std::string& as_nameinzip) {
    int fd = open_for_reading(as_filename);
    if (fd < 0) return -1;
    int rc = of_zipopennewfileinzip(aul_zipfile, as_nameinzip);
    if (rc != ZIP_OK) {
        ::close(fd);
        return rc;
    }
    int failure = ZIP_OK;
    std::vector<char> piece(import_piece);
    for (;;) {
        ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = ZIP_ERRNO;
        if (n <= 0) break;
        failure = write_entry(aul_zipfile, piece.data(), static_cast<std::size_t>(n));
        if (failure != ZIP_OK) break;
    }
    ::close(fd);
    // The entry is ended in any case, so that the archive stays whole; a
    // failed read or write is still what the caller hears of.
    int closed = of_zipclosefileinzip(aul_zipfile);
    return failure != ZIP_OK ? failure : closed;
}

int n_zlib::of_importblob(zipfile aul_zipfile, const std::string& as_filename, const rt::blob& ablob_data) {
    int rc = of_zipopennewfileinzip(aul_zipfile, as_filename);
    if (rc != ZIP_OK) return rc;
    int written = of_zipwriteinfileinzip(aul_zipfile, ablob_data);
    int closed = of_zipclosefileinzip(aul_zipfile);
    return written != ZIP_OK ? written : closed;
}

// ---- extraction ------------------------------------------------------------

namespace {

bool current_is_encrypted(n_zlib::unz_archive* a) {
    entry e;
    return a && current_entry(at_current(a), e, 0) && (e.info.flag & 1u);
}

// Where both extractions start: the named entry made current (an empty name
// keeps the current one), refused when it is encrypted and no password is
// set, then opened. False once the error is told; otherwise `known` says
// whether the entry was read and opened, and `e` holds it.
bool start_extraction(n_zlib::unz_archive* a, const std::string& function, const std::string& name,
                      const std::string& password, entry& e, bool& known) {
    if (!name.empty() && locate(a, name) < 0) {
        zlib_error(function, "Unable to locate file '" + name + "' within archive!");
        return false;
    }
    if (current_is_encrypted(a) && password.empty()) {
        zlib_error(function, "The file '" + name + "' requires a password!");
        return false;
    }
    known = a && current_entry(at_current(a), e, 0);
    known = open_current(a, password) == UNZ_OK && known; // a failed open fails the extraction
    return true;
}

} // namespace

bool n_zlib::of_currentfilehaspassword(unzfile aul_unzfile) { return current_is_encrypted(aul_unzfile); }

int n_zlib::of_unzreadcurrentfile(unzfile aul_unzfile, rt::blob& ablob_data, std::uint32_t aul_destlen) {
    ablob_data.assign(aul_destlen, ' ');
    std::size_t count = 0;
    return read_into(aul_unzfile, ablob_data, count);
}

int n_zlib::of_unzclosecurrentfile(unzfile aul_unzfile) { return close_current(aul_unzfile); }

bool n_zlib::of_extractblob(unzfile aul_unzfile, const std::string& as_filename, rt::blob& ablob_data) {
    const std::string function = "of_ExtractBlob";
    entry e;
    bool known = false;
    if (!start_extraction(aul_unzfile, function, as_filename, is_password, e, known)) return false;
    // The blob grows as the data arrive: the declared size is only a claim.
    rt::blob work;
    drained result = drained::damaged;
    try {
        if (known)
            result = drain_entry(aul_unzfile, e.info, [&work](const char* p, std::size_t n) {
                work.append(p, n);
                return true;
            });
    } catch (const std::bad_alloc&) {
        result = drained::damaged;
    } catch (const std::length_error&) {
        result = drained::damaged;
    }
    int closed = close_current(aul_unzfile);
    if (result != drained::whole || closed < 0) {
        zlib_error(function, "Error extracting file '" + as_filename + "' within archive!");
        return false;
    }
    ablob_data = std::move(work);
    return true;
}

bool n_zlib::of_extractfile(unzfile aul_unzfile, const std::string& as_filename, const std::string& as_nameinzip,
                            std::uint64_t max_bytes) {
    const std::string function = "of_ExtractFile";
    const std::string failed = "Error extracting file '" + as_nameinzip + "' within archive!";
    entry e;
    bool known = false;
    if (!start_extraction(aul_unzfile, function, as_nameinzip, is_password, e, known)) return false;
    // The size the directory declares (its ZIP64 field included) is the most
    // the drain below ever writes, so an entry within the bound can neither
    // write nor inflate past it, whatever its data hold.
    if (known && e.info.uncompressed_size > max_bytes) {
        close_current(aul_unzfile);
        zlib_error(function, failed);
        return false;
    }

    const std::string native = rt::native_path(as_filename);
    target_lock lock;
    drained result = drained::damaged;
    int closed = 0;
    auto fill = [&](const rt::FileSink& put) {
        if (known) result = drain_entry(aul_unzfile, e.info, put);
        closed = of_unzclosecurrentfile(aul_unzfile);
        return result == drained::whole && closed >= 0;
    };
    rt::Replaced written = rt::Replaced::not_opened;
    if (!native.empty() && lock.take(native)) written = rt::ReplaceFile(native, fill);
    if (written == rt::Replaced::not_opened) {
        close_current(aul_unzfile);
        zlib_error(function, "Unable to open the output file!");
        return false;
    }
    if (result == drained::unwritten) {
        zlib_error(function, "Unable to write the output file!");
        return false;
    }
    if (result != drained::whole || closed < 0) {
        zlib_error(function, failed);
        return false;
    }
    if (written != rt::Replaced::done) {
        zlib_error(function, "Unable to write the output file!");
        return false;
    }
    return true;
}
