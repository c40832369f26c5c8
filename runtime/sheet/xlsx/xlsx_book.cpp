#include "runtime/sheet/xlsx/xlsx_book.h"

namespace rt::sheet::xlsx {

bool XlsxBook::add_format(const std::string& code, std::size_t& index) {
    index = formats.add(code);
    if (index < formats_kept) return true;
    ++formats_kept;
    // The table's entry: a hashed node of the code and its index, a
    // bucket, and the code's place and its format's (read when a cell
    // asks).
    constexpr std::size_t entry_bytes =
        2 * sizeof(void*) + sizeof(std::string) + sizeof(std::size_t) + 3 * sizeof(void*);
    return budget.take(entry_bytes + (code.size() > std::string().capacity() ? code.size() + 1 : 0));
}

void XlsxBook::number_cell(double d, long style, std::string& out) const {
    if (shown) out = format_of(style).number(d, date1904);
    else out = date_style(style) ? date_text(d, date1904) : number_text(d);
}

} // namespace rt::sheet::xlsx
