// What an open keeps of an .xlsx workbook for its life, each piece taken
// from the workbook's budget at what it holds and each kind capped, and the
// text a cell of it shows.
#pragma once

#include "runtime/sheet/copied_text.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/numfmt.h"
#include "runtime/sheet/shared_strings.h"
#include "runtime/sheet/spreadsheet.h"
#include "runtime/sheet/xlsx/xlsx_value_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace rt::sheet::xlsx {

// What a string costs besides itself: the block of a text too long to be
// held in place.
inline std::size_t heap_bytes(const std::string& s) {
    static const std::size_t in_place = std::string().capacity();
    return s.capacity() > in_place ? s.capacity() + 1 : 0;
}
// A node of a std::map besides its value: its colour and three links.
inline constexpr std::size_t map_node_bytes = 4 * sizeof(void*);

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

// The kept things: the workbook part's relationships, each sheet's name
// and part (a pointer to its relationship's target, held once however many
// sheets name it), the shared strings, the number formats, each distinct
// code once, and the cell styles.
struct XlsxBook {
    XlsxBook(ReadBudget& budget, bool shown) : budget(budget), shown(shown) {}
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    // A format code into formats, its cost taken from the budget when it is new.
    bool add_format(const std::string& code, std::size_t& index);
    // Whether a cell of style s shows a date, and its style's format.
    bool date_style(long s) const;
    const NumberFormat& format_of(long s) const;
    // Whether a number of style s shows as the file writes it when it is
    // written as it shows: General, or in the copied text no date.
    bool number_as_written(long s) const { return shown ? format_of(s).general() : !date_style(s); }
    // A number (or date serial) of a cell of this style into out.
    void number_cell(double d, long style, std::string& out) const;
    // The text of a finished cell, empty for none; false when the cell names
    // a shared string the workbook lacks. A text that stands as it is (a
    // shared string, a number as the file writes it) is viewed where it
    // lies, not copied; any other is made in `out`, which the answer views.
    // `lasting` tells a text that stays while the workbook lives (a shared
    // string) from one that the next cell's read overwrites.
    bool cell_text(std::string_view type, long style, const std::string& v, bool has_v, const std::string& inline_text,
                   std::string& out, std::string_view& text, bool& lasting) const;

    static constexpr signed char ask_format = -1;

    ReadBudget& budget;
    bool shown = false;
    Relationships rels; // the workbook part's
    std::vector<std::string> names;
    std::vector<const std::string*> parts; // of each sheet: a target in rels, or null for none
    SharedStrings strings;
    bool strings_read = false;
    std::vector<signed char> date_styles; // of each cell style: 1 dates, 0 not, ask_format: ask its format
    FormatTable formats;
    std::size_t formats_kept = 1;           // the codes in formats, General among them
    std::vector<std::size_t> style_formats; // of each cell style, its format in formats
    bool date1904 = false;
    bool have_view = false;
    int active = 0;
};

// A cell's text is made in line in each cell's read: as a call from the
// sheet's state it costs bench/mailmerge_bench BM_SheetReaderOnly a
// twentieth.
inline bool XlsxBook::date_style(long s) const {
    if (s < 0 || static_cast<std::size_t>(s) >= date_styles.size()) return false;
    const signed char d = date_styles[static_cast<std::size_t>(s)];
    return d == ask_format ? format_of(s).is_date() : d != 0;
}

inline const NumberFormat& XlsxBook::format_of(long s) const {
    return formats.at(s >= 0 && static_cast<std::size_t>(s) < style_formats.size()
                          ? style_formats[static_cast<std::size_t>(s)]
                          : FormatTable::general_index);
}

inline bool XlsxBook::cell_text(std::string_view type, long style, const std::string& v, bool has_v,
                                const std::string& inline_text, std::string& out, std::string_view& text,
                                bool& lasting) const {
    text = {};
    lasting = false;
    if (type == "inlineStr") {
        out = to_gbk(inline_text);
        if (shown) out = format_of(style).text(out);
        text = out;
        return true;
    }
    if (!has_v) return true;
    if (type == "s") {
        if (v.empty()) return true; // <v/>: some writers leave an empty text cell so
        const long i = to_long(v, -1);
        if (!strings_read || i < 0 || static_cast<std::size_t>(i) >= strings.size()) return false;
        text = strings[static_cast<std::size_t>(i)];
        lasting = !shown || format_of(style).general();
        if (!lasting) text = out = format_of(style).text(text);
        return true;
    }
    if (type == "str" || type == "e") {
        out = to_gbk(v);
        if (shown && type == "str") out = format_of(style).text(out);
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
        if (date && dated && date1904) serial -= 1462; // the 1904 system's day 0 is 1904-01-01
        if (!date || serial < 0) out = to_gbk(v);
        else number_cell(serial, style, out);
        text = out;
        return true;
    }
    // What the cell shows, its format applied (General for none), or
    // its value as copied.
    if (number_as_written(style)) {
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

} // namespace rt::sheet::xlsx
