// What the files of the number formats share: the GBK words and numerals,
// the cap on a shown text, the decimal form of a number, and the section a
// code is read into, which the parser fills and the showing reads.
#pragma once

#include "runtime/sheet/limits.h"
#include "runtime/sheet/numfmt.h"

#include <string>
#include <string_view>
#include <vector>

// GBK bytes of the Chinese words and digits the built-in formats, the
// morning and afternoon marker and Chinese numerals use. These files are also
// compiled for the fuzz targets, which have no GBK execution charset, so
// they are written as escapes.
#define GBK_NIAN "\xC4\xEA"            // 年
#define GBK_YUE "\xD4\xC2"             // 月
#define GBK_RI "\xC8\xD5"              // 日
#define GBK_SHI "\xCA\xB1"             // 时
#define GBK_FEN "\xB7\xD6"             // 分
#define GBK_MIAO "\xC3\xEB"            // 秒
#define GBK_SHANGWU "\xC9\xCF\xCE\xE7" // 上午
#define GBK_XIAWU "\xCF\xC2\xCE\xE7"   // 下午
#define GBK_WAN "\xCD\xF2"             // 万
#define GBK_YI "\xD2\xDA"              // 亿
#define GBK_POINT "\xA3\xAE"           // ．
#define GBK_XINGQI "\xD0\xC7\xC6\xDA"  // 星期, before a weekday's name

namespace rt::sheet::numfmt_detail {

inline bool lead_byte(char c) { return static_cast<unsigned char>(c) >= 0x81 && static_cast<unsigned char>(c) <= 0xFE; }

// Length of the character at i: two for a GBK pair, else one.
inline std::size_t char_len(std::string_view s, std::size_t i) { return lead_byte(s[i]) && i + 1 < s.size() ? 2 : 1; }

// A shown text stops at the cell's cap: pieces are appended only up to it,
// and cut() ends a text that reached it on a whole character.
inline void put(std::string& out, std::string_view piece) {
    if (out.size() < max_cell_text_bytes) out.append(piece.substr(0, max_cell_text_bytes - out.size()));
}
inline bool full(const std::string& out) { return out.size() >= max_cell_text_bytes; }
inline std::string cut(std::string out) {
    if (out.size() < max_cell_text_bytes) return out;
    // A lead byte at the very end lost its second byte to the cap.
    std::size_t i = 0;
    while (i < out.size() && i + (lead_byte(out[i]) ? 2 : 1) <= max_cell_text_bytes) i += lead_byte(out[i]) ? 2 : 1;
    out.resize(i);
    return out;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool starts_with_nocase(std::string_view s, std::size_t i, std::string_view word) {
    if (s.size() - i < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(s[i + k]) != lower(word[k])) return false;
    return true;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Chinese numerals: [DBNum1] plain (〇一二...十百千), [DBNum2] the
// capitals of amounts (零壹贰...拾佰仟), [DBNum3] full-width digits.
extern const char* const plain_digits[10];
// One digit in the numerals of a [DBNum] style.
std::string numeral(char digit, int style);
// Digits read one by one (a year, a fraction): 二〇二四.
std::string numerals(std::string_view digits, int style);
// A whole number read with its units (一千〇四); in a date the one of ten to
// nineteen is not read (十二月).
std::string counted(std::string_view digits, int style, bool in_date = false);
// A number's text in [DBNum] numerals.
std::string in_numerals(std::string_view text, int style);

// The number's decimal form of 15 significant digits, the precision a
// spreadsheet keeps and shows: value = 0.d1d2...d15 x 10^point. Rounding for
// display starts from these digits, never from the binary value, so that
// 2.675 (stored as 2.67499999...) shows 2.68 in "0.00".
struct Decimal {
    std::string digits; // 15 digits, or empty for zero
    int point = 0;      // digits before the decimal point (may be <= 0)
};

Decimal decimal_of(double v);
// The digits of d rounded half away from zero to `keep` digits after the
// decimal point: the whole part (no leading zeros, "" for none) and exactly
// `keep` fraction digits.
void round_fixed(const Decimal& d, int keep, std::string& whole, std::string& frac);
// The 15 significant digits of d without the zeros that end them.
std::string significant(const Decimal& d);

// One piece of a section: what it prints.
struct Token {
    enum Kind : unsigned char {
        literal,
        comma,
        digit,
        point,
        exponent,
        general_,
        text_at,
        numerator,
        denominator,
        year,
        month,
        day,
        hour,
        minute,
        second,
        subsecond,
        ampm,
        elapsed,
        weekday
    } kind;
    std::string text; // literal and comma: the text; digit: '0', '#' or '?'; exponent: "+" or "-";
                      // ampm: the marker as written; elapsed: "h", "m" or "s"
    int width = 0;    // date and time parts: how many letters; subsecond: digits; compiled digit
                      // places and @: how many
};

} // namespace rt::sheet::numfmt_detail

namespace rt::sheet {

struct NumberFormat::Section {
    std::vector<numfmt_detail::Token> tokens; // as the code is read; given back once the section is compiled
    bool is_date = false;
    bool thousands = false;
    int scale = 0;        // powers of ten: +2 per %, -3 per trailing comma
    bool text_at = false; // holds @
    bool condition = false;
    char op[3] = {0, 0, 0};
    double operand = 0;
    int dbnum = 0;        // [DBNum1] to [DBNum3]: Chinese numerals
    bool chinese = false; // a Chinese locale ([$-804]): 上午 and 下午 for AM/PM
    bool foreign = false; // another locale named
    char system = 0;      // [$-F800] 'D' the system's long date, [$-F400] 'T' its time
    // Worked out once from the tokens, for showing.
    bool any_digit = false, any_general = false, twelve = false, elapsed = false, exp_hash = false;
    int whole_places = 0, frac_places = 0, exp_places = 0, subsecond = 0;
    std::string frac_kinds; // the placeholder of each fraction place
    // A fraction (# ?/?): the places of numerator and denominator, or the
    // denominator written out (# ?/4).
    bool fraction = false;
    int numerator_zeros = 0, denominator_places = 0, denominator_zeros = 0;
    long long fixed_denominator = 0;
    // What showing walks, compiled once from the tokens (compile_section):
    // only the tokens that can print in the way the section shows a number
    // (shows) or a text (text_shows), neighbouring literals joined into one
    // and each run of # and ? places into one digit token of that width,
    // so that a shown cell costs what it shows, not the length of its code
    // (a code of 60,000 # showing "1").
    std::vector<numfmt_detail::Token> shows, text_shows;
    bool has_exponent = false;
    bool zero_place = false; // a 0 place anywhere
    int frac_zero_end = 0;   // the fraction places up to the last 0 place among them
};

} // namespace rt::sheet

namespace rt::sheet::numfmt_detail {

using Section = NumberFormat::Section;

// Reading a code (numfmt_parse.cpp): its sections, split at ';' outside
// quotes, escapes and brackets, and one section read into its tokens and
// compiled for showing.
std::vector<std::string_view> split_sections(std::string_view code);
Section parse_section(std::string_view code);

// The way a section shows a number, from what it holds.
enum class Shape { date, general_text, literals, general, fraction, plain };
inline Shape shape_of(const Section& s) {
    if (s.is_date) return Shape::date;
    if (s.text_at && !s.any_digit) return Shape::general_text;
    if (!s.any_digit && !s.any_general) return Shape::literals;
    if (s.any_general && !s.any_digit) return Shape::general;
    return s.fraction ? Shape::fraction : Shape::plain;
}

// Showing a number (numfmt_date.cpp, numfmt_number.cpp).
std::string padded(long long v, int width);
std::string format_date(double value, const Section& s, bool date1904);
// Whether a time shows as zero once rounded: then it has no minus.
bool shows_zero(double value, const Section& s);
std::string format_fraction(double value, const Section& s, bool minus);
std::string format_plain(double value, const Section& s, bool minus);

} // namespace rt::sheet::numfmt_detail
