// Number formats: the text a formatted cell shows, as a spreadsheet
// application displays it. Both workbook readers use it, so a cell of .xls
// and of .xlsx reads alike. A format code is read once into a NumberFormat;
// showing a cell never reads the code again.
//
// A shown text is never longer than max_cell_text_bytes (limits.h), whatever
// the code and the value: a text section of a million @ on a long text, or a
// huge literal, shows its first max_cell_text_bytes bytes, cut on a whole
// GBK character, and no longer text is ever built.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rt::sheet {

// The format code behind a built-in number format id; "" for General and
// for ids that have none.
std::string builtin_format_code(int id);

// A format code (GBK), read once: its sections, what each prints and which
// values it is for.
class NumberFormat {
public:
    // An empty code and "General" are General.
    explicit NumberFormat(std::string_view code = {});
    ~NumberFormat();
    NumberFormat(NumberFormat&&) noexcept;
    NumberFormat& operator=(NumberFormat&&) noexcept;

    // General: numbers show their General text and texts themselves.
    bool general() const { return general_; }
    // Whether its first section shows a date or a time.
    bool is_date() const;
    // The text a number cell of this format shows, in the 1900 or 1904 date
    // system; GBK.
    std::string number(double value, bool date1904) const;
    // The text a text cell (GBK) of this format shows: the text section
    // applied, or the text itself when there is none.
    std::string text(std::string_view value) const;

    struct Section;

private:
    std::vector<Section> sections_;
    std::size_t numeric_ = 0;       // sections for numbers
    const Section* text_ = nullptr; // the section for texts, or none
    bool general_ = true;
};

// The formats of one workbook, each distinct code kept once however many
// cell styles use it, and read into a NumberFormat only the first time it is
// asked for: a code that no style or cell asks for costs only its text.
class FormatTable {
public:
    FormatTable();
    // The index of the code's format; the code is kept, not read.
    std::size_t add(const std::string& code);
    // The code's format, read now if it is the first time (so one table is
    // not for two threads at once, as one reader is not).
    const NumberFormat& at(std::size_t index) const;
    // How many codes have been read so far (General among them).
    std::size_t read_count() const;
    // Index 0 is General.
    static constexpr std::size_t general_index = 0;

private:
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<const std::string*> codes_;                      // each index's code: its key in index_
    mutable std::vector<std::unique_ptr<NumberFormat>> formats_; // null until read
};

// The text a number of this format code shows, the code read for this call
// alone (tests and one-off texts; readers keep a FormatTable).
std::string format_number(double value, const std::string& code, bool date1904);
// The text a text of this format code shows.
std::string format_text(const std::string& value, const std::string& code);

// The General text of a number: whole numbers in plain digits, others with
// at most 15 significant digits; never more than 15 significant digits, so
// an 18-digit number shows zeros for its last three. Below 1E-9 the number
// is shown with an exponent (1.5E-10).
std::string general_text(double value);

} // namespace rt::sheet
