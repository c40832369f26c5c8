// Reading worksheets: the ground under both ways the mail-merge window loads
// a spreadsheet (the automation stand-in and the OLE DB driver). A workbook
// is .xlsx (a zip of XML parts, read by our own streaming reader) or .xls
// (BIFF in a compound document, read by our own reader), or an .xlsx that an
// office program encrypted inside a compound document; which one is decided
// by the file's first bytes and, for a compound document, the streams it
// holds, never by its name.
//
// Cells come out as the text a spreadsheet application copies: whole
// numbers in plain digits (13800138000), other numbers with at most 15
// significant digits and no trailing zeros, dates "yyyy-mm-dd" with
// " hh:mm:ss" when a time is present, booleans "TRUE" and "FALSE", errors as
// written ("#DIV/0!"), formula cells as their last result. Text is GBK.
// Empty cells are not reported at all.
#pragma once

#include "runtime/sheet/limits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rt::sheet {

// What a number cell reads as: its value, as a data provider hands it over
// (the copied text described above), or the text its number format shows in
// the sheet (runtime/sheet/numfmt.h).
enum class CellText { value, shown };

struct Cell {
    std::int32_t column = 0; // from 1 (A)
    std::string text;        // GBK, never empty
};

// A cell as a read hands it out: its text lies in the reader's own buffers
// and is valid only during the sink's call, so that a sheet's text is not
// copied once more for a sink that keeps none of it. A sink that keeps a
// cell copies it into a Cell.
struct CellView {
    std::int32_t column = 0; // from 1 (A)
    std::string_view text;   // GBK, never empty
};

// One worksheet row that holds at least one cell: its number (from 1) and
// its cells in column order, a cell named twice in the row given once with
// what was written last. Answer false to stop reading.
using RowSink = std::function<bool(std::int32_t row, const std::vector<CellView>& cells)>;

// The largest sheet the formats allow; rows and columns past them are passed over.
inline constexpr std::int32_t max_rows = 1048576;
inline constexpr std::int32_t max_columns = 16384;

// What one workbook may make the program hold: the bytes its reads hand out
// (every cell's text, as stored or as its format shows it) and the copies the
// callers keep of them (the automation stand-in's copied lines with their
// padding, the OLE DB rows). A few kilobytes of zip can name a gigabyte of
// text, so without a bound a small file could take all the memory a clerk's
// machine has. The cap is of the order of the shared strings' cap and far
// past any mail-merge sheet; past it the read is refused as too large.
class ReadBudget {
public:
    static constexpr std::size_t default_cap = std::size_t{512} << 20;

    explicit ReadBudget(std::size_t cap = default_cap) : cap_(cap) {}

    // Takes `bytes` from what is left; false, and the budget spent for good,
    // when they pass the cap.
    bool take(std::size_t bytes) {
        if (spent_ || bytes > cap_ - used_) {
            spent_ = true;
            return false;
        }
        used_ += bytes;
        return true;
    }
    bool spent() const { return spent_; }
    std::size_t used() const { return used_; }
    std::size_t cap() const { return cap_; }

private:
    std::size_t cap_;
    std::size_t used_ = 0;
    bool spent_ = false;
};

class Workbook {
public:
    virtual ~Workbook();
    // Null, with the reason in error (in words for the clerk, GBK: see
    // runtime/sheet/sheet_reason.h), when the file cannot be read as a workbook.
    // The open and every read of the workbook spend at most `limits`.
    static std::unique_ptr<Workbook> open(const std::string& native_path, std::string& error,
                                          CellText text = CellText::value, const ReadLimits& limits = {});

    // Worksheet names in workbook order (GBK).
    virtual const std::vector<std::string>& sheet_names() const = 0;
    // Index (from 0) of the sheet that was active when the file was saved.
    virtual int active_sheet() const = 0;
    // Streams the rows of a sheet as they are read: in row order for a sheet
    // that keeps it, as every known writer does. A sheet that breaks it (an
    // .xlsx's rows are handed out as the file gives them) may give a row out
    // of order or more than once, its later cells winning; read_rows puts
    // that right. False with the reason in error when the sheet cannot be
    // read to its end; the rows handed out before then are not to be kept,
    // which read_rows sees to. A read that passes the budget, or that runs
    // out of memory, is refused as too large.
    [[nodiscard]] bool read(int sheet, const RowSink& sink, std::string& error);

    // What the reads of this workbook have handed out; a caller that keeps
    // copies of the cells takes them from it too.
    ReadBudget& budget() { return budget_; }
    // The time the read under way has left, or the last read had once it
    // has returned: what a caller does with the rows as part of the read
    // (read_rows putting them in order) answers to it too.
    const ReadDeadline& deadline() const { return deadline_; }

protected:
    // The reader's own read, which takes every cell's text from budget_ and
    // starts deadline_ afresh.
    virtual bool read_sheet(int sheet, const RowSink& sink, std::string& error) = 0;

    ReadBudget budget_;
    ReadDeadline deadline_;
};

// A workbook's text of UTF-8 in GBK, by the readers' one rule
// (runtime/sheet/workbook_text.h); ASCII passes through untouched.
std::string to_gbk(const std::string& utf8);

// The rows of a sheet, gathered as the automation stand-in and the OLE DB
// driver need them: used range and every used row with its cells, in row
// and column order whatever order the file gave them in (a row or cell named
// twice keeps what was written last; a row named many times is put in
// order once, however often it was named). What is kept is taken from the
// workbook's budget; past it, or out of memory, read_rows answers false with
// the too-large reason and keeps nothing; so it does for a sheet that cannot
// be read to its end, with the read's reason, and for one whose rows are
// not in order when the read's deadline passes, with the too-slow reason,
// so no caller ever holds part of a damaged sheet.
struct SheetRows {
    struct Row {
        std::int32_t number = 0;
        std::vector<Cell> cells;
    };
    std::vector<Row> rows;      // in row order
    std::int32_t first_row = 0; // used range; 0 when the sheet is empty
    std::int32_t last_row = 0;
    std::int32_t first_column = 0;
    std::int32_t last_column = 0;
};
bool read_rows(Workbook& book, int sheet, SheetRows& out, std::string& error);

} // namespace rt::sheet
