// The text a cell gives when it is copied (the value mode of both readers):
// whole numbers in plain digits, others with up to 15 significant digits,
// dates "yyyy-mm-dd" with a time when there is one. The shown mode goes
// through the number formats (numfmt.h) instead.
#pragma once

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
// A number as an .xlsx file writes it ("13800138000", "5000.50") in its
// copied text without going through a double, which is what most cells are:
// false when it has an exponent or more digits than a double keeps, for
// number_text to handle.
bool plain_number_text(std::string_view v, std::string& out);

} // namespace rt::sheet
