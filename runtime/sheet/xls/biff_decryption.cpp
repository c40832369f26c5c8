#include "runtime/sheet/xls/biff_decryption.h"

#include "runtime/sheet/biff_records.h"
#include "runtime/sheet/cipher.h"
#include "runtime/sheet/encryption_header.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace rt::sheet::xls {

namespace {

using cipher::Hash;
namespace enc = encryption;

// FILEPASS's body: the encryption type (1 for RC4, 0 for the XOR
// obfuscation) and the version, then the RC4 scheme's salt, verifier and
// hash, or the CryptoAPI scheme's flags and the size of the header that
// follows them.
constexpr unsigned type_rc4 = 1;
namespace filepass_at {
constexpr std::size_t type = 0, major = 2, minor = 4, version_end = 6;
constexpr std::size_t rc4_salt = 6, rc4_verifier = 22, rc4_hash = 38, rc4_end = 54;
constexpr std::size_t cryptoapi_header_size = 10, cryptoapi_header = 14;
} // namespace filepass_at
constexpr std::size_t md5_bytes = 16;

// The keystream restarts with a key of its own every 1024 bytes.
constexpr std::size_t block_size = 1024;

// How each block's RC4 key comes from the password: the MD5 scheme keeps a
// 40-bit hash of password and salt, the CryptoAPI scheme a SHA-1 of them.
struct BlockKeys {
    Hash hash = Hash::md5;
    std::string base;
    std::size_t key_bytes = 16;

    std::string key(std::uint32_t block) const {
        std::string k = cipher::digest(hash, {base, cipher::le32_bytes(block)});
        k.resize(key_bytes);
        // CryptoAPI takes a 40-bit key as 128 bits with zeros after it.
        if (hash == Hash::sha1 && key_bytes == 5) k.resize(16, '\0');
        return k;
    }
};

BlockKeys md5_keys(std::string_view salt) {
    const std::string h0 = cipher::digest(Hash::md5, {cipher::default_password_utf16()}).substr(0, 5);
    std::string round;
    for (int i = 0; i < 16; ++i) round += h0 + std::string(salt);
    return {Hash::md5, cipher::digest(Hash::md5, {round}).substr(0, 5), 16};
}

// Whether the verifier and its hash, encrypted with block 0's key, agree.
bool verifies(const BlockKeys& keys, std::string_view verifier, std::string_view hash) {
    std::string both = std::string(verifier) + std::string(hash);
    std::string ks;
    if (!cipher::rc4_keystream(keys.key(0), both.size(), ks)) return false;
    for (std::size_t i = 0; i < both.size(); ++i) both[i] = static_cast<char>(both[i] ^ ks[i]);
    const std::string expect = cipher::digest(keys.hash, {std::string_view(both).substr(0, verifier.size())});
    return both.compare(verifier.size(), hash.size(), expect, 0, hash.size()) == 0;
}

// The FILEPASS body of the RC4 scheme: version 1.1, salt, verifier, hash.
bool rc4_keys(const unsigned char* p, std::size_t n, BlockKeys& keys) {
    if (n < filepass_at::rc4_end) return false;
    const auto* c = reinterpret_cast<const char*>(p);
    keys = md5_keys({c + filepass_at::rc4_salt, enc::salt_bytes});
    return verifies(keys, {c + filepass_at::rc4_verifier, enc::verifier_bytes}, {c + filepass_at::rc4_hash, md5_bytes});
}

// The FILEPASS body of the CryptoAPI scheme: version, flags, a header that
// names RC4 and SHA-1 and the key size, and the verifier.
bool cryptoapi_keys(const unsigned char* p, std::size_t n, BlockKeys& keys, Reason& why) {
    why = Reason::damaged;
    if (n < filepass_at::cryptoapi_header) return false;
    const std::uint32_t header_size = le32(p + filepass_at::cryptoapi_header_size);
    if (header_size < enc::min_header_bytes || header_size > n - filepass_at::cryptoapi_header) return false;
    const unsigned char* h = p + filepass_at::cryptoapi_header;
    const std::uint32_t alg = le32(h + enc::header_at::alg_id), alg_hash = le32(h + enc::header_at::alg_id_hash);
    std::uint32_t key_bits = le32(h + enc::header_at::key_bits);
    if (key_bits == 0) key_bits = 40;
    const unsigned char* v = h + header_size;
    const std::size_t left = n - filepass_at::cryptoapi_header - header_size;
    if (left < enc::verifier_at::hash + enc::rc4_hash_bytes ||
        le32(v + enc::verifier_at::salt_size) != enc::salt_bytes ||
        le32(v + enc::verifier_at::hash_size) != enc::sha1_bytes)
        return false;
    why = Reason::protected_;
    if ((alg != 0 && alg != enc::alg_rc4) || (alg_hash != 0 && alg_hash != enc::alg_sha1) || key_bits % 8 != 0 ||
        key_bits < 40 || key_bits > 128)
        return false;
    const auto* c = reinterpret_cast<const char*>(v);
    const std::string_view salt(c + enc::verifier_at::salt, enc::salt_bytes);
    keys = {Hash::sha1, cipher::digest(Hash::sha1, {salt, cipher::default_password_utf16()}), key_bits / 8};
    return verifies(keys, {c + enc::verifier_at::verifier, enc::verifier_bytes},
                    {c + enc::verifier_at::hash, enc::rc4_hash_bytes});
}

// The keys FILEPASS gives for the default password; false with the reason
// when it names another scheme, or another password.
bool filepass_keys(const unsigned char* p, std::size_t n, BlockKeys& keys, Reason& why) {
    why = Reason::protected_;
    // BIFF5's 4-byte body and BIFF8's type 0 are the XOR obfuscation.
    if (n < filepass_at::version_end || le16(p + filepass_at::type) != type_rc4) return false;
    const unsigned major = le16(p + filepass_at::major), minor = le16(p + filepass_at::minor);
    if (major == 1 && minor == 1) {
        if (n < filepass_at::rc4_end) why = Reason::damaged;
        return rc4_keys(p, n, keys);
    }
    if (major >= 2 && major <= 4 && minor == 2) return cryptoapi_keys(p, n, keys, why);
    return false;
}

bool stays_clear(unsigned type) {
    switch (type) {
    case rec_bof:
    case rec_filepass:
    case rec_interfacehdr:
    case rec_filelock:
    case rec_usrexcl:
    case rec_rrdinfo:
    case rec_rrdhead: return true;
    default: return false;
    }
}

// XORs the bytes [from, to) with the keystream at their place in the stream.
class Decryptor {
public:
    Decryptor(std::string& s, const BlockKeys& keys) : s_(s), keys_(keys) {}
    [[nodiscard]] bool apply(std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to;) {
            const std::size_t block = at / block_size;
            if (block != block_) {
                if (!cipher::rc4_keystream(keys_.key(static_cast<std::uint32_t>(block)), block_size, ks_)) return false;
                block_ = block;
            }
            const std::size_t end = std::min(to, (block + 1) * block_size);
            for (; at < end; ++at) s_[at] = static_cast<char>(s_[at] ^ ks_[at % block_size]);
        }
        return true;
    }

private:
    std::string& s_;
    const BlockKeys& keys_;
    std::size_t block_ = static_cast<std::size_t>(-1);
    std::string ks_;
};

bool decrypt_after(std::string& s, std::size_t at, const BlockKeys& keys) {
    Decryptor d(s, keys);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    // Headers are in clear, so the walk needs no key; a record cut short by
    // the stream's end is decrypted as far as it goes, and the reader then
    // finds the stream damaged.
    while (s.size() - at >= 4) {
        const unsigned type = le16(p + at);
        const std::size_t body = at + 4, end = std::min(s.size(), body + le16(p + at + 2));
        if (!stays_clear(type) && !d.apply(type == rec_boundsheet ? std::min(end, body + 4) : body, end)) return false;
        at = end;
    }
    return true;
}

} // namespace

StreamCipher decrypt_workbook_stream(std::string& stream, Reason& why, std::size_t& filepass_at) {
    const auto* p = reinterpret_cast<const unsigned char*>(stream.data());
    std::size_t at = 0;
    while (stream.size() - at >= 4) {
        const unsigned type = le16(p + at);
        const std::size_t size = le16(p + at + 2);
        if (stream.size() - at - 4 < size || type == rec_eof) break;
        if (type == rec_filepass) {
            BlockKeys keys;
            if (!filepass_keys(p + at + 4, size, keys, why)) return StreamCipher::refused;
            if (!decrypt_after(stream, at + 4 + size, keys)) {
                why = Reason::damaged;
                return StreamCipher::refused;
            }
            filepass_at = at;
            return StreamCipher::decrypted;
        }
        at += 4 + size;
    }
    return StreamCipher::clear;
}

} // namespace rt::sheet::xls
