// Reading a format code into its sections, once: the tokens each prints, the
// brackets (conditions, locales, numerals, elapsed time), which m is a
// minute, what the commas do, and the places a number is shown in.
#include "runtime/sheet/numfmt/numfmt_internal.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace rt::sheet::numfmt_detail {

namespace {

bool is_digit_placeholder(char c) { return c == '0' || c == '#' || c == '?'; }

} // namespace

// The sections of a code, split at ';' outside quotes, escapes and brackets.
std::vector<std::string_view> split_sections(std::string_view code) {
    std::vector<std::string_view> out;
    std::size_t start = 0, i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (c == '"' || c == '[') {
            const std::size_t end = code.find(c == '"' ? '"' : ']', i + 1);
            if (end == std::string_view::npos) break;
            i = end + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            i += 1 + (i + 1 < code.size() ? char_len(code, i + 1) : 0);
        } else {
            if (c == ';') {
                out.push_back(code.substr(start, i - start));
                start = i + 1;
            }
            i += char_len(code, i);
        }
    }
    out.push_back(code.substr(start));
    return out;
}

namespace {

void add_literal(Section& s, std::string_view text) {
    if (!s.tokens.empty() && s.tokens.back().kind == Token::literal) s.tokens.back().text += text;
    else s.tokens.push_back({Token::literal, std::string(text)});
}

// A locale tag's id (hex): its language in the low bits (Chinese: 804, 404,
// C04, 1004, 1404), and in the top byte a numeral system, which office
// programs write for Chinese numerals in dates: 1E to 20 the three
// [DBNum] styles of simplified Chinese, 21 to 23 of traditional.
void read_locale(Section& s, std::string_view hex) {
    if (starts_with_nocase(hex, 0, "x-sysdate")) s.system = 'D';
    if (starts_with_nocase(hex, 0, "x-systime")) s.system = 'T';
    const std::string id(hex.substr(0, 8));
    char* end = nullptr;
    const unsigned long lcid = id.empty() ? 0 : std::strtoul(id.c_str(), &end, 16);
    s.chinese = !id.empty() && end == id.c_str() + id.size() && (lcid & 0x3FF) == 0x04;
    s.foreign = !s.chinese;
    const unsigned long numerals = lcid >> 24;
    if (s.chinese && numerals >= 0x1E && numerals <= 0x23) s.dbnum = static_cast<int>((numerals - 0x1E) % 3 + 1);
    if (lcid == 0xF800) s.system = 'D';
    if (lcid == 0xF400) s.system = 'T';
}

// A bracket's inside: a currency and locale ([$sym-locale]), a condition
// ([>100]), elapsed time ([h]), Chinese numerals ([DBNum1]); colours and
// anything else print nothing.
void parse_bracket(Section& s, std::string_view inside) {
    if (!inside.empty() && inside[0] == '$') {
        const std::size_t dash = inside.find('-', 1);
        add_literal(s, inside.substr(1, dash == std::string_view::npos ? std::string_view::npos : dash - 1));
        if (dash != std::string_view::npos) read_locale(s, inside.substr(dash + 1));
        return;
    }
    if (!inside.empty() && (inside[0] == '<' || inside[0] == '>' || inside[0] == '=')) {
        std::size_t k = 0;
        while (k < inside.size() && k < 2 && (inside[k] == '<' || inside[k] == '>' || inside[k] == '=')) {
            s.op[k] = inside[k];
            ++k;
        }
        s.operand = std::strtod(std::string(inside.substr(k)).c_str(), nullptr);
        s.condition = true;
        return;
    }
    if (inside.size() == 6 && starts_with_nocase(inside, 0, "dbnum") && inside[5] >= '1' && inside[5] <= '3') {
        s.dbnum = inside[5] - '0';
        return;
    }
    if (!inside.empty() && inside.size() <= 16 && inside.find_first_not_of("hHmMsS") == std::string_view::npos &&
        inside.find_first_not_of(std::string(1, inside[0]) + static_cast<char>(inside[0] ^ 0x20)) ==
            std::string_view::npos) {
        s.tokens.push_back({Token::elapsed, std::string(1, lower(inside[0])), static_cast<int>(inside.size())});
        s.is_date = s.elapsed = true;
    }
}

// After a '/' that follows digit places: the denominator's places (?/??)
// or its number (?/4). The digit places just before the '/' become the
// numerator. Returns the characters taken, 0 when the '/' is no fraction.
std::size_t parse_fraction(Section& s, std::string_view rest) {
    std::size_t n = 0;
    while (n < rest.size() && is_digit_placeholder(rest[n])) ++n;
    long long fixed = 0;
    if (n == 0) {
        while (n < rest.size() && is_digit(rest[n]) && n < 9) fixed = fixed * 10 + (rest[n++] - '0');
        if (n == 0 || rest[0] == '0' || fixed == 0) return 0;
    }
    for (std::size_t k = s.tokens.size(); k-- > 0 && s.tokens[k].kind == Token::digit;) {
        s.tokens[k].kind = Token::numerator;
        if (s.tokens[k].text[0] == '0') ++s.numerator_zeros;
    }
    s.tokens.push_back({Token::literal, "/"});
    s.tokens.push_back({Token::denominator, ""});
    s.fraction = true;
    s.fixed_denominator = fixed;
    if (fixed == 0) {
        s.denominator_places = static_cast<int>(std::min<std::size_t>(n, 7));
        for (std::size_t k = 0; k < n; ++k) s.denominator_zeros += rest[k] == '0';
    }
    return n;
}

// The date part a letter starts, with its run of the same letter.
Token::Kind date_kind(char l) {
    return l == 'y'   ? Token::year
           : l == 'm' ? Token::month
           : l == 'd' ? Token::day
           : l == 'h' ? Token::hour
                      : Token::second;
}

// Reads one section's characters into tokens, left to right.
void scan(Section& s, std::string_view code) {
    bool seen_point = false;
    for (std::size_t i = 0; i < code.size();) {
        const char c = code[i];
        const char l = lower(c);
        if (c == '"') {
            std::size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) end = code.size();
            add_literal(s, code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\\' || c == '!') {
            if (i + 1 < code.size()) add_literal(s, code.substr(i + 1, char_len(code, i + 1)));
            i += 1 + (i + 1 < code.size() ? char_len(code, i + 1) : 0);
        } else if (c == '_' || c == '*') {
            // Padding to another character's width, and fill: nothing in text.
            i += 1 + (i + 1 < code.size() ? char_len(code, i + 1) : 0);
        } else if (c == '[') {
            std::size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) end = code.size();
            parse_bracket(s, code.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (starts_with_nocase(code, i, "general")) {
            s.tokens.push_back({Token::general_, ""});
            i += 7;
        } else if (c == '@') {
            s.text_at = true;
            s.tokens.push_back({Token::text_at, ""});
            ++i;
        } else if (is_digit_placeholder(c)) {
            s.tokens.push_back({Token::digit, std::string(1, c)});
            ++i;
        } else if (c == '/' && !s.is_date && !s.fraction && !s.tokens.empty() && s.tokens.back().kind == Token::digit) {
            const std::size_t taken = parse_fraction(s, code.substr(i + 1));
            if (taken == 0) add_literal(s, "/");
            i += 1 + taken;
        } else if (c == '.' && s.is_date && i + 1 < code.size() && code[i + 1] == '0') {
            // Fractions of a second, to as many digits as zeros (three at most).
            std::size_t n = 1;
            while (i + n < code.size() && code[i + n] == '0') ++n;
            const int digits = static_cast<int>(std::min<std::size_t>(n - 1, 3));
            s.tokens.push_back({Token::subsecond, "", digits});
            if (n - 1 > 3) add_literal(s, std::string(n - 4, '0'));
            s.subsecond = std::max(s.subsecond, digits);
            i += n;
        } else if (c == '.' && !seen_point && !s.is_date && !s.fraction) {
            seen_point = true;
            s.tokens.push_back({Token::point, ""});
            ++i;
        } else if (c == '%') {
            s.scale += 2;
            add_literal(s, "%");
            ++i;
        } else if (c == ',') {
            s.tokens.push_back({Token::comma, ","}); // decided once the section is read: grouping, scaling or text
            ++i;
        } else if (l == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-') && !s.is_date) {
            s.tokens.push_back({Token::exponent, std::string(1, code[i + 1])});
            i += 2;
        } else if (starts_with_nocase(code, i, "am/pm") || starts_with_nocase(code, i, "a/p")) {
            const std::size_t n = starts_with_nocase(code, i, "am/pm") ? 5 : 3;
            s.tokens.push_back({Token::ampm, std::string(code.substr(i, n))});
            s.is_date = true;
            i += n;
        } else if (l == 'a' && starts_with_nocase(code, i, "aaa")) {
            // The Chinese weekday: aaa its name, aaaa with 星期 before it.
            std::size_t n = 3;
            while (i + n < code.size() && lower(code[i + n]) == 'a') ++n;
            s.tokens.push_back({Token::weekday, "", static_cast<int>(std::min<std::size_t>(n, 16))});
            s.is_date = true;
            i += n;
        } else if (code.substr(i, 9) == GBK_SHANGWU "/" GBK_XIAWU) {
            s.tokens.push_back({Token::ampm, std::string(code.substr(i, 9))});
            s.is_date = true;
            i += 9;
        } else if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
            std::size_t n = 1;
            while (i + n < code.size() && lower(code[i + n]) == l) ++n;
            s.tokens.push_back({date_kind(l), "", static_cast<int>(std::min<std::size_t>(n, 16))});
            s.is_date = true;
            i += n;
        } else {
            const std::size_t n = char_len(code, i);
            add_literal(s, code.substr(i, n));
            i += n;
        }
    }
}

// An m (or mm) is a minute right after an hour or a second, or right before
// a second; elsewhere a month. Only the parts themselves count, not the
// text between them.
void find_minutes(Section& s) {
    std::vector<std::size_t> parts;
    for (std::size_t k = 0; k < s.tokens.size(); ++k)
        if (s.tokens[k].kind >= Token::year && s.tokens[k].kind != Token::subsecond) parts.push_back(k);
    const auto is = [&s](std::size_t k, Token::Kind kind, const char* elapsed) {
        const Token& t = s.tokens[k];
        return t.kind == kind || (t.kind == Token::elapsed && t.text == elapsed);
    };
    for (std::size_t j = 0; j < parts.size(); ++j) {
        Token& t = s.tokens[parts[j]];
        if (t.kind != Token::month || t.width > 2) continue;
        const bool after = j > 0 && (is(parts[j - 1], Token::hour, "h") || is(parts[j - 1], Token::second, "s"));
        const bool before = j + 1 < parts.size() && is(parts[j + 1], Token::second, "s");
        if (after || before) t.kind = Token::minute;
    }
}

// Commas: between digit places of the whole part they group thousands;
// right after the last digit place of the whole part each divides by a
// thousand; elsewhere they are text. One pass from each end, so a code of
// many commas takes no longer than its length.
void decide_commas(Section& s) {
    std::vector<Token>& t = s.tokens;
    if (s.is_date) {
        for (Token& k : t)
            if (k.kind == Token::comma) k.kind = Token::literal;
        return;
    }
    std::size_t end_whole = t.size(), end_number = t.size();
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (end_whole == t.size() && (t[k].kind == Token::point || t[k].kind == Token::numerator)) end_whole = k;
        if (t[k].kind == Token::exponent) {
            end_whole = std::min(end_whole, k);
            end_number = k;
            break;
        }
    }
    std::size_t last_whole_digit = t.size();
    for (std::size_t k = 0; k < end_whole; ++k)
        if (t[k].kind == Token::digit) last_whole_digit = k;
    // next_is_digit[k]: the first token after k that is no comma is a digit place
    std::vector<bool> next_is_digit(t.size(), false);
    for (std::size_t k = t.size(); k-- > 0;) {
        if (k + 1 < t.size())
            next_is_digit[k] = t[k + 1].kind == Token::comma ? next_is_digit[k + 1] : t[k + 1].kind == Token::digit;
    }
    bool digit_before = false;
    for (std::size_t k = 0; k < t.size(); ++k) {
        if (t[k].kind == Token::digit) digit_before = true;
        if (t[k].kind != Token::comma) continue;
        if (k < end_number && digit_before) {
            if (last_whole_digit != t.size() && k < last_whole_digit) {
                s.thousands = true;
                t[k].text.clear();
            } else if (!next_is_digit[k]) {
                s.scale -= 3;
                t[k].text.clear();
            }
        }
    }
}

// What showing a number needs to know of the places, worked out once.
void lay_out(Section& s) {
    bool in_frac = false, in_exp = false;
    for (const Token& t : s.tokens) {
        switch (t.kind) {
        case Token::point: in_frac = true; break;
        case Token::exponent:
            in_exp = true;
            in_frac = false;
            break;
        case Token::digit:
            s.any_digit = true;
            s.exp_hash = s.exp_hash || t.text[0] == '#';
            if (in_exp) ++s.exp_places;
            else if (in_frac) {
                ++s.frac_places;
                s.frac_kinds += t.text[0];
            } else ++s.whole_places;
            break;
        case Token::numerator:
        case Token::denominator: s.any_digit = true; break;
        case Token::general_: s.any_general = true; break;
        case Token::ampm: s.twelve = true; break;
        default: break;
        }
    }
    if (s.dbnum != 0) s.thousands = false; // numerals carry their own units
}

// A literal that shows, joined to one just before it; an empty one shows
// nothing and is left out.
void add_shown(std::vector<Token>& out, const std::string& text) {
    if (text.empty()) return;
    if (!out.empty() && out.back().kind == Token::literal) out.back().text += text;
    else out.push_back({Token::literal, text});
}

// A token of kind `kind` that counts `width` of what it stands for, joined
// to one of its kind just before it when `join`.
void add_counted(std::vector<Token>& out, Token::Kind kind, const char* text, bool join) {
    if (join && !out.empty() && out.back().kind == kind && out.back().text == text) ++out.back().width;
    else out.push_back({kind, text, 1});
}

// What a number shows in a section of this shape, and what a text shows:
// the tokens each way of showing walks, in order, without those it passes
// over. Every token left prints something, or is a run of # and ? places
// that prints only the digits the number has; so a cell walks no more
// tokens than it shows pieces. Each way keeps its own rules: a fraction
// acts on its first whole place and its first numerator place only, and
// on the literals between them when it shows them.
void compile_section(Section& s) {
    std::vector<Token>& out = s.shows;
    const Shape shape = shape_of(s);
    bool digit_seen = false, numerator_seen = false; // a fraction's
    for (const Token& t : s.tokens) {
        const bool literal = t.kind == Token::literal || t.kind == Token::comma;
        s.has_exponent = s.has_exponent || t.kind == Token::exponent;
        s.zero_place = s.zero_place || (t.kind == Token::digit && t.text[0] == '0');
        switch (shape) {
        case Shape::date:
            if (literal || t.kind == Token::digit) add_shown(out, t.text);
            else if (t.kind >= Token::year) out.push_back(t);
            break;
        case Shape::general_text: break;
        case Shape::literals:
            if (literal) add_shown(out, t.text);
            break;
        case Shape::general:
            if (literal) add_shown(out, t.text);
            else if (t.kind == Token::general_) out.push_back(t);
            break;
        case Shape::fraction:
            if (literal) {
                add_shown(out, t.text);
            } else if (t.kind == Token::digit && !digit_seen && !numerator_seen) {
                out.push_back(t);
                digit_seen = true;
            } else if (t.kind == Token::numerator && !numerator_seen) {
                out.push_back(t);
                numerator_seen = true;
            } else if (t.kind == Token::denominator) {
                out.push_back(t);
            }
            break;
        case Shape::plain:
            if (literal) add_shown(out, t.text);
            else if (t.kind == Token::general_ || t.kind == Token::point || t.kind == Token::exponent) out.push_back(t);
            else if (t.kind == Token::digit && t.text[0] == '0') add_counted(out, Token::digit, "0", false);
            else if (t.kind == Token::digit) add_counted(out, Token::digit, "#", true);
            break;
        }
        if (literal) add_shown(s.text_shows, t.text);
        else if (t.kind == Token::text_at || t.kind == Token::general_)
            add_counted(s.text_shows, Token::text_at, "", true);
    }
    s.frac_zero_end = static_cast<int>(s.frac_kinds.find_last_of('0') + 1);
    s.tokens = {};
}

// The formats a [$-F800] or [$-F400] tag names: the long date and the time
// of a Chinese system, whatever code follows the tag.
const char* const system_long_date = "yyyy\"" GBK_NIAN "\"m\"" GBK_YUE "\"d\"" GBK_RI "\"";
const char* const system_time = "H:mm:ss";

} // namespace

Section parse_section(std::string_view code) {
    Section s;
    scan(s, code);
    if (s.system) {
        Section named;
        named.condition = s.condition;
        std::copy(std::begin(s.op), std::end(s.op), std::begin(named.op));
        named.operand = s.operand;
        scan(named, s.system == 'D' ? system_long_date : system_time);
        s = std::move(named);
    }
    find_minutes(s);
    decide_commas(s);
    lay_out(s);
    compile_section(s);
    return s;
}

} // namespace rt::sheet::numfmt_detail
