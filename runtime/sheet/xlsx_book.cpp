#include "runtime/sheet/xlsx_book.h"

#include "runtime/sheet/xlsx_value_text.h"

#include <cstdlib>

namespace rt::sheet::xlsx {

bool XlsxBook::add_format(const std::string& code, std::size_t& index) {
    index = formats.add(code);
    if (index < formats_kept) return true;
    ++formats_kept;
    // The table's entry: a hashed node of the code and its index, a
    // bucket, and the code's place and its format's (read when a cell
    // asks).
    constexpr std::size_t entry_bytes = 2 * sizeof(void*) + sizeof(std::string) + sizeof(std::size_t) +
                                        3 * sizeof(void*);
    return budget.take(entry_bytes + (code.size() > std::string().capacity() ? code.size() + 1 : 0));
}

bool XlsxBook::date_style(long s) const {
    if (s < 0 || static_cast<std::size_t>(s) >= date_styles.size()) return false;
    const signed char d = date_styles[static_cast<std::size_t>(s)];
    return d == ask_format ? format_of(s).is_date() : d != 0;
}

const NumberFormat& XlsxBook::format_of(long s) const {
    return formats.at(s >= 0 && static_cast<std::size_t>(s) < style_formats.size()
                          ? style_formats[static_cast<std::size_t>(s)]
                          : FormatTable::general_index);
}

void XlsxBook::number_cell(double d, long style, std::string& out) const {
    if (shown) out = format_of(style).number(d, date1904);
    else out = date_style(style) ? date_text(d, date1904) : number_text(d);
}

bool XlsxBook::cell_text(std::string_view type, long style, const std::string& v, bool has_v,
                         const std::string& inline_text, std::string& out, std::string_view& text, bool& lasting) const {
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
    if (shown ? format_of(style).general() : !date_style(style)) {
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
