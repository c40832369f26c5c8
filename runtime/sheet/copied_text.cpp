#include "runtime/sheet/copied_text.h"

#include "runtime/sheet/calendar.h"
#include "runtime/sheet/numfmt.h"

#include <charconv>
#include <cmath>

namespace rt::sheet {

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
        return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
               (id >= 50 && id <= 58);
    return NumberFormat(code).is_date();
}

} // namespace rt::sheet
