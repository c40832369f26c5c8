#include "runtime/sheet/calendar.h"

namespace rt::sheet {

// The sheet's calendar: days since 1970-01-01 to a civil date and back
// (proleptic Gregorian), with the epochs of the two date systems.
namespace {

void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

long long days_from_civil(long long y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr long long epoch_1900 = -25569; // 1899-12-30, so that day 61 is 1900-03-01
constexpr long long epoch_1904 = -24107; // 1904-01-01

} // namespace

CivilDate civil_date(long long serial, bool date1904) {
    CivilDate c;
    long long d1970;
    if (date1904) {
        d1970 = epoch_1904 + serial;
    } else if (serial == 0) {
        return c; // 1900-01-00, a Saturday
    } else if (serial == 60) {
        c.month = 2, c.day = 29, c.weekday = 3; // the 29th of February 1900 that never was
        return c;
    } else {
        d1970 = epoch_1900 + serial + (serial < 60 ? 1 : 0);
    }
    civil_from_days(d1970, c.year, c.month, c.day);
    c.weekday = static_cast<int>(((d1970 % 7) + 11) % 7);
    return c;
}

long long day_serial(int year, int month, int day) {
    const long long serial = days_from_civil(year, month, day) - epoch_1900;
    return serial < 61 ? serial - 1 : serial;
}

} // namespace rt::sheet
