// Chinese numerals for the [DBNum] styles: digits read one by one, or counted
// with their units.
#include "runtime/sheet/numfmt/numfmt_internal.h"

namespace rt::sheet::numfmt_detail {

// Chinese numerals: [DBNum1] plain (〇一二...十百千), [DBNum2] the
// capitals of amounts (零壹贰...拾佰仟), [DBNum3] full-width digits.
const char* const plain_digits[10] = {"\xA9\x96", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4",
                                      "\xCE\xE5", "\xC1\xF9", "\xC6\xDF", "\xB0\xCB", "\xBE\xC5"};
namespace {

const char* const capital_digits[] = {"\xC1\xE3", "\xD2\xBC", "\xB7\xA1", "\xC8\xFE", "\xCB\xC1",
                                      "\xCE\xE9", "\xC2\xBD", "\xC6\xE2", "\xB0\xC6", "\xBE\xC1"};
const char* const plain_units[] = {"", "\xCA\xAE", "\xB0\xD9", "\xC7\xA7"};   // 十百千
const char* const capital_units[] = {"", "\xCA\xB0", "\xB0\xDB", "\xC7\xAA"}; // 拾佰仟

} // namespace

// One digit in the numerals of a [DBNum] style.
std::string numeral(char digit, int style) {
    const int d = digit - '0';
    if (style == 3) return std::string("\xA3") + static_cast<char>(0xB0 + d);
    return style == 2 ? capital_digits[d] : plain_digits[d];
}

// Digits read one by one (a year, a fraction): 二〇二四.
std::string numerals(std::string_view digits, int style) {
    std::string out;
    for (char c : digits) out += is_digit(c) ? numeral(c, style) : std::string(1, c);
    return out;
}

// A whole number read with its units, in groups of four: 一千〇四,
// 壹拾贰万零叁拾肆 (up to sixteen digits). A zero inside stands for any run of zeros; zeros at the
// end are not read. In a date the one of ten to nineteen is not read
// (十二月), in a number it is (一十).
std::string counted(std::string_view digits, int style, bool in_date) {
    if (style == 3) return numerals(digits, style);
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) return numeral('0', style);
    digits.remove_prefix(first);
    // Past 亿亿 there are no units in common use: the digits one by one.
    if (digits.size() > 16) return numerals(digits, style);
    const char* const* units = style == 2 ? capital_units : plain_units;
    std::string out;
    bool zero = false, group_any = false;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t power = digits.size() - 1 - i;
        if (digits[i] == '0') {
            zero = true;
        } else {
            if (zero) out += numeral('0', style);
            zero = false;
            group_any = true;
            if (!(in_date && i == 0 && digits[i] == '1' && power == 1)) out += numeral(digits[i], style);
            out += units[power % 4];
        }
        if (power % 4 == 0 && power > 0) {
            if (group_any) {
                if (power / 4 % 2 == 1) out += GBK_WAN;
                for (std::size_t k = 0; k < power / 8; ++k) out += GBK_YI;
            }
            group_any = false;
        }
    }
    return out;
}

// A number's text (General's or a format's) in [DBNum] numerals: its whole
// part counted, what follows the point read digit by digit.
std::string in_numerals(std::string_view text, int style) {
    std::string out;
    bool after_point = false;
    for (std::size_t i = 0; i < text.size() && !full(out);) {
        if (is_digit(text[i])) {
            std::size_t n = 0;
            while (i + n < text.size() && is_digit(text[i + n])) ++n;
            const std::string_view run = text.substr(i, n);
            out += after_point ? numerals(run, style) : counted(run, style);
            i += n;
            continue;
        }
        if (text[i] == '.') {
            after_point = true;
            out += style == 3 ? "\xA3\xAE" : GBK_POINT;
        } else {
            if (text[i] == 'E') after_point = true; // an exponent's digits are read one by one
            out += text[i];
        }
        ++i;
    }
    return out;
}

} // namespace rt::sheet::numfmt_detail
