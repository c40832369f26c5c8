/*
 * Pulls the workbook stream out of a compound document. It picks the BIFF8 or BIFF5 stream by name
 * and charges its size to the budget before copying it. Decryption then either refuses the stream
 * or returns it decrypted or untouched, noting where its FILEPASS lay.
 */
#include "runtime/sheet/xls/xls_stream.h"

#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/xls/biff_decryption.h"

namespace rt::sheet::xls {

bool open_workbook_stream(const CompoundFile& file, ReadBudget& budget, WorkbookStream& stream, std::string& error) {
    // BIFF8 lives in "Workbook", BIFF5 in "Book".
    const char* name = file.has_stream("Workbook") ? "Workbook" : file.has_stream("Book") ? "Book" : nullptr;
    if (!name) {
        error = reason(Reason::not_workbook);
        return false;
    }
    if (!budget.take(static_cast<std::size_t>(file.stream_size(name)))) {
        error = reason(Reason::too_large);
        return false;
    }
    if (!file.stream(name, stream.bytes)) {
        error = reason(Reason::damaged);
        return false;
    }
    // Reported as a password-protected workbook unless decrypt_workbook_stream sets another
    // reason.
    Reason why = Reason::protected_;
    const StreamCipher cipher = decrypt_workbook_stream(stream.bytes, why, stream.filepass_at);
    if (cipher == StreamCipher::refused) {
        error = reason(why);
        return false;
    }
    stream.decrypted = cipher == StreamCipher::decrypted;
    return true;
}

} // namespace rt::sheet::xls
