#include "runtime/sheet/xls_reader.h"

#include "runtime/sheet/xls/biff_decryption.h"
#include "runtime/sheet/biff_records.h"
#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/copied_text.h"
#include "runtime/gbk.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/numfmt.h"
#include "runtime/sheet/package_decryption.h"
#include "runtime/sheet/shared_strings.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/workbook_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt::sheet {

namespace {

// A cell names its XF by a 16-bit index, so no cell can use a style past
// the 65,536th; office programs write a few thousand at most. More marks a
// damaged (or made-up) workbook, whose styles would only cost memory.
constexpr std::size_t max_styles = 0x10000;
// Sheets likewise: the active tab and a formula's sheet reference are 16-bit
// indexes.
constexpr std::size_t max_sheets = 0x10000;
// Records between two looks at the clock: coarse enough that asking it
// costs nothing next to the records. The first record or row is one of
// them, so a small workbook is timed as well as a large one.
constexpr unsigned deadline_step = 4096;


double le_double(const unsigned char* p) {
    std::uint64_t bits = le32(p) | (std::uint64_t{le32(p + 4)} << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// An RK number: a 30-bit integer or the upper 30 bits of a double, either
// perhaps hundredfold.
double rk_value(std::uint32_t rk) {
    double d;
    if (rk & 2) {
        d = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

std::string error_text(unsigned code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#N/A";
    }
}

// A unicode string gathered piece by piece (a string may change between one
// and two bytes a character at every CONTINUE), made GBK at the end by the
// workbooks' one rule (runtime/sheet/workbook_text.h). Strings of one byte a
// character, nearly all of them, are kept as they are stored: widening them
// only to narrow them again was most of the time a text cost.
class Utf16Text {
public:
    void narrow(const unsigned char* p, std::size_t count) {
        if (!wide_) {
            latin1_.append(reinterpret_cast<const char*>(p), count);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            units_ += static_cast<char>(p[i]);
            units_ += '\0';
        }
    }
    void wide(const unsigned char* p, std::size_t count) {
        if (!wide_) {
            wide_ = true;
            const std::string stored = std::move(latin1_);
            narrow(reinterpret_cast<const unsigned char*>(stored.data()), stored.size());
        }
        units_.append(reinterpret_cast<const char*>(p), 2 * count);
    }
    std::string gbk() const {
        return wide_ ? workbook_text_gbk(units_, TextForm::utf16le) : workbook_text_gbk(latin1_, TextForm::latin1);
    }
    std::string utf8() const {
        if (wide_) return utf16_to_utf8(units_, ByteOrder::little, "\xEF\xBF\xBD");
        std::string units;
        for (char c : latin1_) {
            units += c;
            units += '\0';
        }
        return utf16_to_utf8(units, ByteOrder::little, "\xEF\xBF\xBD");
    }

private:
    std::string latin1_; // while every piece is one byte a character
    std::string units_;  // UTF-16LE, from the first piece of two
    bool wide_ = false;
};

// 8-bit text of a BIFF5 workbook in its code page, as UTF-8.
std::string codepage_utf8(std::string_view raw, unsigned codepage) {
    return codepage_to_utf8(raw, codepage, "\xEF\xBF\xBD");
}

// The same text in GBK: GBK as it is, any other code page by the rule of
// every workbook text.
std::string codepage_text(std::string_view raw, unsigned codepage) {
    if (codepage == 936) return std::string(raw);
    return workbook_text_gbk(codepage_to_utf8(raw, codepage, "?"), TextForm::utf8);
}

// The bodies of a record and the CONTINUE records after it, read as one:
// plain bytes run on across the pieces, while the characters of a string
// that reach into the next piece start there with a new option byte
// telling whether they are one or two bytes wide.
class Pieces {
public:
    explicit Pieces(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

    bool u8(unsigned& v) {
        const unsigned char* p;
        if (!plain(1, p)) return false;
        v = p[0];
        return true;
    }
    bool u16(unsigned& v) {
        unsigned lo, hi;
        if (!u8(lo) || !u8(hi)) return false;
        v = lo | (hi << 8);
        return true;
    }
    bool u32(std::uint32_t& v) {
        unsigned lo, hi;
        if (!u16(lo) || !u16(hi)) return false;
        v = lo | (std::uint32_t{hi} << 16);
        return true;
    }
    bool skip(std::uint64_t n) {
        while (n > 0) {
            if (!next_byte()) return false;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left()));
            at_ += take;
            n -= take;
        }
        return true;
    }
    bool chars(std::size_t count, bool wide, Utf16Text& out) {
        while (count > 0) {
            if (at_ == parts_[part_].size()) {
                // The characters go on in the next piece, after its option
                // byte. A CONTINUE some writers leave empty carries nothing,
                // not even that byte: the characters are in the one after it.
                std::size_t next = part_ + 1;
                while (next < parts_.size() && parts_[next].empty()) ++next;
                if (next == parts_.size()) return false;
                part_ = next;
                at_ = 0;
                wide = (static_cast<unsigned char>(parts_[part_][at_++]) & 1) != 0;
                continue;
            }
            const std::size_t width = wide ? 2 : 1;
            const std::size_t take = std::min(count, left() / width);
            if (take == 0) {
                // Half a character at a piece's end: a stray byte some
                // writers leave when they cut a string across records. Other
                // readers pass it over and go on in the next piece, whose
                // option byte starts the character again; with no piece
                // after it the string is cut off.
                at_ = parts_[part_].size();
                continue;
            }
            const auto* p = reinterpret_cast<const unsigned char*>(parts_[part_].data()) + at_;
            if (wide) out.wide(p, take);
            else out.narrow(p, take);
            at_ += take * width;
            count -= take;
        }
        return true;
    }
    // 8-bit characters that run on across the pieces with no option byte,
    // as BIFF5 continues a text.
    bool bytes(std::size_t count, std::string& out) {
        while (count > 0) {
            if (!next_byte()) return false;
            const std::size_t take = std::min(count, left());
            out.append(parts_[part_].data() + at_, take);
            at_ += take;
            count -= take;
        }
        return true;
    }
    bool at_end() {
        return !next_byte();
    }
    // At a string's start: a piece too short to hold a string's header (3
    // bytes) holds no string, since office programs never split a header
    // across records. Writers leave such slivers behind a table, a lone
    // option byte for characters that never came, or nothing at all; they
    // are passed over.
    void pass_slivers() {
        while (next_byte() && at_ == 0 && parts_[part_].size() < 3) at_ = parts_[part_].size();
    }

private:
    std::size_t left() const { return parts_[part_].size() - at_; }
    // Moves past exhausted pieces; false when none is left.
    bool next_byte() {
        while (part_ < parts_.size() && at_ == parts_[part_].size()) {
            if (part_ + 1 == parts_.size()) return false;
            ++part_;
            at_ = 0;
        }
        return part_ < parts_.size();
    }
    bool plain(std::size_t n, const unsigned char*& p) {
        if (!next_byte() || left() < n) return false;
        p = reinterpret_cast<const unsigned char*>(parts_[part_].data()) + at_;
        at_ += n;
        return true;
    }

    std::vector<std::string_view> parts_;
    std::size_t part_ = 0, at_ = 0;
};

// A BIFF8 unicode string (16-bit length) from the pieces, with its rich-text
// runs and phonetic block stepped over.
bool read_unicode(Pieces& in, Utf16Text& text) {
    unsigned count, flags;
    if (!in.u16(count)) return false;
    // A text of no characters whose record ends at its length, without the
    // option byte, as some writers give an empty cell: the office program
    // reads it as empty.
    if (count == 0 && in.at_end()) return true;
    if (!in.u8(flags)) return false;
    unsigned runs = 0;
    std::uint32_t extended = 0;
    if ((flags & 0x08) && !in.u16(runs)) return false;
    if ((flags & 0x04) && !in.u32(extended)) return false;
    if (!in.chars(count, (flags & 1) != 0, text)) return false;
    return in.skip(std::uint64_t{runs} * 4) && in.skip(extended);
}

bool read_unicode(Pieces& in, std::string& gbk) {
    Utf16Text text;
    if (!read_unicode(in, text)) return false;
    gbk = text.gbk();
    return true;
}

// A record of the stream; `body` points into the stream.
struct Record {
    unsigned type = 0;
    const unsigned char* body = nullptr;
    std::size_t size = 0;
};

class Records {
public:
    Records(const std::string& stream, std::size_t at) : s_(stream), at_(at) {}

    // The next record; false at the stream's end, damaged() when a record
    // claims more bytes than are left.
    bool next(Record& r) {
        if (at_ >= s_.size()) return false;
        if (s_.size() - at_ < 4) {
            damaged_ = true;
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data()) + at_;
        r.type = le16(p);
        r.size = le16(p + 2);
        if (s_.size() - at_ - 4 < r.size) {
            damaged_ = true;
            return false;
        }
        r.body = p + 4;
        at_ += 4 + r.size;
        return true;
    }
    // The type of the record that follows, 0 at the end.
    unsigned peek() const {
        if (at_ >= s_.size() || s_.size() - at_ < 4) return 0;
        return le16(reinterpret_cast<const unsigned char*>(s_.data()) + at_);
    }
    bool damaged() const { return damaged_; }
    // Where the next record starts.
    std::size_t at() const { return at_; }

private:
    const std::string& s_;
    std::size_t at_;
    bool damaged_ = false;
};

// The record and the CONTINUE records right after it, as pieces.
Pieces with_continues(const Record& first, Records& in) {
    std::vector<std::string_view> parts{{reinterpret_cast<const char*>(first.body), first.size}};
    Record r;
    while (in.peek() == rec_continue && in.next(r)) parts.emplace_back(reinterpret_cast<const char*>(r.body), r.size);
    return Pieces(std::move(parts));
}

// The code page of a BIFF5 workbook that names none (no CODEPAGE record),
// as its fonts' character sets name it: writers that leave out CODEPAGE
// still give each FONT the charset its texts were typed in. The first font
// of a national set decides, since a Chinese workbook's ASCII fonts stay in
// the Western set; with only Western fonts it is Windows-1252, and with no
// set named at all it is GBK, the code page of the clerk's own system.
class FontCodePage {
public:
    void see(unsigned charset) {
        const unsigned cp = charset_codepage(charset);
        if (cp == 1252) western_ = true;
        else if (cp != 0 && national_ == 0) national_ = cp;
    }
    unsigned codepage() const { return national_ ? national_ : western_ ? 1252 : 936; }

private:
    unsigned national_ = 0;
    bool western_ = false;
};

// A BOUNDSHEET record, its name still in the bytes of the code page.
struct RawSheet {
    std::uint32_t offset;
    unsigned state, type;
    std::string name_bytes;
};

struct SheetEntry {
    std::string name;
    std::uint32_t offset = 0;
    bool visible = true;
};

// What a cell's number format makes of it: a date or not, and the format
// (in the workbook's FormatTable) the shown text follows.
struct Style {
    std::size_t format = FormatTable::general_index;
    unsigned id = 0;  // the number format's id
    bool own = false; // a FORMAT record's code, not a built-in id's
    // Whether it shows a date, learnt when a cell first asks: a code no
    // number cell uses is never read.
    mutable std::int8_t date = -1;
};

// A cell as its record gives it; its text is made only once the sheet has
// read to its end.
struct RawCell {
    enum Kind : std::uint8_t { number, shared, own };
    std::uint32_t key; // row << 16 | column, both from 0
    Kind kind;
    std::uint16_t xf;    // of a text: its style, or no_style for a boolean or an error
    std::uint32_t index; // the XF of a number, the string of a text
    double value;
    static constexpr std::uint16_t no_style = 0xFFFF;
};

struct SheetCells {
    std::vector<RawCell> cells;
    std::vector<std::string> texts; // the texts of the cells that are not shared strings
};

class XlsWorkbook final : public Workbook {
public:
    explicit XlsWorkbook(CellText mode) : mode_(mode) {}

    bool load(const std::string& path, std::string& error) {
        const ReadDeadline deadline;
        auto in = std::make_unique<std::ifstream>(path, std::ios::binary | std::ios::ate);
        const std::streamoff size = *in ? static_cast<std::streamoff>(in->tellg()) : -1;
        if (size < 0) {
            error = reason(Reason::cannot_open);
            return false;
        }
        // The workbook stream is held whole for the workbook's life, and
        // nearly all of a file is that stream: a file past the budget is
        // refused before a byte of it is read.
        if (static_cast<std::uint64_t>(size) > budget_.cap()) {
            error = reason(Reason::too_large);
            return false;
        }
        CompoundFile file;
        if (!file.parse(std::move(in))) {
            error = reason(Reason::damaged);
            return false;
        }
        // An encrypted office package is a compound document too, holding
        // the encrypted zip in place of a workbook.
        if (file.has_stream("EncryptedPackage") || file.has_stream("EncryptionInfo")) {
            package_ = open_encrypted_package(file, deadline, error, mode_);
            return package_ != nullptr;
        }
        // BIFF8 lives in "Workbook", BIFF5 in "Book".
        const char* name = file.has_stream("Workbook") ? "Workbook" : file.has_stream("Book") ? "Book" : nullptr;
        if (!name) {
            error = reason(Reason::not_workbook);
            return false;
        }
        if (!budget_.take(static_cast<std::size_t>(file.stream_size(name)))) {
            error = reason(Reason::too_large);
            return false;
        }
        if (!file.stream(name, stream_)) {
            error = reason(Reason::damaged);
            return false;
        }
        Reason why = Reason::protected_;
        const StreamCipher cipher = decrypt_workbook_stream(stream_, why, filepass_at_);
        if (cipher == StreamCipher::refused) {
            error = reason(why);
            return false;
        }
        decrypted_ = cipher == StreamCipher::decrypted;
        return read_globals(deadline, error);
    }

    // The workbook that an encrypted package held, once load() has opened it.
    std::unique_ptr<Workbook> take_package() { return std::move(package_); }

    const std::vector<std::string>& sheet_names() const override { return names_; }
    int active_sheet() const override { return active_; }

    bool read_sheet(int sheet, const RowSink& sink, std::string& error) override {
        if (sheet < 0 || static_cast<std::size_t>(sheet) >= sheets_.size()) {
            error = reason(Reason::no_sheet);
            return false;
        }
        const ReadDeadline deadline;
        SheetCells sc;
        std::vector<RawCell>& cells = sc.cells;
        Reason why = Reason::damaged;
        if (!read_cells(sheets_[static_cast<std::size_t>(sheet)].offset, deadline, sc, why)) {
            error = reason(why);
            return false;
        }
        // Cells come in row order from every writer known, but nothing in
        // the format promises it; a cell written twice keeps its last value.
        const auto by_place = [](const RawCell& a, const RawCell& b) { return a.key < b.key; };
        if (!std::is_sorted(cells.begin(), cells.end(), by_place)) std::stable_sort(cells.begin(), cells.end(), by_place);
        std::vector<Cell> row;
        std::vector<CellView> views;
        unsigned rows = 0;
        for (std::size_t i = 0; i < cells.size();) {
            if (rows++ % deadline_step == 0 && deadline.passed()) {
                error = reason(Reason::too_slow);
                return false;
            }
            const std::uint32_t number = cells[i].key >> 16;
            row.clear();
            for (; i < cells.size() && cells[i].key >> 16 == number; ++i) {
                const RawCell& c = cells[i];
                if (i + 1 < cells.size() && cells[i + 1].key == c.key) continue;
                const std::int32_t column = static_cast<std::int32_t>(c.key & 0xFFFF) + 1;
                if (column > max_columns) continue;
                std::string text = c.kind == RawCell::number ? number_cell(c.value, c.index)
                                   : c.kind == RawCell::shared ? text_cell(std::string(strings_[c.index]), c.xf)
                                                               : text_cell(std::move(sc.texts[c.index]), c.xf);
                if (text.empty()) continue;
                // Every text handed out is taken from the workbook's budget
                // (Workbook::read answers a spent one as too large).
                if (!budget_.take(text.size())) return false;
                row.push_back({column, std::move(text)});
            }
            if (row.empty()) continue;
            views.clear();
            for (const Cell& c : row) views.push_back({c.column, c.text});
            if (!sink(static_cast<std::int32_t>(number) + 1, views)) break;
        }
        return true;
    }

private:
    bool biff8() const { return biff8_; }

    std::size_t offset_of(const Record& r) const {
        return static_cast<std::size_t>(r.body - reinterpret_cast<const unsigned char*>(stream_.data())) - 4;
    }
    // A FILEPASS other than the one the decryption started at: the records
    // after it are encrypted where nothing decrypted them. Without a
    // decryption that is a workbook with a password; after one, a damaged
    // stream.
    Reason stray_filepass() const { return decrypted_ ? Reason::damaged : Reason::protected_; }

    // An 8-bit-length name: BIFF8 unicode, BIFF5 in the code page.
    bool short_string(const unsigned char* p, std::size_t size, std::string& out) const {
        if (size < 1) return false;
        const std::size_t count = p[0];
        if (!biff8()) {
            if (size - 1 < count) return false;
            out = codepage_text(std::string_view(reinterpret_cast<const char*>(p + 1), count), codepage_);
            return true;
        }
        if (size < 2) {
            // No characters, and no option byte for them.
            out.clear();
            return count == 0;
        }
        const bool wide = p[1] & 1;
        if (size - 2 < count * (wide ? 2 : 1)) return false;
        Utf16Text text;
        if (wide) text.wide(p + 2, count);
        else text.narrow(p + 2, count);
        out = text.gbk();
        return true;
    }

    // The code of a FORMAT record's body after its id, as format_number
    // reads it: BIFF8 unicode with a 16-bit length, BIFF5 in the code page
    // with an 8-bit one, both through format_code_gbk.
    bool format_code(std::string_view bytes, std::string& out) const {
        std::string utf8;
        if (biff8()) {
            Pieces in({bytes});
            Utf16Text text;
            if (!read_unicode(in, text)) return false;
            utf8 = text.utf8();
        } else {
            if (bytes.empty() || bytes.size() - 1 < static_cast<unsigned char>(bytes[0])) return false;
            utf8 = codepage_utf8(bytes.substr(1, static_cast<unsigned char>(bytes[0])), codepage_);
        }
        out = format_code_gbk(utf8);
        return true;
    }

    // The 16-bit-length text of a cell record (LABEL, RSTRING, STRING),
    // `skip` bytes into its body, which goes on in the CONTINUE records
    // after it when it is long: BIFF8 starts each piece of the characters
    // with an option byte, BIFF5 runs its 8-bit characters straight on.
    bool record_text(const Record& r, std::size_t skip, Records& in, std::string& out) const {
        Pieces p = with_continues(r, in);
        if (!p.skip(skip)) return false;
        if (biff8()) return read_unicode(p, out);
        unsigned count;
        std::string raw;
        if (!p.u16(count) || !p.bytes(count, raw)) return false;
        out = codepage_text(raw, codepage_);
        return true;
    }

    bool read_globals(const ReadDeadline& deadline, std::string& error) {
        Records in(stream_, 0);
        Record r;
        if (!in.next(r) || r.type != rec_bof || r.size < 4) {
            error = reason(in.damaged() || stream_.empty() ? Reason::damaged : Reason::not_workbook);
            return false;
        }
        biff8_ = le16(r.body) != 0x0500;
        std::vector<RawSheet> raw_sheets;
        std::vector<std::pair<unsigned, std::string>> raw_formats;
        unsigned active_tab = 0;
        bool window_seen = false, ended = false, codepage_named = false;
        FontCodePage fonts;
        for (unsigned records = 0; !ended && in.next(r); ++records) {
            if (records % deadline_step == 0 && deadline.passed()) {
                error = reason(Reason::too_slow);
                return false;
            }
            switch (r.type) {
            case rec_filepass:
                if (decrypted_ && offset_of(r) == filepass_at_) break;
                error = reason(stray_filepass());
                return false;
            case rec_codepage:
                if (r.size >= 2) {
                    codepage_ = le16(r.body);
                    codepage_named = true;
                }
                break;
            case rec_font:
                if (!biff8() && r.size >= 13) fonts.see(r.body[12]);
                break;
            case rec_datemode:
                if (r.size >= 2) date1904_ = le16(r.body) == 1;
                break;
            case rec_window1:
                if (!window_seen && r.size >= 12) active_tab = le16(r.body + 10);
                window_seen = true;
                break;
            case rec_boundsheet:
                // One without its offset would shift the tabs after it, and
                // WINDOW1 names the active one by its place.
                if (r.size < 6 || raw_sheets.size() == max_sheets) {
                    error = reason(Reason::damaged);
                    return false;
                }
                raw_sheets.push_back({le32(r.body), r.body[4] & 3u, r.body[5],
                                      std::string(reinterpret_cast<const char*>(r.body + 6), r.size - 6)});
                break;
            case rec_format:
                if (r.size >= 2)
                    raw_formats.emplace_back(le16(r.body), std::string(reinterpret_cast<const char*>(r.body + 2), r.size - 2));
                break;
            case rec_xf:
                if (xf_formats_.size() == max_styles) {
                    error = reason(Reason::damaged);
                    return false;
                }
                // Cells name an XF by its place: one too short to name a
                // format still takes its place, showing General.
                xf_formats_.push_back(r.size >= 4 ? le16(r.body + 2) : 0);
                break;
            case rec_sst:
                if (biff8() && !read_sst(r, in, deadline, error)) return false;
                break;
            case rec_eof:
                ended = true;
                break;
            default:
                break;
            }
        }
        if (!ended) {
            error = reason(Reason::damaged);
            return false;
        }

        if (!codepage_named) codepage_ = fonts.codepage();
        // Names are decoded last: a BIFF5 code page may come after them.
        std::map<unsigned, std::string> formats;
        for (const auto& [id, bytes] : raw_formats) {
            std::string code;
            if (!format_code(bytes, code)) continue;
            if (code.size() > max_format_code_bytes) {
                error = reason(Reason::damaged);
                return false;
            }
            formats[id] = std::move(code);
        }
        read_styles(formats);
        return read_sheet_names(raw_sheets, active_tab, error);
    }

    // The style of each XF. Only the codes an XF names go into the format
    // table, each once however many XFs use it.
    void read_styles(const std::map<unsigned, std::string>& formats) {
        std::map<unsigned, std::size_t> added;
        styles_.reserve(xf_formats_.size());
        for (unsigned id : xf_formats_) {
            const auto code = formats.find(id);
            auto it = added.find(id);
            if (it == added.end())
                it = added.emplace(id, formats_.add(code != formats.end() ? code->second
                                                                          : builtin_format_code(static_cast<int>(id))))
                         .first;
            Style st;
            st.format = it->second;
            st.id = id;
            st.own = code != formats.end();
            styles_.push_back(st);
        }
    }

    // The worksheets' names and the tab the clerk sees first. A name's
    // length is stored in one byte, so none is past 255 characters (office
    // programs write 31): no further cap is needed.
    bool read_sheet_names(const std::vector<RawSheet>& raw_sheets, unsigned active_tab, std::string& error) {
        int first_visible = -1;
        for (std::size_t tab = 0; tab < raw_sheets.size(); ++tab) {
            const RawSheet& s = raw_sheets[tab];
            if (s.type != 0) continue; // charts, macro and module sheets hold no worksheet cells
            SheetEntry e;
            if (!short_string(reinterpret_cast<const unsigned char*>(s.name_bytes.data()), s.name_bytes.size(), e.name) ||
                s.offset >= stream_.size()) {
                error = reason(Reason::damaged);
                return false;
            }
            e.offset = s.offset;
            e.visible = s.state == 0;
            if (e.visible && first_visible < 0) first_visible = static_cast<int>(sheets_.size());
            if (tab == active_tab && e.visible) active_ = static_cast<int>(sheets_.size());
            sheets_.push_back(std::move(e));
            names_.push_back(sheets_.back().name);
        }
        if (sheets_.empty()) {
            error = reason(Reason::no_sheet);
            return false;
        }
        // The tab named active is hidden, a chart or not there: the clerk
        // sees the first visible worksheet.
        if (active_ < 0) active_ = first_visible < 0 ? 0 : first_visible;
        return true;
    }

    // The shared-string table, which CONTINUE records carry on past 8,224
    // bytes, held once and within the table's cap.
    bool read_sst(const Record& r, Records& in, const ReadDeadline& deadline, std::string& error) {
        Pieces p = with_continues(r, in);
        std::uint32_t total, unique;
        if (!p.u32(total) || !p.u32(unique)) {
            error = reason(Reason::damaged);
            return false;
        }
        for (std::uint32_t i = 0; i < unique; ++i) {
            if (i % deadline_step == 0 && deadline.passed()) {
                error = reason(Reason::too_slow);
                return false;
            }
            p.pass_slivers();
            if (p.at_end()) break;
            std::string s;
            if (!read_unicode(p, s)) {
                error = reason(Reason::damaged);
                return false;
            }
            if (!strings_.add(s)) {
                error = reason(Reason::too_large);
                return false;
            }
        }
        return true;
    }

    // A text cell as its style shows it: the format's text section applied.
    std::string text_cell(std::string text, std::uint16_t xf) const {
        if (mode_ != CellText::shown || xf >= styles_.size()) return text;
        const NumberFormat& format = formats_.at(styles_[xf].format);
        return format.general() ? text : format.text(text);
    }

    bool shows_date(const Style& st) const {
        if (st.date < 0)
            st.date = st.own ? formats_.at(st.format).is_date() : is_date_format(static_cast<int>(st.id), std::string());
        return st.date != 0;
    }

    std::string number_cell(double value, unsigned xf) const {
        const Style* st = xf < styles_.size() ? &styles_[xf] : nullptr;
        const NumberFormat& format = formats_.at(st ? st->format : FormatTable::general_index);
        // A built-in date format whose code is not known still shows a date.
        const bool date = st && shows_date(*st);
        if (mode_ == CellText::shown && !(date && format.general())) return format.number(value, date1904_);
        if (date) return date_text(value, date1904_);
        // Whole numbers (mobile numbers, counts) are most cells of a mail-merge
        // sheet, and printf's "%.0f" was most of the time a large sheet took
        // (bench/xls_reader_bench, BM_BigThroughReader): they get the same
        // digits from to_chars.
        if (value == std::floor(value) && std::fabs(value) < 1e15) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
            return std::string(digits, end);
        }
        return number_text(value);
    }

    // Where the sheet a BOUNDSHEET places at `offset` starts: its BOF is
    // there, or some writers point a few bytes past it, into the BOF record
    // or right after it. The records are walked from the stream's start to
    // find the BOF whose bytes reach that far (the globals' own is no
    // sheet's); the offset is kept when none does, and the sheet is refused
    // as damaged there.
    std::size_t sheet_start(std::uint32_t offset) const {
        if (stream_.size() - offset >= 4 && le16(reinterpret_cast<const unsigned char*>(stream_.data()) + offset) == rec_bof)
            return offset;
        Records in(stream_, 0);
        Record r;
        for (std::size_t at = 0; at < offset && in.next(r); at = in.at())
            if (r.type == rec_bof && at > 0 && offset <= in.at()) return at;
        return offset;
    }

    // Every cell of the sheet whose BOF is at `offset`; false with `why`
    // when its records are damaged, the deadline passes or what the cells
    // hold passes the budget: a sheet is gathered whole before its rows go
    // out, so what it holds on the way (each cell and the texts of cells
    // that are no shared string) is taken from the budget too. Cells of
    // charts or objects embedded in the sheet's own substreams are passed
    // over.
    bool read_cells(std::uint32_t offset, const ReadDeadline& deadline, SheetCells& out, Reason& why) {
        why = Reason::damaged;
        Records in(stream_, sheet_start(offset));
        Record r;
        if (!in.next(r) || r.type != rec_bof) return false;
        std::size_t text_bytes = 0, charged = 0;
        const auto charge = [&]() {
            const std::size_t held = out.cells.size() * sizeof(RawCell) + text_bytes;
            if (held > charged && !budget_.take(held - charged)) return false;
            charged = held;
            return true;
        };
        unsigned records = 0;
        int depth = 1;
        // A formula whose text result is in the STRING record that follows.
        bool pending = false;
        std::uint32_t pending_key = 0;
        std::vector<RawCell>& cells = out.cells;
        const auto add_number = [&cells, &pending](std::uint32_t key, double value, unsigned xf) {
            pending = false;
            cells.push_back({key, RawCell::number, 0, xf, value});
        };
        std::uint16_t pending_xf = 0;
        const auto xf_of = [](const unsigned char* body) { return static_cast<std::uint16_t>(le16(body + 4)); };
        const auto add = [&out, &pending, &text_bytes](std::uint32_t key, std::string text,
                                                       std::uint16_t xf = RawCell::no_style) {
            pending = false;
            text_bytes += text.size();
            out.cells.push_back({key, RawCell::own, xf, static_cast<std::uint32_t>(out.texts.size()), 0});
            out.texts.push_back(std::move(text));
        };
        while (depth > 0 && in.next(r)) {
            if (records++ % deadline_step == 0 && deadline.passed()) {
                why = Reason::too_slow;
                return false;
            }
            if (!charge()) {
                why = Reason::too_large;
                return false;
            }
            // Encryption that starts inside a sheet leaves the rest of it
            // unreadable: no cell of it is told.
            if (r.type == rec_filepass) {
                why = stray_filepass();
                return false;
            }
            if (r.type == rec_bof) {
                ++depth;
                continue;
            }
            if (r.type == rec_eof) {
                --depth;
                continue;
            }
            if (depth > 1) continue;
            const unsigned char* b = r.body;
            const std::uint32_t key = r.size >= 4 ? (le16(b) << 16 | le16(b + 2)) : 0;
            switch (r.type) {
            case rec_number:
                if (r.size < 14) return false;
                add_number(key, le_double(b + 6), le16(b + 4));
                break;
            case rec_rk:
                if (r.size < 10) return false;
                add_number(key, rk_value(le32(b + 6)), le16(b + 4));
                break;
            case rec_mulrk: {
                // The numbers, six bytes each, after the row and first
                // column; the last column that closes the record is not
                // needed, and writers leave it out or a byte short or long.
                // Anything longer left after the last whole number is part
                // of a number cut off.
                if (r.size < 4 || (r.size - 4) % 6 > 3) return false;
                const std::uint32_t row = le16(b);
                const std::uint32_t first = le16(b + 2);
                const std::size_t count = (r.size - 4) / 6;
                if (first + count > 0x10000) return false;
                for (std::size_t i = 0; i < count; ++i) {
                    const unsigned char* item = b + 4 + 6 * i;
                    add_number(row << 16 | static_cast<std::uint32_t>(first + i), rk_value(le32(item + 2)), le16(item));
                }
                break;
            }
            case rec_labelsst:
                if (r.size < 10) return false;
                pending = false;
                if (le32(b + 6) < strings_.size()) cells.push_back({key, RawCell::shared, xf_of(b), le32(b + 6), 0});
                break;
            case rec_label:
            case rec_rstring: {
                std::string text;
                if (r.size < 6 || !record_text(r, 6, in, text)) return false;
                add(key, std::move(text), xf_of(b));
                break;
            }
            case rec_boolerr:
                if (r.size < 8) return false;
                add(key, b[7] ? error_text(b[6]) : b[6] ? "TRUE" : "FALSE");
                break;
            case rec_formula:
            case rec_formula_old:
                if (r.size < 20) return false;
                if (le16(b + 12) != 0xFFFF) {
                    add_number(key, le_double(b + 6), le16(b + 4));
                } else if (b[6] == 0) {
                    pending = true;
                    pending_key = key;
                    pending_xf = xf_of(b);
                } else if (b[6] == 1) {
                    add(key, b[8] ? "TRUE" : "FALSE");
                } else if (b[6] == 2) {
                    add(key, error_text(b[8]));
                } else {
                    pending = false; // an empty text
                }
                break;
            case rec_string: {
                if (!pending) break;
                std::string text;
                if (!record_text(r, 0, in, text)) return false;
                add(pending_key, std::move(text), pending_xf);
                break;
            }
            default:
                break;
            }
        }
        if (depth != 0 || in.damaged()) return false;
        if (!charge()) {
            why = Reason::too_large;
            return false;
        }
        return true;
    }

    CellText mode_;
    // The workbook of an encrypted package this compound document held.
    std::unique_ptr<Workbook> package_;
    std::string stream_;
    bool biff8_ = true;
    bool date1904_ = false;
    unsigned codepage_ = 1252;
    std::vector<unsigned> xf_formats_;
    std::vector<Style> styles_;
    FormatTable formats_;
    SharedStrings strings_;
    std::vector<SheetEntry> sheets_;
    std::vector<std::string> names_;
    int active_ = -1;
    bool decrypted_ = false;      // the stream was decrypted: its FILEPASS is read past
    std::size_t filepass_at_ = 0; // where that FILEPASS begins
};

} // namespace

std::unique_ptr<Workbook> open_xls(const std::string& native_path, std::string& error, CellText text) {
    auto book = std::make_unique<XlsWorkbook>(text);
    if (!book->load(native_path, error)) return nullptr;
    if (auto package = book->take_package()) return package;
    return book;
}

} // namespace rt::sheet
