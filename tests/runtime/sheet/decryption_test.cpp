#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/encrypted_fixtures.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

using rt::sheet::Reason;
using rt::sheet::Workbook;

namespace {

namespace crypt = fixtures::crypt;

enum class Scheme { rc4, cryptoapi, cryptoapi40, standard, agile, agile_sha1 };
const Scheme all_schemes[] = {Scheme::rc4,      Scheme::cryptoapi, Scheme::cryptoapi40,
                              Scheme::standard, Scheme::agile,     Scheme::agile_sha1};

const char* name(Scheme s) {
    switch (s) {
    case Scheme::rc4: return "rc4";
    case Scheme::cryptoapi: return "cryptoapi";
    case Scheme::cryptoapi40: return "cryptoapi40";
    case Scheme::standard: return "standard";
    case Scheme::agile: return "agile";
    case Scheme::agile_sha1: return "agile_sha1";
    }
    return "";
}

bool is_xls(Scheme s) { return s == Scheme::rc4 || s == Scheme::cryptoapi || s == Scheme::cryptoapi40; }

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What is done to an encrypted file.
struct Change {
    std::string password = "VelvetSweatshop";
    bool damage_verifier = false;
    std::size_t cut = 0;
};

struct Decryption : ::testing::Test {
    testing_support::TempProgramFolder dir;
    std::filesystem::path file(const std::string& n) const { return dir.native() / n; }

    // The salary workbook's plain bytes: the .xls workbook stream, the .xlsx zip.
    std::string plain_stream() const { return fixtures::biff::workbook_stream({fixtures::salary_sheet()}, false); }
    std::string plain_zip() const {
        fixtures::write_xlsx(file("plain.xlsx"), {fixtures::salary_sheet()});
        return read_file(file("plain.xlsx"));
    }

    // The salary workbook encrypted in a scheme; `clear` gets what the
    // decryption must give back (the stream with its FILEPASS, or the zip).
    std::string encrypted(Scheme s, const Change& c = {}, std::string* clear = nullptr) const {
        if (is_xls(s)) {
            crypt::BiffOptions o;
            o.scheme = s == Scheme::rc4 ? crypt::Rc4::md5 : crypt::Rc4::cryptoapi;
            o.key_bits = s == Scheme::cryptoapi40 ? 40 : 128;
            o.password = c.password;
            o.damage_verifier = c.damage_verifier;
            o.cut = c.cut;
            return fixtures::biff::compound(crypt::encrypt_stream(plain_stream(), o, clear));
        }
        crypt::PackageOptions o;
        o.password = c.password;
        o.damage_verifier = c.damage_verifier;
        o.cut = c.cut;
        o.sha1 = s == Scheme::agile_sha1;
        const std::string zip = plain_zip();
        if (clear) *clear = zip;
        return s == Scheme::standard ? crypt::standard_package(zip, o) : crypt::agile_package(zip, o);
    }

    // The active sheet's rows "row: col=text ...", or the reason it failed,
    // at the open or at the read.
    std::vector<std::string> rows(const std::string& bytes, std::string& error,
                                  const rt::sheet::ReadLimits& limits = {}) {
        dir.write("book.bin", bytes);
        error.clear();
        std::vector<std::string> out;
        auto book = Workbook::open(file("book.bin").string(), error, rt::sheet::CellText::value, limits);
        if (!book) return out;
        const bool ok = book->read(
            book->active_sheet(),
            [&out](std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
                std::string line = std::to_string(row) + ":";
                for (const auto& c : cells) line += " " + std::to_string(c.column) + "=" + std::string(c.text);
                out.push_back(line);
                return true;
            },
            error);
        if (!ok) out.clear();
        return out;
    }
};

} // namespace

// Each scheme opens with the default password and reads as the plain
// workbook does; another password, or a verifier that does not match, is
// refused as protected, and a stream cut short as damaged, with no row
// handed out either way.
TEST_F(Decryption, EachSchemeOpensWithTheDefaultPasswordOnly) {
    std::string error;
    const std::vector<std::string> xls_rows = rows(fixtures::biff::compound(plain_stream()), error);
    const std::vector<std::string> xlsx_rows = rows(plain_zip(), error);
    ASSERT_FALSE(xls_rows.empty());
    ASSERT_EQ(xls_rows, xlsx_rows);

    struct Case {
        const char* what;
        Change change;
        Reason why;
    };
    const Case cases[] = {
        {"another password", {"secret", false, 0}, Reason::protected_},
        {"damaged verifier", {"VelvetSweatshop", true, 0}, Reason::protected_},
        {"stream cut short", {"VelvetSweatshop", false, 600}, Reason::damaged},
    };
    for (Scheme s : all_schemes) {
        SCOPED_TRACE(name(s));
        EXPECT_EQ(xls_rows, rows(encrypted(s), error)) << error;
        for (const Case& c : cases) {
            EXPECT_TRUE(rows(encrypted(s, c.change), error).empty()) << c.what;
            EXPECT_EQ(rt::sheet::reason(c.why), error) << c.what;
        }
    }
}

// A decrypted package stays in memory for the workbook's life, so the
// workbook's budget holds it: what an encrypted workbook's open has used
// passes the plain one's by at least the zip, in both schemes, and a read
// takes its cells from what is left.
TEST_F(Decryption, TheDecryptedPackageIsChargedToTheBudget) {
    const std::string zip = plain_zip();
    std::string error;
    dir.write("plain.xlsx", zip);
    auto plain = Workbook::open(file("plain.xlsx").string(), error);
    ASSERT_NE(nullptr, plain) << error;
    for (Scheme s : {Scheme::standard, Scheme::agile}) {
        SCOPED_TRACE(name(s));
        dir.write("book.bin", encrypted(s));
        auto book = Workbook::open(file("book.bin").string(), error);
        ASSERT_NE(nullptr, book) << error;
        EXPECT_GE(book->budget().used(), plain->budget().used() + zip.size());
        rt::sheet::SheetRows kept;
        EXPECT_TRUE(rt::sheet::read_rows(*book, book->active_sheet(), kept, error)) << error;
        EXPECT_FALSE(kept.rows.empty());
    }
}

// The fixtures are what the published format describes, not merely what
// this program reads: a decrypter of its own, when installed, gives back
// the same workbook stream or zip from each of them.
TEST_F(Decryption, AnIndependentDecrypterAgreesWithTheFixtures) {
    if (std::system("msoffcrypto-tool -h >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "msoffcrypto-tool (python3-msoffcrypto-tool) is not installed";
    for (Scheme s : all_schemes) {
        SCOPED_TRACE(name(s));
        std::string clear;
        dir.write("in.bin", encrypted(s, {}, &clear));
        const std::string command =
            "msoffcrypto-tool -p VelvetSweatshop '" + file("in.bin").string() + "' '" + file("out.bin").string() + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
        std::string out = read_file(file("out.bin"));
        if (is_xls(s)) {
            rt::sheet::CompoundFile cf;
            ASSERT_TRUE(cf.parse(out));
            ASSERT_TRUE(cf.stream("Workbook", out));
            // It blanks the FILEPASS record after the BOF, all but its length.
            const std::size_t at = 4 + static_cast<unsigned char>(clear[2]),
                              size = static_cast<unsigned char>(clear[at + 2]) |
                                     static_cast<unsigned char>(clear[at + 3]) << 8;
            ASSERT_EQ(0x2F, clear[at]);
            clear.replace(at, 2, 2, '\0');
            clear.replace(at + 4, size, size, '\0');
        }
        EXPECT_TRUE(out == clear) << out.size() << " bytes against " << clear.size();
    }
}

// The agile XML is outside input: a hashing count past the cap is refused
// before a single round (2^31 rounds would hold the client for an hour), and
// the XML meets the rules of every part a workbook holds, its encoding among
// them (in EBCDIC a tag of 300 attributes would pass the count unseen).
TEST_F(Decryption, HostileAgileDescriptionsAreRefusedAtOnce) {
    std::string attributes;
    for (int i = 0; i < 300; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    // `from` and `to` change the file's bytes in place, at the same length.
    struct Case {
        const char* what;
        std::string spin, head, extra, from, to;
        Reason why;
        const char* encoding = "";
    };
    const Case cases[] = {
        {"2^31 rounds", "2147483648", "", "", "", "", Reason::damaged},
        {"rounds past 32 bits", "4294967296", "", "", "", "", Reason::damaged},
        {"rounds not a number", "1e5", "", "", "", "", Reason::damaged},
        {"a DOCTYPE", "100000", "<!DOCTYPE encryption [<!ENTITY e \"x\">]>", "", "", "", Reason::damaged},
        {"300 attributes on one tag", "100000", "", attributes, "", "", Reason::damaged},
        {"the same in EBCDIC", "100000", "", attributes, "", "", Reason::damaged, "IBM037"},
        {"a salt that is no base64", "100000", "", "", "saltValue=\"", "saltValue=\"*", Reason::damaged},
        {"a cipher not read here", "100000", "", "", "\"AES\"", "\"DES\"", Reason::protected_},
        {"a key size AES lacks", "100000", "", "", "keyBits=\"256\"", "keyBits=\"512\"", Reason::protected_},
    };
    const std::string zip = plain_zip();
    for (const Case& c : cases) {
        crypt::PackageOptions o;
        o.spin_count = c.spin;
        o.xml_head = c.head;
        o.key_extra = c.extra;
        o.encoding = c.encoding;
        std::string bytes = crypt::agile_package(zip, o);
        if (!c.from.empty()) {
            const std::size_t at = bytes.find(c.from);
            ASSERT_NE(std::string::npos, at) << c.what;
            bytes.replace(at, c.to.size(), c.to);
        }
        std::string error;
        EXPECT_TRUE(rows(bytes, error).empty()) << c.what;
        EXPECT_EQ(rt::sheet::reason(c.why), error) << c.what;
    }
}

// A FILEPASS of a scheme not read here stays protected; one cut too short
// to hold its own verifier is damaged.
TEST_F(Decryption, FilepassSchemesNotReadAreRefused) {
    const std::string cryptoapi_aes = [] {
        std::string b = crypt::filepass_body({crypt::Rc4::cryptoapi}, crypt::salt16('s'));
        b.replace(14 + 8, 4, crypt::le32(0x660E)); // the header's algorithm: AES-128
        return b;
    }();
    struct Case {
        const char* what;
        std::string body;
        Reason why;
    };
    const Case cases[] = {
        {"XOR obfuscation", std::string("\0\0\x34\x12\x78\x56", 6), Reason::protected_},
        {"CryptoAPI naming AES", cryptoapi_aes, Reason::protected_},
        {"an unknown version", std::string("\1\0\5\0\5\0", 6) + std::string(48, 'x'), Reason::protected_},
        {"RC4 cut short", std::string("\1\0\1\0\1\0", 6) + std::string(20, 'x'), Reason::damaged},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(rows(fixtures::biff::compound(crypt::with_filepass(plain_stream(), c.body)), error).empty())
            << c.what;
        EXPECT_EQ(rt::sheet::reason(c.why), error) << c.what;
    }
}

// A FILEPASS anywhere but where the decryption started leaves encrypted
// bytes behind it: the workbook is refused, never read into cells. In a
// workbook not decrypted that is a password of its own (protected); in one
// that was, a damaged stream.
TEST_F(Decryption, FilepassWhereNoDecryptionStartedIsNeverReadAsCells) {
    crypt::BiffOptions o; // the default password, RC4
    const std::string salary = plain_stream();
    struct Case {
        const char* what;
        std::string bytes;
        Reason why;
    };
    const Case cases[] = {
        {"in a sheet of a clear workbook, the rest of it encrypted",
         fixtures::biff::compound(crypt::with_sheet_filepass(salary, true)), Reason::protected_},
        {"in a sheet of a clear workbook, the rest of it clear",
         fixtures::biff::compound(crypt::with_sheet_filepass(salary, false)), Reason::protected_},
        {"in a sheet of a decrypted workbook",
         fixtures::biff::compound(crypt::encrypt_stream(crypt::with_sheet_filepass(salary, false), o)),
         Reason::damaged},
        {"a second one in the globals of a decrypted workbook",
         fixtures::biff::compound(
             crypt::encrypt_stream(crypt::with_filepass(salary, crypt::filepass_body(o, crypt::salt16('t'))), o)),
         Reason::damaged},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(rows(c.bytes, error).empty()) << c.what;
        EXPECT_EQ(rt::sheet::reason(c.why), error) << c.what;
    }
}

// The password's hashing rounds count against the read deadline: a
// description asking for the ten million rounds the cap allows (SHA-512,
// seconds of hashing, and a wrong key at the end) gives up with the
// deadline, as the standard scheme's 50,000 rounds do. A zero deadline shows
// it whatever the machine's speed: without the check the rounds ran to
// their end and answered protected.
TEST_F(Decryption, PasswordRoundsEndAtTheReadDeadline) {
    crypt::PackageOptions ten_million;
    ten_million.spin_count = "10000000";
    const std::string zip = plain_zip();
    const std::string agile = crypt::agile_package(zip, ten_million), standard = crypt::standard_package(zip, {});
    rt::sheet::ReadLimits no_time;
    no_time.open_time = std::chrono::steady_clock::duration::zero();
    for (const std::string* bytes : {&agile, &standard}) {
        std::string error;
        EXPECT_TRUE(rows(*bytes, error, no_time).empty());
        EXPECT_EQ(rt::sheet::reason(Reason::too_slow), error);
    }
}
