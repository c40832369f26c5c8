#include "runtime/sheet/copied_text.h"

#include "runtime/sheet/calendar.h"
#include "runtime/sheet/numfmt.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace rt::sheet {

// A number as the file writes it ("13800138000", "5000.50") copied without
// going through a double, which is what most cells are: false when it has an
// exponent or more digits than a double keeps, for number_text to handle.
bool plain_number_text(std::string_view v, std::string& out) {
    if (written_as_shown(v)) {
        out.assign(v);
        return true;
    }
    std::size_t i = 0, n = v.size();
    const bool negative = n > 0 && v[0] == '-';
    if (negative) ++i;
    const std::size_t int_start = i;
    while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
    const std::size_t int_end = i;
    std::size_t frac_start = i, frac_end = i;
    if (i < n && v[i] == '.') {
        frac_start = ++i;
        while (i < n && v[i] >= '0' && v[i] <= '9') ++i;
        frac_end = i;
    }
    if (i != n || (int_end == int_start && frac_end == frac_start)) return false;
    std::size_t lead = int_start;
    while (lead < int_end && v[lead] == '0') ++lead;
    while (frac_end > frac_start && v[frac_end - 1] == '0') --frac_end;
    std::size_t significant = (int_end - lead) + (frac_end - frac_start);
    if (lead == int_end) { // no whole part: leading zeros of the fraction do not count
        std::size_t z = frac_start;
        while (z < frac_end && v[z] == '0') ++z;
        significant = frac_end - z;
    }
    if (significant > 15) return false;
    out.clear();
    if (lead == int_end && frac_end == frac_start) {
        out = "0";
        return true;
    }
    if (negative) out += '-';
    if (lead == int_end) out += '0';
    else out.append(v, lead, int_end - lead);
    if (frac_end > frac_start) {
        out += '.';
        out.append(v, frac_start, frac_end - frac_start);
    }
    return true;
}

// to_chars prints what printf's "%.0f" and "%.15g" print, several times
// faster: amounts and dates are most cells of a mail-merge sheet
// (bench/xls_reader_bench, BM_FileThroughReader).
std::string number_text(double value) {
    if (!std::isfinite(value)) return "#NUM!";
    char buf[400];
    std::to_chars_result r;
    if (value == std::floor(value) && std::fabs(value) < 1e300) {
        if (value == 0) return "0"; // also -0
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
    } else {
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    }
    return std::string(buf, r.ptr);
}

namespace {

// `value` in `width` digits with leading zeros, at `out`; past it.
char* digits(char* out, long long value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
    return out + width;
}

} // namespace

std::string date_text(double serial, bool date1904) {
    // Outside the years a sheet can show, the value stays a number.
    if (!std::isfinite(serial) || serial < 0 || serial >= static_cast<double>(date_limit(date1904)))
        return number_text(serial);
    long long days = static_cast<long long>(std::floor(serial));
    long long seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // "yyyy-mm-dd hh:mm:ss", written digit by digit (see number_text).
    char text[20];
    char* at = text;
    if (days != 0 || date1904 || seconds == 0) {
        const CivilDate c = civil_date(days, date1904);
        at = digits(at, c.year, 4);
        *at++ = '-';
        at = digits(at, c.month, 2);
        *at++ = '-';
        at = digits(at, c.day, 2);
        if (seconds > 0) *at++ = ' ';
    }
    if (seconds > 0) {
        at = digits(at, seconds / 3600, 2);
        *at++ = ':';
        at = digits(at, seconds / 60 % 60, 2);
        *at++ = ':';
        at = digits(at, seconds % 60, 2);
    }
    return std::string(text, at);
}

bool is_date_format(int id, const std::string& code) {
    if (code.empty())
        return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
    return NumberFormat(code).is_date();
}

} // namespace rt::sheet
