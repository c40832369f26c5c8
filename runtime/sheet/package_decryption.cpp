#include "runtime/sheet/package_decryption.h"

#include "runtime/sheet/biff_records.h"
#include "runtime/sheet/cipher.h"
#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/xlsx_reader.h"
#include "runtime/xml_guard.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace rt::sheet {

namespace {

using cipher::Hash;

constexpr std::uint32_t standard_spin_count = 50000;
constexpr std::size_t segment_size = 4096;
// Salts of office files are 16 bytes; the format allows up to 65,536.
constexpr std::size_t max_salt_bytes = 65536;

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---- the package's data -----------------------------------------------------

// The 8-byte size of the zip, then the encrypted bytes; false when the
// stream holds fewer whole blocks than the size needs.
bool package_body(const std::string& package, std::string& body, std::size_t& size) {
    if (package.size() < 8) return false;
    const std::uint64_t declared = le32(bytes(package)) | std::uint64_t{le32(bytes(package) + 4)} << 32;
    const std::size_t held = package.size() - 8;
    if (declared > held) return false;
    size = static_cast<std::size_t>(declared);
    const std::size_t whole = (size + 15) / 16 * 16;
    if (whole > held) return false;
    body = package.substr(8, whole);
    return true;
}

// ---- standard encryption ----------------------------------------------------

std::string standard_key(std::string_view salt, std::size_t key_bytes) {
    const std::string h = cipher::spin(Hash::sha1, cipher::digest(Hash::sha1, {salt, cipher::default_password_utf16()}),
                                       standard_spin_count);
    const std::string final_hash = cipher::digest(Hash::sha1, {h, cipher::le32_bytes(0)});
    std::string x1(64, '\x36'), x2(64, '\x5C');
    for (std::size_t i = 0; i < final_hash.size(); ++i) {
        x1[i] = static_cast<char>(x1[i] ^ final_hash[i]);
        x2[i] = static_cast<char>(x2[i] ^ final_hash[i]);
    }
    std::string key = cipher::digest(Hash::sha1, {x1}) + cipher::digest(Hash::sha1, {x2});
    key.resize(key_bytes);
    return key;
}

bool standard(const std::string& info, const std::string& package, std::string& zip, Reason& why) {
    why = Reason::damaged;
    const unsigned char* p = bytes(info);
    if (info.size() < 12) return false;
    const std::uint32_t flags = le32(p + 4), header_size = le32(p + 8);
    if (header_size < 32 || header_size > info.size() - 12) return false;
    const unsigned char* h = p + 12;
    const std::uint32_t alg = le32(h + 8), alg_hash = le32(h + 12), key_bits = le32(h + 16);
    const std::size_t at = 12 + header_size;
    if (info.size() - at < 4 + 16 + 16 + 4 + 32 || le32(p + at) != 16 || le32(p + at + 36) != 20) return false;
    why = Reason::protected_;
    // AES only (the RC4 variant and the extensible scheme are not read here).
    const bool aes = (flags & 0x24) == 0x24 && (flags & 0x10) == 0;
    const bool named = alg == 0 || (alg >= 0x660E && alg <= 0x6610 && key_bits == 128 + 64 * (alg - 0x660E));
    if (!aes || !named || (alg_hash != 0 && alg_hash != 0x8004) || (key_bits != 128 && key_bits != 192 && key_bits != 256))
        return false;
    const std::string_view salt(info.data() + at + 4, 16);
    const std::string key = standard_key(salt, key_bits / 8);
    std::string verifier = info.substr(at + 20, 16), hash = info.substr(at + 40, 32);
    if (!cipher::aes_decrypt(key, {}, verifier.data(), verifier.size()) ||
        !cipher::aes_decrypt(key, {}, hash.data(), hash.size()) ||
        hash.compare(0, 20, cipher::digest(Hash::sha1, {verifier})) != 0)
        return false;
    std::size_t size = 0;
    why = Reason::damaged;
    if (!package_body(package, zip, size) || !cipher::aes_decrypt(key, {}, zip.data(), zip.size())) return false;
    zip.resize(size);
    return true;
}

// ---- agile encryption -------------------------------------------------------

bool base64(std::string_view in, std::string& out) {
    static const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out.clear();
    std::uint32_t acc = 0;
    int bits = 0;
    std::size_t pad = 0;
    for (char c : in) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        const std::size_t v = alphabet.find(c);
        if (v == std::string_view::npos || pad > 0) return false;
        acc = (acc << 6 | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(acc >> bits & 0xFF);
        }
    }
    return pad <= 2;
}

using Attributes = std::map<std::string, std::string>;

// What the XML says: the data's parameters and the password's key encryptor.
struct AgileXml {
    Attributes key_data, password_key;
};

// The most elements the description may hold: an office program writes a
// dozen.
constexpr std::uint64_t max_agile_elements = 4096;

// The parse: its guard, which the context carries, and what it gathers.
struct AgileParse : XmlGuard {
    explicit AgileParse(AgileXml& out) : XmlGuard(max_agile_elements), out(out) {}
    AgileXml& out;
};

constexpr const char* password_ns = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

void agile_start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                 int count, int, const xmlChar** attrs) {
    auto* parse = static_cast<AgileParse*>(XmlGuard::of_context(ctx));
    if (!parse->element_met()) return;
    AgileXml& x = parse->out;
    const auto* name = reinterpret_cast<const char*>(local);
    Attributes* into = nullptr;
    if (std::strcmp(name, "keyData") == 0 && x.key_data.empty())
        into = &x.key_data;
    else if (std::strcmp(name, "encryptedKey") == 0 && uri && x.password_key.empty() &&
             std::strcmp(reinterpret_cast<const char*>(uri), password_ns) == 0)
        into = &x.password_key;
    if (!into) return;
    for (int i = 0; i < count; ++i, attrs += 5)
        (*into)[reinterpret_cast<const char*>(attrs[0])] =
            std::string(reinterpret_cast<const char*>(attrs[3]), static_cast<std::size_t>(attrs[4] - attrs[3]));
}

// Parsed under the rules of every XML the program reads (runtime/xml_guard.h).
bool read_agile_xml(std::string_view xml, AgileXml& out) {
    AgileParse parse(out);
    if (!parse.feed(xml)) return false;
    xmlSAXHandler h{};
    XmlGuard::install<XmlGuard::of_context>(h);
    h.startElementNs = agile_start;
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&h, nullptr, nullptr, 0, nullptr);
    if (!ctxt) return false;
    parse.attach(ctxt);
    ctxt->userData = ctxt; // the callbacks get the context, which carries the parse
    const int rc = xmlParseChunk(ctxt, xml.data(), static_cast<int>(xml.size()), 1);
    const bool ok = rc == 0 && !parse.failed();
    xmlFreeParserCtxt(ctxt);
    return ok;
}

bool hash_named(const std::string& name, Hash& h) {
    static const std::map<std::string, Hash> names = {{"MD5", Hash::md5},       {"SHA1", Hash::sha1},
                                                      {"SHA256", Hash::sha256}, {"SHA384", Hash::sha384},
                                                      {"SHA512", Hash::sha512}};
    const auto it = names.find(name);
    if (it == names.end()) return false;
    h = it->second;
    return true;
}

bool number(const Attributes& a, const char* name, std::uint32_t& out) {
    const auto it = a.find(name);
    if (it == a.end() || it->second.empty() || it->second.size() > 10) return false;
    std::uint64_t v = 0;
    for (char c : it->second) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool binary(const Attributes& a, const char* name, std::string& out) {
    const auto it = a.find(name);
    return it != a.end() && base64(it->second, out) && !out.empty() && out.size() <= max_salt_bytes;
}

// One side's cipher: AES in CBC with 16-byte blocks, a named hash, a salt.
struct Params {
    Hash hash = Hash::sha1;
    std::size_t key_bytes = 0;
    std::string salt;
};

// False with the reason: a cipher or hash not read here is protected, a
// missing or odd value damaged.
bool params(const Attributes& a, Params& p, Reason& why) {
    why = Reason::damaged;
    std::uint32_t key_bits = 0, block = 0;
    if (!number(a, "keyBits", key_bits) || !number(a, "blockSize", block) || !binary(a, "saltValue", p.salt))
        return false;
    why = Reason::protected_;
    const auto cipher_it = a.find("cipherAlgorithm"), chain_it = a.find("cipherChaining");
    const auto hash_it = a.find("hashAlgorithm");
    if (cipher_it == a.end() || cipher_it->second != "AES" || chain_it == a.end() ||
        chain_it->second != "ChainingModeCBC" || hash_it == a.end() || !hash_named(hash_it->second, p.hash) ||
        block != 16 || (key_bits != 128 && key_bits != 192 && key_bits != 256))
        return false;
    p.key_bytes = key_bits / 8;
    return true;
}

// A hash cut or padded with 0x36 to the length asked for.
std::string fit(std::string s, std::size_t n) {
    s.resize(n, '\x36');
    return s;
}

bool cbc(const std::string& key, const std::string& iv, std::string data, std::string& out) {
    if (data.empty() || !cipher::aes_decrypt(key, iv, data.data(), data.size())) return false;
    out = std::move(data);
    return true;
}

// The package's secret key, when the default password opens the key
// encryptor; false with the reason.
bool agile_secret(const Attributes& a, const Params& data, std::uint32_t spin_cap, std::string& secret,
                  Reason& why) {
    Params p;
    if (!params(a, p, why)) return false;
    why = Reason::damaged;
    std::uint32_t spins = 0;
    std::string hash_input, hash_value, key_value;
    if (!number(a, "spinCount", spins) || spins > spin_cap || !binary(a, "encryptedVerifierHashInput", hash_input) ||
        !binary(a, "encryptedVerifierHashValue", hash_value) || !binary(a, "encryptedKeyValue", key_value))
        return false;
    const std::string h = cipher::spin(p.hash, cipher::digest(p.hash, {p.salt, cipher::default_password_utf16()}), spins);
    auto key = [&](const char* block) { return fit(cipher::digest(p.hash, {h, std::string_view(block, 8)}), p.key_bytes); };
    const std::string iv = fit(p.salt, 16);
    std::string input, value;
    if (!cbc(key("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79"), iv, hash_input, input) ||
        !cbc(key("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e"), iv, hash_value, value) ||
        !cbc(key("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6"), iv, key_value, secret) || secret.size() < data.key_bytes)
        return false;
    input.resize(std::min(input.size(), p.salt.size()));
    const std::string expect = cipher::digest(p.hash, {input});
    why = Reason::protected_;
    if (value.size() < expect.size() || value.compare(0, expect.size(), expect) != 0) return false;
    secret.resize(data.key_bytes);
    return true;
}

bool agile(const std::string& info, const std::string& package, std::string& zip, Reason& why,
           std::uint32_t spin_cap) {
    why = Reason::damaged;
    AgileXml x;
    if (info.size() < 8 || le32(bytes(info) + 4) != 0x40 || !read_agile_xml(std::string_view(info).substr(8), x))
        return false;
    Params data;
    if (!params(x.key_data, data, why)) return false;
    std::string secret;
    if (x.password_key.empty()) {
        why = Reason::protected_; // a certificate alone opens it
        return false;
    }
    if (!agile_secret(x.password_key, data, spin_cap, secret, why)) return false;
    std::size_t size = 0;
    why = Reason::damaged;
    if (!package_body(package, zip, size)) return false;
    for (std::size_t at = 0, segment = 0; at < zip.size(); at += segment_size, ++segment) {
        const std::string iv =
            fit(cipher::digest(data.hash, {data.salt, cipher::le32_bytes(static_cast<std::uint32_t>(segment))}), 16);
        if (!cipher::aes_decrypt(secret, iv, zip.data() + at, std::min(segment_size, zip.size() - at))) return false;
    }
    zip.resize(size);
    return true;
}

} // namespace

bool decrypt_package(const std::string& info, const std::string& package, std::string& zip, Reason& why,
                     std::uint32_t spin_cap) {
    zip.clear();
    why = Reason::damaged;
    if (info.size() < 8 || info.size() > max_encryption_info_bytes) return false;
    const unsigned major = le16(bytes(info)), minor = le16(bytes(info) + 2);
    bool ok = false;
    if (major == 4 && minor == 4)
        ok = agile(info, package, zip, why, spin_cap);
    else if (major >= 2 && major <= 4 && minor == 2)
        ok = standard(info, package, zip, why);
    else
        why = Reason::protected_;
    if (!ok) zip.clear();
    return ok;
}

std::unique_ptr<Workbook> open_encrypted_package(const CompoundFile& file, std::string& error, CellText text) {
    std::string info, package, zip;
    Reason why = Reason::damaged;
    if (!file.stream("EncryptionInfo", info) || !file.stream("EncryptedPackage", package) ||
        !decrypt_package(info, package, zip, why)) {
        error = reason(why);
        return nullptr;
    }
    package.clear();
    package.shrink_to_fit();
    return open_xlsx_bytes(std::move(zip), error, text);
}

} // namespace rt::sheet
