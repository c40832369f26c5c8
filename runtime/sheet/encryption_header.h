// The binary encryption header and verifier that the CryptoAPI FILEPASS of
// an .xls and the standard EncryptionInfo of an encrypted package share:
// where their fields lie and the algorithm ids they name, as
// runtime/sheet/biff_records.h names the record ids.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt::sheet::encryption {

// The header's flags.
enum HeaderFlag : std::uint32_t {
    flag_cryptoapi = 0x04,
    flag_external = 0x10, // the key comes from outside the file: not read here
    flag_aes = 0x20,
};

// Algorithm ids in the header (0 in either field: the scheme's default).
enum AlgorithmId : std::uint32_t {
    alg_rc4 = 0x6801,
    alg_aes128 = 0x660E,
    alg_aes192 = 0x660F,
    alg_aes256 = 0x6610,
    alg_sha1 = 0x8004,
};

// The header's fields, from its start; it is at least min_header_bytes long.
namespace header_at {
inline constexpr std::size_t flags = 0, alg_id = 8, alg_id_hash = 12, key_bits = 16;
}
inline constexpr std::size_t min_header_bytes = 32;

// The verifier right after the header: the salt's size and the salt, the
// encrypted verifier, the verifier hash's size and the encrypted hash.
namespace verifier_at {
inline constexpr std::size_t salt_size = 0, salt = 4, verifier = 20, hash_size = 36, hash = 40;
}
inline constexpr std::size_t salt_bytes = 16, verifier_bytes = 16, sha1_bytes = 20;
// The encrypted hash: SHA-1's 20 bytes as RC4 leaves them, or padded to
// whole AES blocks.
inline constexpr std::size_t rc4_hash_bytes = sha1_bytes, aes_hash_bytes = 32;

} // namespace rt::sheet::encryption
