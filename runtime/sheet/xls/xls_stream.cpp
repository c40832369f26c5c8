#include "runtime/sheet/xls/xls_stream.h"

#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/package_decryption.h"
#include "runtime/sheet/xls/biff_decryption.h"

#include <cstdint>
#include <fstream>
#include <utility>

namespace rt::sheet::xls {

bool open_workbook_stream(const std::string& path, ReadBudget& budget, const ReadDeadline& deadline, CellText text,
                          WorkbookStream& stream, std::unique_ptr<Workbook>& package, std::string& error) {
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = *in ? static_cast<std::streamoff>(in->tellg()) : -1;
    if (size < 0) {
        error = reason(Reason::cannot_open);
        return false;
    }
    // Nearly all of a file is its workbook stream: a file past the budget
    // is refused before a byte of it is read.
    if (static_cast<std::uint64_t>(size) > budget.cap()) {
        error = reason(Reason::too_large);
        return false;
    }
    CompoundFile file;
    if (!file.parse(std::move(in))) {
        error = reason(Reason::damaged);
        return false;
    }
    // An encrypted office package is a compound document too, holding
    // the encrypted zip in place of a workbook.
    if (file.has_stream("EncryptedPackage") || file.has_stream("EncryptionInfo")) {
        package = open_encrypted_package(file, deadline, error, text);
        return package != nullptr;
    }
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
