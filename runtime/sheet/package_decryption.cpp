#include "runtime/sheet/package_decryption.h"

#include "runtime/sheet/biff_records.h"
#include "runtime/sheet/cipher.h"
#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/encryption_header.h"
#include "runtime/sheet/xlsx_reader.h"
#include "runtime/xml_guard.h"

#include <libxml/parser.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace rt::sheet {

namespace {

using cipher::Hash;
namespace enc = encryption;

// EncryptionInfo: its version, major then minor, and then the flags; the
// agile scheme's XML follows its flags, the standard scheme's header size,
// header and verifier follow them.
namespace info_at {
constexpr std::size_t major = 0, minor = 2, flags = 4, header_size = 8, header = 12, agile_xml = 8;
}
constexpr std::size_t version_and_flags_bytes = 8;
constexpr unsigned agile_major = 4, agile_minor = 4, standard_minor = 2;
constexpr unsigned min_standard_major = 2, max_standard_major = 4;
// The flags word of the agile version: reserved, always this.
constexpr std::uint32_t agile_flags = 0x40;

constexpr std::uint32_t standard_spin_count = 50000;
// The agile scheme's IV for the package changes with every segment.
constexpr std::size_t segment_size = 4096;
// Salts of office files are 16 bytes; the format allows up to 65,536.
constexpr std::size_t max_salt_bytes = 65536;
// What EncryptedPackage holds before the encrypted bytes: the zip's size.
constexpr std::size_t package_size_bytes = 8;
constexpr std::size_t aes_block = 16;

// The agile scheme derives a key for each of the three values the key
// encryptor holds from the spun hash and a block key of its own.
constexpr std::string_view verifier_input_block("\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79", 8);
constexpr std::string_view verifier_hash_block("\xd7\xaa\x0f\x6d\x30\x61\x34\x4e", 8);
constexpr std::string_view key_value_block("\x14\x6e\x0b\xe7\xab\xac\xd0\xd6", 8);

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// ---- the package's data -----------------------------------------------------

// The package's bytes after its 8-byte size, cut to the whole blocks the
// size needs, and the size; false when the stream holds fewer. The bytes are
// decrypted where they lie and become the zip (take_zip), so the package is
// never held twice.
bool package_body(std::string& package, std::size_t& size) {
    if (package.size() < package_size_bytes) return false;
    const std::uint64_t declared = le32(bytes(package)) | std::uint64_t{le32(bytes(package) + 4)} << 32;
    const std::size_t held = package.size() - package_size_bytes;
    if (declared > held) return false;
    size = static_cast<std::size_t>(declared);
    const std::size_t whole = (size + aes_block - 1) / aes_block * aes_block;
    if (whole > held) return false;
    package.resize(package_size_bytes + whole);
    return true;
}

char* body_of(std::string& package) { return package.data() + package_size_bytes; }
std::size_t body_size(const std::string& package) { return package.size() - package_size_bytes; }

void take_zip(std::string& package, std::size_t size, std::string& zip) {
    package.erase(0, package_size_bytes);
    package.resize(size);
    zip = std::move(package);
}

// ---- standard encryption ----------------------------------------------------

bool standard_key(std::string_view salt, std::size_t key_bytes, const ReadDeadline& deadline, std::string& key) {
    std::string h;
    if (!cipher::spin(Hash::sha1, cipher::digest(Hash::sha1, {salt, cipher::default_password_utf16()}),
                      standard_spin_count, deadline, h))
        return false;
    const std::string final_hash = cipher::digest(Hash::sha1, {h, cipher::le32_bytes(0)});
    std::string x1(64, '\x36'), x2(64, '\x5C');
    for (std::size_t i = 0; i < final_hash.size(); ++i) {
        x1[i] = static_cast<char>(x1[i] ^ final_hash[i]);
        x2[i] = static_cast<char>(x2[i] ^ final_hash[i]);
    }
    key = cipher::digest(Hash::sha1, {x1}) + cipher::digest(Hash::sha1, {x2});
    key.resize(key_bytes);
    return true;
}

// Whether the header names AES with SHA-1 at a key size AES takes; the
// RC4 variant and the extensible scheme are not read here.
bool standard_aes(std::uint32_t flags, std::uint32_t alg, std::uint32_t alg_hash, std::uint32_t key_bits) {
    const bool aes = (flags & (enc::flag_cryptoapi | enc::flag_aes)) == (enc::flag_cryptoapi | enc::flag_aes) &&
                     (flags & enc::flag_external) == 0;
    // An id, when given, names the key size too: 128, 192 or 256 bits.
    const bool named = alg == 0 || (alg >= enc::alg_aes128 && alg <= enc::alg_aes256 &&
                                    key_bits == 128 + 64 * (alg - enc::alg_aes128));
    return aes && named && (alg_hash == 0 || alg_hash == enc::alg_sha1) &&
           (key_bits == 128 || key_bits == 192 || key_bits == 256);
}

bool standard(const std::string& info, std::string& package, std::string& zip, Reason& why,
              const ReadDeadline& deadline) {
    why = Reason::damaged;
    const unsigned char* p = bytes(info);
    if (info.size() < info_at::header) return false;
    const std::uint32_t flags = le32(p + info_at::flags), header_size = le32(p + info_at::header_size);
    if (header_size < enc::min_header_bytes || header_size > info.size() - info_at::header) return false;
    const unsigned char* h = p + info_at::header;
    const std::uint32_t alg = le32(h + enc::header_at::alg_id), alg_hash = le32(h + enc::header_at::alg_id_hash);
    const std::uint32_t key_bits = le32(h + enc::header_at::key_bits);
    const std::size_t at = info_at::header + header_size; // the verifier
    if (info.size() - at < enc::verifier_at::hash + enc::aes_hash_bytes ||
        le32(p + at + enc::verifier_at::salt_size) != enc::salt_bytes ||
        le32(p + at + enc::verifier_at::hash_size) != enc::sha1_bytes)
        return false;
    why = Reason::protected_;
    if (!standard_aes(flags, alg, alg_hash, key_bits)) return false;
    const std::string_view salt(info.data() + at + enc::verifier_at::salt, enc::salt_bytes);
    std::string key;
    if (!standard_key(salt, key_bits / 8, deadline, key)) {
        why = Reason::too_slow;
        return false;
    }
    std::string verifier = info.substr(at + enc::verifier_at::verifier, enc::verifier_bytes);
    std::string hash = info.substr(at + enc::verifier_at::hash, enc::aes_hash_bytes);
    if (!cipher::aes_decrypt(key, {}, verifier.data(), verifier.size()) ||
        !cipher::aes_decrypt(key, {}, hash.data(), hash.size()) ||
        hash.compare(0, enc::sha1_bytes, cipher::digest(Hash::sha1, {verifier})) != 0)
        return false;
    std::size_t size = 0;
    why = Reason::damaged;
    if (!package_body(package, size) || !cipher::aes_decrypt(key, {}, body_of(package), body_size(package)))
        return false;
    take_zip(package, size, zip);
    return true;
}

// ---- agile encryption -------------------------------------------------------

// Base64 as the XML gives it, white space (a wrapped value) passed over.
bool base64(std::string_view in, std::string& out) {
    QByteArray text;
    text.reserve(static_cast<qsizetype>(in.size()));
    for (char c : in)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') text += c;
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    out.assign(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
    return true;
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

void agile_start(void* ctx, const xmlChar* local, const xmlChar*, const xmlChar* uri, int, const xmlChar**, int count,
                 int, const xmlChar** attrs) {
    auto* parse = static_cast<AgileParse*>(XmlGuard::of_context(ctx));
    if (!parse->element_met()) return;
    AgileXml& x = parse->out;
    const auto* name = reinterpret_cast<const char*>(local);
    Attributes* into = nullptr;
    if (std::strcmp(name, "keyData") == 0 && x.key_data.empty()) into = &x.key_data;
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
    static const std::map<std::string, Hash> names = {{"MD5", Hash::md5},
                                                      {"SHA1", Hash::sha1},
                                                      {"SHA256", Hash::sha256},
                                                      {"SHA384", Hash::sha384},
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
bool agile_secret(const Attributes& a, const Params& data, std::uint32_t spin_cap, const ReadDeadline& deadline,
                  std::string& secret, Reason& why) {
    Params p;
    if (!params(a, p, why)) return false;
    why = Reason::damaged;
    std::uint32_t spins = 0;
    std::string hash_input, hash_value, key_value;
    if (!number(a, "spinCount", spins) || spins > spin_cap || !binary(a, "encryptedVerifierHashInput", hash_input) ||
        !binary(a, "encryptedVerifierHashValue", hash_value) || !binary(a, "encryptedKeyValue", key_value))
        return false;
    std::string h;
    if (!cipher::spin(p.hash, cipher::digest(p.hash, {p.salt, cipher::default_password_utf16()}), spins, deadline, h)) {
        why = Reason::too_slow;
        return false;
    }
    auto key = [&](std::string_view block) { return fit(cipher::digest(p.hash, {h, block}), p.key_bytes); };
    const std::string iv = fit(p.salt, aes_block);
    std::string input, value;
    if (!cbc(key(verifier_input_block), iv, hash_input, input) ||
        !cbc(key(verifier_hash_block), iv, hash_value, value) || !cbc(key(key_value_block), iv, key_value, secret) ||
        secret.size() < data.key_bytes)
        return false;
    input.resize(std::min(input.size(), p.salt.size()));
    const std::string expect = cipher::digest(p.hash, {input});
    why = Reason::protected_;
    if (value.size() < expect.size() || value.compare(0, expect.size(), expect) != 0) return false;
    secret.resize(data.key_bytes);
    return true;
}

bool agile(const std::string& info, std::string& package, std::string& zip, Reason& why, const ReadDeadline& deadline,
           std::uint32_t spin_cap) {
    why = Reason::damaged;
    AgileXml x;
    if (info.size() < info_at::agile_xml || le32(bytes(info) + info_at::flags) != agile_flags ||
        !read_agile_xml(std::string_view(info).substr(info_at::agile_xml), x))
        return false;
    Params data;
    if (!params(x.key_data, data, why)) return false;
    std::string secret;
    if (x.password_key.empty()) {
        why = Reason::protected_; // a certificate alone opens it
        return false;
    }
    if (!agile_secret(x.password_key, data, spin_cap, deadline, secret, why)) return false;
    std::size_t size = 0;
    why = Reason::damaged;
    if (!package_body(package, size)) return false;
    char* body = body_of(package);
    const std::size_t held = body_size(package);
    for (std::size_t at = 0, segment = 0; at < held; at += segment_size, ++segment) {
        const std::string iv = fit(
            cipher::digest(data.hash, {data.salt, cipher::le32_bytes(static_cast<std::uint32_t>(segment))}), aes_block);
        if (!cipher::aes_decrypt(secret, iv, body + at, std::min(segment_size, held - at))) return false;
    }
    take_zip(package, size, zip);
    return true;
}

} // namespace

bool decrypt_package(const std::string& info, std::string package, std::string& zip, Reason& why,
                     const ReadDeadline& deadline, std::uint32_t spin_cap) {
    zip.clear();
    why = Reason::damaged;
    if (info.size() < version_and_flags_bytes || info.size() > max_encryption_info_bytes) return false;
    const unsigned major = le16(bytes(info) + info_at::major), minor = le16(bytes(info) + info_at::minor);
    bool ok = false;
    if (major == agile_major && minor == agile_minor) ok = agile(info, package, zip, why, deadline, spin_cap);
    else if (major >= min_standard_major && major <= max_standard_major && minor == standard_minor)
        ok = standard(info, package, zip, why, deadline);
    else why = Reason::protected_;
    if (!ok) zip.clear();
    return ok;
}

std::unique_ptr<Workbook> open_encrypted_package(const CompoundFile& file, const ReadDeadline& deadline,
                                                 std::string& error, CellText text) {
    std::string info, package, zip;
    Reason why = Reason::damaged;
    // The description is small; one past its cap is refused unread.
    if (file.stream_size("EncryptionInfo") > max_encryption_info_bytes || !file.stream("EncryptionInfo", info) ||
        !file.stream("EncryptedPackage", package) || !decrypt_package(info, std::move(package), zip, why, deadline)) {
        error = reason(why);
        return nullptr;
    }
    return open_xlsx_bytes(std::move(zip), error, text);
}

} // namespace rt::sheet
