#include "runtime/sheet/xlsx_reader.h"

#include "runtime/sheet/limits.h"
#include "runtime/sheet/memory_zip.h"
#include "runtime/sheet/numfmt.h"
#include "runtime/sheet/shared_strings.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/xml_guard.h"

#include <libxml/parser.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace rt::sheet {

namespace {

// One zip archive, open for the workbook's life.
class Archive {
public:
    explicit Archive(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
    explicit Archive(std::unique_ptr<MemoryZip> memory) : memory_(std::move(memory)), zip_(memory_->open()) {}
    ~Archive() {
        if (zip_) unzClose(zip_);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    bool ok() const { return zip_ != nullptr; }
    unzFile handle() const { return zip_; }
    // Makes the named entry current: exact name first, then without regard to case.
    bool locate(const std::string& name) const {
        return unzLocateFile(zip_, name.c_str(), 1) == UNZ_OK || unzLocateFile(zip_, name.c_str(), 2) == UNZ_OK;
    }

private:
    std::unique_ptr<MemoryZip> memory_; // the bytes of an archive read from memory
    unzFile zip_;
};

// The largest part, inflated. An office program's sheet of a million rows
// of ten short cells is about 450 MB of XML, the largest real part there
// is; past this the part is taken for damaged (a few kilobytes of zip
// inflate to a gigabyte of elements, which would hold the reader for many
// seconds only to give nothing a clerk could use).
constexpr std::uint64_t max_part_bytes = std::uint64_t{768} << 20;

// The most elements a read may meet, over every part it reads. An office
// program's sheet of a million rows of twenty cells holds about 41 million
// (a cell and its value, and the rows); the parser takes some 50 to 80 ns
// over each, so a part of small empty elements that its size cap lets
// through (192 million in 768 MiB) would hold the reader for ten seconds
// before it was refused. An open reads the shared strings (two elements an
// item, a few more a rich run) and the small parts, and a sheet's read
// follows it: the open is held to half a read's count, so both at their
// caps stay within seconds.
constexpr std::uint64_t max_read_elements = std::uint64_t{1} << 26;
constexpr std::uint64_t max_open_elements = std::uint64_t{1} << 25;
// The small parts (relationships, workbook, styles) together: an office
// program's largest, the styles of 64,000 cell styles, hold a few hundred
// thousand elements.
constexpr std::uint64_t max_small_part_elements = std::uint64_t{1} << 22;

// What one open or one read of the workbook may spend over every part it
// reads: the time left, the elements left, and why a part was given up on
// when it was not for its XML.
struct ReadGuard {
    explicit ReadGuard(std::uint64_t elements = max_read_elements) : elements_left(elements) {}
    ReadDeadline deadline;
    bool too_slow = false;
    std::uint64_t elements_left;
    std::uint64_t small_part_elements_left = max_small_part_elements;
};

// The current zip entry as libxml2 pulls it: inflated in large pieces and
// handed out in the few kilobytes the parser asks for at a time, so that the
// inflater is called a few dozen times for a large sheet, not thousands.
// Only the entry's end tells whether its checksum holds. Each piece is
// judged before the parser sees any of it: the attributes of its start tags
// counted (through the parse's rt::XmlGuard), the part's size and the
// deadline checked.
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
    bool finish() {
        if (open_) {
            if (inflated_.empty()) inflated_.resize(inflate_chunk);
            int n;
            while ((n = unzReadCurrentFile(zip_.handle(), inflated_.data(), static_cast<unsigned>(inflated_.size()))) > 0) {
                total_ += static_cast<std::uint64_t>(n);
                if (total_ > max_part_bytes || out_of_time()) {
                    n = -1;
                    break;
                }
            }
            open_ = false;
            if (n < 0 || unzCloseCurrentFile(zip_.handle()) != UNZ_OK) failed_ = true;
        }
        return !failed_;
    }
    // libxml2's input read callback, with this as its context.
    static int read_cb(void* ctx, char* buffer, int len) {
        auto* self = static_cast<EntryInput*>(ctx);
        if (self->pos_ == self->filled_) {
            if (!self->open_) return 0;
            const int n = self->inflate();
            if (n < 0) {
                self->failed_ = true;
                return -1;
            }
            if (n == 0) {
                self->open_ = false;
                if (unzCloseCurrentFile(self->zip_.handle()) != UNZ_OK) {
                    self->failed_ = true;
                    return -1;
                }
                return 0;
            }
        }
        const std::size_t k = std::min(static_cast<std::size_t>(len), self->filled_ - self->pos_);
        std::memcpy(buffer, self->inflated_.data() + self->pos_, k);
        self->pos_ += k;
        return static_cast<int>(k);
    }

private:
    // The next piece of the entry, judged; its size, 0 at the end, or -1
    // when the entry does not inflate or the piece is refused.
    int inflate() {
        if (inflated_.empty()) inflated_.resize(inflate_chunk);
        const int n = unzReadCurrentFile(zip_.handle(), inflated_.data(), static_cast<unsigned>(inflated_.size()));
        pos_ = 0;
        filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (n <= 0) return n;
        total_ += static_cast<std::uint64_t>(n);
        if (total_ > max_part_bytes || out_of_time() || !xml_.feed({inflated_.data(), filled_})) return -1;
        return n;
    }
    bool out_of_time() {
        if (guard_.deadline.passed()) guard_.too_slow = true;
        return guard_.too_slow;
    }

    static constexpr std::size_t inflate_chunk = 256 * 1024;
    const Archive& zip_;
    ReadGuard& guard_;
    rt::XmlGuard& xml_;
    std::vector<char> inflated_;
    std::size_t pos_ = 0, filled_ = 0;
    std::uint64_t total_ = 0;
    bool opened_ = false, open_ = false, failed_ = false;
};

// A whole number as an attribute writes it; one too large for a long is
// kept at the largest, so that a row or style far out of range stays out.
long to_long(std::string_view s, long fallback) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (i == s.size()) return fallback;
    long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return fallback;
        if (v < 100000000000000000L) v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

// The largest text one cell value or string item may hold, as libxml2 bounds
// a text node by default: past it the part is taken for damaged rather than
// grown without end.
constexpr std::size_t max_text = 10000000;

// A code point in UTF-8 into out (room for four bytes); its length.
std::size_t utf8_of(unsigned u, char* out) {
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (u >> 12));
        out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (u >> 18));
    out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (u & 0x3F));
    return 4;
}

// The reference at the start of s ("&#38;", "&#x26;", "&amp;" ...): the
// character it stands for and its length; false when none stands there.
bool reference_at(std::string_view s, unsigned& u, std::size_t& length) {
    const std::size_t semi = s.find(';', 1);
    if (semi == std::string_view::npos || semi > 10) return false;
    const std::string_view name = s.substr(1, semi - 1);
    length = semi + 1;
    static constexpr std::pair<std::string_view, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [n, c] : named)
        if (name == n) {
            u = static_cast<unsigned char>(c);
            return true;
        }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    u = 0;
    for (char c : digits) {
        const int d = c >= '0' && c <= '9' ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : -1;
        if (d < 0) return false;
        u = u * (hex ? 16 : 10) + static_cast<unsigned>(d);
        if (u > 0x10FFFF) return false;
    }
    return u != 0 && (u < 0xD800 || u > 0xDFFF);
}

// An attribute's value as it was meant. Without entity substitution
// libxml2's SAX2 parser hands a value over with a reference to "&" (an
// "&amp;" or a character reference) left as "&#38;", for a tree builder to
// resolve later; a sheet named "R&D" would read "R&#38;D". So every value
// read is resolved here, once, into scratch.
std::string_view resolved(std::string_view raw, std::size_t amp, std::string& scratch) {
    scratch.assign(raw.substr(0, amp));
    while (amp < raw.size()) {
        unsigned u;
        std::size_t length;
        if (raw[amp] == '&' && reference_at(raw.substr(amp), u, length)) {
            char utf8[4];
            scratch.append(utf8, utf8_of(u, utf8));
            amp += length;
        } else {
            scratch += raw[amp++];
        }
    }
    return scratch;
}

// An attribute's value as SAX2 hands it over (a start and an end pointer),
// resolved when it holds a reference. Values are mostly a few bytes ("A1",
// "s"), so a loop looks for one rather than a call to memchr.
inline std::string_view attr_value(const xmlChar** attributes, int i, std::string& scratch) {
    const char* start = reinterpret_cast<const char*>(attributes[5 * i + 3]);
    const char* end = reinterpret_cast<const char*>(attributes[5 * i + 4]);
    for (const char* c = start; c != end; ++c)
        if (*c == '&') return resolved(std::string_view(start, static_cast<std::size_t>(end - start)),
                                       static_cast<std::size_t>(c - start), scratch);
    return std::string_view(start, static_cast<std::size_t>(end - start));
}

// A part parsed by libxml2's SAX2 parser pulling the current zip entry
// through an EntryInput, under the rules of rt::XmlGuard: the parser asks
// for the bytes as it goes, so a part of any size is read in one call. The
// handler's callbacks get the state set with set_user(), which reaches the
// parser through its `parser` to end the parse as done (the rest of the part
// is not wanted), or as failed, with its reason. The elements it meets are
// taken from what the open or read has left, a small part's also from what
// the small parts have.
class SaxParser : public rt::XmlGuard {
public:
    SaxParser(const Archive& zip, const std::string& part, const xmlSAXHandler& handler, ReadGuard& guard,
              bool small = false)
        : rt::XmlGuard(small ? std::min(guard.elements_left, guard.small_part_elements_left) : guard.elements_left),
          guard_(guard), small_(small), input_(zip, part, guard, *this) {
        if (!input_.opened()) return;
        attach(xmlCreateIOParserCtxt(const_cast<xmlSAXHandler*>(&handler), nullptr, &EntryInput::read_cb, nullptr,
                                     &input_, XML_CHAR_ENCODING_NONE));
    }
    ~SaxParser() {
        if (context()) xmlFreeParserCtxt(context());
    }

    // Whether the archive holds the part, and whether it is ready to parse.
    bool opened() const { return input_.opened(); }
    bool ok() const { return context() != nullptr; }
    // The parser's own copy of a name: names the callbacks get compare by
    // pointer with it.
    const xmlChar* intern(const char* name) const {
        return xmlDictLookup(context()->dict, reinterpret_cast<const xmlChar*>(name), -1);
    }
    // The state the callbacks get, set before the parse: it interns its
    // names in this parser's dictionary, so it is made after the parser.
    void set_user(void* user) { context()->userData = user; }

    // Fails the parse for a reason other than its XML.
    void refuse(Reason why) {
        reason_ = why;
        fail();
    }
    Reason reason() const { return reason_; }

    // Parses the part to its end or to a stop; false when the XML is
    // malformed (the first error the parser reports), a callback failed it,
    // or the entry does not inflate or does not match its checksum.
    bool run() {
        xmlParseDocument(context());
        guard_.elements_left -= elements();
        if (small_) guard_.small_part_elements_left -= elements();
        if (failed() || input_.failed()) return false;
        return input_.finish();
    }

private:
    ReadGuard& guard_;
    bool small_;
    Reason reason_ = Reason::damaged;
    EntryInput input_;
};

template <class State>
rt::XmlGuard* guard_of(void* user) {
    return static_cast<State*>(user)->parser;
}

// The handler of every part, over the State its callbacks get.
template <class State>
xmlSAXHandler handler_for() {
    xmlSAXHandler h{};
    rt::XmlGuard::install<guard_of<State>>(h);
    h.startElementNs = [](void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                          int nb_attributes, int, const xmlChar** attributes) {
        auto* state = static_cast<State*>(ctx);
        if (state->parser->element_met()) state->start(local, uri, nb_attributes, attributes);
    };
    h.endElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        static_cast<State*>(ctx)->end();
    };
    h.characters = [](void* ctx, const xmlChar* ch, int len) {
        static_cast<State*>(ctx)->text(reinterpret_cast<const char*>(ch), static_cast<std::size_t>(len));
    };
    h.cdataBlock = h.characters;
    return h;
}

bool is(const xmlChar* local, const char* name) { return std::strcmp(reinterpret_cast<const char*>(local), name) == 0; }

// An attribute of a small part's element by its local name, whatever its
// namespace, resolved; "" when absent. With `prefixed`, only an attribute in
// a namespace (r:id) counts.
std::string_view attr_named(const xmlChar** attributes, int nb_attributes, const char* local, std::string& scratch,
                            bool prefixed = false) {
    for (int i = 0; i < nb_attributes; ++i)
        if (is(attributes[5 * i], local) && (!prefixed || attributes[5 * i + 2]))
            return attr_value(attributes, i, scratch);
    return {};
}

// Whether an element is in the spreadsheet's own namespace (either
// edition's), or in none, as some generators write it; an extension's
// element of the same local name (x15:workbookPr) is not.
bool in_main_namespace(const xmlChar* uri) {
    return !uri || is(uri, "http://schemas.openxmlformats.org/spreadsheetml/2006/main") ||
           is(uri, "http://purl.oclc.org/ooxml/spreadsheetml/main");
}

// ---- what the open keeps, and what it costs ---------------------------------

// Caps on what a workbook declares, past what office programs write (at
// most 64,000 cell styles and some 250 number formats of their own; sheet
// names of at most 31 characters, 124 bytes of UTF-8; sheets and
// relationships in the thousands; part names of a few dozen bytes) and past
// what other generators come near (one format to each cell style), so that
// only a damaged or hostile file meets them; past any, the workbook is
// damaged. A name of 1,024 bytes (over 300 Chinese characters) still fits
// a tab.
constexpr std::size_t max_styles = std::size_t{1} << 18;
constexpr std::size_t max_number_formats = std::size_t{1} << 16;
constexpr std::size_t max_sheets = std::size_t{1} << 16;
constexpr std::size_t max_relationships = std::size_t{1} << 17; // in one part: a sheet's, and a few dozen others
constexpr std::size_t max_sheet_name_bytes = 1024;
constexpr std::size_t max_part_name_bytes = 1024;
constexpr std::size_t max_relationship_id_bytes = 255;
// Shared-string items: a million rows of sixteen distinct texts. More is
// refused as too large, as more text than the table's cap is.
constexpr std::size_t max_shared_strings = std::size_t{1} << 24;

// What a string costs besides itself: the block of a text too long to be
// held in place.
std::size_t heap_bytes(const std::string& s) {
    static const std::size_t in_place = std::string().capacity();
    return s.capacity() > in_place ? s.capacity() + 1 : 0;
}
// A node of a std::map besides its value: its colour and three links.
constexpr std::size_t map_node_bytes = 4 * sizeof(void*);

// Room for one more in a vector the workbook keeps, its growth taken from
// the budget first; false, and nothing grown, when the budget cannot hold it.
template <class T>
bool room_for_one_more(std::vector<T>& v, ReadBudget& budget) {
    if (v.size() < v.capacity()) return true;
    const std::size_t grown = std::max<std::size_t>(16, v.capacity() * 2);
    if (!budget.take((grown - v.capacity()) * sizeof(T))) return false;
    v.reserve(grown);
    return true;
}

enum class RelKind : unsigned char { other, office_document, styles, shared_strings };

struct Relationship {
    RelKind kind = RelKind::other;
    std::string target; // the part it names, resolved
};
using Relationships = std::map<std::string, Relationship, std::less<>>;

std::string folder_of(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string rels_part_of(const std::string& part) {
    const std::string folder = folder_of(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

RelKind kind_of(std::string_view type) {
    if (ends_with(type, "/officeDocument")) return RelKind::office_document;
    if (ends_with(type, "/styles")) return RelKind::styles;
    if (ends_with(type, "/sharedStrings")) return RelKind::shared_strings;
    return RelKind::other;
}

// The target of the first relationship of a kind, by id; "" for none.
std::string first_target(const Relationships& rels, RelKind kind) {
    for (const auto& [id, rel] : rels)
        if (rel.kind == kind) return rel.target;
    return {};
}

// The relationships of a part, by id, into `rels`, each charged to the
// budget; or, for the package's own (`rels` null), only the target of the
// first office document by id into `office`, which is all that is wanted of
// them.
struct RelsState {
    RelsState(SaxParser& p, const std::string& source, Relationships* rels, ReadBudget& budget,
              std::string* office = nullptr)
        : parser(&p), source(source), rels(rels), budget(budget), office(office) {}
    SaxParser* parser;
    const std::string& source;
    Relationships* rels;
    ReadBudget& budget;
    std::string* office;
    std::string office_id;
    bool office_found = false;
    std::size_t count = 0;
    std::string scratch;

    void start(const xmlChar* local, const xmlChar*, int n, const xmlChar** attributes) {
        if (!is(local, "Relationship")) return;
        if (++count > max_relationships) return parser->refuse(Reason::damaged);
        if (attr_named(attributes, n, "TargetMode", scratch) == "External") return;
        const RelKind kind = kind_of(attr_named(attributes, n, "Type", scratch));
        std::string id(attr_named(attributes, n, "Id", scratch));
        const std::string_view target = attr_named(attributes, n, "Target", scratch);
        if (id.size() > max_relationship_id_bytes || target.size() > max_part_name_bytes)
            return parser->refuse(Reason::damaged);
        if (!rels) {
            if (kind == RelKind::office_document && (!office_found || id < office_id)) {
                office_found = true;
                office_id = std::move(id);
                *office = resolve_target(source, std::string(target));
            }
            return;
        }
        auto [it, added] = rels->try_emplace(std::move(id));
        it->second = {kind, resolve_target(source, std::string(target))};
        if (!budget.take((added ? map_node_bytes + sizeof(Relationships::value_type) + heap_bytes(it->first) : 0) +
                         heap_bytes(it->second.target)))
            parser->refuse(Reason::too_large);
    }
    void end() {}
    void text(const char*, std::size_t) {}
};

// "AB12" -> column 28; 0 when the reference holds no letters.
std::int32_t column_of(std::string_view ref) {
    std::int32_t col = 0;
    for (char c : ref) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + (c - 'A' + 1);
        if (col > max_columns) return max_columns + 1;
    }
    return col;
}

// Most numbers are written as they show: at most 15 digits, the first not
// 0, and a fraction, if any, not ending in 0. One pass over the text tells;
// the general rule below takes several (bench/mailmerge_bench
// BM_SheetReaderOnly, which also shows the call it would cost out of line).
[[gnu::always_inline]] inline bool written_as_shown(std::string_view v) {
    if (!v.empty() && v[0] == '-') v.remove_prefix(1);
    if (v.empty() || v.size() > 15 || v[0] < '1' || v[0] > '9') return false;
    // One test a digit, the point's own only past the digits.
    bool point = false;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (static_cast<unsigned char>(v[i] - '0') > 9) {
            if (v[i] != '.' || point) return false;
            point = true;
        }
    return !point || (v.back() != '0' && v.back() != '.');
}

// A number as the file writes it ("13800138000", "5000.50") copied without
// going through a double, which is what most cells are: false when it has an
// exponent or more digits than a double keeps, for number_text to handle.
bool plain_number_text(const std::string& v, std::string& out) {
    if (written_as_shown(v)) {
        out.assign(v);
        return true;
    }
    std::size_t i = 0, n = v.size();
    const bool negative = n > 0 && v[0] == '-';
    if (negative) ++i;
    const std::size_t int_start = i;
    while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
    const std::size_t int_end = i;
    std::size_t frac_start = i, frac_end = i;
    if (i < n && v[i] == '.') {
        frac_start = ++i;
        while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
        frac_end = i;
    }
    if (i != n || (int_end == int_start && frac_end == frac_start)) return false;
    std::size_t lead = int_start;
    while (lead < int_end && v[lead] == '0') ++lead;
    while (frac_end > frac_start && v[frac_end - 1] == '0') --frac_end;
    std::size_t significant = (int_end - lead) + (frac_end - frac_start);
    if (lead == int_end) { // no whole part: leading zeros of the fraction do not count
        std::size_t z = frac_start;
        while (z < frac_end && v[z] == '0') ++z;
        significant = frac_end - z;
    }
    if (significant > 15) return false;
    out.clear();
    if (lead == int_end && frac_end == frac_start) {
        out = "0";
        return true;
    }
    if (negative) out += '-';
    if (lead == int_end) out += '0';
    else out.append(v, lead, int_end - lead);
    if (frac_end > frac_start) {
        out += '.';
        out.append(v, frac_start, frac_end - frac_start);
    }
    return true;
}

// A run of one to `most` digits at s[i], read on past it; false when none.
bool digits_at(std::string_view s, std::size_t& i, long& v, std::size_t most) {
    const std::size_t start = i;
    v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < most) v = v * 10 + (s[i++] - '0');
    return i > start && (i == s.size() || s[i] < '0' || s[i] > '9');
}

// "10:30", "10:30:05" or "10:30:05.25" from s[i] to the end (a "Z" may
// close it) as a fraction of a day; false for anything else, a time past
// 23:59:59 included.
bool iso_time(std::string_view s, std::size_t i, double& day_fraction) {
    long h = 0, m = 0, sec = 0;
    if (!digits_at(s, i, h, 2) || i == s.size() || s[i++] != ':' || !digits_at(s, i, m, 2)) return false;
    double part = 0;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!digits_at(s, i, sec, 2)) return false;
        if (i < s.size() && s[i] == '.') {
            double scale = 0.1;
            for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) part += (s[i] - '0') * scale;
        }
    }
    if (i < s.size() && s[i] == 'Z') ++i;
    if (i != s.size() || h > 23 || m > 59 || sec > 59) return false;
    day_fraction = (static_cast<double>(h * 3600 + m * 60 + sec) + part) / 86400.0;
    return true;
}

// "2024-03-09", "2024-03-09T10:30:00" or a time alone ("10:30:00", also
// after a "T"), the ISO 8601 text of a cell of type d, as a serial in the
// 1900 system; `dated` tells whether it has a date. False for anything
// else: a day the calendar lacks, or one outside the years a sheet shows.
bool iso_serial(std::string_view s, double& serial, bool& dated) {
    std::size_t i = 0;
    long y = 0, mo = 0, d = 0;
    dated = s.find('-') != std::string_view::npos;
    if (!dated) return iso_time(s, !s.empty() && s[0] == 'T' ? 1 : 0, serial);
    if (!digits_at(s, i, y, 5) || i == s.size() || s[i++] != '-' || !digits_at(s, i, mo, 2) || i == s.size() ||
        s[i++] != '-' || !digits_at(s, i, d, 2))
        return false;
    if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    const long long day = day_serial(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d));
    const CivilDate back = civil_date(day, false);
    if (day < 0 || back.year != y || back.month != mo || back.day != d) return false;
    double time = 0;
    if (i < s.size() && (s[i] != 'T' || !iso_time(s, i + 1, time))) return false;
    serial = static_cast<double>(day) + time;
    return true;
}

// The value of an escape _xHHHH_ at i; false when none stands there.
bool escape_at(const std::string& s, std::size_t i, unsigned& unit) {
    if (s.size() - i < 7 || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const char c = s[k];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        unit = unit * 16 + static_cast<unsigned>(d);
    }
    return true;
}

// Text as office programs write it in a workbook's XML: a character that XML
// cannot carry, or that would be read as a line end, as _xHHHH_ (a carriage
// return is _x000D_), and an underscore that would start such a form as
// _x005F_. Decoded in place from `from` on, in one pass: what an escape gives
// is never longer than it. A surrogate pair is two escapes; half a pair is
// U+FFFD, and NUL, which no cell text holds, is left out.
void unescape(std::string& s, std::size_t from = 0) {
    std::size_t i = s.find("_x", from);
    if (i == std::string::npos) return;
    std::size_t out = i;
    while (i < s.size()) {
        unsigned u;
        if (!escape_at(s, i, u)) {
            s[out++] = s[i++];
            continue;
        }
        i += 7;
        if (u >= 0xD800 && u < 0xDC00) {
            unsigned low;
            if (escape_at(s, i, low) && low >= 0xDC00 && low < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 7;
            } else {
                u = 0xFFFD;
            }
        } else if (u >= 0xDC00 && u < 0xE000) {
            u = 0xFFFD;
        }
        if (u == 0) continue;
        char utf8[4];
        const std::size_t n = utf8_of(u, utf8);
        s.replace(out, n, utf8, n);
        out += n;
    }
    s.resize(out);
}

// The shared-string items into the workbook's table: each item's text, its
// rich-text runs joined, its phonetic runs left out and its escapes
// decoded. Items wait in UTF-8, each closed by a NUL (which XML text cannot
// hold), until about a mebibyte of them goes to the table in one GBK
// conversion, and what the table grows by is taken from the workbook's
// budget. The table's caps are checked as the text arrives and as each item
// ends (an empty one costs its place too), so a part that holds more is
// given up on as soon as it passes them.
struct StringsState {
    StringsState(SaxParser& p, SharedStrings& table, ReadBudget& budget)
        : parser(&p), table(table), budget(budget), charged(table.memory()), si(p.intern("si")), t(p.intern("t")),
          rPh(p.intern("rPh")) {}
    SaxParser* parser;
    SharedStrings& table;
    ReadBudget& budget;
    std::size_t charged; // of the table's memory
    const xmlChar *si, *t, *rPh;
    std::string pending;
    std::size_t pending_items = 0, item_start = 0;
    // Depths of the open item, phonetic run and text element; 0 for none.
    int depth = 0, si_depth = 0, rph_depth = 0, t_depth = 0;

    static constexpr std::size_t flush_size = std::size_t{1} << 20;

    void start(const xmlChar* local, const xmlChar*, int, const xmlChar**) {
        ++depth;
        if (!si_depth) {
            if (local == si) {
                si_depth = depth;
                item_start = pending.size();
            }
        } else if (!rph_depth && !t_depth) {
            if (local == rPh) rph_depth = depth;
            else if (local == t) t_depth = depth;
        }
    }
    void end() {
        if (depth == 0) return; // after a fatal error the parser may report what it never opened
        if (depth == t_depth) {
            t_depth = 0;
        } else if (depth == rph_depth) {
            rph_depth = 0;
        } else if (depth == si_depth) {
            if (table.size() + pending_items >= max_shared_strings ||
                !table.fits(pending.size() - pending_items, pending_items + 1))
                return parser->refuse(Reason::too_large);
            unescape(pending, item_start);
            pending += '\0';
            ++pending_items;
            si_depth = 0;
            if (pending.size() >= flush_size) flush();
        }
        --depth;
    }
    void text(const char* s, std::size_t n) {
        if (!t_depth || depth != t_depth) return;
        if (pending.size() - item_start + n > max_text) return parser->fail();
        // The text in UTF-8 is never shorter than in GBK.
        if (!table.fits(pending.size() - pending_items + n, pending_items + 1)) return parser->refuse(Reason::too_large);
        pending.append(s, n);
    }
    // The waiting items into the table; they fit, as checked on their way.
    void flush() {
        table.add_block(to_gbk(pending));
        pending.clear();
        pending_items = 0;
        const std::size_t memory = table.memory();
        if (!budget.take(memory - charged)) parser->refuse(Reason::too_large);
        charged = memory;
    }
};

// The cells of the row being read, handed out when the row ends, so that
// a sheet of any length holds one row at a time. A cell views its text
// where it lies: a shared string shown as it is in the workbook's table,
// any other text in blocks that are never grown, so that a view stays valid
// until the row has gone out and no text is ever moved. Every text is taken
// from the workbook's budget as it comes, so a row cannot hold more than
// the budget allows. Cells come in column order from every known writer;
// a row that breaks it is put in order before it goes out, the last write
// of a cell winning.
class RowCells {
public:
    explicit RowCells(ReadBudget& budget) : budget_(budget) {}
    RowCells(const RowCells&) = delete;
    RowCells& operator=(const RowCells&) = delete;

    // A cell whose text is copied here; false, and nothing kept, when the
    // budget cannot take it.
    bool copy(std::int32_t column, std::string_view text) {
        if (!budget_.take(text.size())) return false;
        if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(block_size, text.size()));
        }
        std::string& block = blocks_.back();
        const std::size_t at = block.size();
        block.append(text);
        place(column, std::string_view(block).substr(at));
        return true;
    }
    // A cell whose text lies where it stays while the row is read (the
    // shared strings); false when the budget cannot take it.
    bool view(std::int32_t column, std::string_view text) {
        if (!budget_.take(text.size())) return false;
        place(column, text);
        return true;
    }

    bool empty() const { return cells_.empty(); }
    // The row's cells, in column order, one for each column.
    const std::vector<CellView>& cells() {
        if (!in_order_) put_in_order();
        return cells_;
    }
    // Ready for the next row; a block that one long text took is given back.
    void clear() {
        cells_.clear();
        in_order_ = true;
        if (blocks_.size() > 1) blocks_.resize(1);
        if (!blocks_.empty()) blocks_.front().clear();
    }

private:
    static constexpr std::size_t block_size = std::size_t{64} << 10;

    // In line in each cell's way out (bench/mailmerge_bench BM_SheetReaderOnly).
    [[gnu::always_inline]] void place(std::int32_t column, std::string_view text) {
        if (!cells_.empty() && column <= cells_.back().column) in_order_ = false;
        cells_.push_back({column, text});
        // A row that names its cells again and again holds no more than
        // twice the columns there are.
        if (!in_order_ && cells_.size() >= 2 * static_cast<std::size_t>(max_columns)) put_in_order();
    }
    [[gnu::noinline]] void put_in_order() {
        std::stable_sort(cells_.begin(), cells_.end(),
                         [](const CellView& a, const CellView& b) { return a.column < b.column; });
        std::size_t out = 0;
        for (std::size_t i = 0; i < cells_.size(); ++i)
            if (i + 1 == cells_.size() || cells_[i + 1].column != cells_[i].column) cells_[out++] = cells_[i];
        cells_.resize(out);
        in_order_ = true;
    }

    ReadBudget& budget_;
    std::vector<std::string> blocks_;
    std::vector<CellView> cells_;
    bool in_order_ = true;
};

class XlsxWorkbook final : public Workbook {
public:
    XlsxWorkbook(const std::string& path, CellText text) : zip_(path), shown_(text == CellText::shown) {}
    XlsxWorkbook(std::unique_ptr<MemoryZip> memory, CellText text)
        : zip_(std::move(memory)), shown_(text == CellText::shown) {}

    // Reads what the workbook keeps for its life: its sheets, the parts
    // they lie in, the styles and the shared strings, each charged to the
    // budget. Every part it reads takes from one count of elements and one
    // deadline.
    bool load(std::string& error);

    const std::vector<std::string>& sheet_names() const override { return names_; }
    int active_sheet() const override { return active_; }

    bool read_sheet(int sheet, const RowSink& sink, std::string& error) override;

private:
    friend struct SheetState;
    friend struct WorkbookState;
    friend struct StylesState;

    bool damaged(std::string& error) const {
        error = reason(guard_.too_slow ? Reason::too_slow : Reason::damaged);
        return false;
    }
    // Why a part's parse failed.
    bool refused(const SaxParser& p, std::string& error) const {
        error = reason(guard_.too_slow ? Reason::too_slow : p.reason());
        return false;
    }

    // Parses a small part with a State made of the parser and `args`; a
    // part the archive lacks is none (`found` false).
    template <class State, class... Args>
    bool read_small_part(const std::string& part, bool& found, std::string& error, Args&&... args) {
        static const xmlSAXHandler handler = handler_for<State>();
        SaxParser p(zip_, part, handler, guard_, true);
        found = p.opened();
        if (!found) return true;
        if (!p.ok()) return damaged(error);
        State state(p, std::forward<Args>(args)...);
        p.set_user(&state);
        return p.run() || refused(p, error);
    }

    bool read_shared_strings(const std::string& part, std::string& error) {
        const xmlSAXHandler handler = handler_for<StringsState>();
        SaxParser p(zip_, part, handler, guard_);
        if (!p.ok()) return damaged(error);
        StringsState state(p, strings_, budget_);
        p.set_user(&state);
        if (!p.run()) return refused(p, error);
        state.flush();
        if (!p.failed()) {
            strings_read_ = true;
            return true;
        }
        return refused(p, error);
    }

    // A format code into formats_, its cost taken from the budget when it is new.
    bool add_format(const std::string& code, std::size_t& index) {
        index = formats_.add(code);
        if (index < formats_kept_) return true;
        ++formats_kept_;
        // The table's entry: a hashed node of the code and its index, a
        // bucket, and the code's place and its format's (read when a cell
        // asks).
        constexpr std::size_t entry_bytes = 2 * sizeof(void*) + sizeof(std::string) + sizeof(std::size_t) +
                                            3 * sizeof(void*);
        return budget_.take(entry_bytes + (code.size() > std::string().capacity() ? code.size() + 1 : 0));
    }

    bool date_style(long s) const {
        if (s < 0 || static_cast<std::size_t>(s) >= date_style_.size()) return false;
        const signed char d = date_style_[static_cast<std::size_t>(s)];
        return d == ask_format ? format_of(s).is_date() : d != 0;
    }
    const NumberFormat& format_of(long s) const {
        return formats_.at(s >= 0 && static_cast<std::size_t>(s) < style_formats_.size() ? style_formats_[static_cast<std::size_t>(s)]
                                                                                         : FormatTable::general_index);
    }

    // A number (or date serial) of a cell of this style into out.
    void number_cell(double d, long style, std::string& out) const {
        if (shown_) out = format_of(style).number(d, date1904_);
        else out = date_style(style) ? date_text(d, date1904_) : number_text(d);
    }

    // The text of a finished cell, empty for none; false when the cell names
    // a shared string the workbook lacks. A text that stands as it is (a
    // shared string, a number as the file writes it) is viewed where it
    // lies, not copied; any other is made in `out`, which the answer views.
    // `lasting` tells a text that stays while the workbook lives (a shared
    // string) from one that the next cell's read overwrites.
    bool cell_text(std::string_view type, long style, const std::string& v, bool has_v,
                   const std::string& inline_text, std::string& out, std::string_view& text, bool& lasting) const {
        text = {};
        lasting = false;
        if (type == "inlineStr") {
            out = to_gbk(inline_text);
            if (shown_) out = format_of(style).text(out);
            text = out;
            return true;
        }
        if (!has_v) return true;
        if (type == "s") {
            if (v.empty()) return true; // <v/>: some writers leave an empty text cell so
            const long i = to_long(v, -1);
            if (!strings_read_ || i < 0 || static_cast<std::size_t>(i) >= strings_.size()) return false;
            text = strings_[static_cast<std::size_t>(i)];
            lasting = !shown_ || format_of(style).general();
            if (!lasting) text = out = format_of(style).text(text);
            return true;
        }
        if (type == "str" || type == "e") {
            out = to_gbk(v);
            if (shown_ && type == "str") out = format_of(style).text(out);
            text = out;
            return true;
        }
        if (type == "b") {
            text = v == "1" || v == "true" ? "TRUE" : "FALSE";
            return true;
        }
        if (type == "d") {
            // A date as its serial, which its format shows (General the
            // serial itself); one that is no date shows as written.
            double serial = 0;
            bool dated = false;
            const bool date = iso_serial(v, serial, dated);
            if (date && dated && date1904_) serial -= 1462; // the 1904 system's day 0 is 1904-01-01
            if (!date || serial < 0) out = to_gbk(v);
            else number_cell(serial, style, out);
            text = out;
            return true;
        }
        // What the cell shows, its format applied (General for none), or
        // its value as copied.
        if (shown_ ? format_of(style).general() : !date_style(style)) {
            if (written_as_shown(v)) {
                text = v;
                return true;
            }
            if (plain_number_text(v, out)) {
                text = out;
                return true;
            }
        }
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (end == v.c_str()) out = to_gbk(v);
        else number_cell(d, style, out);
        text = out;
        return true;
    }

    static constexpr signed char ask_format = -1;

    Archive zip_;
    bool shown_ = false;
    ReadGuard guard_;
    std::string workbook_part_;
    Relationships rels_; // the workbook part's
    std::vector<std::string> names_;
    std::vector<const std::string*> parts_; // of each sheet: a target in rels_, or null for none
    SharedStrings strings_;
    bool strings_read_ = false;
    std::vector<signed char> date_style_; // of each cell style: 1 dates, 0 not, ask_format: ask its format
    FormatTable formats_;
    std::size_t formats_kept_ = 1; // the codes in formats_, General among them
    std::vector<std::size_t> style_formats_; // of each cell style, its format in formats_
    bool date1904_ = false;
    bool have_view_ = false;
    int active_ = 0;
};

// The workbook part: the date system, the active tab, and each sheet's name
// and part, kept and charged to the budget. A sheet's part is a target of
// the workbook's relationships, held once however many sheets name it.
struct WorkbookState {
    WorkbookState(SaxParser& p, XlsxWorkbook& book) : parser(&p), book(book) {}
    SaxParser* parser;
    XlsxWorkbook& book;
    bool any = false;
    std::vector<bool> hidden;
    std::string scratch;

    void start(const xmlChar* local, const xmlChar* uri, int n, const xmlChar** attributes) {
        any = true;
        if (is(local, "workbookPr") && in_main_namespace(uri)) {
            const std::string_view v = attr_named(attributes, n, "date1904", scratch);
            book.date1904_ = v == "1" || v == "true";
        } else if (is(local, "workbookView") && !book.have_view_) {
            book.have_view_ = true;
            book.active_ = static_cast<int>(to_long(attr_named(attributes, n, "activeTab", scratch), 0));
        } else if (is(local, "sheet")) {
            sheet(n, attributes);
        }
    }
    void end() {}
    void text(const char*, std::size_t) {}

    void sheet(int n, const xmlChar** attributes) {
        std::string name(attr_named(attributes, n, "name", scratch));
        if (name.size() > max_sheet_name_bytes || book.names_.size() == max_sheets)
            return parser->refuse(Reason::damaged);
        unescape(name);
        const auto it = book.rels_.find(attr_named(attributes, n, "id", scratch, true));
        const std::string_view state = attr_named(attributes, n, "state", scratch);
        hidden.push_back(state == "hidden" || state == "veryHidden");
        ReadBudget& budget = book.budget_;
        if (!room_for_one_more(book.names_, budget) || !room_for_one_more(book.parts_, budget))
            return parser->refuse(Reason::too_large);
        book.names_.push_back(to_gbk(name));
        book.parts_.push_back(it == book.rels_.end() ? nullptr : &it->second.target);
        if (!budget.take(heap_bytes(book.names_.back()))) parser->refuse(Reason::too_large);
    }
};

// The number formats and the cell styles. Codes go to the workbook's
// formats as written, each distinct one once, however many cell styles use
// it; whether a style shows dates is asked of its format when a cell needs
// it.
struct StylesState {
    StylesState(SaxParser& p, XlsxWorkbook& book) : parser(&p), book(book) {}
    SaxParser* parser;
    XlsxWorkbook& book;
    std::map<long, std::size_t> own; // the file's format ids, to their index in the formats
    std::size_t codes = 0;
    // Depths of the element and of the open cellXfs; 0 for none.
    int depth = 0, xfs_depth = 0;
    std::string scratch;

    void start(const xmlChar* local, const xmlChar*, int n, const xmlChar** attributes) {
        ++depth;
        if (is(local, "numFmt")) {
            const std::string_view code = attr_named(attributes, n, "formatCode", scratch);
            if (code.size() > max_format_code_bytes || ++codes > max_number_formats)
                return parser->refuse(Reason::damaged);
            std::size_t index;
            if (!book.add_format(format_code_gbk(code), index)) return parser->refuse(Reason::too_large);
            own[to_long(attr_named(attributes, n, "numFmtId", scratch), -1)] = index;
        } else if (is(local, "cellXfs")) {
            if (!xfs_depth) xfs_depth = depth;
        } else if (xfs_depth && is(local, "xf")) {
            style(n, attributes);
        }
    }
    void end() {
        if (depth == xfs_depth) xfs_depth = 0;
        if (depth > 0) --depth;
    }
    void text(const char*, std::size_t) {}

    void style(int n, const xmlChar** attributes) {
        if (book.style_formats_.size() == max_styles) return parser->refuse(Reason::damaged);
        if (!room_for_one_more(book.date_style_, book.budget_) || !room_for_one_more(book.style_formats_, book.budget_))
            return parser->refuse(Reason::too_large);
        const long id = to_long(attr_named(attributes, n, "numFmtId", scratch), 0);
        const auto it = own.find(id);
        if (it != own.end()) {
            book.date_style_.push_back(XlsxWorkbook::ask_format);
            book.style_formats_.push_back(it->second);
            return;
        }
        // Built-in ids are small; any other names no format and shows General.
        const int builtin = id > 0 && id < 1000 ? static_cast<int>(id) : 0;
        std::size_t index;
        if (!book.add_format(builtin_format_code(builtin), index)) return parser->refuse(Reason::too_large);
        book.date_style_.push_back(is_date_format(builtin, "") ? 1 : 0);
        book.style_formats_.push_back(index);
    }
};

bool XlsxWorkbook::load(std::string& error) {
    guard_ = ReadGuard(max_open_elements);
    if (!zip_.ok()) {
        error = reason(Reason::not_workbook);
        return false;
    }
    // The package's relationships name the workbook part; a missing rels
    // part is no error (the usual name stands), a damaged one is.
    bool found;
    const std::string package;
    std::string office;
    if (!read_small_part<RelsState>(rels_part_of(package), found, error, package, nullptr, budget_, &office))
        return false;
    workbook_part_ = office.empty() ? "xl/workbook.xml" : office;
    if (!read_small_part<RelsState>(rels_part_of(workbook_part_), found, error, workbook_part_, &rels_, budget_))
        return false;
    if (!zip_.locate(workbook_part_)) {
        error = reason(Reason::not_workbook);
        return false;
    }
    {
        static const xmlSAXHandler handler = handler_for<WorkbookState>();
        SaxParser p(zip_, workbook_part_, handler, guard_, true);
        if (!p.ok()) return damaged(error);
        WorkbookState state(p, *this);
        p.set_user(&state);
        if (!p.run()) return refused(p, error);
        if (!state.any) return damaged(error);
        if (active_ < 0 || static_cast<std::size_t>(active_) >= names_.size()) active_ = 0;
        // A hidden sheet is never the one the user sees: the first visible
        // one stands in for it.
        if (!state.hidden.empty() && state.hidden[static_cast<std::size_t>(active_)]) {
            const auto visible = std::find(state.hidden.begin(), state.hidden.end(), false);
            if (visible != state.hidden.end()) active_ = static_cast<int>(visible - state.hidden.begin());
        }
    }
    // A missing styles part: numbers show as General.
    const std::string styles = first_target(rels_, RelKind::styles);
    if (!styles.empty() && !read_small_part<StylesState>(styles, found, error, *this)) return false;
    // Strings that are named but missing make the workbook damaged only
    // when a cell names one (cell_text): one of inline strings reads.
    const std::string strings = first_target(rels_, RelKind::shared_strings);
    if (!strings.empty() && zip_.locate(strings) && !read_shared_strings(strings, error)) return false;
    return true;
}

// An attribute's value as SAX2 hands it over, its references unresolved.
std::string_view raw_value(const xmlChar** attributes, int i) {
    const char* start = reinterpret_cast<const char*>(attributes[5 * i + 3]);
    return std::string_view(start, static_cast<std::size_t>(reinterpret_cast<const char*>(attributes[5 * i + 4]) - start));
}

// Reads the rows of the first sheetData, each handed to the sink when it
// ends; the part is read to the end of its rows, or until the sink has had
// enough. The sink is called from inside the parser, so what it throws (a
// caller's copy running out of memory) is held and thrown again once the
// parser has returned, never through it.
struct SheetState {
    SheetState(SaxParser& p, const XlsxWorkbook& book, ReadBudget& budget, const RowSink& sink)
        : parser(&p), book(book), sink(sink), cells(budget), sheetData(p.intern("sheetData")), row(p.intern("row")),
          c(p.intern("c")), v(p.intern("v")), t(p.intern("t")), r(p.intern("r")), s(p.intern("s")),
          rPh(p.intern("rPh")) {}
    SaxParser* parser;
    const XlsxWorkbook& book;
    const RowSink& sink;
    RowCells cells;
    const xmlChar *sheetData, *row, *c, *v, *t, *r, *s, *rPh;
    // Depths of the open sheetData, row, cell, phonetic run and value or
    // text element; 0 for none.
    int depth = 0, data_depth = 0, row_depth = 0, cell_depth = 0, rph_depth = 0, capture_depth = 0;
    bool data_seen = false;
    bool over_budget = false;
    // The parse was ended (failed, done, or the sink stopped it): nothing
    // more goes to the sink, whatever the parser still reports.
    bool halted = false;
    std::exception_ptr thrown;
    std::string* capture = nullptr;
    std::int32_t row_number = 0, column = 0;
    long style = -1;
    bool has_v = false;
    // Reused from cell to cell, so that a cell costs no allocation of its own.
    std::string type, value, inline_text, shown, scratch;

    void start(const xmlChar* local, const xmlChar*, int nb_attributes, const xmlChar** attributes) {
        if (halted) return;
        try {
            ++depth;
            if (!data_depth) {
                if (!data_seen && local == sheetData) {
                    data_depth = depth;
                    data_seen = true;
                }
            } else if (!row_depth) {
                if (local == row) begin_row(nb_attributes, attributes);
            } else if (!cell_depth) {
                if (depth == row_depth + 1 && local == c) begin_cell(nb_attributes, attributes);
            } else if (!rph_depth && !capture_depth) {
                if (local == v) {
                    has_v = true;
                    capture = &value;
                    capture_depth = depth;
                } else if (local == t) {
                    capture = &inline_text;
                    capture_depth = depth;
                } else if (local == rPh) {
                    rph_depth = depth;
                }
            }
        } catch (...) {
            hold_thrown();
        }
    }

    void end() {
        if (halted || depth == 0) return; // after a fatal error the parser may report what it never opened
        try {
            if (depth == capture_depth) {
                capture_depth = 0;
            } else if (depth == rph_depth) {
                rph_depth = 0;
            } else if (depth == cell_depth) {
                end_cell();
                cell_depth = 0;
            } else if (depth == row_depth) {
                end_row();
                row_depth = 0;
            } else if (depth == data_depth) {
                data_depth = 0;
                stop(); // what follows the rows is not wanted
            }
            --depth;
        } catch (...) {
            hold_thrown();
        }
    }

    void text(const char* ch, std::size_t n) {
        if (halted || !capture_depth || depth != capture_depth) return;
        if (capture->size() + n > max_text) return fail();
        try {
            capture->append(ch, n);
        } catch (...) {
            hold_thrown();
        }
    }

    void stop() {
        halted = true;
        parser->stop();
    }
    void fail() {
        halted = true;
        parser->fail();
    }
    void hold_thrown() {
        thrown = std::current_exception();
        fail();
    }

    // The row's number: its r attribute, else the one after the last.
    void begin_row(int nb_attributes, const xmlChar** attributes) {
        row_depth = depth;
        long rr = row_number + 1;
        for (int i = 0; i < nb_attributes; ++i)
            if (attributes[5 * i] == r) rr = to_long(attr_value(attributes, i, scratch), row_number + 1);
        row_number = rr < 1 ? 0 : rr > max_rows ? max_rows + 1 : static_cast<std::int32_t>(rr);
        column = 0;
        cells.clear();
    }

    // The cell's column: its r attribute, else the one after the last.
    void begin_cell(int nb_attributes, const xmlChar** attributes) {
        cell_depth = depth;
        std::int32_t next = column + 1;
        type.clear();
        style = -1;
        // A cell's reference and style are read from their values as the
        // parser hands them over: the only reference it leaves unresolved is
        // one to "&" (see attr_value), which ends a column's letters or a
        // style's digits as the "&" itself would, so resolving them first
        // changes nothing and costs a look over every value
        // (bench/mailmerge_bench BM_SheetReaderOnly).
        for (int i = 0; i < nb_attributes; ++i) {
            const xmlChar* name = attributes[5 * i];
            if (name == r) {
                const std::string_view ref = raw_value(attributes, i);
                if (!ref.empty()) next = column_of(ref);
            } else if (name == t) {
                type.assign(attr_value(attributes, i, scratch));
            } else if (name == s) {
                style = to_long(raw_value(attributes, i), -1);
            }
        }
        column = next;
        value.clear();
        inline_text.clear();
        has_v = false;
    }

    // A cell with a text joins its row, wherever it stands in it.
    void end_cell() {
        if (row_number < 1 || row_number > max_rows || column < 1 || column > max_columns) return;
        if (!inline_text.empty()) unescape(inline_text);
        std::string_view text;
        bool lasting = false;
        if (!book.cell_text(type, style, value, has_v, inline_text, shown, text, lasting)) return fail();
        if (text.empty()) return;
        if (!(lasting ? cells.view(column, text) : cells.copy(column, text))) {
            over_budget = true;
            fail();
        }
    }

    void end_row() {
        if (cells.empty()) return;
        if (!sink(row_number, cells.cells())) stop();
        cells.clear();
    }
};

bool XlsxWorkbook::read_sheet(int sheet, const RowSink& sink, std::string& error) {
    if (sheet < 0 || static_cast<std::size_t>(sheet) >= parts_.size() || !parts_[sheet] || parts_[sheet]->empty()) {
        error = reason(Reason::no_sheet);
        return false;
    }
    guard_ = ReadGuard{};
    const xmlSAXHandler handler = handler_for<SheetState>();
    SaxParser p(zip_, *parts_[sheet], handler, guard_);
    if (!p.ok()) return damaged(error);
    SheetState state(p, *this, budget_, sink);
    p.set_user(&state);
    const bool ok = p.run();
    if (state.thrown) std::rethrow_exception(state.thrown);
    if (state.over_budget) {
        error = reason(Reason::too_large);
        return false;
    }
    if (!ok) return damaged(error);
    return true;
}

} // namespace


std::string resolve_target(const std::string& source_part, const std::string& target) {
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : folder_of(source_part) + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

std::unique_ptr<Workbook> open_xlsx(const std::string& native_path, std::string& error, CellText text) {
    auto book = std::make_unique<XlsxWorkbook>(native_path, text);
    if (!book->load(error)) return nullptr;
    return book;
}

std::unique_ptr<Workbook> open_xlsx_bytes(std::string bytes, std::string& error, CellText text) {
    auto book = std::make_unique<XlsxWorkbook>(std::make_unique<MemoryZip>(std::move(bytes)), text);
    if (!book->load(error)) return nullptr;
    return book;
}

} // namespace rt::sheet
