// Workbooks Workbook refuses, never reading them in part: damaged parts, a
// document type, shared strings past their cap, a compound document past
// the budget or its directory bound, reads past their time.
#include "runtime/sheet/limits.h"
#include "runtime/sheet/shared_strings.h"
#include "tests/runtime/sheet/large_compound.h"
#include "tests/runtime/sheet/spreadsheet_fixture.h"
#include "tests/support/memory_bound.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

using rt::sheet::Reason;
using rt::sheet::Workbook;

// A damaged .xlsx is refused with the clerk's reason, never read in part:
// bytes changed under an intact zip (only the checksum notices; a stored
// entry keeps the number readable, 13800138000 turned into 13800138999),
// strings the workbook names but the archive lacks or a cell names past
// their end, and a DOCTYPE.
TEST_F(Spreadsheet, DamagedXlsxIsRefusedNotHalfRead) {
    const std::string data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>13800138000</v></c></row>";
    const std::string shared = "<si><t>" + fixtures::utf8("张三") + "</t></si>";
    // Changes the first "13800138000" in a file's bytes.
    const auto tamper = [](const std::filesystem::path& f) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const std::size_t at = bytes.find("13800138000");
        ASSERT_NE(std::string::npos, at);
        bytes.replace(at, 11, "13800138999");
        std::ofstream(f, std::ios::binary) << bytes;
    };
    struct Case {
        const char* name;
        void (*change)(std::map<std::string, std::string>&);
        bool stored_and_tampered;
        bool open_fails; // refused at open, else when the sheet is read
    };
    const Case cases[] = {
        {"sheet_crc.xlsx", nullptr, true, false},
        {"index_past.xlsx",
         [](std::map<std::string, std::string>& p) {
             std::string& sheet = p["xl/worksheets/sheet1.xml"];
             sheet.replace(sheet.find("<v>0</v>"), 8, "<v>1</v>");
         },
         false, false},
        {"strings_missing.xlsx", [](std::map<std::string, std::string>& p) { p.erase("xl/sharedStrings.xml"); }, false,
         false},
        {"strings_crc.xlsx",
         [](std::map<std::string, std::string>& p) {
             p["xl/sharedStrings.xml"].insert(p["xl/sharedStrings.xml"].find("</sst>"), "<si><t>13800138000</t></si>");
             p["xl/worksheets/sheet1.xml"].replace(p["xl/worksheets/sheet1.xml"].find("13800138000"), 11, "1");
         },
         true, true},
        {"doctype.xlsx",
         [](std::map<std::string, std::string>& p) {
             std::string& sheet = p["xl/worksheets/sheet1.xml"];
             sheet.insert(sheet.find("<worksheet"), "<!DOCTYPE worksheet [<!ENTITY n \"13800138000\">]>");
         },
         false, false},
        {"strings_doctype.xlsx",
         [](std::map<std::string, std::string>& p) {
             std::string& sst = p["xl/sharedStrings.xml"];
             sst.insert(sst.find("<sst"), "<!DOCTYPE sst [<!ENTITY n \"x\">]>");
         },
         false, true},
        // The parser goes on past a broken declaration and reports text
        // outside any element: no crash, and still a damaged file.
        {"declaration.xlsx",
         [](std::map<std::string, std::string>& p) {
             std::string& sheet = p["xl/worksheets/sheet1.xml"];
             sheet.replace(sheet.find("version="), 8, "versionc");
         },
         false, false},
        {"strings_declaration.xlsx",
         [](std::map<std::string, std::string>& p) {
             std::string& sst = p["xl/sharedStrings.xml"];
             sst.replace(sst.find("version="), 8, "versionc");
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::write_generated_xlsx(file(c.name), data, shared, c.change, c.stored_and_tampered);
        if (c.stored_and_tampered) tamper(file(c.name));
        std::string error;
        auto book = Workbook::open(file(c.name).string(), error);
        if (c.open_fails) {
            EXPECT_EQ(nullptr, book);
        } else {
            ASSERT_NE(nullptr, book) << error;
            rt::sheet::SheetRows rows;
            EXPECT_FALSE(rt::sheet::read_rows(*book, 0, rows, error));
        }
        EXPECT_EQ(rt::sheet::reason(rt::sheet::Reason::damaged), error);
    }

    // The same files untouched read whole.
    fixtures::write_generated_xlsx(file("sound.xlsx"), data, shared, nullptr, true);
    EXPECT_EQ((std::vector<std::string>{"1: 1=张三 2=13800138000"}), dump(*open_ok(file("sound.xlsx")), 0));
}

// ---- parts that are refused ---------------------------------------------------

// A document type declaration is refused in every part the reader reads, the
// small ones as the sheets: an entity could rename a sheet, or grow without
// end. The workbook is refused at its open, or, for the sheet, at its read.
TEST_F(Spreadsheet, DoctypeInAnyPartIsRefused) {
    struct Case {
        const char* part;
        const char* doctype;
        bool at_read;
    };
    const Case cases[] = {
        {"_rels/.rels", "<!DOCTYPE Relationships>", false},
        {"xl/workbook.xml", "<!DOCTYPE workbook [<!ENTITY n \"Evil\">]>", false},
        {"xl/_rels/workbook.xml.rels", "<!DOCTYPE Relationships>", false},
        {"xl/styles.xml",
         "<!DOCTYPE styleSheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>",
         false},
        {"xl/sharedStrings.xml", "<!DOCTYPE sst>", false},
        {"xl/worksheets/sheet1.xml", "<!DOCTYPE worksheet>", true},
    };
    static const Case* current; // for the captureless change below
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        current = &c;
        fixtures::write_generated_xlsx(file("dtd.xlsx"), "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>",
                                       "<si><t>x</t></si>", [](std::map<std::string, std::string>& p) {
                                           std::string& part = p.at(current->part);
                                           part.insert(part.find("?>") + 2, current->doctype);
                                           // The entities in use where they are declared.
                                           if (part.find("ENTITY n") != std::string::npos)
                                               part.replace(part.find("name=\"Data\""), 11, "name=\"&n;\"");
                                           if (part.find("ENTITY d") != std::string::npos)
                                               part.replace(part.find("formatCode=\""), 12, "formatCode=\"&d;");
                                       });
        std::string error;
        auto book = Workbook::open(file("dtd.xlsx").string(), error);
        if (c.at_read) {
            ASSERT_NE(nullptr, book) << error;
            EXPECT_FALSE(book->read(
                0, [](std::int32_t, const std::vector<rt::sheet::CellView>&) { return true; }, error));
        } else {
            EXPECT_EQ(nullptr, book);
        }
        EXPECT_EQ(rt::sheet::reason(Reason::damaged), error);
    }
}

// ---- shared strings held once, within a cap -------------------------------------

// Items in blocks of about a mebibyte read back whole on either side of a
// block's border; what would pass the cap is not taken, counting each item's
// NUL and its four-byte end.
TEST(SpreadsheetSharedStrings, HeldInBlocksWithinTheCap) {
    rt::sheet::SharedStrings table(8u << 20);
    std::vector<std::string> items;
    for (int i = 0; i < 6000; ++i)
        items.push_back(std::string(static_cast<std::size_t>(i % 997), static_cast<char>('a' + i % 26)));
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % 3 == 0) {
            ASSERT_TRUE(table.add(items[i]));
            continue;
        }
        joined += items[i] + '\0';
        if (i % 3 == 2) {
            ASSERT_TRUE(table.add_block(std::exchange(joined, std::string())));
        }
    }
    ASSERT_EQ(items.size(), table.size());
    for (std::size_t i = 0; i < items.size(); ++i) ASSERT_EQ(items[i], table[i]) << i;

    rt::sheet::SharedStrings small(20);
    EXPECT_TRUE(small.add("abc"));     // 3 + 1 + 4
    EXPECT_TRUE(small.add("abcdefg")); // 7 + 1 + 4: exactly the cap
    EXPECT_FALSE(small.add(""));
    EXPECT_FALSE(small.add_block(std::string("x\0", 2)));
    EXPECT_EQ(2u, small.size());
    EXPECT_EQ("abcdefg", small[1]);
}

// A small .xlsx whose shared strings inflate past the cap (zlib makes a few
// hundred kilobytes of them) is refused as too large, not read into memory
// without end.
TEST_F(Spreadsheet, SharedStringsPastTheCapAreRefused) {
    fixtures::write_generated_xlsx(file("huge.xlsx"), "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>", "",
                                   [](std::map<std::string, std::string>& p) { p.erase("xl/sharedStrings.xml"); });
    zipFile z = zipOpen64(file("huge.xlsx").c_str(), APPEND_STATUS_ADDINZIP);
    ASSERT_NE(nullptr, z);
    zipOpenNewFileInZip(z, "xl/sharedStrings.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED);
    const std::string head =
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    zipWriteInFileInZip(z, head.data(), static_cast<unsigned>(head.size()));
    std::string items;
    while (items.size() < (1u << 20)) items += "<si><t>" + std::string(1000, 'x') + "</t></si>";
    std::size_t written = 0;
    for (; written <= rt::sheet::SharedStrings::default_cap + (8u << 20); written += items.size())
        zipWriteInFileInZip(z, items.data(), static_cast<unsigned>(items.size()));
    zipWriteInFileInZip(z, "</sst>", 6);
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
    ASSERT_LT(bytes_of(file("huge.xlsx")).size(), 4u << 20);

    std::string error;
    EXPECT_EQ(nullptr, Workbook::open(file("huge.xlsx").string(), error));
    EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
}

// A workbook that finds a way past every other bound is given up on when
// its time runs out, opening or reading, with the reason and no row.
// The most memory the process has held (VmHWM), in KiB.
static std::size_t peak_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoul(line.substr(6));
    return 0;
}

// A compound document is weighed by the size of the open file before its
// directory is read, and its directory is bounded: sparse files whose
// directory chain runs over every sector, past the budget (2 GiB, 20 GiB)
// and within it (300 MiB: 2.4 million entries), are each refused as too
// large holding a few megabytes more, never parsed whole. (Parsed, the
// directory would fill the memory the child may take and be refused as
// too large for that, so what the open held is what tells.)
TEST_F(Spreadsheet, ACompoundFileIsWeighedAndItsDirectoryBoundedBeforeItIsRead) {
    for (const std::uint64_t size : {std::uint64_t{300} << 20, std::uint64_t{2} << 30, std::uint64_t{20} << 30}) {
        SCOPED_TRACE(size);
        const std::filesystem::path f = file("sparse.xls");
        fixtures::biff::write_directory_over_every_sector(f, size);
        const int outcome = testing_support::run_within_memory(256u << 20, [&] {
            const std::size_t before = peak_kib();
            std::string error;
            const bool refused =
                Workbook::open(f.string(), error) == nullptr && error == rt::sheet::reason(Reason::too_large);
            const std::size_t held = peak_kib() - before;
            if (held > 32 * 1024) std::fprintf(stderr, "held %zu KiB\n", held);
            return refused && held <= 32 * 1024;
        });
        EXPECT_EQ(outcome, 0) << "1: another answer, or more held; 2: an exception; 100 and more: a signal";
        std::filesystem::remove(f);
    }
}

TEST_F(Spreadsheet, ReadsPastTheirTimeAreGivenUp) {
    fixtures::write_salary_xlsx(file("salary.xlsx"));
    fixtures::write_salary_xls(file("salary.xls"));
    rt::sheet::ReadLimits no_open_time, no_read_time;
    no_open_time.open_time = std::chrono::steady_clock::duration::zero();
    no_read_time.read_time = std::chrono::steady_clock::duration::zero();
    for (const std::filesystem::path& f : {file("salary.xlsx"), file("salary.xls")}) {
        SCOPED_TRACE(f.string());
        std::string error;
        EXPECT_EQ(nullptr, Workbook::open(f.string(), error, rt::sheet::CellText::value, no_open_time));
        EXPECT_EQ(rt::sheet::reason(Reason::too_slow), error);

        error.clear();
        auto book = Workbook::open(f.string(), error, rt::sheet::CellText::value, no_read_time);
        ASSERT_NE(nullptr, book) << error;
        int rows = 0;
        EXPECT_FALSE(book->read(
            book->active_sheet(),
            [&](std::int32_t, const std::vector<rt::sheet::CellView>&) {
                ++rows;
                return true;
            },
            error));
        EXPECT_EQ(rt::sheet::reason(Reason::too_slow), error);
        EXPECT_EQ(0, rows);
    }
}
