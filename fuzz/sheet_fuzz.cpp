// A spreadsheet from anyone, for the mail merge: the format judged by its
// first bytes, the workbook opened, and every sheet streamed, as .xlsx (a
// zip of XML parts) or .xls (BIFF records in a compound document), in
// both cell modes. Rows come within the sheet's bounds (in the order the
// file gives them), each row's cells in column order, and no cell is empty;
// the active sheet is one of the sheets. The active sheet is also read as
// the mail-merge keeps it: in row order, or nothing at all. A compound
// document gives the same streams read from memory as read from a file as
// asked (how files past a megabyte are read).
#include "fuzz/fuzz_support.h"
#include "fuzz/sheet_checks.h"
#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/spreadsheet.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void compound_both_ways(const std::string& bytes) {
    rt::sheet::CompoundFile in_memory, as_asked;
    const bool parsed = in_memory.parse(bytes);
    if (parsed != as_asked.parse(std::make_unique<std::istringstream>(bytes), 0)) std::abort();
    if (!parsed) return;
    for (const char* name : {"Workbook", "Book", "EncryptionInfo", "EncryptedPackage"}) {
        std::string a, b;
        if (in_memory.stream(name, a) != as_asked.stream(name, b) || a != b) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    compound_both_ways(std::string(reinterpret_cast<const char*>(data), size));
    static const std::string file = (fuzzing::scratch() / "numbers.xls").string();
    fuzzing::write_file(file, std::string(reinterpret_cast<const char*>(data), size));
    // The last byte chooses the mode, so both are tried on every shape.
    const auto mode = size > 0 && (data[size - 1] & 1) ? rt::sheet::CellText::shown : rt::sheet::CellText::value;
    std::string error;
    std::unique_ptr<rt::sheet::Workbook> book = rt::sheet::Workbook::open(file, error, mode);
    if (!book) {
        if (error.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    const int sheets = static_cast<int>(book->sheet_names().size());
    if (sheets > 0 && (book->active_sheet() < 0 || book->active_sheet() >= sheets)) std::abort();
    for (int s = 0; s < sheets && s < 8; ++s) {
        std::int32_t rows = 0;
        const bool ok = book->read(
            s,
            [&](std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
                fuzzing::check_row(row, cells);
                return ++rows < 100000;
            },
            error);
        // A read refused says why; one the sink stopped may say nothing.
        if (!ok && error.empty() && rows < 100000) std::abort();
    }
    // What the mail-merge keeps of the active sheet: rows and cells in order,
    // inside the used range, or nothing at all.
    rt::sheet::SheetRows kept;
    if (sheets > 0) {
        const bool ok = rt::sheet::read_rows(*book, book->active_sheet(), kept, error);
        fuzzing::check_kept(ok, kept, error);
    }
    return 0;
}
