// The cell styles of an .xls workbook (its XF records) and the number
// formats they name (FORMAT records and built-in ids): what a cell's text
// looks like as the reader hands it out.
#pragma once

#include "runtime/sheet/numfmt.h"
#include "runtime/sheet/spreadsheet.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rt::sheet::xls {

class CellStyles {
public:
    explicit CellStyles(CellText mode) : mode_(mode) {}

    // One XF more, in the order of the globals, naming a number format by
    // its id; false past the styles a cell's 16-bit index can name.
    bool add_xf(unsigned format_id);
    void set_date1904(bool on) { date1904_ = on; }
    // Once the globals are read: the style of each XF, the formats given
    // by id (FORMAT records' codes, GBK), the others built in.
    void resolve(const std::map<unsigned, std::string>& codes);

    // A number cell as its style shows it.
    std::string number_cell(double value, unsigned xf) const;
    // A text cell as its style shows it: the format's text section applied.
    std::string text_cell(std::string text, std::uint16_t xf) const;

private:
    // What a cell's number format makes of it: a date or not, and the
    // format (in formats_) the shown text follows.
    struct Style {
        std::size_t format = FormatTable::general_index;
        unsigned id = 0;  // the number format's id
        bool own = false; // a FORMAT record's code, not a built-in id's
        // Whether it shows a date, learnt when a cell first asks: a code no
        // number cell uses is never read.
        mutable std::int8_t date = -1;
    };
    bool shows_date(const Style& st) const;

    CellText mode_;
    bool date1904_ = false;
    std::vector<unsigned> xf_formats_; // the format id of each XF, until resolve()
    std::vector<Style> styles_;
    FormatTable formats_;
};

} // namespace rt::sheet::xls
