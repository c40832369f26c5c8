// The text a cell gives when it is copied (the value mode of both readers):
// whole numbers in plain digits, others with up to 15 significant digits,
// dates "yyyy-mm-dd" with a time when there is one. The shown mode goes
// through the number formats (numfmt.h) instead.
#pragma once

#include <string>

namespace rt::sheet {

// The copied text of a number and of a date serial (1900 or 1904 system).
std::string number_text(double value);
std::string date_text(double serial, bool date1904);
// Whether a cell of this number format shows a date or time: the built-in
// date formats, or a format code with date or time parts outside quotes,
// escapes and brackets.
bool is_date_format(int numfmt_id, const std::string& code);

} // namespace rt::sheet
