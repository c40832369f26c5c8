// Text that comes from a workbook (cell texts, shared strings, sheet names,
// format codes) in GBK, by one rule for both readers, so that a sign reads
// the same from .xls and .xlsx, in a cell and in a format code. The yen and
// yuan sign U+00A5, which GBK lacks, becomes GBK's full-width sign (U+FFE5):
// amounts typed on a Chinese system carry it, and a "?" in its place would
// put a question mark before the amount in every message of a mail-merge.
#pragma once

#include <string>
#include <string_view>

namespace rt::sheet {

enum class TextForm {
    utf8,    // .xlsx parts; .xls texts decoded from a code page
    utf16le, // .xls unicode strings stored two bytes a character
    latin1,  // .xls unicode strings stored one byte a character (U+0000-U+00FF)
};

// A character GBK cannot hold, and bytes that are no character of the form,
// become `unheld`. ASCII passes through untouched, without the converter.
std::string workbook_text_gbk(std::string_view text, TextForm form, std::string_view unheld = "?");

// A format code as a workbook writes it (UTF-8; the .xls reader decodes its
// UTF-16 or code-page codes to UTF-8 first) in GBK, as format_number reads
// it; "" for General. The yen and yuan sign (U+00A5), which GBK lacks, is
// GBK's full-width sign; any other sign GBK lacks shows as a "?" that stays
// a sign: escaped where it stands bare, so that it never becomes a digit
// placeholder. One pass over the code, however long.
std::string format_code_gbk(std::string_view utf8);

// The code page a font's character set names (a BIFF5 FONT record's charset
// byte), 0 for one that names none: the default and symbol sets, OEM, Mac.
unsigned charset_codepage(unsigned charset);

} // namespace rt::sheet
