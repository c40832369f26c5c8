/*
 * Parses and formats dates and times. Text is trimmed, then read by parse_date and parse_time into
 * optional Date and Time values that are range-checked. The public converters turn a failed parse
 * into a default-constructed value, and the Is* functions report whether a parse succeeded. format
 * walks a pattern of code letters and renders each field through pad; the three String overloads
 * first widen a Date or Time into a DateTime. Comparison orders the fields from year down to
 * millisecond, and Today and Now read clock().
 */
#include "runtime/datetime.h"

#include "runtime/strings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <tuple>

namespace rt {
namespace {

using size_type = std::string_view::size_type;

// Up to max_digits decimal digits from i; null when none stands there.
std::optional<int> read_number(std::string_view s, size_type& i, size_type max_digits, size_type* count = nullptr) {
    // Stops at max_digits, so extra digits are left for the next read. count is set even when
    // nothing was read.
    size_type start = i;
    int v = 0;
    while (i < s.size() && i - start < max_digits && std::isdigit(static_cast<unsigned char>(s[i])))
        v = v * 10 + (s[i++] - '0');
    if (count) *count = i - start;
    if (i == start) return std::nullopt;
    return v;
}

std::optional<Date> parse_date(std::string_view s) {
    s = TrimView(s);
    size_type i = 0;
    std::optional<int> y, m, d;
    // Eight bare digits are split 4-2-2 with no separators: "12345678" reads year 1234, month 56
    // and day 78, which IsValidDate then rejects.
    if (s.size() == 8 && s.find_first_not_of("0123456789") == std::string_view::npos) {
        y = read_number(s, i, 4);
        m = read_number(s, i, 2);
        d = read_number(s, i, 2);
    } else {
        size_type n = 0;
        y = read_number(s, i, 4, &n);
        // The year must be exactly four digits and must be followed by a separator.
        if (!y || n != 4 || i >= s.size()) return std::nullopt;
        char sep = s[i];
        if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
        ++i;
        m = read_number(s, i, 2);
        // The second separator must match the first, so mixing "-" and "/" fails.
        if (!m || i >= s.size() || s[i] != sep) return std::nullopt;
        ++i;
        d = read_number(s, i, 2);
    }
    // Requiring i to reach the end rejects trailing text. A three-digit month also fails, because
    // only two digits are read and the third is not the separator.
    if (!y || !m || !d || i != s.size() || !IsValidDate(*y, *m, *d)) return std::nullopt;
    return Date{*y, *m, *d};
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_type k = 0; k < a.size(); ++k)
        if (std::toupper(static_cast<unsigned char>(a[k])) != std::toupper(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

std::optional<Time> parse_time(std::string_view s) {
    s = TrimView(s);
    int meridiem = 0; // 1 AM, 2 PM
    // The size check keeps a bare "AM" or "PM" from being stripped to nothing. Text between the
    // number and the suffix is trimmed away.
    if (s.size() > 2) {
        std::string_view tail = s.substr(s.size() - 2);
        if (equals_ignoring_case(tail, "AM")) meridiem = 1;
        if (equals_ignoring_case(tail, "PM")) meridiem = 2;
        if (meridiem) s = TrimView(s.substr(0, s.size() - 2));
    }
    size_type i = 0;
    std::optional<int> h = read_number(s, i, 2);
    // Hour and minute are both required with a colon between them, so "9" or "9 PM" alone fails.
    if (!h || i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    std::optional<int> m = read_number(s, i, 2);
    int sec = 0, ms = 0;
    if (!m) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
        ++i;
        std::optional<int> sv = read_number(s, i, 2);
        if (!sv) return std::nullopt;
        sec = *sv;
        if (i < s.size() && s[i] == '.') {
            ++i;
            size_type n = 0;
            std::optional<int> f = read_number(s, i, 6, &n);
            if (!f) return std::nullopt;
            int micro = *f;
            // Scales the fraction to microseconds before truncating to milliseconds: ".5" reads 5
            // with n=1, becomes 500000, and gives ms 500. A seventh fraction digit is left unread
            // and fails the end check.
            for (size_type k = n; k < 6; ++k) micro *= 10;
            ms = micro / 1000;
        }
    }
    if (i != s.size()) return std::nullopt;
    int hour = *h;
    if (meridiem) {
        // With AM or PM the hour must be 1 to 12. 12 AM maps to 0, 12 PM stays 12, and 1 PM
        // becomes 13.
        if (hour < 1 || hour > 12) return std::nullopt;
        if (meridiem == 1 && hour == 12) hour = 0;
        if (meridiem == 2 && hour < 12) hour += 12;
    }
    // Milliseconds need no check, because three digits truncated from six never exceed 999.
    if (hour > 23 || *m > 59 || sec > 59) return std::nullopt;
    return Time{hour, *m, sec, ms};
}

// printf's "%0*d", without printf: every log entry and every request
// formats the clock.
std::string pad(int v, int width) {
    // Negative values go to snprintf because the digit loop below assumes v >= 0.
    if (v < 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%0*d", width, v);
        return buf;
    }
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v > 0);
    // A width smaller than the digit count never truncates: pad(12345, 4) gives "12345".
    std::string out(static_cast<std::size_t>(std::max(width, n)), '0');
    for (int i = 0; i < n; ++i) out[out.size() - 1 - static_cast<std::size_t>(i)] = digits[i];
    return out;
}

// The one formatter behind the three String forms; a date alone formats its
// time codes as 00, a time alone its date codes as 1900-01-01.
std::string format(const DateTime& dt, std::string_view f) {
    std::string out;
    char previous = 0; // the last code letter written ('h' makes "mm" minutes)
    for (size_type i = 0; i < f.size();) {
        // Codes are case-insensitive, and a run of the same letter forms one code of length n.
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        size_type n = 1;
        while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c) ++n;
        bool code = true;
        switch (c) {
        // Four or more y's give the full year; shorter runs give year % 100 as two digits.
        case 'y': out += n >= 4 ? pad(dt.year, 4) : pad(dt.year % 100, 2); break;
        case 'm': {
            // "m" means minute when the last code was h, or when the next character after spaces,
            // colons and dots is s. "hh:mm" and "mm:ss" give minutes, and "yyyy-mm" gives the
            // month.
            size_type next = f.find_first_not_of(" :.", i + n);
            bool minute = previous == 'h' ||
                          (next != std::string_view::npos && std::tolower(static_cast<unsigned char>(f[next])) == 's');
            out += pad(minute ? dt.minute : dt.month, n >= 2 ? 2 : 1);
            break;
        }
        case 'd': out += pad(dt.day, n >= 2 ? 2 : 1); break;
        case 'h': out += pad(dt.hour, n >= 2 ? 2 : 1); break;
        case 's': out += pad(dt.second, n >= 2 ? 2 : 1); break;
        case 'f': {
            // Milliseconds become six microsecond digits and the run takes a prefix: 45 ms gives
            // "045000", so "ff" writes "04".
            std::string micro = pad(dt.millisecond * 1000, 6);
            out += micro.substr(0, n > 6 ? 6 : n);
            break;
        }
        // Any other run is copied as it stands and leaves previous unchanged, so "h" followed by
        // literal text and then "m" still formats minutes.
        default: code = false; out.append(f.substr(i, n));
        }
        if (code) previous = c;
        i += n;
    }
    return out;
}

} // namespace

// Defined through <=> so that equality and ordering always agree.
bool operator==(const DateTime& a, const DateTime& b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
    return std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second, a.millisecond) <=>
           std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second, b.millisecond);
}

// Reads the clock once, so the date comes from a single instant.
Date Today() { return ToDate(clock().now()); }
DateTime Now() { return clock().now(); }

Date ToDate(const DateTime& dt) { return {dt.year, dt.month, dt.day}; }
Time ToTime(const DateTime& dt) { return {dt.hour, dt.minute, dt.second, dt.millisecond}; }
DateTime ToDateTime(const Date& d, const Time& t) {
    return {d.year, d.month, d.day, t.hour, t.minute, t.second, t.millisecond};
}

bool IsValidDate(int year, int month, int day) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Years outside 1 to 9999 are rejected. Leap years follow the Gregorian rule: year 100 is not
    // leap, year 400 is.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsDate(std::string_view text) { return parse_date(text).has_value(); }
bool IsTime(std::string_view text) { return parse_time(text).has_value(); }
// A failed parse is indistinguishable from a parsed default value, so callers that care test
// IsDate or IsTime first.
Date ToDate(std::string_view text) { return parse_date(text).value_or(Date{}); }
Time ToTime(std::string_view text) { return parse_time(text).value_or(Time{}); }

DateTime ToDateTime(std::string_view text) {
    text = TrimView(text);
    // Splits at the first space only, so the time part keeps its own space before AM or PM.
    size_type space = text.find(' ');
    std::optional<Date> d = parse_date(text.substr(0, space));
    // Any failure yields an empty DateTime, never a partial one.
    if (!d) return {};
    if (space == std::string_view::npos) return ToDateTime(*d);
    std::optional<Time> t = parse_time(text.substr(space + 1));
    if (!t) return {};
    return ToDateTime(*d, *t);
}

std::string String(const Date& d, std::string_view f) { return format(ToDateTime(d), f); }
std::string String(const Time& t, std::string_view f) { return format(ToDateTime(Date{}, t), f); }
std::string String(const DateTime& dt, std::string_view f) { return format(dt, f); }

} // namespace rt
