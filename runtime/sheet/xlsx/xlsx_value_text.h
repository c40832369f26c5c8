// The texts of an .xlsx cell's values and of its attributes: whole numbers
// (a row, a style), cell references, ISO dates and times, and the _xHHHH_ escapes of office programs' text.
#pragma once

#include "runtime/sheet/copied_text.h"
#include "runtime/sheet/spreadsheet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt::sheet::xlsx {

// Whether c is a blank as XML has them: space, tab, line feed, carriage return.
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A value without the blanks around it.
void trim_blanks(std::string& s);

// A whole number as an attribute writes it; one too large for a long is
// kept at the largest, so that a row or style far out of range stays out.
inline long to_long(std::string_view s, long fallback) {
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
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

// "AB12" -> column 28; 0 when the reference holds no letters.
inline std::int32_t column_of(std::string_view ref) {
    std::int32_t col = 0;
    for (char c : ref) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') break;
        col = col * 26 + (c - 'A' + 1);
        if (col > max_columns) return max_columns + 1;
    }
    return col;
}

// A code point in UTF-8 into out (room for four bytes); its length.
std::size_t utf8_of(unsigned u, char* out);

// "2024-03-09", "2024-03-09T10:30:00" or a time alone ("10:30:00", also
// after a "T"), the ISO 8601 text of a cell of type d, as a serial in the
// 1900 system; `dated` tells whether it has a date. False for anything
// else: a day the calendar lacks, or one outside the years a sheet shows.
bool iso_serial(std::string_view s, double& serial, bool& dated);

// Text as office programs write it in a workbook's XML: a character that XML
// cannot carry, or that would be read as a line end, as _xHHHH_ (a carriage
// return is _x000D_), and an underscore that would start such a form as
// _x005F_. Decoded in place from `from` on, in one pass: what an escape gives
// is never longer than it. A surrogate pair is two escapes; half a pair is
// U+FFFD, and NUL, which no cell text holds, is left out.
void unescape(std::string& s, std::size_t from = 0);

} // namespace rt::sheet::xlsx
