/*
 * Converts values into the stored form of a grid column's type and reports whether the column
 * accepts them. coerce_cell takes typed values, parse_cell takes text fields, and retrieved_cell
 * picks between the two for a value read from outside, turning any rejection into a null cell.
 * Null and empty input always store null. After a false return, stored may already hold a rejected
 * value such as a non-finite double, so it is meaningful only when the result is true.
 */
#include "runtime/cellvalue.h"

#include "runtime/strings.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace rt {

namespace {

bool whole_in_range(double v, double lo, double hi, std::int64_t& out) {
    if (!std::isfinite(v)) return false;
    // Truncates toward zero before the range check: 2.9 gives 2 and -2.9 gives -2. For ULong, -0.5
    // truncates to -0.0, which is not below 0 and stores 0.
    const double t = std::trunc(v);
    if (t < lo || t > hi) return false;
    out = static_cast<std::int64_t>(t);
    return true;
}

bool coerce_number(ColType type, const Any& value, Any& stored) {
    if (!value.is_number()) return false;
    const double d = *value.number();
    std::int64_t whole = 0;
    switch (type) {
    case ColType::Number:
    case ColType::Double: stored = d; return std::isfinite(d);
    case ColType::Real: stored = static_cast<float>(d); return std::isfinite(d);
    case ColType::Decimal: {
        // Converted from the original value rather than from d, so an incoming decimal keeps all
        // its digits instead of passing through a double.
        const ndecimal dec = value.to_decimal(); // null past 38 digits
        if (!dec) return false;
        stored = *dec;
        return true;
    }
    case ColType::Long:
        if (!whole_in_range(d, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                            whole))
            return false;
        stored = static_cast<std::int32_t>(whole);
        return true;
    case ColType::Int:
        if (!whole_in_range(d, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(),
                            whole))
            return false;
        stored = static_cast<std::int16_t>(whole);
        return true;
    case ColType::ULong:
        if (!whole_in_range(d, 0, std::numeric_limits<std::uint32_t>::max(), whole)) return false;
        stored = static_cast<std::uint32_t>(whole);
        return true;
    default: return false;
    }
}

// Spaces around, an optional sign and digits only.
bool whole_number_text(std::string_view s) {
    s = TrimView(s);
    std::size_t i = 0, j = s.size();
    if (i < j && (s[i] == '+' || s[i] == '-')) ++i;
    // Rejects a bare sign and more than 18 digits, which keeps the text below the 64-bit limit;
    // "3.0" and "1e3" fail the digit loop.
    if (i == j || j - i > 18) return false;
    for (; i < j; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

bool datetime_text(std::string_view s) {
    if (IsDate(s)) return true;
    const std::size_t sp = s.find(' ');
    if (sp == std::string_view::npos) return false;
    // Accepts a date alone, or a date, a space and a time; the time is trimmed, so several spaces
    // between the two also pass.
    return IsDate(s.substr(0, sp)) && IsTime(TrimView(s.substr(sp + 1)));
}

} // namespace

bool coerce_cell(const ColumnDef& column, const Any& value, Any& stored) {
    if (value.is_null()) {
        stored = Any();
        return true;
    }
    switch (column.type) {
    case ColType::Char: {
        const std::string* s = value.get<std::string>();
        // A length of zero or less sets no limit. Only the string kind is accepted, so a number
        // here is rejected rather than converted.
        if (!s || (column.length > 0 && s->size() > static_cast<std::size_t>(column.length))) return false;
        stored = *s;
        return true;
    }
    case ColType::Date:
        if (!value.get<Date>()) return false;
        stored = value;
        return true;
    case ColType::DateTime:
        // A plain date widens to a datetime, while Date and Time columns take only their exact
        // kind.
        if (const Date* d = value.get<Date>()) {
            stored = ToDateTime(*d);
            return true;
        }
        if (!value.get<DateTime>()) return false;
        stored = value;
        return true;
    case ColType::Time:
        if (!value.get<Time>()) return false;
        stored = value;
        return true;
    default: return coerce_number(column.type, value, stored);
    }
}

bool parse_cell(const ColumnDef& column, std::string_view field, Any& stored) {
    // An empty field is null for every column type. The field is not trimmed first, so a Char
    // column keeps surrounding spaces.
    if (field.empty()) {
        stored = Any();
        return true;
    }
    switch (column.type) {
    case ColType::Char:
        if (column.length > 0 && field.size() > static_cast<std::size_t>(column.length)) return false;
        stored = std::string(field);
        return true;
    case ColType::Number:
    case ColType::Double:
    case ColType::Real:
        if (!IsNumber(field)) return false;
        return coerce_number(column.type, Any(Double(field)), stored);
    case ColType::Decimal: {
        const ndecimal d = decimal::parse(field);
        if (!d) return false;
        stored = *d;
        return true;
    }
    case ColType::Long:
    case ColType::Int:
    case ColType::ULong:
        if (!whole_number_text(field)) return false;
        return coerce_number(column.type, Any(Double(field)), stored);
    case ColType::Date: {
        const std::string_view t = TrimView(field);
        if (!IsDate(t)) return false;
        stored = ToDate(t);
        return true;
    }
    case ColType::DateTime: {
        const std::string_view t = TrimView(field);
        if (!datetime_text(t)) return false;
        stored = ToDateTime(t);
        return true;
    }
    case ColType::Time: {
        const std::string_view t = TrimView(field);
        if (!IsTime(t)) return false;
        stored = ToTime(t);
        return true;
    }
    }
    return false;
}

void retrieved_cell(const ColumnDef& column, const Any& value, Any& stored) {
    bool ok = false;
    const std::string* s = value.get<std::string>();
    if (s && column.type != ColType::Char) ok = parse_cell(column, *s, stored);
    else if (!s && column.type == ColType::Char && !value.is_null())
        ok = coerce_cell(column, Any(String(value)), stored); // a number read into a text column
    else ok = coerce_cell(column, value, stored);
    if (!ok) stored = Any();
}

} // namespace rt
