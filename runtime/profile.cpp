#include "runtime/profile.h"

#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/path.h"
#include "runtime/strings.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace rt {
namespace {

using size_type = std::string::size_type;

std::string_view trim_blanks(std::string_view s) {
    size_type b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

bool same_name(std::string_view a, std::string_view b) {
    a = trim_blanks(a);
    b = trim_blanks(b);
    return a.size() == b.size() && Lower(a) == Lower(b);
}

// One line of the file as byte offsets into it.
struct Line {
    size_type begin = 0, end = 0; // the line without its line end
    size_type stop = 0;           // what the line says ends here: its end, or its first NUL
    size_type next = 0;           // where the following line begins
    enum Kind { Other, Section, Key } kind = Other;
    std::string_view name; // section or key name, untrimmed
    size_type value = 0;   // Key: offset of the value
    bool blank = true;     // nothing but spaces and tabs
};

// The line that begins at `at` (before the text's end): up to CR LF, LF or
// a CR alone, as editors end lines. Lines are read one at a time as a
// search walks on, so a text of millions of lines costs no more memory than
// a short one.
Line line_at(std::string_view all, size_type at) {
    Line l;
    l.begin = at;
    const size_type e = all.find_first_of("\r\n", at);
    l.end = e == std::string_view::npos ? all.size() : e;
    l.next = e == std::string_view::npos                                  ? all.size()
             : all[e] == '\r' && e + 1 < all.size() && all[e + 1] == '\n' ? e + 2
                                                                          : e + 1;
    const void* nul = std::memchr(all.data() + l.begin, '\0', l.end - l.begin);
    l.stop = nul ? static_cast<size_type>(static_cast<const char*>(nul) - all.data()) : l.end;
    std::string_view line = all.substr(l.begin, l.stop - l.begin);
    std::string_view body = trim_blanks(line);
    l.blank = body.empty();
    if (l.blank) return l;
    size_type close = body.find(']');
    if (body[0] == '[' && close != std::string_view::npos) {
        l.kind = Line::Section;
        l.name = body.substr(1, close - 1);
    } else if (body[0] != ';') {
        size_type eq = line.find('=');
        if (eq != std::string_view::npos) {
            l.kind = Line::Key;
            l.name = line.substr(0, eq);
            l.value = l.begin + eq + 1;
        }
    }
    return l;
}

// Where a key lives: its line, and the last line of the first section of
// that name that holds something (for adding the key).
struct Place {
    std::optional<Line> key;
    std::optional<Line> section_end;
};

Place locate(std::string_view all, size_type start, std::string_view section, std::string_view key) {
    Place p;
    bool inside = false, first_section = false;
    for (size_type at = start; at < all.size();) {
        const Line l = line_at(all, at);
        at = l.next;
        if (l.kind == Line::Section) {
            inside = same_name(l.name, section);
            first_section = inside && !p.section_end;
            if (first_section) p.section_end = l;
            continue;
        }
        if (!inside) continue;
        if (l.kind == Line::Key && same_name(l.name, key)) {
            p.key = l;
            return p;
        }
        if (first_section && !l.blank) p.section_end = l;
    }
    return p;
}

// ---- the file's encoding ----------------------------------------------------

enum class Encoding { gbk, utf8, utf16le, utf16be };

const std::string_view utf8_mark = "\xEF\xBB\xBF";

// UTF-16 as UTF-8, or null for what is no UTF-16 (an odd byte, a surrogate
// without its pair): such a file is not to be rewritten from a guess.
std::optional<std::string> utf16_text(std::string_view bytes, bool big) {
    if (bytes.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_type i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return big ? static_cast<char32_t>(a << 8 | b) : static_cast<char32_t>(b << 8 | a);
    };
    for (size_type i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 (as utf16_text makes it, so well formed) back to UTF-16.
std::string utf16_bytes(std::string_view utf8, bool big) {
    std::string out;
    out.reserve(utf8.size() * 2);
    auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    for (size_type i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < n && i + k < utf8.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// A file's text as its lines are read: its own bytes (GBK, or UTF-8 after a
// UTF-8 mark), or the UTF-8 of its UTF-16. `text` is the bytes handed in
// where no decoding was needed.
struct FileText {
    Encoding encoding = Encoding::gbk;
    bool readable = true;  // false: UTF-16 that holds no UTF-16 text
    std::string_view mark; // the bytes before the text: a byte-order mark
    std::string decoded;   // UTF-16 files only
    std::string_view text; // what the lines are read from, the mark included for UTF-8
    size_type start = 0;   // where the first line begins in `text`

    bool utf8() const { return encoding != Encoding::gbk; }
    // A GBK name or value in the file's encoding; null when it has no
    // character there (so that what is written reads back as written).
    std::optional<std::string> to_file(std::string_view gbk) const {
        if (!utf8()) return std::string(gbk);
        std::string u = gbk_to_utf8(gbk);
        if (utf8_to_gbk(u, "\x01") != gbk) return std::nullopt;
        return u;
    }
    std::string to_gbk(std::string_view bytes) const { return utf8() ? utf8_to_gbk(bytes) : std::string(bytes); }
    // The file's bytes for a changed text.
    std::string bytes(std::string_view changed) const {
        if (encoding == Encoding::utf16le || encoding == Encoding::utf16be)
            return std::string(mark) + utf16_bytes(changed, encoding == Encoding::utf16be);
        return std::string(changed);
    }
};

// A file's bytes as an editor saved them: its mark tells UTF-8 or UTF-16
// (never GBK, which has no character of FF FE or FE FF); anything else is
// the file's GBK. UTF-16 without a mark is not guessed at: a guess could
// change with the file's length, and a write turn GBK into UTF-16.
FileText decode(std::string_view raw) {
    FileText f;
    f.text = raw;
    if (raw.substr(0, 3) == utf8_mark) {
        f.encoding = Encoding::utf8;
        f.start = 3;
        return f;
    }
    const bool le = raw.substr(0, 2) == "\xFF\xFE", be = raw.substr(0, 2) == "\xFE\xFF";
    if (!le && !be) return f;
    std::optional<std::string> text = utf16_text(raw.substr(2), be);
    if (!text) {
        f.readable = false;
        f.text = {};
        return f;
    }
    f.encoding = be ? Encoding::utf16be : Encoding::utf16le;
    f.mark = raw.substr(0, 2);
    f.decoded = std::move(*text);
    f.text = f.decoded;
    return f;
}

// The line end the file uses (that of its first line), CR LF for a file
// without one.
std::string line_end_of(std::string_view text, size_type start) {
    const size_type e = text.find_first_of("\r\n", start);
    if (e == std::string_view::npos) return "\r\n";
    if (text[e] == '\n') return "\n";
    return e + 1 < text.size() && text[e + 1] == '\n' ? "\r\n" : "\r";
}

// What a text that does not end in a line end needs before a new line: a
// lone CR is one already, and with CR LF ends becomes one by its LF (a CR
// before another line end would become part of the line's value).
std::string line_end_for(std::string_view text, size_type start, const std::string& eol) {
    if (text.size() <= start || text.back() == '\n') return "";
    if (text.back() == '\r') return eol == "\r\n" ? "\n" : "";
    return eol;
}

// Only a regular file of at most max_profile_bytes is read: a FIFO, a
// device or a link to one is answered at once, and a larger file is never
// held. Null for those, as for a file that cannot be read.
std::optional<std::string> read_file(const std::string& native, bool& missing) {
    std::string text;
    const ReadWhole read = ReadRegular(native, max_profile_bytes, text);
    missing = read == ReadWhole::missing;
    if (missing) return std::string();
    if (read != ReadWhole::done) return std::nullopt;
    return text;
}

// What a file looked like when its text was read: any write (in place or
// through a rename) changes one of these, so a text read under the same
// stamp is the file's text still.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

bool stamp_of(const std::string& native, Stamp& s, bool* absent = nullptr) {
    struct stat st {};
    const int rc = ::stat(native.c_str(), &st);
    if (absent) *absent = rc != 0 && errno == ENOENT;
    if (rc != 0 || !S_ISREG(st.st_mode)) return false;
    s = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

// A time stamp older than the file system's tick by a wide margin: a later
// write of the same length then carries another stamp. Local file systems
// stamp to the millisecond or better; one that keeps whole seconds only
// (no nanoseconds) is given two.
bool settled(const Stamp& s) {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    const auto age_ns = [&](const timespec& t) {
        return (static_cast<long long>(clock.tv_sec) - t.tv_sec) * 1000000000LL + (clock.tv_nsec - t.tv_nsec);
    };
    const long long margin = s.mtime.tv_nsec == 0 && s.ctime.tv_nsec == 0 ? 2000000000LL : 100000000LL;
    return age_ns(s.mtime) >= margin && age_ns(s.ctime) >= margin;
}

// The client reads its INI file before every gateway request: the text of
// a file read before is taken again while the file's stamp is unchanged,
// which costs one stat in place of an open and a read.
class TextCache {
public:
    std::optional<std::string> read(const std::string& native, bool& missing) {
        Stamp now;
        bool absent = false;
        if (!stamp_of(native, now, &absent) && absent) {
            // No such file: what read_file answers too, without its path work.
            missing = true;
            return std::string();
        }
        {
            std::lock_guard lock(mutex_);
            auto it = texts_.find(native);
            if (it != texts_.end() && it->second.first == now) {
                missing = false;
                return it->second.second;
            }
        }
        std::optional<std::string> text = read_file(native, missing);
        Stamp after;
        std::lock_guard lock(mutex_);
        // Kept only when the file stood still while it was read, and not
        // while its time stamp is so fresh that a second write of the same
        // length could still carry the same stamp.
        if (text && !missing && stamp_of(native, after) && after == now && settled(now)) {
            if (texts_.size() >= 16) texts_.clear();
            texts_[native] = {now, *text};
        } else {
            texts_.erase(native);
        }
        return text;
    }
    void forget(const std::string& native) {
        std::lock_guard lock(mutex_);
        texts_.erase(native);
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::pair<Stamp, std::string>> texts_;
};

TextCache& text_cache() {
    static TextCache cache;
    return cache;
}

// The file a write replaces is the name's target (rt::WriteTarget): a link
// stays and its target is written, where the writers' rule lets a link be
// followed; in a folder another user may write, a link that user made to a
// file of the writer's is never followed, and the write fails.
//
// Through a file beside it and a rename (rt::ReplaceFile), so that a failed
// write never leaves a cut or mixed INI file behind; in a folder that takes
// no new file, in place. A file the user may not write (no write
// permission, read-only for everyone) is refused and left as it was, as is
// one that is no regular file; a replaced file keeps its mode and, where
// allowed, its owner.
bool write_file(const std::string& native, const std::string& text) {
    const std::optional<std::string> target = WriteTarget(native);
    struct stat st {};
    if (!target || (::stat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode))) return false;
    return ReplaceFile(*target, [&text](const FileSink& put) { return put(text.data(), text.size()); }) ==
           Replaced::done;
}

bool valid_name(std::string_view name, char forbidden) {
    std::string_view t = trim_blanks(name);
    return !t.empty() && name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
           name.find(forbidden) == std::string_view::npos;
}

bool valid_value(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// How long a writer waits for another to finish before its write fails.
// A write holds the lock for one read, one synced write and one rename.
constexpr auto lock_wait = std::chrono::seconds(3);

// ".<name>.lock" in the folder of the file <name>, hidden as the new file
// of a write is: it stays, as deleting it could let two writers lock two
// different files of one name. Beside the name the client writes, never
// beside a link's target, so that it is made in the program folder only.
std::string lock_name(const std::string& native) {
    const std::filesystem::path p(native);
    return (p.parent_path() / ("." + p.filename().string() + ".lock")).string();
}

// The lock file of `native`, for locking only, never through a link. Two
// clerks of one folder run under two users: each must lock the one file
// whichever of them made it. It is made writable for every user, whatever
// the umask, and one this user may not write (made by an earlier client
// under the umask) is opened for reading, which locks all the same.
RegularFile open_lock_file(const std::string& native) {
    const std::string name = lock_name(native);
    RegularFile lock = OpenWritable(name, {.read_too = true, .follow_link = false});
    if (lock.made) ::fchmod(lock.fd, 0666);
    if (lock.as == Opened::unreadable) lock = OpenRegular(name, false);
    return lock;
}

// The lock of one write: an advisory lock on ".<name>.lock" beside the file
// that a write replaces, taken by every writer of that file in any process
// (and, as each takes it through a descriptor of its own, in any thread).
// Not the file itself: the rename gives the name a new file, which a
// second writer would lock while the first still held the old one. Where
// the folder takes no lock file, it takes no new file either and the file
// is written in place: the file itself is locked then. With neither to
// lock (a missing file in such a folder) the write goes on unlocked, and
// fails on its own.
class WriterLock {
public:
    WriterLock(const std::string& native, const std::string& target) {
        RegularFile lock = open_lock_file(native);
        // Where no lock file can be had, the file itself is locked.
        if (lock.as == Opened::missing || lock.as == Opened::unreadable) lock = OpenRegular(target, false);
        // Something at either name that is no file (a FIFO another user
        // left) is no lock: the write fails rather than go on unlocked or
        // wait.
        if (lock.as == Opened::not_regular) return;
        fd_ = lock.fd;
        if (fd_ < 0) {
            held_ = true;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + lock_wait;
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                // A file system without locks: nothing to wait for.
                held_ = errno == ENOLCK || errno == EINVAL || errno == ENOTSUP;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) return;
            // A writer that writes again at once frees the lock only for the
            // moment between its writes: tries this close together meet
            // such a moment within a few of its writes.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ~WriterLock() {
        if (fd_ >= 0) ::close(fd_); // lets the lock go
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    explicit operator bool() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

std::optional<std::string> value_of(const FileText& f, const Place& p) {
    if (!p.key) return std::nullopt;
    return f.to_gbk(f.text.substr(p.key->value, p.key->stop - p.key->value));
}

} // namespace

nstring ProfileString(const nstring& file, const nstring& section, const nstring& key, const nstring& default_value) {
    if (!file || !section || !key || !default_value) return null;
    bool missing = false;
    std::optional<std::string> text = text_cache().read(native_path(*file), missing);
    if (!text || missing) return default_value;
    return ProfileStringText(*text, section, key, default_value);
}

nstring ProfileStringText(const std::string& text, const nstring& section, const nstring& key,
                          const nstring& default_value) {
    if (!section || !key || !default_value) return null;
    const FileText f = decode(text);
    const std::optional<std::string> s = f.to_file(*section), k = f.to_file(*key);
    if (!f.readable || !s || !k) return default_value;
    std::optional<std::string> v = value_of(f, locate(f.text, f.start, *s, *k));
    return v ? nstring(std::move(*v)) : default_value;
}

int ChangeProfileString(const nstring& file, const nstring& section, const nstring& key,
                        const std::function<nstring(const nstring& stored)>& change) {
    if (!file || !section || !key) return -1;
    if (!valid_name(*section, ']') || !valid_name(*key, '=')) return -1;
    std::string_view k = trim_blanks(*key);
    if (k[0] == '[' || k[0] == ';') return -1; // would read back as a section or a comment

    const std::string native = native_path(*file);
    const std::optional<std::string> target = WriteTarget(native);
    if (!target) return -1;
    const WriterLock lock(native, *target);
    if (!lock) return -1;
    // Read under the lock: what another writer stored a moment ago stays.
    bool missing = false;
    std::optional<std::string> read = read_file(native, missing);
    if (!read) return -1;
    const FileText f = decode(*read);
    const std::optional<std::string> s = f.to_file(trim_blanks(*section)), fk = f.to_file(k);
    if (!f.readable || !s || !fk) return -1;
    const Place p = locate(f.text, f.start, *s, *fk);
    const std::optional<std::string> stored = value_of(f, p);
    const nstring value = change(stored ? nstring(*stored) : nstring(null));
    if (!value) return 1;
    if (!valid_value(*value)) return -1;
    const std::optional<std::string> v = f.to_file(*value);
    if (!v) return -1;

    std::string text(f.text);
    const std::string eol = line_end_of(text, f.start);
    std::string entry = *fk + "=" + *v + eol;
    if (p.key) {
        text.replace(p.key->value, p.key->end - p.key->value, *v); // a NUL and what follows it go
    } else if (p.section_end) {
        const Line& l = *p.section_end;
        if (l.next == text.size()) entry.insert(0, line_end_for(text, f.start, eol)); // it ends the file
        text.insert(l.next, entry);
    } else {
        text += line_end_for(text, f.start, eol);
        text += "[" + *s + "]" + eol + entry;
    }
    const bool written = write_file(native, f.bytes(text));
    text_cache().forget(native);
    return written ? 1 : -1;
}

int SetProfileString(const nstring& file, const nstring& section, const nstring& key, const nstring& value) {
    if (!file || !section || !key || !value) return -1;
    if (!valid_value(*value)) return -1;
    return ChangeProfileString(file, section, key, [&value](const nstring&) { return value; });
}

ProfileSections::ProfileSections(const std::string& text) {
    const FileText f = decode(text);
    utf8_ = f.utf8();
    if (!f.readable) return;
    std::map<std::string, std::string>* inside = nullptr;
    for (size_type at = f.start; at < f.text.size();) {
        const Line l = line_at(f.text, at);
        at = l.next;
        if (l.kind == Line::Section) {
            inside = &sections_[Lower(trim_blanks(l.name))];
        } else if (l.kind == Line::Key && inside) {
            const std::string name = Lower(trim_blanks(l.name));
            if (!inside->count(name)) (*inside)[name] = f.to_gbk(f.text.substr(l.value, l.stop - l.value));
        }
    }
}

nstring ProfileSections::get(const nstring& section, const nstring& key, const nstring& default_value) const {
    if (!section || !key || !default_value) return null;
    auto name = [this](const std::string& gbk) {
        const std::string in_text = utf8_ ? gbk_to_utf8(gbk) : gbk;
        return Lower(trim_blanks(in_text));
    };
    const auto s = sections_.find(name(*section));
    if (s == sections_.end()) return default_value;
    const auto k = s->second.find(name(*key));
    return k == s->second.end() ? default_value : nstring(k->second);
}

} // namespace rt
