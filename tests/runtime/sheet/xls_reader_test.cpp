// Reading .xls workbooks: every outside text through the one conversion to
// GBK, BIFF5 texts in their own code page, formulas under the older record
// id, and what hostile workbooks may make a read hold. The yen sign rule is
// shared with .xlsx, so its table runs for both readers.
#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using fixtures::Kind;
using rt::sheet::CellText;
using rt::sheet::Reason;
using rt::sheet::Workbook;

// A read's answer, its rows as "row: col=text col=text" and the bytes of
// text it handed out.
struct Read {
    bool ok = false;
    std::string error;
    std::vector<std::string> rows;
    std::size_t text_bytes = 0;
};

Read read(Workbook& book, int sheet = 0) {
    Read r;
    r.ok = book.read(sheet, [&r](std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
        std::string line = std::to_string(row) + ":";
        for (const auto& c : cells) {
            line += " " + std::to_string(c.column) + "=" + std::string(c.text);
            r.text_bytes += c.text.size();
        }
        r.rows.push_back(line);
        return true;
    }, r.error);
    return r;
}

std::unique_ptr<Workbook> open(const std::filesystem::path& file, CellText mode = CellText::value) {
    std::string error;
    auto book = Workbook::open(file.string(), error, mode);
    EXPECT_NE(book, nullptr) << error;
    return book;
}

// A read of the first sheet under a budget of `cap` bytes, which must refuse
// it as too large; `used` is what the budget gave.
Read refused_past(const std::filesystem::path& file, std::size_t cap, std::size_t& used) {
    auto book = open(file);
    if (!book) return {};
    book->budget() = rt::sheet::ReadBudget(cap);
    const Read r = read(*book);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(rt::sheet::reason(Reason::too_large), r.error);
    used = book->budget().used();
    return r;
}

std::filesystem::path data(const char* name) {
    return std::filesystem::path(std::getenv("VELOTRA_SOURCE_DIR")) / "tests/runtime/sheet/data" / name;
}

// The yen sign U+00A5 as the fixture writer takes it (GB18030, since GBK
// lacks it), and as GBK's full-width sign, which the readers make of it.
const std::string yen = "\x81\x30\x84\x36";
const std::string full_width_yen = "￥";

fixtures::biff::Options biff(int version, unsigned codepage = 936) {
    fixtures::biff::Options o;
    o.version = version;
    o.codepage = codepage;
    return o;
}

struct XlsReader : ::testing::Test {
    testing_support::TempProgramFolder dir;
    std::filesystem::path file(const std::string& name) const { return dir.native() / name; }
};

} // namespace

// ---- every outside text by one conversion -----------------------------------------

// A yen amount must not reach a message as ?1.11: shared strings stored one and two
// bytes a character, inline strings, a formula's text result, BIFF5 labels
// and sheet names all show GBK's full-width sign.
TEST_F(XlsReader, YenSignIsTheFullWidthSignInEveryText) {
    const std::string y = full_width_yen;
    fixtures::write_generated_xlsx(
        file("yen.xlsx"),
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>"
        "\xE5\x8D\x95\xE4\xBB\xB7\xC2\xA5" "100\xE5\x85\x83</t></is></c></row>",
        "<si><t>\xC2\xA5" "1.11</t></si>", [](std::map<std::string, std::string>& parts) {
            std::string& book = parts["xl/workbook.xml"];
            book.replace(book.find("name=\"Data\""), 11, "name=\"\xE7\xA0\x94\xE5\x8F\x91\xC2\xA5\"");
        });
    const fixtures::FSheet biff8{"研发" + yen, {{0, 0, Kind::text, yen + "1.11"},
                                                {0, 1, Kind::text, "单价" + yen + "100元"},
                                                {0, 2, Kind::formula_text, yen + "5"}}};
    fixtures::write_xls(file("yen8.xls"), {biff8}, biff(8));
    const fixtures::FSheet biff5{"R\xA5", {{0, 0, Kind::text, "\xA5" "1.11"},
                                              {0, 1, Kind::formula_text, "\xA5" "5"}}};
    fixtures::write_xls(file("yen5.xls"), {biff5}, biff(5, 1252));

    struct Case { const char* file; std::string name, row; };
    const Case cases[] = {
        {"yen.xlsx", "研发" + y, "1: 1=" + y + "1.11 2=单价" + y + "100元"},
        {"yen8.xls", "研发" + y, "1: 1=" + y + "1.11 2=单价" + y + "100元 3=" + y + "5"},
        {"yen5.xls", "R" + y, "1: 1=" + y + "1.11 2=" + y + "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (CellText mode : {CellText::value, CellText::shown}) {
            auto book = open(file(c.file), mode);
            ASSERT_TRUE(book);
            EXPECT_EQ(std::vector<std::string>{c.name}, book->sheet_names());
            EXPECT_EQ(std::vector<std::string>{c.row}, read(*book).rows);
        }
    }
}

// ---- BIFF5 texts in the workbook's code page ---------------------------------------

// A BIFF5 workbook's texts, sheet names and format codes are decoded by the
// code page it names; one the converter does not know reads as Windows-1252.
TEST_F(XlsReader, Biff5TextsReadInTheirCodePage) {
    struct Case { unsigned codepage; std::string raw, gbk; };
    const Case cases[] = {
        {1251, "\xD1\xF3\xEC\xEC\xE0 \xF0.", "Сумма р."},
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {65001, "\xE4\xB8\xAD\xE6\x96\x87", "中文"},
        {936, "中文", "中文"},
        {1252, "Caf\xE9", "Café"},
        {1252, "\x81" "Abc", "?Abc"}, // a byte no character of the code page takes no letter with it
        {4242, "Caf\xE9", "Café"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codepage);
        const fixtures::FSheet s{c.raw, {{0, 0, Kind::text, c.raw},
                                         {0, 1, Kind::number, "", 1234567.89, "#,##0.00\\ \"" + c.raw + "\""}}};
        fixtures::write_xls(file("cp.xls"), {s}, biff(5, c.codepage));
        auto book = open(file("cp.xls"), CellText::shown);
        ASSERT_TRUE(book);
        EXPECT_EQ(std::vector<std::string>{c.gbk}, book->sheet_names());
        EXPECT_EQ(std::vector<std::string>{"1: 1=" + c.gbk + " 2=1,234,567.89 " + c.gbk}, read(*book).rows);
    }
}

// The same from a spreadsheet program's Excel 95 file in code page 1251
// (tests/runtime/sheet/data/make_codepage_1251_biff5.sh).
TEST(XlsOfficeFile, Biff5InCodePage1251) {
    auto shown = open(data("codepage_1251_biff5.xls"), CellText::shown);
    auto value = open(data("codepage_1251_biff5.xls"));
    ASSERT_TRUE(shown && value);
    EXPECT_EQ(std::vector<std::string>{"Счёт"}, shown->sheet_names());
    EXPECT_EQ((std::vector<std::string>{"1: 1=Клиент 2=Сумма", "2: 1=Иванов И.И. 2=1,234,567.89 р.",
                                        "3: 1=Петров П.П. 2=-42.50 р."}),
              read(*shown).rows);
    EXPECT_EQ((std::vector<std::string>{"1: 1=Клиент 2=Сумма", "2: 1=Иванов И.И. 2=1234567.89",
                                        "3: 1=Петров П.П. 2=-42.5"}),
              read(*value).rows);
}

// ---- FORMULA under the id of earlier versions ---------------------------------------

// No program on hand writes it, so the workbook is the test writer's: its
// formulas carry 0x0406 and read as the same cells as under 0x0006.
TEST_F(XlsReader, FormulasUnderTheOlderRecordIdGiveTheirResults) {
    const fixtures::FSheet s{"F", {{0, 0, Kind::formula, "", 3},
                                   {0, 1, Kind::formula, "", 2},
                                   {0, 2, Kind::formula, "", 39815, "mmm d, yyyy"},
                                   {0, 3, Kind::formula_text, "合计"},
                                   {0, 4, Kind::formula_bool, "", 1}}};
    for (unsigned id : {0x0006u, 0x0406u}) {
        SCOPED_TRACE(id);
        fixtures::biff::Options o = biff(8);
        o.formula_id = id;
        fixtures::write_xls(file("f.xls"), {s}, o);
        EXPECT_EQ(std::vector<std::string>{"1: 1=3 2=2 3=2009-01-02 4=合计 5=TRUE"}, read(*open(file("f.xls"))).rows);
        EXPECT_EQ(std::vector<std::string>{"1: 1=3 2=2 3=Jan 2, 2009 4=合计 5=TRUE"},
                  read(*open(file("f.xls"), CellText::shown)).rows);
    }
}

// ---- what a hostile workbook may make a read hold -----------------------------------

// One shared string of 65,535 Chinese characters (128 KB in GBK) named by
// 16,384 cells of one row, or once in each of 4,000 rows: 2 GB handed out
// from a file of a few hundred kilobytes. The read stops where the budget
// ends, refused as too large, and hands out no more than the budget; a row
// it could not finish is never handed out.
TEST_F(XlsReader, SharedStringNamedByThousandsOfCellsStopsAtTheBudget) {
    std::string big;
    for (int i = 0; i < 65535; ++i) big += "中";
    // The writer holds a cell's text in each cell: the cells past the first
    // are LABELSST records naming string 0, put in before the sheet's EOF.
    const std::string stream = fixtures::biff::workbook_stream({{"S", {{0, 0, Kind::text, big}}}}, biff(8));
    const auto write = [&](const char* name, int rows, int columns) {
        std::string cells;
        for (int r = 0; r < rows; ++r)
            for (int c = r == 0 ? 1 : 0; c < columns; ++c) {
                std::string b;
                fixtures::biff::u16(b, static_cast<unsigned>(r));
                fixtures::biff::u16(b, static_cast<unsigned>(c));
                fixtures::biff::u16(b, 15);
                fixtures::biff::u32(b, 0);
                fixtures::biff::record(cells, 0x00FD, b);
            }
        std::string s = stream;
        s.insert(s.size() - 4, cells);
        std::ofstream(file(name), std::ios::binary) << fixtures::biff::compound(s);
    };
    write("row.xls", 1, 16384);
    write("rows.xls", 4000, 1);
    const std::size_t cap = std::size_t{32} << 20;
    for (const char* name : {"row.xls", "rows.xls"}) {
        SCOPED_TRACE(name);
        std::size_t used = 0;
        const Read r = refused_past(file(name), cap, used);
        EXPECT_LE(r.text_bytes, cap);
        EXPECT_LE(used, cap);
        // Rows that fit went out whole; the one row never does.
        EXPECT_EQ(name == std::string("row.xls") ? 0u : r.text_bytes / 131070, r.rows.size());
        if (name == std::string("rows.xls")) {
            EXPECT_GT(r.rows.size(), 200u);
        }
    }
}

// A sheet is gathered whole before its rows go out, so long texts stored in
// the cells themselves (BIFF5 labels, a formula's text result) are taken
// from the budget as they are gathered: the read stops before any row.
TEST_F(XlsReader, LongTextsOfTheCellsThemselvesAreBoundWhileGathered) {
    const std::string long_text(60000, 'x');
    fixtures::FSheet labels{"S", {}}, results{"S", {}};
    for (int r = 0; r < 100; ++r) {
        labels.cells.push_back({r, 0, Kind::text, long_text});
        results.cells.push_back({r, 0, Kind::formula_text, long_text.substr(0, 8000)});
    }
    fixtures::write_xls(file("labels.xls"), {labels}, biff(5, 1252));
    fixtures::write_xls(file("results.xls"), {results});
    for (const auto& [name, cap] : {std::pair{"labels.xls", std::size_t{1} << 20}, std::pair{"results.xls", std::size_t{200000}}}) {
        SCOPED_TRACE(name);
        std::size_t used = 0;
        EXPECT_TRUE(refused_past(file(name), cap, used).rows.empty());
        EXPECT_LE(used, cap);
    }
}

// A format code past the cap (65,000 signs GBK lacks, each an escaped "?",
// stored one byte a character) marks the workbook as damaged, whether or not
// a cell uses it.
TEST_F(XlsReader, FormatCodePastTheCapIsDamaged) {
    // The writer stores codes two bytes a character: a code of 32,500
    // characters is rewritten in place as 65,000 one-byte characters.
    const fixtures::FSheet s{"S", {{0, 0, Kind::number, "", 1, std::string(32500, 'Z')}}};
    std::string stream = fixtures::biff::workbook_stream({s}, biff(8));
    const std::string head("\xF4\x7E\x01Z\0Z\0", 7); // 32,500 characters, two bytes each
    const std::size_t at = stream.find(head);
    ASSERT_NE(std::string::npos, at);
    stream[at] = '\xE8'; // 65,000 characters, one byte each
    stream[at + 1] = '\xFD';
    stream[at + 2] = 0;
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(at) + 3, stream.begin() + static_cast<std::ptrdiff_t>(at) + 3 + 65000, '\xD0');
    std::ofstream(file("code.xls"), std::ios::binary) << fixtures::biff::compound(stream);
    std::string error;
    EXPECT_EQ(nullptr, Workbook::open(file("code.xls").string(), error));
    EXPECT_EQ(rt::sheet::reason(Reason::damaged), error);
    // The same code of signs GBK holds is read.
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(at) + 3, stream.begin() + static_cast<std::ptrdiff_t>(at) + 3 + 65000, '0');
    std::ofstream(file("zeros.xls"), std::ios::binary) << fixtures::biff::compound(stream);
    EXPECT_TRUE(open(file("zeros.xls")));
}

// More sheets than a 16-bit tab index can name mark the workbook as damaged;
// as many as it can name are read.
TEST_F(XlsReader, SheetsPastWhatATabIndexCanNameAreDamaged) {
    for (const auto& [count, readable] : {std::pair{65536, true}, std::pair{65537, false}}) {
        SCOPED_TRACE(count);
        const std::vector<fixtures::FSheet> sheets(static_cast<std::size_t>(count), fixtures::FSheet{"S", {}});
        fixtures::write_xls(file("sheets.xls"), sheets);
        std::string error;
        auto book = Workbook::open(file("sheets.xls").string(), error);
        if (readable) {
            ASSERT_TRUE(book) << error;
            EXPECT_EQ(static_cast<std::size_t>(count), book->sheet_names().size());
        } else {
            EXPECT_FALSE(book);
            EXPECT_EQ(rt::sheet::reason(Reason::damaged), error);
        }
    }
}

// The workbook stream is held whole for the workbook's life: it is taken
// from the budget at the open, and a file past the budget is refused as too
// large before any of it is read. Sparse files stand in for large ones: the
// salary workbook with nothing after it up to the size, which a reader that
// looked would find sound.
TEST_F(XlsReader, FileIsWeighedAgainstTheBudgetBeforeItIsRead) {
    const std::string bytes = fixtures::biff::compound(fixtures::biff::workbook_stream({fixtures::salary_sheet()}, biff(8)));
    rt::sheet::CompoundFile cf;
    ASSERT_TRUE(cf.parse(bytes));
    const std::uint64_t stream = cf.stream_size("Workbook");
    ASSERT_GT(stream, 0u);
    const std::size_t cap = rt::sheet::ReadBudget::default_cap;
    for (const auto& [size, readable] : {std::pair{bytes.size(), true}, std::pair{cap, true}, std::pair{cap + 1, false}}) {
        SCOPED_TRACE(size);
        std::ofstream(file("sized.xls"), std::ios::binary) << bytes;
        std::filesystem::resize_file(file("sized.xls"), size);
        std::string error;
        auto book = Workbook::open(file("sized.xls").string(), error);
        if (readable) {
            ASSERT_TRUE(book) << error;
            EXPECT_EQ(stream, book->budget().used());
            EXPECT_TRUE(read(*book).ok);
        } else {
            EXPECT_FALSE(book);
            EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
        }
    }
}
