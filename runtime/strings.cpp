/*
 * Implements the GBK byte-text built-ins declared in strings.h. The 1-based positions callers pass
 * are turned into 0-based string_view indices, and results are turned back with a +1. A GBK trail
 * byte cannot be recognised on its own, so whenever character boundaries matter the code walks
 * from byte 0 with char_len_at. PosScanner keeps that walk between calls. Match first parses its
 * pattern into items, then runs a backtracking Matcher that remembers which item and position
 * pairs have failed. IsNumber, Double and Dec share number_prefix, which returns the digits
 * without their sign.
 */
#include "runtime/strings.h"

#include "runtime/gbk.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace rt {
namespace {

using size_type = std::string_view::size_type;

// Casts a 0-based index or size to the int32 the built-ins return; callers add 1 where a 1-based
// position is meant.
std::int32_t as_pos(size_type i) { return static_cast<std::int32_t>(i); }

bool is_ascii_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_letter(unsigned char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// A byte below 0x40, 0x7F or 0xFF is never the second byte of a character,
// so a match that starts with one needs no look at the bytes before it.
bool can_be_trail(unsigned char c) { return is_trail_byte(c); }

// Folds the ASCII letters that stand as characters of their own; the second
// byte of a double-byte character keeps its value even when it is a letter.
template <class Fold>
std::string fold_letters(std::string_view s, Fold fold) {
    // Folds a copy in place, stepping one whole character at a time, so a trail byte is never
    // visited and the length never changes.
    std::string out(s);
    for (size_type i = 0; i < out.size();) {
        size_type n = char_len_at(out, i);
        if (n == 1) out[i] = static_cast<char>(fold(static_cast<unsigned char>(out[i])));
        i += n;
    }
    return out;
}

// ASCII upper and lower case letters are 32 apart: 'a' (97) - 32 = 'A' (65).
unsigned char to_upper(unsigned char c) { return is_ascii_lower(c) ? static_cast<unsigned char>(c - 32) : c; }
unsigned char to_lower(unsigned char c) { return is_ascii_upper(c) ? static_cast<unsigned char>(c + 32) : c; }

// The bytes of a number at the front of s, after leading spaces: sign,
// digits, one ".", digits, and (when allowed) an exponent. Empty when no
// digit stands there.
std::string_view number_prefix(std::string_view s, bool exponent, bool& negative) {
    size_type i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    negative = false;
    // The sign is reported through negative and is left out of the returned view, so callers apply
    // it themselves; " -1.5e3x" gives negative true and "1.5e3".
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    size_type digits_from = i;
    size_type digits = 0;
    while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // A lone ".", a lone sign or no digits at all give an empty view.
    if (digits == 0) return {};
    // The exponent is taken only when at least one digit follows it: "2e" and "2e+" both give "2".
    if (exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_type j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_type k = j;
        while (k < s.size() && is_digit(static_cast<unsigned char>(s[k]))) ++k;
        if (k > j) i = k;
    }
    return s.substr(digits_from, i - digits_from);
}

} // namespace

// ---- lengths and pieces -------------------------------------------------------

std::int32_t Len(std::string_view s) { return as_pos(s.size()); }

std::string Left(std::string_view s, std::int32_t n) {
    if (n <= 0) return {};
    // substr clamps a count past the end, so Left("abc", 9) is "abc".
    return std::string(s.substr(0, static_cast<size_type>(n)));
}

std::string Right(std::string_view s, std::int32_t n) {
    if (n <= 0) return {};
    // k clamps n to the length, so Right("abc", 5) is "abc".
    size_type k = std::min(s.size(), static_cast<size_type>(n));
    return std::string(s.substr(s.size() - k));
}

std::string Mid(std::string_view s, std::int32_t start) {
    // A start of Len + 1 is rejected here as well; Mid("abc", 3) is "c".
    if (start < 1 || static_cast<size_type>(start) > s.size()) return {};
    return std::string(s.substr(static_cast<size_type>(start) - 1));
}

std::string Mid(std::string_view s, std::int32_t start, std::int32_t length) {
    if (length < 1 || start < 1 || static_cast<size_type>(start) > s.size()) return {};
    // substr clamps the length, so Mid("abc", 2, 10) is "bc".
    return std::string(s.substr(static_cast<size_type>(start) - 1, static_cast<size_type>(length)));
}

// ---- searching --------------------------------------------------------------

PosScanner::PosScanner(std::string_view s, std::string_view target)
    : s_(s), target_(target), check_(!target.empty() && can_be_trail(static_cast<unsigned char>(target[0]))) {}

std::int32_t PosScanner::next(std::int32_t start) {
    if (target_.empty() || start < 1 || static_cast<size_type>(start) > s_.size()) return 0;
    size_type from = static_cast<size_type>(start) - 1;
    // boundary_ only holds while searches move forward; a smaller start restarts the character
    // walk from byte 0.
    if (from < last_from_) boundary_ = 0; // searching backwards: walk again from the start
    last_from_ = from;
    for (;;) {
        size_type p = s_.find(target_, from);
        if (p == std::string_view::npos) return 0;
        // When the target cannot begin with a trail byte, every hit begins a character and needs
        // no walk.
        if (!check_) return as_pos(p) + 1;
        while (boundary_ < p) boundary_ += char_len_at(s_, boundary_);
        if (boundary_ == p) return as_pos(p) + 1;
        // boundary_ jumped over p, so p lies inside a double-byte character; search again one byte
        // further on. boundary_ is still a character start ahead of the next hit.
        from = p + 1; // p is a trail byte
    }
}

std::int32_t Pos(std::string_view s, std::string_view target, std::int32_t start) {
    return PosScanner(s, target).next(start);
}

std::int32_t LastPos(std::string_view s, std::string_view target, std::int32_t start) {
    if (target.empty() || s.empty() || start < 0) return 0;
    // A start of 0 or past the end means the last byte.
    if (start == 0 || static_cast<size_type>(start) > s.size()) start = Len(s);
    PosScanner scan(s, target);
    std::int32_t last = 0;
    // Collects forward matches while they begin at or before start and keeps the last one; "abab",
    // "ab", start 3 gives 3. A match may run past start.
    for (std::int32_t p = scan.next(1); p > 0 && p <= start; p = scan.next(p + 1)) last = p;
    return last;
}

bool IsTrailAt(std::string_view s, std::int32_t pos) {
    if (pos < 2 || static_cast<size_type>(pos) > s.size()) return false;
    size_type target = static_cast<size_type>(pos) - 1;
    size_type i = 0;
    while (i < target) i += char_len_at(s, i);
    return i != target;
}

// ---- changing -----------------------------------------------------------------

std::string Reverse(std::string_view s) {
    // Each character is written to its mirrored place with its own bytes in order: "a" followed by
    // a two-byte XY gives XY then "a".
    std::string out(s.size(), '\0');
    size_type w = s.size();
    for (size_type i = 0; i < s.size();) {
        size_type n = char_len_at(s, i);
        w -= n;
        out.replace(w, n, s.substr(i, n));
        i += n;
    }
    return out;
}

std::string Replace(std::string_view s, std::int32_t start, std::int32_t n, std::string_view replacement) {
    if (start < 1 || n < 0) return std::string(s);
    // at clamps a start past the end to the end, which appends; count clamps to what remains:
    // Replace("abc", 2, 5, "Z") is "aZ".
    size_type at = std::min(static_cast<size_type>(start) - 1, s.size());
    size_type count = std::min(static_cast<size_type>(n), s.size() - at);
    std::string out;
    out.reserve(s.size() - count + replacement.size());
    out.append(s.substr(0, at)).append(replacement).append(s.substr(at + count));
    return out;
}

std::string LeftTrim(std::string_view s) {
    size_type i = s.find_first_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(s.substr(i));
}

std::string RightTrim(std::string_view s) {
    size_type i = s.find_last_not_of(' ');
    return i == std::string_view::npos ? std::string() : std::string(s.substr(0, i + 1));
}

bool IsBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

std::string_view TrimView(std::string_view s) {
    size_type b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    // A non-space exists here because b was found, so e is at least b.
    size_type e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string Upper(std::string_view s) { return fold_letters(s, to_upper); }
std::string Lower(std::string_view s) { return fold_letters(s, to_lower); }

std::string WordCap(std::string_view s) {
    std::string out(s);
    bool in_word = false;
    for (size_type i = 0; i < out.size();) {
        size_type n = char_len_at(out, i);
        auto c = static_cast<unsigned char>(out[i]);
        if (n == 1 && is_ascii_letter(c)) {
            out[i] = static_cast<char>(in_word ? to_lower(c) : to_upper(c));
            in_word = true;
        } else {
            // A digit keeps the word going, so "3rd" stays "3rd"; a double-byte character or any
            // other byte ends it.
            in_word = n == 1 && is_digit(c);
        }
        i += n;
    }
    return out;
}

std::string Fill(std::string_view chars, std::int32_t n) {
    if (n <= 0 || chars.empty()) return {};
    std::string out;
    out.reserve(static_cast<size_type>(n));
    while (out.size() < static_cast<size_type>(n)) out.append(chars);
    out.resize(static_cast<size_type>(n));
    return out;
}

std::string Space(std::int32_t n) { return n <= 0 ? std::string() : std::string(static_cast<size_type>(n), ' '); }

std::int32_t Asc(std::string_view s) { return s.empty() ? 0 : static_cast<unsigned char>(s[0]); }

std::string Char(std::int32_t code) {
    // Only the low 8 bits count: Char(321) is 321 & 0xFF = 65, "A".
    auto b = static_cast<unsigned char>(code & 0xFF);
    return b == 0 ? std::string() : std::string(1, static_cast<char>(b));
}

// ---- pattern match ---------------------------------------------------------------

namespace {

struct PatternItem {
    // One flag per byte value, indexed by the unsigned byte.
    std::vector<bool> set = std::vector<bool>(256, false); // bytes the item accepts
    // One occurrence by default; "*" and "+" set max to the largest size_t.
    std::size_t min = 1, max = 1;                          // repetition
};

struct Pattern {
    // valid is false only for a set with no closing "]".
    bool anchored_start = false, anchored_end = false, valid = true;
    std::vector<PatternItem> items;
};

// One byte of the pattern, a backslash making the next one literal.
bool take_byte(std::string_view p, size_type& i, unsigned char& c, bool& escaped) {
    if (i >= p.size()) return false;
    // A backslash that is the last byte of the pattern is no escape and is taken literally.
    escaped = p[i] == '\\' && i + 1 < p.size();
    if (escaped) ++i;
    c = static_cast<unsigned char>(p[i++]);
    return true;
}

bool parse_set(std::string_view p, size_type& i, PatternItem& item) {
    bool negate = i < p.size() && p[i] == '^';
    if (negate) ++i;
    bool first = true;
    for (;;) {
        if (i >= p.size()) return false; // no closing "]"
        // A "]" in first place is a member, so "[]a]" accepts "]" and "a".
        if (p[i] == ']' && !first) break;
        first = false;
        unsigned char lo = 0, hi = 0;
        bool escaped = false;
        take_byte(p, i, lo, escaped);
        hi = lo;
        // A range needs a byte other than "]" after the "-", so "[a-]" holds "a" and "-".
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
            ++i;
            take_byte(p, i, hi, escaped);
        }
        // A reversed range such as "z-a" has lo above hi and adds nothing.
        for (unsigned v = lo; v <= hi; ++v) item.set[v] = true;
    }
    ++i; // "]"
    // The complement is taken after all members are in.
    if (negate) item.set.flip();
    return true;
}

Pattern parse_pattern(std::string_view p) {
    Pattern pat;
    size_type i = 0;
    if (i < p.size() && p[i] == '^') pat.anchored_start = true, ++i;
    size_type end = p.size();
    // A final "$" anchors, unless a backslash makes it literal.
    if (end > i && p[end - 1] == '$') {
        size_type slashes = 0;
        // Counts the backslashes before the final "$". An odd count means it is escaped: "a\$" is
        // literal, while "a\\$" anchors.
        for (size_type k = end - 1; k > i && p[k - 1] == '\\'; --k) ++slashes;
        if (slashes % 2 == 0) pat.anchored_end = true, --end;
    }
    std::string_view body = p.substr(0, end);
    while (i < body.size()) {
        PatternItem item;
        char c = body[i];
        if (c == '[') {
            ++i;
            if (!parse_set(body, i, item)) {
                pat.valid = false;
                return pat;
            }
        } else if (c == '.') {
            ++i;
            item.set.assign(256, true);
        } else {
            unsigned char b = 0;
            bool escaped = false;
            take_byte(body, i, b, escaped);
            item.set[b] = true;
        }
        // A quantifier binds only to the item just parsed; one with no item before it, as in "*a"
        // or the second "*" of "a**", is read as a literal byte.
        if (i < body.size() && (body[i] == '*' || body[i] == '+' || body[i] == '?')) {
            item.min = body[i] == '+' ? 1 : 0;
            item.max = body[i] == '?' ? 1 : std::numeric_limits<std::size_t>::max();
            ++i;
        }
        pat.items.push_back(std::move(item));
    }
    return pat;
}

class Matcher {
public:
    // failed_ has one slot for each item index 0..size and each byte position 0..size.
    Matcher(const Pattern& p, std::string_view s)
        : p_(p), s_(s), failed_((p.items.size() + 1) * (s.size() + 1), false) {}

    // Whether items k.. match s from byte i on (to the end when anchored).
    bool at(std::size_t k, size_type i) {
        // Past the last item the match holds, unless it is anchored and bytes remain.
        if (k == p_.items.size()) return !p_.anchored_end || i == s_.size();
        std::size_t slot = k * (s_.size() + 1) + i;
        if (failed_[slot]) return false;
        const PatternItem& item = p_.items[k];
        size_type n = 0;
        while (n < item.max && i + n < s_.size() && item.set[static_cast<unsigned char>(s_[i + n])]) ++n;
        // Tries runs from n down to min: with min 0 and n 2 it tries 2, 1, 0. When n is below min
        // there is nothing to try and the item fails.
        for (size_type take = n + 1; take-- > item.min;) // greedy, then give back
            if (at(k + 1, i + take)) return true;
        // A failure at (k, i) does not depend on where the match began, so it is remembered across
        // all starts.
        failed_[slot] = true;
        return false;
    }

private:
    const Pattern& p_;
    std::string_view s_;
    std::vector<bool> failed_;
};

} // namespace

bool Match(std::string_view s, std::string_view pattern) {
    Pattern p = parse_pattern(pattern);
    if (!p.valid) return false;
    Matcher m(p, s);
    if (p.anchored_start) return m.at(0, 0);
    // Every start is tried, the end included, so a pattern that can match nothing matches the
    // empty text.
    for (size_type i = 0; i <= s.size(); ++i)
        if (m.at(0, i)) return true;
    return false;
}

// ---- numbers ------------------------------------------------------------------

bool IsNumber(std::string_view s) {
    bool negative = false;
    std::string_view num = number_prefix(s, true, negative);
    if (num.empty()) return false;
    // The prefix is a view into s, so pointer difference gives where it ends in s; only spaces may
    // follow it.
    size_type end = static_cast<size_type>(num.data() + num.size() - s.data());
    while (end < s.size() && s[end] == ' ') ++end;
    return end == s.size();
}

namespace {
template <class Int, bool clamp = false>
Int read_whole(std::string_view s) {
    size_type i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::int64_t v = 0;
    bool any = false;
    for (; i < s.size() && is_digit(static_cast<unsigned char>(s[i])); ++i) {
        any = true;
        v = v * 10 + (s[i] - '0');
        // The limit is max + 1 so that the magnitude of min still fits, as in -32768 for int16. v
        // stays small enough in int64 for the next digit to be added.
        if (v > std::int64_t(std::numeric_limits<Int>::max()) + 1) {
            if (!clamp) return 0;
            return negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
        }
    }
    if (!any) return 0;
    if (negative) v = -v;
    // "32768" passes the loop as max + 1 and fails here as an Integer (0), while "-32768" fits.
    if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max()) {
        if (!clamp) return 0;
        return negative ? std::numeric_limits<Int>::min() : std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(v);
}
} // namespace

std::int32_t Long(std::string_view s) { return read_whole<std::int32_t>(s); }
std::int16_t Integer(std::string_view s) { return read_whole<std::int16_t>(s); }
std::int32_t LongClamped(std::string_view s) { return read_whole<std::int32_t, true>(s); }

double Double(std::string_view s) {
    bool negative = false;
    std::string_view num = number_prefix(s, true, negative);
    if (num.empty()) return 0;
    double v = 0;
    // Reads the unsigned digits; an out-of-range or failed parse gives 0, and the sign is applied
    // afterwards.
    auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ec != std::errc()) return 0;
    return negative ? -v : v;
}

float Real(std::string_view s) { return static_cast<float>(Double(s)); }

decimal Dec(std::string_view s) {
    bool negative = false;
    // No exponent is read, so Dec("1e5") is 1.
    std::string_view num = number_prefix(s, false, negative);
    if (num.empty()) return {};
    std::optional<decimal> d = decimal::parse(num);
    if (!d) return {};
    return negative ? -*d : *d;
}

std::string String(double v) {
    if (v == 0) return "0"; // also for -0
    char buf[64];
    // General format with 15 significant digits gives the shortest text at that precision.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

std::string String(const decimal& v) { return v.to_string(); }

std::string String(double v, std::string_view format) {
    // The mask runs from the first "0" or "#" to the last "0", "#", "." or ","; the bytes outside
    // it are copied before and after the number.
    size_type first = format.find_first_of("0#");
    if (first == std::string_view::npos || !std::isfinite(v)) return String(v);
    size_type last = format.find_last_of("0#.,");
    std::string_view mask = format.substr(first, last - first + 1);
    size_type point = mask.find('.');
    std::string_view int_mask = mask.substr(0, point);
    std::string_view frac_mask = point == std::string_view::npos ? std::string_view() : mask.substr(point + 1);
    auto places = static_cast<int>(
        std::count_if(frac_mask.begin(), frac_mask.end(), [](char c) { return c == '0' || c == '#'; }));
    // With "0.0#": places 2, min_places 1; 3.5 gives frac "50", which is trimmed to "5", so the
    // result is "3.5".
    auto min_places = static_cast<int>(std::count(frac_mask.begin(), frac_mask.end(), '0'));
    auto min_int = static_cast<size_type>(std::count(int_mask.begin(), int_mask.end(), '0'));
    bool group = int_mask.find(',') != std::string_view::npos;

    // A number past the decimal's 38 digits has no digits to mask.
    if (std::fabs(v) >= 1e37) return String(v);
    std::string digits = decimal::from_double(std::fabs(v)).rounded(places).to_string();
    size_type dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : digits.substr(dot + 1);
    frac.resize(static_cast<size_type>(places), '0');
    while (static_cast<int>(frac.size()) > min_places && frac.back() == '0') frac.pop_back();
    // With no "0" before the point a zero whole part disappears: "#.##" with 0.5 gives ".5".
    if (whole == "0" && min_int == 0) whole.clear();
    if (whole.size() < min_int) whole.insert(0, min_int - whole.size(), '0');
    if (group)
        for (size_type k = whole.size(); k > 3; k -= 3) whole.insert(k - 3, ",");
    // Zero is judged after rounding, so -0.001 with "0.00" gives "0.00" and never "-0.00".
    bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '.'; });
    std::string number = (v < 0 && !zero ? "-" : "") + whole + (frac.empty() ? "" : "." + frac);
    return std::string(format.substr(0, first)) + number + std::string(format.substr(last + 1));
}

// ---- characters ------------------------------------------------------------------

std::int32_t CharCount(std::string_view s) {
    std::int32_t n = 0;
    for (size_type i = 0; i < s.size(); i += char_len_at(s, i)) ++n;
    return n;
}

std::int32_t CharToByte(std::string_view s, std::int32_t char_pos) {
    if (char_pos < 1) return 0;
    size_type i = 0;
    // Stops at the end, so a position past the last character gives Len + 1; for bytes 81 40 61
    // and char_pos 2 the result is 3.
    for (std::int32_t c = 1; c < char_pos && i < s.size(); ++c) i += char_len_at(s, i);
    return as_pos(i) + 1;
}

std::int32_t ByteToChar(std::string_view s, std::int32_t byte_pos) {
    if (byte_pos < 1) return 0;
    std::int32_t c = 0;
    size_type i = 0;
    while (i < s.size() && i < static_cast<size_type>(byte_pos)) {
        ++c;
        i += char_len_at(s, i);
    }
    // Bytes past the end count one character each: ByteToChar("ab", 5) is 2 + 3 = 5.
    if (i < static_cast<size_type>(byte_pos)) c += byte_pos - as_pos(i); // past the end
    return c;
}

std::string LeftChars(std::string_view s, std::int32_t n) {
    if (n <= 0) return {};
    // Takes the bytes before character n + 1 begins.
    return std::string(s.substr(0, static_cast<size_type>(CharToByte(s, n + 1) - 1)));
}

std::string MidChars(std::string_view s, std::int32_t start) {
    if (start < 1) return {};
    size_type from = static_cast<size_type>(CharToByte(s, start) - 1);
    // A start past the last character gives "".
    return from >= s.size() ? std::string() : std::string(s.substr(from));
}

std::string MidChars(std::string_view s, std::int32_t start, std::int32_t length) {
    if (length < 1) return {};
    // Slices from the start character first, then counts length characters in the rest.
    return LeftChars(MidChars(s, start), length);
}

std::string_view GbkChars::iterator::operator*() const { return s_.substr(i_, char_len_at(s_, i_)); }

GbkChars::iterator& GbkChars::iterator::operator++() {
    i_ += char_len_at(s_, i_);
    return *this;
}

} // namespace rt
