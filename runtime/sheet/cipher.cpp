/*
 * Wraps libgcrypt for the readers of encrypted workbooks: digests of concatenated parts, iterated
 * password hashing under a deadline, an RC4 keystream and in-place AES decryption. Every call that
 * reaches the library first goes through ready(), which sets libgcrypt up once per process. algo
 * maps the Hash enum to library ids. Handle owns a cipher handle for one call and closes it on
 * every return path.
 */
#include "runtime/sheet/cipher.h"

#include <gcrypt.h>

namespace rt::sheet::cipher {

namespace {

// libgcrypt wants its version checked once before first use, and is told
// that no secure memory is set up, which these reads do not need.
void ready() {
    // A function-local static runs its initializer once, and thread-safely in C++11, so setup
    // happens before the first digest or cipher however many callers arrive.
    static const bool done = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)done;
}

int algo(Hash h) {
    switch (h) {
    case Hash::md5: return GCRY_MD_MD5;
    case Hash::sha1: return GCRY_MD_SHA1;
    case Hash::sha256: return GCRY_MD_SHA256;
    case Hash::sha384: return GCRY_MD_SHA384;
    case Hash::sha512: break;
    }
    // SHA-512 breaks out of the switch to this return, so any value outside the enum also maps to
    // SHA-512.
    return GCRY_MD_SHA512;
}

// A cipher handle, closed with its scope.
class Handle {
public:
    Handle(int algo, int mode) {
        ready();
        // On failure the handle stays null, and callers test get() before using it.
        if (gcry_cipher_open(&h_, algo, mode, 0) != 0) h_ = nullptr;
    }
    ~Handle() {
        if (h_) gcry_cipher_close(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    gcry_cipher_hd_t get() const { return h_; }

private:
    gcry_cipher_hd_t h_ = nullptr;
};

} // namespace

std::string default_password_utf16() {
    std::string out;
    // A zero byte after each ASCII character gives UTF-16LE: 15 characters become 30 bytes.
    for (const char* c = "VelvetSweatshop"; *c; ++c) out += {*c, '\0'};
    return out;
}

std::string le32_bytes(std::uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
            static_cast<char>(v >> 24 & 0xFF)};
}

std::size_t hash_size(Hash h) {
    ready();
    return gcry_md_get_algo_dlen(algo(h));
}

std::string digest(Hash h, std::initializer_list<std::string_view> parts) {
    std::string all;
    for (std::string_view p : parts) all.append(p);
    std::string out(hash_size(h), '\0');
    gcry_md_hash_buffer(algo(h), out.data(), all.data(), all.size());
    return out;
}

bool spin(Hash h, std::string start, std::uint32_t count, const ReadDeadline& deadline, std::string& out) {
    const int a = algo(h);
    const std::size_t n = hash_size(h);
    // The buffer holds the 4-byte round number, then the running hash. Each round hashes all 4+n
    // bytes and writes the digest back over bytes 4 onward; with SHA-1 that is 24 bytes.
    std::string buf(4 + n, '\0');
    // A start of another length is zero-padded or cut to the digest size.
    start.resize(n);
    buf.replace(4, n, start);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The check also runs at i = 0, so a deadline already past fails before any hashing.
        if (i % spin_step == 0 && deadline.passed()) return false;
        buf.replace(0, 4, le32_bytes(i));
        gcry_md_hash_buffer(a, buf.data() + 4, buf.data(), buf.size());
    }
    out = buf.substr(4);
    return true;
}

bool rc4_keystream(std::string_view key, std::size_t size, std::string& out) {
    // Stream mode XORs the input with the keystream, so encrypting zeros leaves the keystream
    // itself in out.
    out.assign(size, '\0');
    Handle c(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM);
    if (!c.get() || gcry_cipher_setkey(c.get(), key.data(), key.size()) != 0 ||
        gcry_cipher_encrypt(c.get(), out.data(), out.size(), nullptr, 0) != 0) {
        out.clear();
        return false;
    }
    return true;
}

bool aes_decrypt(std::string_view key, std::string_view iv, char* data, std::size_t size) {
    int a = 0;
    switch (key.size()) {
    case 16: a = GCRY_CIPHER_AES128; break;
    case 24: a = GCRY_CIPHER_AES192; break;
    case 32: a = GCRY_CIPHER_AES256; break;
    default: return false;
    }
    // An empty IV selects ECB. A non-empty one must be one 16-byte block for CBC.
    if (size % 16 != 0 || !(iv.empty() || iv.size() == 16)) return false;
    Handle c(a, iv.empty() ? GCRY_CIPHER_MODE_ECB : GCRY_CIPHER_MODE_CBC);
    if (!c.get() || gcry_cipher_setkey(c.get(), key.data(), key.size()) != 0) return false;
    if (!iv.empty() && gcry_cipher_setiv(c.get(), iv.data(), iv.size()) != 0) return false;
    // Zero bytes succeed without calling decrypt.
    return size == 0 || gcry_cipher_decrypt(c.get(), data, size, nullptr, 0) == 0;
}

} // namespace rt::sheet::cipher
