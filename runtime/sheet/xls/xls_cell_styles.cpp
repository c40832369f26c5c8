#include "runtime/sheet/xls/xls_cell_styles.h"

#include "runtime/sheet/copied_text.h"

#include <charconv>
#include <cmath>

namespace rt::sheet::xls {

namespace {

// A cell names its XF by a 16-bit index, so no cell can use a style past
// the 65,536th; office programs write a few thousand at most. More marks a
// damaged (or made-up) workbook, whose styles would only cost memory.
constexpr std::size_t max_xf_records = 0x10000;

} // namespace

bool CellStyles::add_xf(unsigned format_id) {
    if (xf_formats_.size() == max_xf_records) return false;
    xf_formats_.push_back(format_id);
    return true;
}

// Only the codes an XF names go into the format table, each once however
// many XFs use it.
void CellStyles::resolve(const std::map<unsigned, std::string>& codes) {
    std::map<unsigned, std::size_t> added;
    styles_.reserve(xf_formats_.size());
    for (unsigned id : xf_formats_) {
        const auto code = codes.find(id);
        auto it = added.find(id);
        if (it == added.end())
            it = added
                     .emplace(id, formats_.add(code != codes.end() ? code->second
                                                                   : builtin_format_code(static_cast<int>(id))))
                     .first;
        Style st;
        st.format = it->second;
        st.id = id;
        st.own = code != codes.end();
        styles_.push_back(st);
    }
    xf_formats_ = {};
}

std::string CellStyles::text_cell(std::string text, std::uint16_t xf) const {
    if (mode_ != CellText::shown || xf >= styles_.size()) return text;
    const NumberFormat& format = formats_.at(styles_[xf].format);
    return format.general() ? text : format.text(text);
}

bool CellStyles::shows_date(const Style& st) const {
    if (st.date < 0)
        st.date = st.own ? formats_.at(st.format).is_date() : is_date_format(static_cast<int>(st.id), std::string());
    return st.date != 0;
}

std::string CellStyles::number_cell(double value, unsigned xf) const {
    const Style* st = xf < styles_.size() ? &styles_[xf] : nullptr;
    const NumberFormat& format = formats_.at(st ? st->format : FormatTable::general_index);
    // A built-in date format whose code is not known still shows a date.
    const bool date = st && shows_date(*st);
    if (mode_ == CellText::shown && !(date && format.general())) return format.number(value, date1904_);
    if (date) return date_text(value, date1904_);
    // Whole numbers (mobile numbers, counts) are most cells of a mail-merge
    // sheet, and printf's "%.0f" was most of the time a large sheet took
    // (bench/xls_reader_bench, BM_BigThroughReader): they get the same
    // digits from to_chars.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
        return std::string(digits, end);
    }
    return number_text(value);
}

} // namespace rt::sheet::xls
