// The hashes and ciphers the readers of encrypted workbooks need, from
// libgcrypt: nothing of the cryptography is our own.
#pragma once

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
// `count` rounds of H(LE32(round) + previous), from `start`: how office
// documents stretch a password hash.
std::string spin(Hash h, std::string start, std::uint32_t count);

// The RC4 keystream of `key` over `size` bytes: what a block's bytes are
// XORed with.
std::string rc4_keystream(std::string_view key, std::size_t size);

// AES over whole 16-byte blocks in place, ECB or (with an IV) CBC; false when
// the key or IV length is not one AES takes or the data is not whole blocks.
bool aes_decrypt(std::string_view key, std::string_view iv, char* data, std::size_t size);

} // namespace rt::sheet::cipher
