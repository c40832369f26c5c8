/*
 * Decodes the texts of BIFF records into GBK or UTF-8. BIFF8 unicode strings are read through
 * Pieces into a Utf16Text, which keeps one-byte text as stored until a two-byte piece widens it.
 * BIFF5 texts are raw code-page bytes converted through UTF-8. TextCoding picks between the two
 * per workbook for names, format codes and cell texts.
 */
#include "runtime/sheet/xls/xls_text.h"

#include "runtime/gbk.h"
#include "runtime/sheet/workbook_text.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rt::sheet::xls {

std::string Utf16Text::gbk() const {
    return wide_ ? workbook_text_gbk(units_, TextForm::utf16le) : workbook_text_gbk(latin1_, TextForm::latin1);
}

std::string Utf16Text::utf8() const {
    if (wide_) return utf16_to_utf8(units_, ByteOrder::little, "\xEF\xBF\xBD");
    // Narrow text is widened by pairing each byte with a zero high byte, so each byte becomes the
    // code point of the same value.
    std::string units;
    for (char c : latin1_) {
        units += c;
        units += '\0';
    }
    return utf16_to_utf8(units, ByteOrder::little, "\xEF\xBF\xBD");
}

bool read_unicode(Pieces& in, Utf16Text& text) {
    unsigned count, flags;
    if (!in.u16(count)) return false;
    // A text of no characters whose record ends at its length, without the
    // option byte, as some writers give an empty cell: the office program
    // reads it as empty.
    if (count == 0 && in.at_end()) return true;
    if (!in.u8(flags)) return false;
    // Option byte bits: 1 means two bytes a character, 0x08 a run count follows, 0x04 a phonetic
    // block size follows; both sizes come before the characters and their bytes are skipped after
    // them.
    unsigned runs = 0;
    std::uint32_t extended = 0;
    if ((flags & 0x08) && !in.u16(runs)) return false;
    if ((flags & 0x04) && !in.u32(extended)) return false;
    if (!in.chars(count, (flags & 1) != 0, text)) return false;
    // Each run takes 4 bytes; the count is widened to 64 bits so 65535 runs times 4 cannot
    // overflow.
    return in.skip(std::uint64_t{runs} * 4) && in.skip(extended);
}

bool read_unicode(Pieces& in, std::string& gbk) {
    Utf16Text text;
    if (!read_unicode(in, text)) return false;
    gbk = text.gbk();
    return true;
}

std::string codepage_utf8(std::string_view raw, unsigned codepage) {
    return codepage_to_utf8(raw, codepage, "\xEF\xBF\xBD");
}

std::string codepage_text(std::string_view raw, unsigned codepage) {
    // Code page 936 text is already GBK and passes through untouched.
    if (codepage == 936) return std::string(raw);
    return workbook_text_gbk(codepage_to_utf8(raw, codepage, "?"), TextForm::utf8);
}

bool TextCoding::short_string(const unsigned char* p, std::size_t size, std::string& out) const {
    if (size < 1) return false;
    const std::size_t count = p[0];
    if (!biff8) {
        // Written as size - 1 so it cannot wrap, size 0 being refused above; e.g. size 5 holds a
        // count of 4 but not 5.
        if (size - 1 < count) return false;
        out = codepage_text(std::string_view(reinterpret_cast<const char*>(p + 1), count), codepage);
        return true;
    }
    if (size < 2) {
        // No characters, and no option byte for them.
        out.clear();
        return count == 0;
    }
    const bool wide = p[1] & 1;
    // count is at most 255, so count * 2 cannot overflow; the characters start after the length
    // and option bytes.
    if (size - 2 < count * (wide ? 2 : 1)) return false;
    Utf16Text text;
    if (wide) text.wide(p + 2, count);
    else text.narrow(p + 2, count);
    out = text.gbk();
    return true;
}

bool TextCoding::format_code(std::string_view bytes, std::string& out) const {
    std::string utf8;
    if (biff8) {
        Pieces in({bytes});
        Utf16Text text;
        if (!read_unicode(in, text)) return false;
        utf8 = text.utf8();
    } else {
        // Same bound as a BIFF5 short string: the length byte plus that many bytes must fit.
        if (bytes.empty() || bytes.size() - 1 < static_cast<unsigned char>(bytes[0])) return false;
        utf8 = codepage_utf8(bytes.substr(1, static_cast<unsigned char>(bytes[0])), codepage);
    }
    out = format_code_gbk(utf8);
    return true;
}

bool TextCoding::record_text(const Record& r, std::size_t skip, Records& in, std::string& out) const {
    Pieces p = with_continues(r, in);
    if (!p.skip(skip)) return false;
    if (biff8) return read_unicode(p, out);
    unsigned count;
    std::string raw;
    if (!p.u16(count) || !p.bytes(count, raw)) return false;
    out = codepage_text(raw, codepage);
    return true;
}

} // namespace rt::sheet::xls
