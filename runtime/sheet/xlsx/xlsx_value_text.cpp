/*
 * Turns the texts of cell values into what they mean: ISO 8601 dates and times become serial days
 * in the 1900 system, blanks come off a value's ends, and _xHHHH_ escapes are decoded in place to
 * UTF-8. digits_at and iso_time read a date's pieces by moving one index along the string.
 * iso_serial checks a date by turning its serial back into a calendar date. unescape finds escapes
 * with escape_at and writes their code points with utf8_of behind its reading position.
 */
#include "runtime/sheet/xlsx/xlsx_value_text.h"

#include "runtime/sheet/calendar.h"

namespace rt::sheet::xlsx {

namespace {

// A run of one to `most` digits at s[i], read on past it; false when none.
bool digits_at(std::string_view s, std::size_t& i, long& v, std::size_t most) {
    const std::size_t start = i;
    v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < most) v = v * 10 + (s[i++] - '0');
    // True only when at least one digit was read and the run ends there: with most 2, "123" reads
    // 12, stops at '3' and fails.
    return i > start && (i == s.size() || s[i] < '0' || s[i] > '9');
}

// "10:30", "10:30:05" or "10:30:05.25" from s[i] to the end (a "Z" may
// close it) as a fraction of a day; false for anything else, a time past
// 23:59:59 included.
bool iso_time(std::string_view s, std::size_t i, double& day_fraction) {
    long h = 0, m = 0, sec = 0;
    if (!digits_at(s, i, h, 2) || i == s.size() || s[i++] != ':' || !digits_at(s, i, m, 2)) return false;
    double part = 0;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!digits_at(s, i, sec, 2)) return false;
        if (i < s.size() && s[i] == '.') {
            double scale = 0.1;
            // Fraction digits have no limit: ".25" adds 0.2 and 0.05 for a part of 0.25.
            for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) part += (s[i] - '0') * scale;
        }
    }
    if (i < s.size() && s[i] == 'Z') ++i;
    if (i != s.size() || h > 23 || m > 59 || sec > 59) return false;
    // "10:30:05.25" gives (36000 + 1800 + 5 + 0.25) / 86400, about 0.4375.
    day_fraction = (static_cast<double>(h * 3600 + m * 60 + sec) + part) / 86400.0;
    return true;
}

// The value of an escape _xHHHH_ at i; false when none stands there.
bool escape_at(const std::string& s, std::size_t i, unsigned& unit) {
    if (s.size() - i < 7 || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    unit = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const char c = s[k];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return false;
        unit = unit * 16 + static_cast<unsigned>(d);
    }
    return true;
}

} // namespace

// A code point in UTF-8 into out (room for four bytes); its length.
std::size_t utf8_of(unsigned u, char* out) {
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (u >> 12));
        out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (u & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (u >> 18));
    out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (u & 0x3F));
    return 4;
}

bool iso_serial(std::string_view s, double& serial, bool& dated) {
    std::size_t i = 0;
    long y = 0, mo = 0, d = 0;
    dated = s.find('-') != std::string_view::npos;
    // Without a '-' the text is a time alone, and a leading 'T' is skipped.
    if (!dated) return iso_time(s, !s.empty() && s[0] == 'T' ? 1 : 0, serial);
    if (!digits_at(s, i, y, 5) || i == s.size() || s[i++] != '-' || !digits_at(s, i, mo, 2) || i == s.size() ||
        s[i++] != '-' || !digits_at(s, i, d, 2))
        return false;
    if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    const long long day = day_serial(static_cast<int>(y), static_cast<int>(mo), static_cast<int>(d));
    const CivilDate back = civil_date(day, false);
    // A date is kept only when its serial turns back into the same year, month and day.
    if (day < 0 || back.year != y || back.month != mo || back.day != d) return false;
    double time = 0;
    // Anything after the date must be a 'T' followed by a valid time.
    if (i < s.size() && (s[i] != 'T' || !iso_time(s, i + 1, time))) return false;
    serial = static_cast<double>(day) + time;
    return true;
}

void trim_blanks(std::string& s) {
    std::size_t end = s.size();
    while (end > 0 && is_blank(s[end - 1])) --end;
    std::size_t start = 0;
    while (start < end && is_blank(s[start])) ++start;
    // The end is cut first, so that `start` still counts from the front.
    s.erase(end);
    s.erase(0, start);
}

void unescape(std::string& s, std::size_t from) {
    std::size_t i = s.find("_x", from);
    if (i == std::string::npos) return;
    std::size_t out = i;
    while (i < s.size()) {
        unsigned u;
        if (!escape_at(s, i, u)) {
            // The output is written behind the read position: out never passes i, because a 7-byte
            // escape yields at most 4 bytes.
            s[out++] = s[i++];
            continue;
        }
        i += 7;
        if (u >= 0xD800 && u < 0xDC00) {
            unsigned low;
            if (escape_at(s, i, low) && low >= 0xDC00 && low < 0xE000) {
                // _xD83D__xDE00_ gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 7;
            } else {
                u = 0xFFFD;
            }
        } else if (u >= 0xDC00 && u < 0xE000) {
            u = 0xFFFD;
        }
        // A NUL escape is dropped and writes nothing.
        if (u == 0) continue;
        char utf8[4];
        const std::size_t n = utf8_of(u, utf8);
        // Overwrites n bytes at out without changing the size; since out + n stays at or below i,
        // no byte still to be read is touched.
        s.replace(out, n, utf8, n);
        out += n;
    }
    // Drops the bytes left over after the last written one.
    s.resize(out);
}

} // namespace rt::sheet::xlsx
