// What an open keeps of an .xls workbook for its life, read from the
// workbook globals (the records before the first sheet's): the sheets and
// the active tab, the date system, the code page, the cell styles with their
// number formats, and the shared strings.
#pragma once

#include "runtime/sheet/limits.h"
#include "runtime/sheet/shared_strings.h"
#include "runtime/sheet/spreadsheet.h"
#include "runtime/sheet/xls/xls_cell_styles.h"
#include "runtime/sheet/xls/xls_stream.h"
#include "runtime/sheet/xls/xls_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rt::sheet::xls {

struct SheetEntry {
    std::string name;
    std::uint32_t offset = 0; // of its BOF in the stream, as BOUNDSHEET gives it
    bool visible = true;
};

class XlsBook {
public:
    explicit XlsBook(CellText text) : styles_(text) {}

    // Reads the globals of `stream`; false with the reason in `error`.
    bool read(const WorkbookStream& stream, const ReadDeadline& deadline, std::string& error);

    const TextCoding& coding() const { return coding_; }
    const CellStyles& styles() const { return styles_; }
    const SharedStrings& strings() const { return strings_; }
    // The worksheets, charts and other sheets left out.
    const std::vector<SheetEntry>& sheets() const { return sheets_; }
    const std::vector<std::string>& names() const { return names_; }
    int active() const { return active_; }

private:
    // A BOUNDSHEET record, its name still in the bytes of the code page.
    struct RawSheet {
        std::uint32_t offset;
        unsigned state, type;
        std::string name_bytes;
    };
    bool read_sheet_names(const std::vector<RawSheet>& raw_sheets, unsigned active_tab, std::size_t stream_size,
                          std::string& error);

    TextCoding coding_;
    CellStyles styles_;
    SharedStrings strings_;
    std::vector<SheetEntry> sheets_;
    std::vector<std::string> names_;
    int active_ = -1;
};

} // namespace rt::sheet::xls
