#include "runtime/sheet/workbook_text.h"

#include "runtime/gbk.h"

#include <algorithm>

namespace rt::sheet {

namespace {

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 with every U+00A5 made U+FFE5.
std::string utf8_full_width_yen(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\xC2' && i + 1 < utf8.size() && utf8[i + 1] == '\xA5') {
            out += "\xEF\xBF\xA5";
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::string from_utf8(std::string_view utf8, std::string_view unheld) {
    if (ascii(utf8)) return std::string(utf8);
    if (utf8.find("\xC2\xA5") == std::string_view::npos) return utf8_to_gbk(utf8, unheld);
    return utf8_to_gbk(utf8_full_width_yen(utf8), unheld);
}

// UTF-16LE: ASCII narrowed by hand, the rest through the converter with
// every U+00A5 unit made U+FFE5. The .xls reader's texts take this road
// once each (bench/xls_reader_bench).
std::string from_utf16le(std::string_view units, std::string_view unheld) {
    const std::size_t count = units.size() / 2;
    bool narrow = units.size() % 2 == 0;
    for (std::size_t i = 0; i < count && narrow; ++i)
        narrow = static_cast<unsigned char>(units[2 * i]) < 0x80 && units[2 * i + 1] == 0;
    if (narrow) {
        std::string out(count, '\0');
        for (std::size_t i = 0; i < count; ++i) out[i] = units[2 * i];
        return out;
    }
    bool yen = false;
    for (std::size_t i = 0; i + 1 < units.size() && !yen; i += 2) yen = units[i] == '\xA5' && units[i + 1] == 0;
    if (!yen) return utf16_to_gbk(units, ByteOrder::little, unheld);
    std::string changed(units);
    for (std::size_t i = 0; i + 1 < changed.size(); i += 2)
        if (changed[i] == '\xA5' && changed[i + 1] == 0) changed[i] = '\xE5', changed[i + 1] = '\xFF';
    return utf16_to_gbk(changed, ByteOrder::little, unheld);
}

std::string from_latin1(std::string_view text, std::string_view unheld) {
    if (ascii(text)) return std::string(text);
    std::string units;
    units.reserve(2 * text.size());
    for (char c : text) {
        units += c;
        units += '\0';
    }
    return from_utf16le(units, unheld);
}

} // namespace

std::string workbook_text_gbk(std::string_view text, TextForm form, std::string_view unheld) {
    switch (form) {
    case TextForm::utf8: return from_utf8(text, unheld);
    case TextForm::utf16le: return from_utf16le(text, unheld);
    case TextForm::latin1: return from_latin1(text, unheld);
    }
    return std::string(text);
}

namespace {

// Stands for a sign GBK cannot hold while the code is converted: a control
// character, which no format code needs, so one in the code is taken for
// such a sign too.
constexpr char unheld_mark = '\x01';

// The code with every sign it holds in GBK's place, the unheld ones marked,
// by the rule of every text of a workbook.
std::string code_in_gbk(std::string_view utf8) {
    return workbook_text_gbk(utf8, TextForm::utf8, std::string_view(&unheld_mark, 1));
}

} // namespace

std::string format_code_gbk(std::string_view utf8) {
    const std::string gbk = code_in_gbk(utf8);
    // A marked sign is a "?" as a literal: bare it needs an escape, while
    // inside quotes or brackets, or after an escape, padding or fill mark,
    // it is one already.
    std::string code;
    code.reserve(gbk.size() + gbk.size() / 2);
    char closing = 0;   // '"' or ']' while inside quotes or brackets
    bool taken = false; // the character after \ ! _ *
    for (std::size_t i = 0; i < gbk.size();) {
        const std::size_t n = char_len_at(gbk, i);
        const char c = gbk[i];
        if (c == unheld_mark) code += closing || taken ? "?" : "\\?";
        else code.append(gbk, i, n);
        i += n;
        if (taken) taken = false;
        else if (closing) closing = c == closing ? 0 : closing;
        else if (c == '"') closing = '"';
        else if (c == '[') closing = ']';
        else if (c == '\\' || c == '!' || c == '_' || c == '*') taken = true;
    }
    if (code.size() == 7) {
        std::string lower = code;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "general") code.clear();
    }
    return code;
}

unsigned charset_codepage(unsigned charset) {
    switch (charset) {
    case 0: return 1252;   // ANSI
    case 128: return 932;  // Shift JIS
    case 129: return 949;  // Hangul
    case 130: return 1361; // Johab
    case 134: return 936;  // GB2312
    case 136: return 950;  // Big5
    case 161: return 1253; // Greek
    case 162: return 1254; // Turkish
    case 163: return 1258; // Vietnamese
    case 177: return 1255; // Hebrew
    case 178: return 1256; // Arabic
    case 186: return 1257; // Baltic
    case 204: return 1251; // Cyrillic
    case 222: return 874;  // Thai
    case 238: return 1250; // Central European
    default: return 0;
    }
}

} // namespace rt::sheet
