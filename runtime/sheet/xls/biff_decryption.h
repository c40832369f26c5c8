// An .xls workbook stream that a FILEPASS record marks as encrypted. Office
// programs encrypt a workbook with a built-in default password when its
// structure is protected and open it again without asking; the clerk never
// knows. Such a stream is decrypted in place with that password, for both
// RC4 schemes (the MD5 key and the CryptoAPI SHA-1 key); a workbook with a
// password of its own stays refused, told by the scheme's verifier.
#pragma once

#include "runtime/sheet/sheet_reason.h"

#include <cstddef>
#include <string>

namespace rt::sheet::xls {

enum class StreamCipher {
    clear,     // no FILEPASS in the globals: the stream is as it was
    decrypted, // decrypted in place; the FILEPASS record is left where it was
    refused,   // encrypted, and not readable: the reason says why
};

// Looks for FILEPASS among the globals' records and, when the default
// password opens it, decrypts every record after it by its place in the
// stream. The records that stay in clear (BOF, FILEPASS, INTERFACEHDR,
// FILELOCK, USREXCL, RRDINFO, RRDHEAD), every record header and the
// stream offset at the head of each BOUNDSHEET are left as they are.
// `filepass_at` is set to where the FILEPASS record that was read begins:
// the reader takes any other FILEPASS as a part it cannot read.
StreamCipher decrypt_workbook_stream(std::string& stream, Reason& why, std::size_t& filepass_at);

} // namespace rt::sheet::xls
