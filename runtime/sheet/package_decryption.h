// An .xlsx that an office program encrypted: a compound document holding
// "EncryptionInfo" (how the key comes from the password, and a verifier)
// and "EncryptedPackage" (the zip's size, then the zip encrypted). Office
// programs write it with a built-in default password when a generator asks
// for encryption without one, and open it without asking. The package is
// decrypted with that password in memory and read as any other .xlsx;
// another password stays refused, told by the verifier.
#pragma once

#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rt::sheet {

class CompoundFile;

// The most rounds of password hashing a file may ask for; the published
// format allows no more, and its own writers ask for 100,000. Past it the
// file is refused rather than left to hold the client.
inline constexpr std::uint32_t max_spin_count = 10'000'000;
// The EncryptionInfo stream: a few hundred bytes of header, or an XML
// description of about two kilobytes.
inline constexpr std::size_t max_encryption_info_bytes = 1u << 20;

// The zip inside, decrypted with the default password, for the "standard"
// scheme (AES-ECB, SHA-1, 50,000 rounds) and the "agile" one (AES-CBC with
// the hash its XML names, an IV for every 4,096-byte segment). False with
// the reason: protected for another password or a scheme not read here,
// damaged for a stream cut short or parameters past their bounds.
// The package's bytes are decrypted where they lie and handed on as the
// zip, so a package is held once. Too slow when the deadline passes while
// the password is hashed.
[[nodiscard]] bool decrypt_package(const std::string& info, std::string package, std::string& zip, Reason& why,
                                   const ReadDeadline& deadline, std::uint32_t spin_cap = max_spin_count);

// The workbook inside such a compound document, the package read only once
// its description is; null with the reason.
std::unique_ptr<Workbook> open_encrypted_package(const CompoundFile& file, const ReadDeadline& deadline,
                                                 std::string& error, CellText text);

} // namespace rt::sheet
