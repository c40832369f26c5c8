// The calendar of a sheet's day serials, which both readers, the copied
// date text and the date formats use.
#pragma once

namespace rt::sheet {

// A day serial counts days from 1899-12-31 (day 1 is
// 1900-01-01, day 60 the 29th of February 1900 that the 1900 system keeps
// though it never was) or, in the 1904 system, from 1904-01-01 (day 0).
struct CivilDate {
    int year = 1900, month = 1, day = 0;
    int weekday = 6; // 0 Sunday
};
CivilDate civil_date(long long serial_day, bool date1904);
// The 1900-system serial of a civil date (the inverse of civil_date).
long long day_serial(int year, int month, int day);
// The first serial past 9999-12-31: from it on a date shows as a number.
inline long long date_limit(bool date1904) { return date1904 ? 2957004 : 2958466; }

} // namespace rt::sheet
