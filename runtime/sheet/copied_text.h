// The text a cell gives when it is copied (the value mode of both readers):
// whole numbers in plain digits, others with up to 15 significant digits,
// dates "yyyy-mm-dd" with a time when there is one. The shown mode goes
// through the number formats (numfmt.h) instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rt::sheet {

// The copied text of a number and of a date serial (1900 or 1904 system).
std::string number_text(double value);
std::string date_text(double serial, bool date1904);
// Whether a cell of this number format shows a date or time: the built-in
// date formats, or a format code with date or time parts outside quotes,
// escapes and brackets.
bool is_date_format(int numfmt_id, const std::string& code);

// Most numbers are written as they show: at most 15 digits, the first not
// 0, and a fraction, if any, not ending in 0. One pass over the text tells;
// plain_number_text's general rule takes several (bench/mailmerge_bench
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

// A number as an .xlsx file writes it ("13800138000", "5000.50") in its
// copied text without going through a double, which is what most cells are:
// false when it has an exponent or more digits than a double keeps, for
// number_text to handle.
bool plain_number_text(std::string_view v, std::string& out);

} // namespace rt::sheet
