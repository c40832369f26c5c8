// The texts of a BIFF workbook's records: BIFF8 writes unicode strings (an
// option byte telling one or two bytes a character, rich-text runs and a
// phonetic block after the characters), BIFF5 8-bit text in the workbook's
// code page. Every text comes out GBK by the workbooks' one rule.
#pragma once

#include "runtime/sheet/xls/xls_records.h"
#include "runtime/sheet/xls/xls_utf16_text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rt::sheet::xls {

// A BIFF8 unicode string (16-bit length) from the pieces, with its rich-text
// runs and phonetic block stepped over.
bool read_unicode(Pieces& in, Utf16Text& text);
bool read_unicode(Pieces& in, std::string& gbk);

// 8-bit text of a BIFF5 workbook in its code page, as UTF-8.
std::string codepage_utf8(std::string_view raw, unsigned codepage);
// The same text in GBK: GBK as it is, any other code page by the rule of
// every workbook text.
std::string codepage_text(std::string_view raw, unsigned codepage);

// How a workbook writes its texts: BIFF8 unicode, or BIFF5 bytes of a code page.
struct TextCoding {
    bool biff8 = true;
    unsigned codepage = 1252;

    // An 8-bit-length name: BIFF8 unicode, BIFF5 in the code page.
    bool short_string(const unsigned char* p, std::size_t size, std::string& out) const;
    // The code of a FORMAT record's body after its id, as format_number
    // reads it: BIFF8 unicode with a 16-bit length, BIFF5 in the code page
    // with an 8-bit one, both through format_code_gbk.
    bool format_code(std::string_view bytes, std::string& out) const;
    // The 16-bit-length text of a cell record (LABEL, RSTRING, STRING),
    // `skip` bytes into its body, which goes on in the CONTINUE records
    // after it when it is long: BIFF8 starts each piece of the characters
    // with an option byte, BIFF5 runs its 8-bit characters straight on.
    bool record_text(const Record& r, std::size_t skip, Records& in, std::string& out) const;
};

} // namespace rt::sheet::xls
