// The decimal form of a number (15 significant digits, the precision a sheet
// keeps and shows) and the General text built on it.
#include "runtime/sheet/numfmt/numfmt_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace rt::sheet::numfmt_detail {

Decimal decimal_of(double v) {
    Decimal d;
    v = std::fabs(v);
    if (v == 0) return d;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    // "d.ddddddddddddddde+XX"
    d.digits.reserve(15);
    d.digits += buf[0];
    d.digits.append(buf + 2, 14);
    d.point = std::atoi(buf + 17) + 1;
    return d;
}

// The digits of d rounded half away from zero to `keep` digits after the
// decimal point: the whole part (no leading zeros, "" for none) and exactly
// `keep` fraction digits.
void round_fixed(const Decimal& d, int keep, std::string& whole, std::string& frac) {
    // value x 10^keep, rounded, as digits
    std::string run;
    const long long kept = d.digits.empty() ? -1 : static_cast<long long>(d.point) + keep; // digits of d that stay
    if (kept >= 0) {
        const long long have = static_cast<long long>(d.digits.size());
        run.assign(d.digits, 0, static_cast<std::size_t>(std::min(kept, have)));
        if (kept > have) run.append(static_cast<std::size_t>(kept - have), '0');
        if (kept < have && d.digits[static_cast<std::size_t>(kept)] >= '5') {
            long long i = static_cast<long long>(run.size()) - 1;
            while (i >= 0 && run[static_cast<std::size_t>(i)] == '9') run[static_cast<std::size_t>(i--)] = '0';
            if (i < 0) run.insert(run.begin(), '1');
            else ++run[static_cast<std::size_t>(i)];
        }
    }
    if (run.size() < static_cast<std::size_t>(keep) + 1)
        run.insert(0, static_cast<std::size_t>(keep) + 1 - run.size(), '0');
    const std::size_t whole_len = run.size() - static_cast<std::size_t>(keep);
    frac = run.substr(whole_len);
    const std::size_t nz = run.find_first_not_of('0');
    whole = nz == std::string::npos || nz >= whole_len ? std::string() : run.substr(nz, whole_len - nz);
}

// The 15 significant digits of d without the zeros that end them.
std::string significant(const Decimal& d) {
    const std::size_t end = d.digits.find_last_not_of('0');
    return d.digits.substr(0, end + 1);
}

} // namespace rt::sheet::numfmt_detail

namespace rt::sheet {

using namespace numfmt_detail;

// The General text: whole numbers in plain digits, others with at most 15
// significant digits and never more than 15 significant digits in either
// (an 18-digit number shows its last digits as zeros, as the sheet does);
// below 1E-9 and past 1E+300 with an exponent.
std::string general_text(double value) {
    if (!std::isfinite(value)) return "#NUM!";
    const Decimal d = decimal_of(value);
    if (d.digits.empty()) return "0";
    std::string out = value < 0 ? "-" : "";
    const std::string digits = significant(d);
    const int length = static_cast<int>(digits.size());
    if (d.point < -8 || d.point > 300) {
        out += digits[0];
        if (length > 1) out += "." + digits.substr(1);
        const int x = d.point - 1;
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x);
        return out + exp;
    }
    if (d.point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-d.point), '0') + digits;
    if (length <= d.point) return out + digits + std::string(static_cast<std::size_t>(d.point - length), '0');
    return out + digits.substr(0, static_cast<std::size_t>(d.point)) + "." +
           digits.substr(static_cast<std::size_t>(d.point));
}

} // namespace rt::sheet
