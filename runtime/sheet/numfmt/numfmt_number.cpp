// Showing a number in a section of digit places: rounding on its decimal
// form, grouping, scaling, exponents, and fractions.
#include "runtime/sheet/numfmt/numfmt_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rt::sheet::numfmt_detail {

namespace {

// The best fraction n/d for f in [0, 1) with d of at most max_d: the last
// convergent of its continued fraction that fits, or the semiconvergent
// past it when that is closer.
void best_fraction(double f, long long max_d, long long& n, long long& d) {
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = f;
    for (int step = 0; step < 64; ++step) {
        const double a_real = std::floor(x);
        if (a_real > static_cast<double>(max_d)) break;
        const long long a = static_cast<long long>(a_real);
        const long long p2 = a * p1 + p0, q2 = a * q1 + q0;
        if (q2 > max_d) {
            const long long k = (max_d - q0) / q1;
            const long long ps = p0 + k * p1, qs = q0 + k * q1;
            if (std::fabs(f - static_cast<double>(ps) / static_cast<double>(qs)) <
                std::fabs(f - static_cast<double>(p1) / static_cast<double>(q1))) {
                p1 = ps;
                q1 = qs;
            }
            break;
        }
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        const double rest = x - a_real;
        if (rest < 1e-12) break;
        x = 1 / rest;
    }
    n = p1;
    d = q1;
}

// Digits with a comma before each group of three from the right.
std::string grouped(const std::string& digits) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

// A fraction section (# ?/?, ?/?, # ?/4): the whole part in its places,
// then numerator and denominator; without a whole place the fraction is
// improper (51/2). A whole number shows no fraction, and the alignment
// spaces of ? places print nothing. A numerator past 2^63 shows General.
std::string format_fraction(double value, const Section& s, bool minus) {
    const double v = std::fabs(value);
    if (v >= 1e15) return general_text(value);
    const bool whole_part = s.whole_places > 0;
    const double units = std::floor(v);
    long long w = whole_part ? static_cast<long long>(units) : 0;
    long long n = 0, d = 1;
    if (s.fixed_denominator > 0) {
        d = s.fixed_denominator;
        if (!whole_part && v * static_cast<double>(d) >= 0x1p63) return general_text(value);
        n = std::llround((v - static_cast<double>(w)) * static_cast<double>(d));
    } else {
        long long max_d = 1;
        for (int k = 0; k < s.denominator_places; ++k) max_d *= 10;
        best_fraction(v - units, max_d - 1, n, d);
        if (!whole_part) {
            if (units * static_cast<double>(d) + static_cast<double>(n) >= 0x1p63) return general_text(value);
            n += static_cast<long long>(units) * d;
        }
    }
    if (n == 0 && w == 0) minus = false; // shows as zero
    if (whole_part && n == d) {
        ++w;
        n = 0;
    }
    const bool show_fraction = !(whole_part && n == 0);
    std::string whole_text = w != 0 || !show_fraction || s.zero_place ? std::to_string(w) : std::string();
    if (s.thousands) whole_text = grouped(whole_text);
    std::string out = minus ? "-" : "";
    enum { before_whole, after_whole, in_fraction, after_fraction } at = before_whole;
    std::string between; // the text between the whole part and the numerator
    for (const Token& t : s.shows) {
        if (full(out)) break;
        switch (t.kind) {
        case Token::digit:
            if (at == before_whole) {
                out += whole_text;
                at = after_whole;
            }
            break;
        case Token::literal:
        case Token::comma:
            // What stands between the whole part and the fraction is only
            // made when it shows.
            if (at == after_whole) {
                if (show_fraction && !whole_text.empty()) between += t.text;
            } else if (at != in_fraction || show_fraction) {
                put(out, t.text);
            }
            break;
        case Token::numerator:
            if (at == in_fraction) break;
            if (show_fraction) {
                if (!whole_text.empty()) put(out, between);
                out += padded(n, s.numerator_zeros);
            }
            at = in_fraction;
            break;
        case Token::denominator:
            if (show_fraction) out += padded(d, s.denominator_zeros);
            at = after_fraction;
            break;
        default: break;
        }
    }
    return out;
}

namespace {

// The digits of d rounded to `keep` places after the point, as round_fixed
// gives them, but without the zeros past the number's last digit: a section
// of tens of thousands of places reads them as zeros (frac_at) instead of
// making them for every cell.
void round_places(const Decimal& d, int keep, std::string& whole, std::string& frac) {
    const long long after_point = d.digits.empty() ? 0 : static_cast<long long>(d.digits.size()) - d.point;
    round_fixed(d, static_cast<int>(std::clamp<long long>(after_point, 0, keep)), whole, frac);
}

char frac_at(const std::string& frac, int i) { return static_cast<std::size_t>(i) < frac.size() ? frac[i] : '0'; }

} // namespace

std::string format_plain(double value, const Section& s, bool minus) {
    Decimal dec = decimal_of(value);
    if (!dec.digits.empty()) dec.point += s.scale;
    std::string whole, frac;
    int exponent = 0;
    if (s.has_exponent && !dec.digits.empty()) {
        const int group = std::max(s.whole_places, 1);
        const auto attempt = [&](int x) { // x: the exponent of the leading digit
            // With # places the exponent is a multiple of their count
            // (##0.0E+0 is engineering notation); with 0 places the mantissa
            // fills them all.
            if (s.exp_hash && group > 1) exponent = (x >= 0 ? x / group : -((-x + group - 1) / group)) * group;
            else exponent = x - (group - 1);
            Decimal m = dec;
            m.point -= exponent;
            round_places(m, s.frac_places, whole, frac);
            return x - exponent + 1; // whole digits the mantissa should have
        };
        const int x = dec.point - 1;
        // 9.995 in 0.00E+00 rounds to 10.00: the leading digit moved a place.
        const int expected = attempt(x);
        if (static_cast<int>(whole.size()) > expected) attempt(x + 1);
    } else {
        round_places(dec, s.frac_places, whole, frac);
    }

    // The sign follows the rounded digits: what shows as zero has none.
    if (whole.find_first_not_of('0') == std::string::npos && frac.find_first_not_of('0') == std::string::npos)
        minus = false;
    // The whole part's digits go to its places from the right; the leftmost
    // place takes whatever digits are left over. The spaces that ? places
    // stand for only align a column, like _ padding: they print nothing.
    // A run of # and ? places (one token of that width) prints only the
    // digits that fall in it, so only those are visited.
    std::string out = minus ? "-" : "";
    int place = 0; // whole places seen so far
    int frac_index = 0;
    int exp_index = 0;
    bool in_frac = false, in_exp = false;
    const int len = static_cast<int>(whole.size());
    const std::string exp_digits = std::to_string(exponent < 0 ? -exponent : exponent);
    const int exp_len = static_cast<int>(exp_digits.size());
    // Last fraction place that shows: trailing zeros under # and ? go.
    const std::size_t last_digit = frac.find_last_not_of('0');
    const int last_frac =
        std::max(s.frac_zero_end, last_digit == std::string::npos ? 0 : static_cast<int>(last_digit) + 1);
    auto put_digit = [&](int pos_from_right, char digit) {
        out += digit;
        if (s.thousands && pos_from_right > 0 && pos_from_right % 3 == 0) out += ',';
    };
    for (const Token& t : s.shows) {
        if (full(out)) break;
        switch (t.kind) {
        case Token::literal:
        case Token::comma: put(out, t.text); break;
        case Token::general_: out += general_text(value); break;
        case Token::point:
            // Without places before the point a whole part still shows.
            if (s.whole_places == 0)
                for (int k = len - 1; k >= 0; --k) put_digit(k, whole[static_cast<std::size_t>(len - 1 - k)]);
            in_frac = true;
            out += '.';
            break;
        case Token::exponent:
            in_frac = false;
            in_exp = true;
            out += 'E';
            if (exponent < 0) out += '-';
            else if (t.text == "+") out += '+';
            break;
        case Token::digit: {
            const bool zero = t.text[0] == '0'; // a 0 place, else a run of # and ? places
            const int end = (in_exp ? exp_index : in_frac ? frac_index : place) + t.width;
            if (in_exp) {
                if (exp_index == 0 && exp_len > s.exp_places)
                    out += exp_digits.substr(0, static_cast<std::size_t>(exp_len - s.exp_places));
                for (int i = zero ? exp_index : std::max(exp_index, s.exp_places - exp_len); i < end; ++i) {
                    const int from_right = s.exp_places - 1 - i;
                    if (from_right < exp_len) out += exp_digits[static_cast<std::size_t>(exp_len - 1 - from_right)];
                    else out += '0';
                }
                exp_index = end;
            } else if (in_frac) {
                for (int i = frac_index; i < std::min(end, last_frac); ++i) out += frac_at(frac, i);
                frac_index = end;
            } else {
                if (place == 0)
                    for (int k = len - 1; k > s.whole_places - 1; --k)
                        put_digit(k, whole[static_cast<std::size_t>(len - 1 - k)]);
                for (int i = zero ? place : std::max(place, s.whole_places - len); i < end; ++i) {
                    const int from_right = s.whole_places - 1 - i; // this place's digit position
                    if (from_right < len) put_digit(from_right, whole[static_cast<std::size_t>(len - 1 - from_right)]);
                    else put_digit(from_right, '0');
                }
                place = end;
            }
            break;
        }
        default: break;
        }
    }
    return out;
}

} // namespace rt::sheet::numfmt_detail
