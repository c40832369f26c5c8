// The workbook stream of an .xls file, taken out of its compound document
// (runtime/sheet/compound_file.h) and decrypted where the office program's
// default password opens it (biff_decryption.h).
#pragma once

#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"

#include <cstddef>
#include <string>

namespace rt::sheet {
class CompoundFile;
}

namespace rt::sheet::xls {

struct WorkbookStream {
    std::string bytes;
    bool decrypted = false;      // its FILEPASS is read past
    std::size_t filepass_at = 0; // where that FILEPASS begins

    // Whether a FILEPASS record at `offset` is the one the decryption started at.
    bool decryption_start(std::size_t offset) const { return decrypted && offset == filepass_at; }
    // A FILEPASS other than that one: the records after it are encrypted
    // where nothing decrypted them. Without a decryption that is a workbook
    // with a password; after one, a damaged stream.
    Reason stray_filepass() const { return decrypted ? Reason::damaged : Reason::protected_; }
};

// The workbook stream of `file`: true with `stream` filled, false with the
// reason in `error`. The stream is held for the workbook's life, so it is
// taken from `budget` before it is read.
bool open_workbook_stream(const CompoundFile& file, ReadBudget& budget, WorkbookStream& stream, std::string& error);

} // namespace rt::sheet::xls
