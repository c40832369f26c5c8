// Encrypted workbooks from anyone: the first byte chooses the road. Even,
// an encrypted package: two bytes give the length of EncryptionInfo, which
// follows, and the rest is EncryptedPackage; a package that decrypts is
// opened as an .xlsx from memory and its sheets are read. Odd, an .xls
// workbook stream that a FILEPASS record may mark as encrypted. Neither
// road changes a stream's length or hands out more than it was given, and
// a refusal always has a reason.
#include "runtime/sheet/package_decryption.h"
#include "runtime/sheet/xls/biff_decryption.h"
#include "runtime/sheet/xlsx_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Few enough hashing rounds that a seed that passes its verifier runs fast.
constexpr std::uint32_t fuzz_spin_cap = 1000;

void package(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const std::size_t info_size = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    const std::string info(reinterpret_cast<const char*>(data + 2), info_size);
    const std::string body(reinterpret_cast<const char*>(data + 2 + info_size), size - 2 - info_size);
    std::string zip;
    rt::sheet::Reason why = rt::sheet::Reason::no_sheet;
    if (!rt::sheet::decrypt_package(info, body, zip, why, rt::sheet::ReadDeadline(), fuzz_spin_cap)) {
        if (!zip.empty() || (why != rt::sheet::Reason::damaged && why != rt::sheet::Reason::protected_ &&
                             why != rt::sheet::Reason::too_slow))
            std::abort();
        return;
    }
    if (zip.size() + 8 > body.size()) std::abort();
    std::string error;
    auto book = rt::sheet::open_xlsx_bytes(std::move(zip), error, rt::sheet::CellText::value);
    if (!book) {
        if (error.empty()) std::abort();
        return;
    }
    for (int s = 0; s < static_cast<int>(book->sheet_names().size()) && s < 4; ++s)
        if (!book->read(
                s, [](std::int32_t, const std::vector<rt::sheet::CellView>&) { return true; }, error) &&
            error.empty())
            std::abort();
}

void stream(const std::uint8_t* data, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    rt::sheet::Reason why = rt::sheet::Reason::no_sheet;
    std::size_t filepass_at = size;
    const rt::sheet::xls::StreamCipher c = rt::sheet::xls::decrypt_workbook_stream(s, why, filepass_at);
    if (s.size() != size) std::abort();
    if (c == rt::sheet::xls::StreamCipher::decrypted && (filepass_at + 4 > size || s[filepass_at] != 0x2F))
        std::abort();
    if (c == rt::sheet::xls::StreamCipher::refused && why != rt::sheet::Reason::damaged &&
        why != rt::sheet::Reason::protected_)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) stream(data + 1, size - 1);
    else package(data + 1, size - 1);
    return 0;
}
