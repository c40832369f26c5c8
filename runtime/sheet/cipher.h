// The hashes and ciphers the readers of encrypted workbooks need, from
// libgcrypt: nothing of the cryptography is our own.
#pragma once

#include "runtime/sheet/limits.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace rt::sheet::cipher {

enum class Hash { md5, sha1, sha256, sha384, sha512 };

// The password office programs encrypt with when the user gave none, as the
// key derivations take it: UTF-16LE.
std::string default_password_utf16();
// A block or round number as the key derivations append it: 4 bytes, LE.
std::string le32_bytes(std::uint32_t v);

// The digest's length in bytes.
std::size_t hash_size(Hash h);
// The digest of the parts one after another.
std::string digest(Hash h, std::initializer_list<std::string_view> parts);
// `count` rounds of H(LE32(round) + previous), from `start`, into `out`:
// how office documents stretch a password hash. A file may ask for ten
// million rounds, seconds of hashing, so the deadline is asked every
// `spin_step` rounds from the first; false when it has passed.
inline constexpr std::uint32_t spin_step = 1u << 14;
[[nodiscard]] bool spin(Hash h, std::string start, std::uint32_t count, const ReadDeadline& deadline, std::string& out);

// The RC4 keystream of `key` over `size` bytes, into `out`: what a block's
// bytes are XORed with. False when the key is not one RC4 takes.
[[nodiscard]] bool rc4_keystream(std::string_view key, std::size_t size, std::string& out);

// AES over whole 16-byte blocks in place, ECB or (with an IV) CBC; false when
// the key or IV length is not one AES takes or the data is not whole blocks.
[[nodiscard]] bool aes_decrypt(std::string_view key, std::string_view iv, char* data, std::size_t size);

} // namespace rt::sheet::cipher
