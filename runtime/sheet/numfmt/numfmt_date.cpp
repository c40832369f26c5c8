// Showing a serial as a date or time section prints it: the calendar, the
// time of day rounded to the finest unit shown, names and Chinese numerals.
#include "runtime/sheet/calendar.h"
#include "runtime/sheet/numfmt/numfmt_internal.h"

#include <cmath>

namespace rt::sheet::numfmt_detail {

std::string padded(long long v, int width) {
    std::string n = std::to_string(v);
    if (static_cast<int>(n.size()) < width) n.insert(0, static_cast<std::size_t>(width) - n.size(), '0');
    return n;
}

namespace {

const char* const month_names[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const day_names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// A weekday in Chinese: 一 to 六, 日 for Sunday; the long form 星期一.
std::string chinese_weekday(int weekday, bool long_form) {
    return std::string(long_form ? GBK_XINGQI : "") + (weekday == 0 ? GBK_RI : plain_digits[weekday]);
}

// A month in Chinese: mmm 3月, mmmm 三月, mmmmm 三.
std::string chinese_month(int month, int width) {
    if (width == 3) return std::to_string(month) + GBK_YUE;
    const std::string name = counted(std::to_string(month), 1, true);
    return width == 5 ? name.substr(0, 2) : name + GBK_YUE;
}

// A point in time as a date and time show it: the day and the time of day
// in units of the section's fractions of a second. The time is rounded to
// that unit (a whole second, or the digits of a second the section shows)
// before it is split, clock and elapsed time alike, so 15:59:59.9999 shows
// 16:00 in h:mm; the minutes and hours are never rounded themselves (16:59:40
// stays 16:59). It starts from whole microseconds, so that a serial's last
// bits (12:14:59.9999999 stored for 12:15) do not show.
struct Moment {
    long long days = 0;
    long long ticks = 0; // of the day
    long long per_second = 1;
};

Moment moment_of(double value, const Section& s) {
    Moment t;
    for (int k = 0; k < s.subsecond; ++k) t.per_second *= 10;
    t.days = static_cast<long long>(std::floor(value));
    const long long micros = std::llround((value - static_cast<double>(t.days)) * 86400e6);
    const long long unit = 1000000 / t.per_second;
    t.ticks = (micros + unit / 2) / unit;
    if (t.ticks >= 86400 * t.per_second) {
        ++t.days;
        t.ticks -= 86400 * t.per_second;
    }
    return t;
}

} // namespace

// Whether a time shows as zero once rounded: then it has no minus.
bool shows_zero(double value, const Section& s) {
    if (value >= 1) return false;
    const Moment m = moment_of(value, s);
    return m.days == 0 && m.ticks == 0;
}

namespace {

// How [DBNum] numerals read a date or time part: a year digit by digit
// (二〇二四), a month or day as in a date (十二月), hours, minutes and
// seconds each as a number (一十三时三十七分).
enum class Reading { digits, date_part, number };

// A date or time number as the section's numerals show it.
std::string date_number(long long v, int width, const Section& s, Reading reading = Reading::digits) {
    const std::string digits = width >= 2 ? padded(v, width) : std::to_string(v);
    if (s.dbnum == 0) return digits;
    if (s.dbnum == 3 || reading == Reading::digits) return numerals(digits, s.dbnum);
    return counted(std::to_string(v), s.dbnum, reading == Reading::date_part);
}

} // namespace

std::string format_date(double value, const Section& s, bool date1904) {
    // Outside the days a sheet can show, the value shows as a number;
    // elapsed time also runs backwards.
    if (s.elapsed && value < 0) return (shows_zero(-value, s) ? "" : "-") + format_date(-value, s, date1904);
    if (value < 0 || value >= static_cast<double>(date_limit(date1904))) return general_text(value);
    const Moment t = moment_of(value, s);
    const CivilDate c = civil_date(t.days, date1904);
    const long long seconds = t.ticks / t.per_second;
    const long long h24 = seconds / 3600;
    const long long total_hours = t.days * 24 + h24;
    std::string out;
    for (const Token& k : s.shows) {
        if (full(out)) break;
        switch (k.kind) {
        case Token::literal:
        case Token::comma:
        case Token::digit: put(out, k.text); break;
        case Token::year: out += date_number(k.width <= 2 ? c.year % 100 : c.year, k.width <= 2 ? 2 : 1, s); break;
        case Token::month:
            if (k.width <= 2) out += date_number(c.month, k.width, s, Reading::date_part);
            else if (s.chinese) out += chinese_month(c.month, k.width);
            else if (k.width == 3) out += std::string(month_names[c.month - 1], 3);
            else if (k.width == 5) out += month_names[c.month - 1][0];
            else out += month_names[c.month - 1];
            break;
        case Token::day:
            if (k.width <= 2) out += date_number(c.day, k.width, s, Reading::date_part);
            else if (s.chinese) out += chinese_weekday(c.weekday, k.width > 3);
            else if (k.width == 3) out += std::string(day_names[c.weekday], 3);
            else out += day_names[c.weekday];
            break;
        case Token::weekday: out += chinese_weekday(c.weekday, k.width > 3); break;
        case Token::hour:
            out +=
                date_number(s.twelve ? (h24 % 12 == 0 ? 12 : h24 % 12) : h24, std::min(k.width, 2), s, Reading::number);
            break;
        case Token::minute: out += date_number(seconds / 60 % 60, std::min(k.width, 2), s, Reading::number); break;
        case Token::second: out += date_number(seconds % 60, std::min(k.width, 2), s, Reading::number); break;
        case Token::subsecond: {
            std::string digits =
                padded(t.ticks % t.per_second, s.subsecond).substr(0, static_cast<std::size_t>(k.width));
            out += "." + (s.dbnum ? numerals(digits, s.dbnum) : digits);
            break;
        }
        case Token::elapsed: {
            const long long whole = k.text == "h"   ? total_hours
                                    : k.text == "m" ? total_hours * 60 + seconds / 60 % 60
                                                    : (total_hours * 60 + seconds / 60 % 60) * 60 + seconds % 60;
            out += date_number(whole, k.width, s, Reading::number);
            break;
        }
        case Token::ampm: {
            const bool pm = h24 >= 12;
            const std::string& w = k.text;
            if (w.size() == 9 || (s.chinese && w.size() == 5)) out += pm ? GBK_XIAWU : GBK_SHANGWU;
            else if (w.size() == 5) out += pm ? "PM" : "AM";
            else out += pm ? w.substr(2, 1) : w.substr(0, 1);
            break;
        }
        default: break;
        }
    }
    return out;
}

} // namespace rt::sheet::numfmt_detail
