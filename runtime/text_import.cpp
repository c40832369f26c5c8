#include "runtime/text_import.h"

#include "runtime/cellvalue.h"
#include "runtime/files.h"
#include "runtime/gbk.h"
#include "runtime/path.h"
#include "runtime/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace rt::import {

namespace {

// In a text converted from Unicode, the mark of a character that GBK cannot
// hold. A NUL never reaches the fields otherwise: a text holding one of its
// own is refused as not text before it is cut into fields.
constexpr char unheld_mark = '\0';

// One field of a comma-separated line, from `p` up to the comma, the line
// break or the end that follows it. A field that starts with a quote runs to
// the closing quote, "" inside standing for one quote; commas and line breaks
// inside it are data, and whatever follows the closing quote up to the comma
// is kept as it stands. Quotes inside an unquoted field are plain data. GBK
// needs no care here: a trail byte is 0x40 or above, never a quote, a comma
// or a line break. False for a quote that never closes.
bool csv_field(const char*& p, const char* end, std::string& scratch, std::string_view& field) {
    if (p == end || *p != '"') {
        const char* f = p;
        while (p < end && *p != ',' && *p != '\n' && *p != '\r') ++p;
        field = std::string_view(f, static_cast<std::size_t>(p - f));
        return true;
    }
    scratch.clear();
    for (++p;; ++p) {
        if (p == end) return false;
        if (*p != '"') {
            scratch += *p;
            continue;
        }
        if (p + 1 < end && p[1] == '"') {
            scratch += '"';
            ++p;
            continue;
        }
        ++p;
        break;
    }
    while (p < end && *p != ',' && *p != '\n' && *p != '\r') scratch += *p++;
    field = scratch;
    return true;
}

// The lines of a text: its line ends (CR LF, LF or a lone CR), and one
// more when the text does not end with one. Line feeds are counted in one
// plain pass the compiler vectorises, fast in long lines (mailmerge_bench's
// copied sheet) and in a file of nothing but line ends (datastore_bench's
// 84 MB of them) alike; carriage returns, rare in such files, are looked
// for with memchr.
std::size_t line_count(const char* data, std::size_t size) {
    if (size < 2) return 1;
    // The last byte either ends the last line or is part of one.
    const char* const stop = data + size - 1;
    std::size_t ends = static_cast<std::size_t>(std::count(data, stop, '\n'));
    for (const char* c = data; (c = static_cast<const char*>(std::memchr(c, '\r', static_cast<std::size_t>(stop - c))));
         ++c)
        ends += c[1] != '\n';
    return ends + 1;
}

// The rows of comma-separated values, as the import cuts them; past any
// count for a quote that never closes.
std::size_t csv_row_count(const char* p, const char* end) {
    std::string scratch;
    std::string_view field;
    std::size_t rows = 0;
    while (p < end) {
        do {
            if (!csv_field(p, end, scratch, field)) return static_cast<std::size_t>(-1);
        } while (p < end && *p == ',' && ++p);
        ++rows;
        if (p == end) break;
        p = (*p == '\r' && p + 1 < end && p[1] == '\n') ? p + 2 : p + 1;
    }
    return rows;
}

bool starts_with(const std::string& s, const char* mark, std::size_t n) {
    return s.size() >= n && std::memcmp(s.data(), mark, n) == 0;
}

// Text that an editor or a spreadsheet saved with a byte-order mark (UTF-8,
// or UTF-16 as "Unicode text") becomes GBK; without a mark a file is GBK as
// it stands. 0, or the code to answer: a mark alone is an empty file, a NUL
// character makes it no text, as a NUL byte does a GBK file.
std::int32_t decode_marked(std::string& content, Layout& layout) {
    const std::string_view unheld(&unheld_mark, 1);
    if (starts_with(content, "\xEF\xBB\xBF", 3)) {
        const std::string_view text = std::string_view(content).substr(3);
        if (text.empty()) return empty_source;
        if (text.find('\0') != std::string_view::npos) return not_text;
        content = utf8_to_gbk(text, unheld);
    } else if (starts_with(content, "\xFF\xFE", 2) || starts_with(content, "\xFE\xFF", 2)) {
        const std::string_view text = std::string_view(content).substr(2);
        if (text.empty()) return empty_source;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2)
            if (text[i] == '\0' && text[i + 1] == '\0') return not_text;
        content = utf16_to_gbk(text, content[0] == '\xFF' ? ByteOrder::little : ByteOrder::big, unheld);
    } else {
        return 0;
    }
    layout.unheld_marks = true;
    return 0;
}

// Reads up to `n` bytes, fewer only at the end of the file; -1 on an error.
ssize_t read_some(int fd, char* p, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// The last line break (LF or CR) in [p, end), or null.
const char* last_break(const char* p, const char* end) {
    const char* lf = static_cast<const char*>(::memrchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* from = lf ? lf + 1 : p;
    const char* cr = static_cast<const char*>(::memrchr(from, '\r', static_cast<std::size_t>(end - from)));
    return cr ? cr : lf;
}

// Counts the rows a file's text makes as it is read piece by piece, pieces
// cut anywhere: its lines, and for comma-separated values also its rows as
// the import cuts them (a quoted field may hold line breaks). A line break,
// a quote and a comma are the same code units in GBK, UTF-8 and UTF-16, so
// the counts are those of the text the import gets after decoding. It also
// notes a line (for CSV a row) of more than `longest` code units.
class RowTally {
public:
    enum class Units { bytes, utf16le, utf16be };
    RowTally(Units units, bool csv, std::size_t longest) : units_(units), csv_(csv), longest_(longest) {}

    void add(const char* p, std::size_t n) {
        if (n == 0) return;
        if (units_ != Units::bytes) {
            for (std::size_t i = 0; i < n; ++i) {
                if (odd_byte_ < 0) {
                    odd_byte_ = static_cast<unsigned char>(p[i]);
                    continue;
                }
                const auto first = static_cast<unsigned>(odd_byte_),
                           second = unsigned{static_cast<unsigned char>(p[i])};
                odd_byte_ = -1;
                const unsigned u = units_ == Units::utf16le ? (second << 8 | first) : (first << 8 | second);
                nul_ = nul_ || u == 0;
                unit(u < 0x80 ? static_cast<char>(u) : 'x');
            }
            return;
        }
        nul_ = nul_ || std::memchr(p, 0, n);
        if (csv_) {
            for (std::size_t i = 0; i < n; ++i) unit(p[i]);
            return;
        }
        // Plain text, the common number file: line feeds counted in one
        // pass, the rarer carriage returns found with memchr.
        if (pending_cr_) ends_ += p[0] != '\n';
        weigh_lines(p, p + n);
        ends_ += static_cast<std::size_t>(std::count(p, p + n, '\n'));
        const char* const last = p + n - 1;
        for (const char* c = p;
             (c = static_cast<const char*>(std::memchr(c, '\r', static_cast<std::size_t>(last - c)))); ++c)
            ends_ += c[1] != '\n';
        pending_cr_ = *last == '\r';
        ended_ = *last == '\n' || *last == '\r';
        any_ = true;
    }

    // Whether a line (for CSV a row) longer than `longest` lies in what was
    // added so far.
    bool too_long() const { return too_long_; }
    // Whether a NUL character lies in what was added so far.
    bool nul() const { return nul_; }

    // At least this many lines, and for CSV at least this many rows, lie in
    // what was added so far.
    std::size_t lines_so_far() const { return ends_; }
    std::size_t csv_rows_so_far() const { return csv_ ? row_ends_ : 0; }

    // After the last piece: the lines, and the CSV rows (SIZE_MAX for a
    // quote that never closes).
    std::size_t lines() const { return any_ ? ends_ + (pending_cr_ ? 1 : 0) + (ended_ ? 0 : 1) : 0; }
    std::size_t csv_rows() const {
        if (csv_state_ == Csv::quoted) return SIZE_MAX;
        return row_ends_ + (at_row_start_ ? 0 : 1);
    }

private:
    enum class Csv { field_start, unquoted, quoted, quote_seen, after_cr };

    // The plain-text path's line lengths, without looking at every byte: the
    // line running at `p` has run_ units already; unless a line break lies
    // within the units it may still take, it is too long. Lines of a number
    // file are short, so each look skips nearly `longest` bytes. Where the
    // piece ends within that room, the line that runs on into the next piece
    // is only what follows the piece's last break.
    void weigh_lines(const char* p, const char* end) {
        while (!too_long_) {
            const std::size_t room = longest_ - run_;
            if (static_cast<std::size_t>(end - p) <= room) {
                const char* b = last_break(p, end);
                run_ = b ? static_cast<std::size_t>(end - b - 1) : run_ + static_cast<std::size_t>(end - p);
                return;
            }
            const char* b = last_break(p, p + room + 1);
            if (!b) too_long_ = true;
            else p = b + 1, run_ = 0;
        }
    }

    // One more unit in the line or row running; the unit is not a line break.
    void lengthen() {
        if (++run_ > longest_) too_long_ = true;
    }

    void unit(char c) {
        any_ = true;
        if (!csv_) {
            if (c == '\n' || c == '\r') run_ = 0;
            else lengthen();
        }
        if (pending_cr_) {
            pending_cr_ = false;
            if (c != '\n') ++ends_;
        }
        if (c == '\n') ++ends_;
        pending_cr_ = c == '\r';
        ended_ = c == '\n' || c == '\r';
        if (csv_) csv_unit(c);
    }

    // As csv_field and the import cut a text into rows.
    void csv_unit(char c) {
        at_row_start_ = false;
        switch (csv_state_) {
        case Csv::after_cr:
            csv_state_ = Csv::field_start;
            if (c == '\n') {
                at_row_start_ = true;
                return;
            }
            [[fallthrough]];
        case Csv::field_start:
            if (c == '"') {
                csv_state_ = Csv::quoted;
                lengthen();
                return;
            }
            unquoted(c);
            return;
        case Csv::quoted:
            if (c == '"') csv_state_ = Csv::quote_seen;
            lengthen();
            return;
        case Csv::quote_seen:
            if (c == '"') {
                csv_state_ = Csv::quoted;
                lengthen();
                return;
            }
            unquoted(c);
            return;
        case Csv::unquoted: unquoted(c); return;
        }
    }
    void unquoted(char c) {
        if (c == ',') {
            csv_state_ = Csv::field_start;
            lengthen();
            return;
        }
        if (c == '\n' || c == '\r') {
            ++row_ends_;
            run_ = 0;
            at_row_start_ = true;
            csv_state_ = c == '\r' ? Csv::after_cr : Csv::field_start;
            return;
        }
        csv_state_ = Csv::unquoted;
        lengthen();
    }

    Units units_;
    bool csv_;
    int odd_byte_ = -1; // the first byte of a UTF-16 unit cut by a piece's end
    std::size_t ends_ = 0;
    bool pending_cr_ = false, ended_ = false, any_ = false;
    std::size_t longest_;
    std::size_t run_ = 0; // units of the line (for CSV the row) running
    bool too_long_ = false, nul_ = false;
    Csv csv_state_ = Csv::field_start;
    std::size_t row_ends_ = 0;
    bool at_row_start_ = true;
};

// Whether the file's text would make more rows than `left` (the rows the
// store can still take),
// holds a line (for CSV a row) longer than max_line_bytes, or a NUL
// (too_large, not_text; 0 when none of these), found by reading it in
// pieces and stopping as soon as it does: a file of gigabytes is refused for
// the cost of its first rows or its first long line, without being held. The import itself counts rows and weighs them
// again on the text it gets; this pass only refuses early, and is not
// needed where the file has fewer bytes than the rows the store can still
// take (a line taking at least one): such a file is held, a few megabytes,
// and weighed as the import cuts it.
std::int32_t weigh_file(int fd, std::size_t file_bytes, bool csv, std::size_t left, std::size_t piece_bytes) {
    if (file_bytes <= left) return 0;
    const std::size_t piece = std::max<std::size_t>(piece_bytes, 4);
    std::vector<char> buffer(piece);
    // Only the size the open found is weighed, as only that much is read.
    std::size_t unread = file_bytes;
    const auto next = [&] {
        const ssize_t got = read_some(fd, buffer.data(), std::min(piece, unread));
        if (got > 0) unread -= static_cast<std::size_t>(got);
        return got;
    };
    ssize_t n = next();
    if (n <= 0) return 0;
    // The byte-order mark says how to read the rest.
    const std::string_view head(buffer.data(), static_cast<std::size_t>(n));
    std::size_t from = 0;
    RowTally::Units units = RowTally::Units::bytes;
    if (head.starts_with("\xEF\xBB\xBF")) {
        from = 3;
    } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        from = 2;
        units = head[0] == '\xFF' ? RowTally::Units::utf16le : RowTally::Units::utf16be;
    }
    // Lines are weighed in the file's own units, and refused only where the
    // GBK text would be longer too: a UTF-16 character outside the BMP takes
    // two units and becomes one byte (the mark of a character GBK cannot
    // hold), a UTF-8 one four.
    const std::size_t longest = max_line_bytes * (from == 3 ? 4 : units == RowTally::Units::bytes ? 1 : 2);
    RowTally tally(units, csv, longest);
    for (;;) {
        tally.add(buffer.data() + from, static_cast<std::size_t>(n) - from);
        if (tally.nul()) return not_text;
        if (tally.too_long()) return too_large;
        if (tally.lines_so_far() > left && (!csv || tally.csv_rows_so_far() > left)) return too_large;
        if (static_cast<std::size_t>(n) < piece || unread == 0) break;
        from = 0;
        n = next();
        if (n <= 0) break;
    }
    if (tally.lines() <= left) return 0;
    return !csv || tally.csv_rows() > left ? too_large : 0;
}

// The longest text a string holds in itself; a longer one is allocated.
const std::size_t short_text = std::string().capacity();

// What an allocation of `bytes` takes of the heap: a word beside it, in
// steps of 16 bytes.
constexpr std::size_t heap_bytes(std::size_t bytes) { return (bytes + sizeof(void*) + 15) / 16 * 16; }

} // namespace

std::int32_t cut_text(const char* data, std::size_t size, const Layout& layout,
                      const std::vector<const ColumnDef*>& defs, std::vector<std::vector<Any>>& cols,
                      std::size_t held) {
    const int ncols = static_cast<int>(defs.size());
    if (ncols == 0) return invalid_argument;
    if (size == 0) return no_rows;
    if (!layout.unheld_marks && std::memchr(data, 0, size)) return not_text;
    // The rows a tab-separated text makes; for CSV a bound, as a quoted
    // field may hold line breaks, and counted as the import cuts it only
    // where the bound would refuse it.
    std::size_t lines = line_count(data, size);
    const std::size_t room = layout.cells / static_cast<std::size_t>(ncols);
    if (held <= room && layout.csv && lines > room - held) lines = csv_row_count(data, data + size);
    if (held > room || lines > room - held) return too_large;
    // Room for every line at once, so a sheet of 50,000 rows is not moved
    // again and again as the columns grow; still at least doubling, so that
    // many small imports stay linear. What those cells cost, with the text
    // they are cut from, is weighed against the budget before a row is made;
    // the long texts the cells hold are added as they are made.
    std::vector<std::size_t> capacities;
    std::size_t cost = size;
    for (auto& col : cols) {
        std::size_t capacity = col.capacity();
        if (capacity < col.size() + lines) capacity = std::min(std::max(col.size() + lines, capacity * 2), room);
        capacities.push_back(capacity);
        cost += capacity * sizeof(Any);
    }
    if (cost > layout.budget) return too_large;
    for (std::size_t c = 0; c < cols.size(); ++c) cols[c].reserve(capacities[c]);
    bool over_budget = false;
    // A field for column c (from 0); false when the column rejects it, or
    // when its text takes the rows past the budget.
    const auto take = [&](int c, std::string_view field) {
        if (layout.unheld_marks && field.find(unheld_mark) != std::string_view::npos) return false;
        Any v;
        if (!parse_cell(*defs[static_cast<std::size_t>(c)], field, v)) return false;
        if (const std::string* s = v.get<std::string>(); s && s->capacity() > short_text) {
            cost += heap_bytes(s->capacity() + 1);
            if (cost > layout.budget) {
                over_budget = true;
                return false;
            }
        }
        cols[static_cast<std::size_t>(c)].push_back(std::move(v));
        return true;
    };
    const auto cut_back = [&] {
        for (auto& col : cols) col.resize(held);
    };
    const auto refuse = [&] {
        cut_back();
        return over_budget ? too_large : invalid_input;
    };
    const auto refuse_long = [&] {
        cut_back();
        return too_large;
    };
    std::int32_t added = 0;
    const char* p = data;
    const char* const end = data + size;
    std::string scratch;
    while (p < end) {
        const char* e = p; // where the row's last line ends
        if (layout.csv) {
            const char* const row = p;
            int c = 0;
            for (;; ++c) {
                std::string_view field;
                if (!csv_field(p, end, scratch, field)) return refuse();
                if (static_cast<std::size_t>(p - row) > layout.max_line_bytes) return refuse_long();
                if (c < ncols && !take(c, field)) return refuse();
                if (p == end || *p != ',') break;
                ++p;
            }
            for (++c; c < ncols; ++c) cols[static_cast<std::size_t>(c)].emplace_back();
            e = p;
        } else {
            while (e < end && *e != '\n' && *e != '\r') ++e;
            if (static_cast<std::size_t>(e - p) > layout.max_line_bytes) return refuse_long();
            const char* f = p;
            for (int c = 0; c < ncols; ++c) {
                if (f > e) {
                    cols[static_cast<std::size_t>(c)].emplace_back();
                    continue;
                }
                const char* t = static_cast<const char*>(std::memchr(f, '\t', static_cast<std::size_t>(e - f)));
                if (!t) t = e;
                if (!take(c, std::string_view(f, static_cast<std::size_t>(t - f)))) return refuse();
                f = t + 1;
            }
        }
        ++added;
        if (e == end) break;
        p = (*e == '\r' && e + 1 < end && e[1] == '\n') ? e + 2 : e + 1;
    }
    return added;
}

std::int32_t read_file(const std::string& filename, std::size_t rows_left, const Limits& limits, std::string& content,
                       Layout& layout) {
    const RegularFile file = OpenRegular(native_path(filename));
    if (file.as != Opened::regular) return cannot_open;
    const int fd = file.fd;
    const auto refuse = [fd](std::int32_t code) {
        ::close(fd);
        return code;
    };
    // The size is the one the open file had: what the text is held in is
    // never sized again from a file that another program may resize.
    if (file.size > max_file_bytes) return refuse(too_large);
    const auto size = static_cast<std::size_t>(file.size);
    // The kind of a file is its name's ending, as the desktop has it.
    const bool csv = filename.size() >= 4 && Lower(Right(filename, 4)) == ".csv";
    if (const std::int32_t code = weigh_file(fd, size, csv, rows_left, limits.piece_bytes); code != 0)
        return refuse(code);
    if (limits.before_read) limits.before_read();
    if (::lseek(fd, 0, SEEK_SET) != 0) return refuse(read_error);
    content.assign(size, '\0');
    const ssize_t got = read_some(fd, content.data(), size);
    ::close(fd);
    // Cut short while it was read; one that grew is read as it was weighed.
    if (got < 0 || static_cast<std::size_t>(got) != size) return read_error;
    if (content.empty()) return empty_source;
    layout = Layout{};
    layout.csv = csv;
    layout.max_line_bytes = max_line_bytes;
    layout.budget = limits.budget;
    layout.cells = limits.cells;
    return decode_marked(content, layout);
}

} // namespace rt::import
