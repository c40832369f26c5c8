#include "runtime/sheet/spreadsheet.h"

#include "runtime/gbk.h"
#include "runtime/sheet/numfmt.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/workbook_text.h"
#include "runtime/sheet/xls_reader.h"
#include "runtime/sheet/xlsx_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>

namespace rt::sheet {

Workbook::~Workbook() = default;

Format sniff(const std::string& native_path) {
    std::ifstream in(native_path, std::ios::binary);
    unsigned char head[8] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return Format::unknown;
    static const unsigned char cfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (std::memcmp(head, cfb, sizeof cfb) == 0) return Format::xls;
    if (head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) return Format::xlsx;
    return Format::unknown;
}

std::unique_ptr<Workbook> Workbook::open(const std::string& native_path, std::string& error, CellText text) {
    try {
        switch (sniff(native_path)) {
        case Format::xlsx:
            return open_xlsx(native_path, error, text);
        case Format::xls:
            return open_xls(native_path, error, text);
        case Format::unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        // Whatever the reader held is gone with the unwinding.
        error = reason(Reason::too_large);
        return nullptr;
    }
    std::ifstream probe(native_path, std::ios::binary);
    error = reason(probe ? Reason::not_workbook : Reason::cannot_open);
    return nullptr;
}

bool Workbook::read(int sheet, const RowSink& sink, std::string& error) {
    try {
        if (read_sheet(sheet, sink, error)) return true;
    } catch (const std::bad_alloc&) {
        error = reason(Reason::too_large);
        return false;
    }
    if (budget_.spent()) error = reason(Reason::too_large);
    return false;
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
        return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
               (id >= 50 && id <= 58);
    return NumberFormat(code).is_date();
}

std::string to_gbk(const std::string& utf8) { return workbook_text_gbk(utf8, TextForm::utf8); }

bool read_rows(Workbook& book, int sheet, SheetRows& out, std::string& error) {
    out = SheetRows{};
    return book.read(sheet, [&out](std::int32_t row, const std::vector<Cell>& cells) {
        if (cells.empty()) return true;
        if (out.rows.empty()) out.first_row = row;
        out.last_row = row;
        const std::int32_t first = cells.front().column, last = cells.back().column;
        if (out.first_column == 0 || first < out.first_column) out.first_column = first;
        if (last > out.last_column) out.last_column = last;
        out.rows.push_back({row, cells});
        return true;
    }, error);
}

} // namespace rt::sheet
