// Encrypted workbooks written by the tests: a plain workbook of
// workbook_fixtures.h encrypted in each scheme office programs use, over
// libgcrypt, step by step as the published format describes it. The
// program only ever decrypts; this writer is its counterpart and lives
// with the tests alone.
#pragma once

#include "tests/runtime/sheet/workbook_fixtures.h"

#include <gcrypt.h>

#include <cstdint>
#include <string>
#include <utility>

namespace fixtures::crypt {

inline std::string utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

inline std::string le32(std::uint32_t v) {
    std::string b;
    biff::u32(b, v);
    return b;
}

// libgcrypt wants its version checked before first use.
inline void ready() {
    static const bool done = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)done;
}

inline std::string hash(int algo, const std::string& data) {
    ready();
    std::string out(gcry_md_get_algo_dlen(algo), '\0');
    gcry_md_hash_buffer(algo, out.data(), data.data(), data.size());
    return out;
}

// RC4, AES-ECB or AES-CBC (with an IV) over `data`, encrypting.
inline std::string encrypt(int algo, int mode, const std::string& key, const std::string& iv, std::string data) {
    ready();
    gcry_cipher_hd_t h = nullptr;
    gcry_cipher_open(&h, algo, mode, 0);
    gcry_cipher_setkey(h, key.data(), key.size());
    if (!iv.empty()) gcry_cipher_setiv(h, iv.data(), iv.size());
    gcry_cipher_encrypt(h, data.data(), data.size(), nullptr, 0);
    gcry_cipher_close(h);
    return data;
}

inline std::string rc4(const std::string& key, const std::string& data) {
    return encrypt(GCRY_CIPHER_ARCFOUR, GCRY_CIPHER_MODE_STREAM, key, "", data);
}

inline std::string aes(const std::string& key, const std::string& iv, std::string data) {
    const int algo = key.size() == 32 ? GCRY_CIPHER_AES256 : key.size() == 24 ? GCRY_CIPHER_AES192 : GCRY_CIPHER_AES128;
    data.resize((data.size() + 15) / 16 * 16, '\0');
    return encrypt(algo, iv.empty() ? GCRY_CIPHER_MODE_ECB : GCRY_CIPHER_MODE_CBC, key, iv, std::move(data));
}

inline std::string base64(const std::string& in) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
        out += a[v >> 18 & 63];
        out += a[v >> 12 & 63];
        out += i + 1 < in.size() ? a[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? a[v & 63] : '=';
    }
    return out;
}

inline std::string salt16(char seed) {
    std::string s;
    for (int i = 0; i < 16; ++i) s += static_cast<char>(seed + 7 * i);
    return s;
}

// ---- .xls: the workbook stream under FILEPASS ----------------------------------

enum class Rc4 { md5, cryptoapi };

struct BiffOptions {
    Rc4 scheme = Rc4::md5;
    std::string password = "VelvetSweatshop";
    unsigned key_bits = 128;      // CryptoAPI only: 40 to 128
    bool damage_verifier = false; // one bit of the encrypted verifier flipped
    std::size_t cut = 0;          // bytes lost from the stream's end
};

// The stream with FILEPASS after its BOF and every BOUNDSHEET offset moved
// past it, before encryption: what a decrypting reader must get back.
inline std::string with_filepass(const std::string& plain, const std::string& filepass_body) {
    std::string fp;
    biff::record(fp, 0x002F, filepass_body);
    const std::size_t bof_end = 4 + (static_cast<unsigned char>(plain[2]) | static_cast<unsigned char>(plain[3]) << 8);
    std::string s = plain.substr(0, bof_end) + fp + plain.substr(bof_end);
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const unsigned type = static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
        const std::size_t size = static_cast<unsigned char>(s[at + 2]) | static_cast<unsigned char>(s[at + 3]) << 8;
        if (type == 0x0085) {
            std::uint32_t off = 0;
            for (int i = 3; i >= 0; --i) off = off << 8 | static_cast<unsigned char>(s[at + 4 + i]);
            s.replace(at + 4, 4, le32(off + static_cast<std::uint32_t>(fp.size())));
        }
        at += 4 + size;
    }
    return s;
}

inline std::uint32_t le16_at(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}

// The stream with a FILEPASS record (RC4, of no password in particular)
// after the BOF of its first sheet, where no writer puts one, and, when
// `garble`, every record body after it but a BOF's changed, as bytes
// encrypted under a key nobody decrypts.
inline std::string with_sheet_filepass(const std::string& stream, bool garble) {
    std::size_t sheet = 0;
    for (std::size_t at = 0; at + 4 <= stream.size(); at += 4 + le16_at(stream, at + 2))
        if (le16_at(stream, at) == 0x0085) {
            sheet = le16_at(stream, at + 4) | le16_at(stream, at + 6) << 16;
            break;
        }
    const std::size_t after_bof = sheet + 4 + le16_at(stream, sheet + 2);
    std::string fp;
    biff::record(fp, 0x002F, std::string("\1\0\1\0\1\0", 6) + std::string(48, 'x'));
    std::string s = stream.substr(0, after_bof) + fp + stream.substr(after_bof);
    for (std::size_t at = after_bof + fp.size(); garble && at + 4 <= s.size(); at += 4 + le16_at(s, at + 2))
        if (le16_at(s, at) != 0x0809)
            for (std::size_t i = at + 4; i < at + 4 + le16_at(s, at + 2); ++i) s[i] = static_cast<char>(s[i] ^ 0xA5);
    return s;
}

// The RC4 key of one 1024-byte block.
inline std::string block_key(const BiffOptions& o, const std::string& salt, std::uint32_t block) {
    if (o.scheme == Rc4::md5) {
        const std::string h0 = hash(GCRY_MD_MD5, utf16(o.password)).substr(0, 5);
        std::string round;
        for (int i = 0; i < 16; ++i) round += h0 + salt;
        const std::string h1 = hash(GCRY_MD_MD5, round).substr(0, 5);
        return hash(GCRY_MD_MD5, h1 + le32(block));
    }
    std::string k =
        hash(GCRY_MD_SHA1, hash(GCRY_MD_SHA1, salt + utf16(o.password)) + le32(block)).substr(0, o.key_bits / 8);
    if (o.key_bits == 40) k.resize(16, '\0');
    return k;
}

inline std::string filepass_body(const BiffOptions& o, const std::string& salt) {
    const std::string verifier = salt16('v');
    const int algo = o.scheme == Rc4::md5 ? GCRY_MD_MD5 : GCRY_MD_SHA1;
    std::string sealed = rc4(block_key(o, salt, 0), verifier + hash(algo, verifier));
    if (o.damage_verifier) sealed[3] = static_cast<char>(sealed[3] ^ 0x10);
    std::string b;
    biff::u16(b, 1);
    if (o.scheme == Rc4::md5) {
        biff::u16(b, 1);
        biff::u16(b, 1);
        return b + salt + sealed;
    }
    biff::u16(b, 4);
    biff::u16(b, 2);
    biff::u32(b, 0x04); // fCryptoAPI
    std::string header;
    for (std::uint32_t v : {0x04u, 0u, 0x6801u, 0x8004u, o.key_bits, 0x01u, 0u, 0u}) biff::u32(header, v);
    header += utf16(std::string("Microsoft Enhanced Cryptographic Provider v1.0")) + std::string(2, '\0');
    biff::u32(b, static_cast<std::uint32_t>(header.size()));
    b += header;
    biff::u32(b, 16);
    b += salt + sealed.substr(0, 16);
    biff::u32(b, 20);
    return b + sealed.substr(16);
}

// The stream encrypted: every record body after FILEPASS but those that stay
// in clear, by its place in the stream; `clear` gets the stream before.
inline std::string encrypt_stream(const std::string& plain, const BiffOptions& o, std::string* clear = nullptr) {
    const std::string salt = salt16('s');
    std::string s = with_filepass(plain, filepass_body(o, salt));
    if (clear) *clear = s;
    std::string ks;
    std::size_t ks_block = SIZE_MAX;
    auto crypt = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (i / 1024 != ks_block) {
                ks_block = i / 1024;
                ks = rc4(block_key(o, salt, static_cast<std::uint32_t>(ks_block)), std::string(1024, '\0'));
            }
            s[i] = static_cast<char>(s[i] ^ ks[i % 1024]);
        }
    };
    bool after = false;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const unsigned type = static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
        const std::size_t size = static_cast<unsigned char>(s[at + 2]) | static_cast<unsigned char>(s[at + 3]) << 8;
        const bool clear_type = type == 0x0809 || type == 0x002F || type == 0x00E1 || type == 0x0195 ||
                                type == 0x0194 || type == 0x0196 || type == 0x0138;
        if (after && !clear_type) crypt(at + 4 + (type == 0x0085 ? 4 : 0), at + 4 + size);
        if (type == 0x002F) after = true;
        at += 4 + size;
    }
    s.resize(s.size() - o.cut);
    return s;
}

// ---- .xlsx: an encrypted package in a compound document -------------------------

// A compound document of a small stream (in the mini stream, as office
// programs keep EncryptionInfo) and a large one (at least 4096 bytes).
inline std::string compound_package(const std::string& info, const std::string& package) {
    using biff::u32;
    const std::uint32_t end = 0xFFFFFFFE, free = 0xFFFFFFFF, fatsect = 0xFFFFFFFD;
    std::string big = package;
    big.resize((big.size() + 511) / 512 * 512, '\0');
    const auto big_sectors = static_cast<std::uint32_t>(big.size() / 512);
    const auto minis = static_cast<std::uint32_t>((info.size() + 63) / 64);
    std::string mini = info;
    mini.resize((minis * 64 + 511) / 512 * 512, '\0');
    const auto mini_sectors = static_cast<std::uint32_t>(mini.size() / 512);
    const std::uint32_t minifat_sector = big_sectors + mini_sectors, dir_sector = minifat_sector + 1;
    const std::uint32_t first_fat = dir_sector + 1;
    std::uint32_t fat_sectors = 1;
    while ((first_fat + fat_sectors + 127) / 128 > fat_sectors) ++fat_sectors;
    std::string minifat;
    for (std::uint32_t i = 0; i < minis; ++i) u32(minifat, i + 1 == minis ? end : i + 1);
    while (minifat.size() < 512) u32(minifat, free);
    std::string dir;
    biff::directory_entry(dir, "Root Entry", 5, free, 1, big_sectors, minis * 64);
    biff::directory_entry(dir, "EncryptionInfo", 2, 2, free, 0, static_cast<std::uint32_t>(info.size()));
    biff::directory_entry(dir, "EncryptedPackage", 2, free, free, 0, static_cast<std::uint32_t>(package.size()));
    biff::pad_directory(dir);
    std::string fat;
    for (std::uint32_t i = 0; i < big_sectors; ++i) u32(fat, i + 1 == big_sectors ? end : i + 1);
    for (std::uint32_t i = 0; i < mini_sectors; ++i) u32(fat, i + 1 == mini_sectors ? end : big_sectors + i + 1);
    u32(fat, end);
    u32(fat, end);
    for (std::uint32_t i = 0; i < fat_sectors; ++i) u32(fat, fatsect);
    while (fat.size() < fat_sectors * 512) u32(fat, free);
    return biff::compound_header(fat_sectors, first_fat, dir_sector, minifat_sector, 1) + big + mini + minifat + dir +
           fat;
}

// The 8-byte size in front of the encrypted package.
inline std::string sized(const std::string& zip) { return le32(static_cast<std::uint32_t>(zip.size())) + le32(0); }

struct PackageOptions {
    std::string password = "VelvetSweatshop";
    bool damage_verifier = false;
    std::size_t cut = 0; // bytes lost from the end of EncryptedPackage
    // agile only
    std::string spin_count = "100000";
    std::string xml_head;  // put before the root element (a DOCTYPE)
    std::string key_extra; // more attributes of keyData
    std::string encoding;  // the description written in and declaring this (iconv's name), not UTF-8
    bool sha1 = false;     // SHA-1 and AES-128 in place of SHA-512 and AES-256
};

// Standard encryption: AES-128 in ECB, the key from SHA-1 over 50,000 rounds.
inline std::string standard_package(const std::string& zip, const PackageOptions& o) {
    const std::string salt = salt16('a');
    std::string h = hash(GCRY_MD_SHA1, salt + utf16(o.password));
    for (std::uint32_t i = 0; i < 50000; ++i) h = hash(GCRY_MD_SHA1, le32(i) + h);
    const std::string final_hash = hash(GCRY_MD_SHA1, h + le32(0));
    std::string x1(64, '\x36');
    for (std::size_t i = 0; i < 20; ++i) x1[i] = static_cast<char>(x1[i] ^ final_hash[i]);
    const std::string key = hash(GCRY_MD_SHA1, x1).substr(0, 16);

    const std::string verifier = salt16('v');
    std::string sealed_verifier = aes(key, "", verifier);
    if (o.damage_verifier) sealed_verifier[5] = static_cast<char>(sealed_verifier[5] ^ 1);
    std::string info;
    biff::u16(info, 4);
    biff::u16(info, 2);
    biff::u32(info, 0x24); // fCryptoAPI, fAES
    std::string header;
    for (std::uint32_t v : {0x24u, 0u, 0x660Eu, 0x8004u, 128u, 0x18u, 0u, 0u}) biff::u32(header, v);
    header += utf16("Microsoft Enhanced RSA and AES Cryptographic Provider") + std::string(2, '\0');
    biff::u32(info, static_cast<std::uint32_t>(header.size()));
    info += header;
    biff::u32(info, 16);
    info += salt + sealed_verifier;
    biff::u32(info, 20);
    info += aes(key, "", hash(GCRY_MD_SHA1, verifier));
    std::string data = sized(zip) + aes(key, "", zip);
    data.resize(data.size() - o.cut);
    return compound_package(info, data);
}

// Agile encryption: AES-256 in CBC with SHA-512, as office programs write it
// (or AES-128 with SHA-1). The description (EncryptionInfo) does not depend on
// the zip, which is encrypted 4,096 bytes at a time: a large package can be
// written a segment at a time (agile_segment).
struct AgileKeys {
    std::string info; // the EncryptionInfo stream
    std::string secret, data_salt;
    int md = GCRY_MD_SHA512;
};

// A hash cut, or padded with 0x36, to the length asked for.
inline std::string fit(std::string h, std::size_t n) {
    h.resize(n, '\x36');
    return h;
}

inline AgileKeys agile_keys(const PackageOptions& o) {
    AgileKeys k;
    k.md = o.sha1 ? GCRY_MD_SHA1 : GCRY_MD_SHA512;
    const int md = k.md;
    const std::size_t key_bytes = o.sha1 ? 16 : 32;
    const std::string key_salt = salt16('k');
    k.data_salt = salt16('d');
    k.secret = hash(GCRY_MD_SHA256, "the package's own key").substr(0, key_bytes);
    std::string h = hash(md, key_salt + utf16(o.password));
    // A file that asks for more rounds than a reader takes is never decrypted.
    const std::uint32_t spins =
        std::stoul(o.spin_count) > 200000 ? 0 : static_cast<std::uint32_t>(std::stoul(o.spin_count));
    for (std::uint32_t i = 0; i < spins; ++i) h = hash(md, le32(i) + h);
    auto key = [&](const char* block) { return fit(hash(md, h + std::string(block, 8)), key_bytes); };
    const std::string verifier = salt16('v');
    std::string hash_input = aes(key("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79"), key_salt, verifier);
    if (o.damage_verifier) hash_input[2] = static_cast<char>(hash_input[2] ^ 1);
    const std::string hash_value = aes(key("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e"), key_salt, hash(md, verifier));
    const std::string key_value = aes(key("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6"), key_salt, k.secret);

    const std::string common = std::string(" blockSize=\"16\" keyBits=\"") + (o.sha1 ? "128" : "256") +
                               "\" hashSize=\"" + (o.sha1 ? "20" : "64") +
                               "\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"" +
                               (o.sha1 ? "SHA1" : "SHA512") + "\" ";
    std::string xml =
        // libxml2 converts the first line of an EBCDIC text alone before it
        // reads the declaration, which must end within it.
        (o.encoding.empty() ? std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n")
                            : "<?xml version=\"1.0\" encoding=\"" + o.encoding + "\"?>\r\n") +
        o.xml_head +
        "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
        "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
        "<keyData saltSize=\"16\"" +
        common + "saltValue=\"" + base64(k.data_salt) + "\"" + o.key_extra +
        "/>"
        "<dataIntegrity encryptedHmacKey=\"" +
        base64(std::string(64, 'h')) + "\" encryptedHmacValue=\"" + base64(std::string(64, 'v')) +
        "\"/>"
        "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
        "<p:encryptedKey spinCount=\"" +
        o.spin_count + "\" saltSize=\"16\"" + common + "saltValue=\"" + base64(key_salt) +
        "\" encryptedVerifierHashInput=\"" + base64(hash_input) + "\" encryptedVerifierHashValue=\"" +
        base64(hash_value) + "\" encryptedKeyValue=\"" + base64(key_value) +
        "\"/></keyEncryptor></keyEncryptors></encryption>";
    if (!o.encoding.empty()) xml = encoded(xml, o.encoding.c_str());
    biff::u16(k.info, 4);
    biff::u16(k.info, 4);
    biff::u32(k.info, 0x40);
    k.info += xml;
    return k;
}

// One 4,096-byte segment of the zip (the last may be shorter), encrypted.
inline std::string agile_segment(const AgileKeys& k, std::uint32_t segment, const std::string& plain) {
    return aes(k.secret, fit(hash(k.md, k.data_salt + le32(segment)), 16), plain);
}

inline std::string agile_package(const std::string& zip, const PackageOptions& o) {
    const AgileKeys k = agile_keys(o);
    std::string data = sized(zip);
    for (std::size_t at = 0, seg = 0; at < zip.size(); at += 4096, ++seg)
        data += agile_segment(k, static_cast<std::uint32_t>(seg), zip.substr(at, 4096));
    data.resize(data.size() - o.cut);
    return compound_package(k.info, data);
}

} // namespace fixtures::crypt
