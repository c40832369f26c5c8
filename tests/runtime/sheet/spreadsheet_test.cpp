// Workbooks read through Workbook: .xlsx and .xls alike, the format taken
// from the content, and texts as the sheet holds them.
#include "runtime/sheet/copied_text.h"
#include "runtime/sheet/xlsx_reader.h"
#include "tests/runtime/sheet/encrypted_fixtures.h"
#include "tests/runtime/sheet/spreadsheet_fixture.h"
#include "tests/support/exchange_race.h"
#include "tests/support/in_child.h"

#include <map>
#include <utility>

#include <sys/stat.h>

using fixtures::Kind;
using rt::sheet::Reason;
using rt::sheet::Workbook;

TEST(SpreadsheetText, NumbersAndDatesAsTheApplicationCopiesThem) {
    EXPECT_EQ("13800138000", rt::sheet::number_text(13800138000.0));
    EXPECT_EQ("5000.5", rt::sheet::number_text(5000.5));
    EXPECT_EQ("0.3", rt::sheet::number_text(0.1 + 0.2));
    EXPECT_EQ("-42", rt::sheet::number_text(-42));
    EXPECT_EQ("0", rt::sheet::number_text(-0.0));
    EXPECT_EQ("1000000000000000000000", rt::sheet::number_text(1e21)); // whole: never an exponent
    EXPECT_EQ("123456789012.346", rt::sheet::number_text(123456789012.3456));

    struct Case {
        double serial;
        bool d1904;
        const char* text;
    };
    const Case cases[] = {
        {1, false, "1900-01-01"},
        {59, false, "1900-02-28"},
        {60, false, "1900-02-29"},
        {61, false, "1900-03-01"},
        {45360, false, "2024-03-09"},
        {45291.4375, false, "2023-12-31 10:30:00"},
        {0.75, false, "18:00:00"},
        {0, true, "1904-01-01"},
        {43898, true, "2024-03-09"},
        {45360.99999999, false, "2024-03-10"}, // rounds to the next midnight
        {-1, false, "-1"},
        // Past 9999-12-31 a number, in either system, as the shown text has it.
        {2958465, false, "9999-12-31"},
        {2958466, false, "2958466"},
        {2957003, true, "9999-12-31"},
        {2957004, true, "2957004"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, rt::sheet::date_text(c.serial, c.d1904)) << c.serial;
}

TEST(SpreadsheetText, DateFormatsByIdAndByCode) {
    struct Case {
        int id;
        const char* code;
        bool date;
    };
    const Case cases[] = {
        {14, "", true},
        {22, "", true},
        {31, "", true},
        {0, "", false},
        {2, "", false},
        {49, "", false},
        {164, "yyyy/mm/dd", true},
        {164, "yyyy\"年\"m\"月\"d\"日\"", true},
        {164, "[h]:mm:ss", true},
        {164, "h:mm AM/PM", true},
        {164, "0.00", false},
        {164, "[Red]#,##0.00", false},
        {164, "\"day\" 0", false},
        {164, "0.00E+00", false},
        {164, "General", false},
        {164, "[$-804]0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.date, rt::sheet::is_date_format(c.id, c.code)) << c.code;
}

TEST(SpreadsheetText, RelationshipTargetsRelativeAndAbsolute) {
    EXPECT_EQ("xl/workbook.xml", rt::sheet::resolve_target("", "xl/workbook.xml"));
    EXPECT_EQ("xl/workbook.xml", rt::sheet::resolve_target("", "/xl/workbook.xml"));
    EXPECT_EQ("xl/worksheets/sheet1.xml", rt::sheet::resolve_target("xl/workbook.xml", "worksheets/sheet1.xml"));
    EXPECT_EQ("xl/worksheets/sheet1.xml", rt::sheet::resolve_target("xl/workbook.xml", "/xl/worksheets/sheet1.xml"));
    EXPECT_EQ("xl/styles.xml", rt::sheet::resolve_target("xl/sub/book.xml", "../styles.xml"));
}

TEST_F(Spreadsheet, SalarySheetReadsAlikeFromXlsxAndXls) {
    fixtures::write_xlsx(file("pay.xlsx"), {fixtures::wide_sheet(), fixtures::salary_sheet()}, 1);
    fixtures::write_xls(file("pay.xls"), {fixtures::salary_sheet(), fixtures::wide_sheet()});
    const std::vector<std::string> salary = {
        "3: 1=姓名 2=手机 3=基本工资 4=扣款 5=入职日期 6=实发",
        "4: 1=张三 2=13800138000 3=5000.5 5=2024-03-09 6=5000.5",
        "5: 1=李四 2=13900139000 3=4200 4=100 5=2023-12-31 10:30:00 6=4100",
    };
    auto xlsx = open_ok(file("pay.xlsx"));
    ASSERT_TRUE(xlsx);
    EXPECT_EQ((std::vector<std::string>{"Wide", "工资表"}), xlsx->sheet_names());
    EXPECT_EQ(1, xlsx->active_sheet());
    EXPECT_EQ(salary, dump(*xlsx, 1));

    auto xls = open_ok(file("pay.xls"));
    ASSERT_TRUE(xls);
    EXPECT_EQ((std::vector<std::string>{"工资表", "Wide"}), xls->sheet_names());
    EXPECT_EQ(0, xls->active_sheet());
    EXPECT_EQ(salary, dump(*xls, 0));

    for (Workbook* book : {xlsx.get(), xls.get()}) {
        rt::sheet::SheetRows rows;
        std::string error;
        ASSERT_TRUE(rt::sheet::read_rows(*book, book == xlsx.get() ? 0 : 1, rows, error)) << error;
        EXPECT_EQ(30, rows.last_column);
        EXPECT_EQ(2u, rows.rows.size());
        EXPECT_EQ("30", rows.rows[1].cells.back().text);
    }
}

TEST_F(Spreadsheet, GeneratedWorkbookWithAbsoluteTargetsAndInlineStrings) {
    const std::string shared = "<si><t>plain</t></si>"
                               "<si><r><t>rich </t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">text </t></r>"
                               "<rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></si>"
                               "<si><t>" +
                               fixtures::utf8("中文") + "</t></si>";
    const std::string data =
        "<row r=\"2\">"
        "<c r=\"A2\" t=\"inlineStr\"><is><t>" +
        fixtures::utf8("王五") +
        "</t></is></c>"
        "<c r=\"B2\" t=\"s\"><v>1</v></c>"
        "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"b\"><v>0</v></c>"
        "<c r=\"E2\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
        "<c r=\"F2\" t=\"str\"><f>A2&amp;\"x\"</f><v>abc</v></c>"
        "<c r=\"G2\" s=\"1\"><v>43898</v></c>" // 1904 system, custom date code
        "<c r=\"H2\" s=\"2\"/>"                // formatted, no value
        "<c r=\"J2\"><v>13800138000</v></c>"
        "</row>"
        "<row><c t=\"s\"><v>2</v></c><c><v>1.5E+3</v></c></row>"; // no r attributes: row 3, columns A, B
    fixtures::write_generated_xlsx(file("generated.xlsx"), data, shared);
    auto book = open_ok(file("generated.xlsx"));
    ASSERT_TRUE(book);
    EXPECT_EQ((std::vector<std::string>{"Data"}), book->sheet_names());
    EXPECT_EQ(
        (std::vector<std::string>{"2: 1=王五 2=rich text  3=TRUE 4=FALSE 5=#DIV/0! 6=abc 7=2024-03-09 10=13800138000",
                                  "3: 1=中文 2=1500"}),
        dump(*book, 0));
}

// Number text as the file writes it: taken as written where that is already
// how the number shows, tidied where it is not.
TEST_F(Spreadsheet, XlsxNumberTextAsWrittenAndTidied) {
    const char* written[] = {"12.5", "-5", "12.", "007", "5.50", "-12.50", "0.250", ".5", "-0", "1.5E+3"};
    const char* shown[] = {"12.5", "-5", "12", "7", "5.5", "-12.5", "0.25", "0.5", "0", "1500"};
    std::string data = "<row r=\"1\">";
    std::string expected = "1:";
    for (int i = 0; i < 10; ++i) {
        data += std::string("<c><v>") + written[i] + "</v></c>";
        expected += " " + std::to_string(i + 1) + "=" + shown[i];
    }
    data += "</row>";
    fixtures::write_generated_xlsx(file("numbers.xlsx"), data);
    auto book = open_ok(file("numbers.xlsx"));
    ASSERT_TRUE(book);
    EXPECT_EQ((std::vector<std::string>{expected}), dump(*book, 0));
}

TEST_F(Spreadsheet, FormatIsTakenFromTheContentNotTheName) {
    fixtures::write_xlsx(file("really-xlsx.XLS"), {fixtures::salary_sheet()});
    fixtures::write_xls(file("really-xls.xlsx"), {fixtures::salary_sheet()});
    EXPECT_EQ(3u, dump(*open_ok(file("really-xlsx.XLS")), 0).size());
    EXPECT_EQ(3u, dump(*open_ok(file("really-xls.xlsx")), 0).size());
    // A compound document holding an encrypted package is told apart by
    // its streams, and read as the .xlsx inside.
    {
        std::ifstream zip(file("really-xlsx.XLS"), std::ios::binary);
        std::ofstream(file("package.xls"), std::ios::binary)
            << fixtures::crypt::agile_package({std::istreambuf_iterator<char>(zip), {}}, {});
    }
    EXPECT_EQ(3u, dump(*open_ok(file("package.xls")), 0).size());

    dir.write("list.csv", "a,b\r\n1,2\r\n");
    dir.write("broken.xlsx", std::string("PK\x03\x04", 4) + "not a zip at all");
    for (const char* name : {"list.csv", "broken.xlsx", "missing.xls"}) {
        std::string error;
        EXPECT_EQ(nullptr, Workbook::open(file(name).string(), error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
}

// A FIFO with no writer, chosen as a workbook by name or through a link to
// it, and a device: each is answered at once as a file that cannot be
// opened, never waited for.
TEST_F(Spreadsheet, AFifoOrADeviceIsAnsweredAtOnceAsAFileThatCannotBeOpened) {
    ASSERT_EQ(::mkfifo(file("list.xlsx").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(file(".hidden").c_str(), 0644), 0);
    std::filesystem::create_symlink(".hidden", file("linked.xls"));
    std::filesystem::create_symlink("/dev/zero", file("zero.xlsx"));
    const int outcome = testing_support::run_in_child(10, [&] {
        bool right = true;
        for (const char* name : {"list.xlsx", "linked.xls", "zero.xlsx"}) {
            std::string error;
            right = right && Workbook::open(file(name).string(), error) == nullptr &&
                    error == rt::sheet::reason(rt::sheet::Reason::cannot_open);
        }
        return right;
    });
    EXPECT_EQ(outcome, 0);
}

// A second user exchanges the clerk's workbook with a FIFO while it is
// opened, again and again: every open reads the one file it checked (the
// format's first bytes, the archive or compound document, its directory),
// so each gives the workbook or "cannot open", and none waits.
TEST_F(Spreadsheet, AWorkbookExchangedWithAFifoOpensOrIsRefusedNeverWaitedFor) {
    fixtures::write_salary_xlsx(file("salary.xlsx"));
    fixtures::write_salary_xls(file("salary.xls"));
    for (const char* name : {"salary.xlsx", "salary.xls"}) {
        const std::string native = file(name).string();
        EXPECT_EQ(0, testing_support::opens_during_exchange(
                         native, 200,
                         [&] {
                             std::string error;
                             const auto book = Workbook::open(native, error);
                             if (!book) return error == rt::sheet::reason(rt::sheet::Reason::cannot_open);
                             int rows = 0;
                             const auto count = [&rows](std::int32_t, const std::vector<rt::sheet::CellView>&) {
                                 ++rows;
                                 return true;
                             };
                             return book->read(book->active_sheet(), count, error) && rows > 1;
                         }))
            << name;
    }
}

TEST_F(Spreadsheet, DamagedSheetXmlIsAnErrorNotAPartialSuccess) {
    fixtures::write_generated_xlsx(file("cut.xlsx"), "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c");
    auto book = open_ok(file("cut.xlsx"));
    ASSERT_TRUE(book);
    std::string error;
    EXPECT_FALSE(book->read(
        0, [](std::int32_t, const std::vector<rt::sheet::CellView>&) { return true; }, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Spreadsheet, ReasonsForFilesThatAreNoWorkbook) {
    dir.write("list.csv", "a,b\r\n");
    dir.write("broken.xlsx", std::string("PK\x03\x04", 4) + "not a zip at all");
    const std::pair<const char*, rt::sheet::Reason> cases[] = {
        {"list.csv", rt::sheet::Reason::not_workbook},
        {"broken.xlsx", rt::sheet::Reason::not_workbook},
        {"missing.xlsx", rt::sheet::Reason::cannot_open},
    };
    for (const auto& [name, why] : cases) {
        std::string error;
        EXPECT_EQ(nullptr, Workbook::open(file(name).string(), error)) << name;
        EXPECT_EQ(rt::sheet::reason(why), error) << name;
    }
}

// ---- texts as the sheet holds them --------------------------------------------

// Office programs write a carriage return in a text as _x000D_, any character
// as _xHHHH_, and an underscore that would start such a form as _x005F_:
// shared strings, inline strings and sheet names read as the characters.
TEST_F(Spreadsheet, XlsxEscapedCharactersReadAsThemselves) {
    const std::string shared =
        "<si><t>" + fixtures::utf8("第一行") + "_x000D_&#10;" + fixtures::utf8("第二行") +
        "</t></si>"
        "<si><t>_x005F_x000D_</t></si>"                              // a literal _x000D_
        "<si><r><t>a_x000d_</t></r><r><t>b</t></r></si>"             // lower-case digits, runs
        "<si><t>_x0041__xD83D__xDE00__xD800_z_x00G1__x000D</t></si>" // pair, half a pair, no escapes
        "<si><t>n_x0000_ul</t></si>";
    const std::string data = "<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c>"
                             "<c t=\"s\"><v>3</v></c><c t=\"s\"><v>4</v></c>"
                             "<c t=\"inlineStr\"><is><t>x_x000D_y_x005F_</t></is></c></row>";
    fixtures::write_generated_xlsx(file("escapes.xlsx"), data, shared, [](std::map<std::string, std::string>& p) {
        std::string& book = p["xl/workbook.xml"];
        book.replace(book.find("name=\"Data\""), 11, "name=\"Pay_x0020_Q1\"");
    });
    auto book = open_ok(file("escapes.xlsx"));
    ASSERT_TRUE(book);
    EXPECT_EQ((std::vector<std::string>{"Pay Q1"}), book->sheet_names());
    EXPECT_EQ((std::vector<std::string>{"1: 1=第一行\r\n第二行 2=_x000D_ 3=a\rb 4=A??z_x00G1__x000D 5=nul 6=x\ry_"}),
              dump(*book, 0));
}

// A long text cell of a BIFF5 workbook goes on in CONTINUE records as plain
// bytes of its code page, without the option byte BIFF8 puts there: a text
// cell and a formula's text result, then the cells after them.
TEST_F(Spreadsheet, XlsBiff5LongTextsAcrossContinueRecords) {
    std::string note, result;
    for (int i = 0; i < 600; ++i) note += "客户" + std::to_string(i) + ",";
    for (int i = 0; i < 500; ++i) result += "r" + std::to_string(i);
    ASSERT_GT(note.size(), 2 * 2080u);
    const fixtures::FSheet s{"长文",
                             {{0, 0, Kind::text, "备注"},
                              {0, 1, Kind::text, note},
                              {1, 0, Kind::formula_text, result},
                              {1, 1, Kind::text, "完"}}};
    fixtures::write_xls(file("long5.xls"), {s}, version(5));
    auto book = open_ok(file("long5.xls"));
    ASSERT_TRUE(book);
    EXPECT_EQ((std::vector<std::string>{"1: 1=备注 2=" + note, "2: 1=" + result + " 2=完"}), dump(*book, 0));
}

// The same from a spreadsheet program's Excel 95 file (tests/runtime/sheet/data/
// make_long_text_biff5.sh), in code page 1252.
TEST(SpreadsheetOfficeFile, Biff5LongTextFromAnotherProgram) {
    const auto path =
        std::filesystem::path(std::getenv("VELOTRA_SOURCE_DIR")) / "tests/runtime/sheet/data/long_text_biff5.xls";
    std::string error;
    auto book = Workbook::open(path.string(), error);
    ASSERT_TRUE(book) << error;
    std::string note;
    for (int i = 0; i < 280; ++i)
        note += "Client" + std::string(i < 10 ? "000" : i < 100 ? "00" : "0") + std::to_string(i) + ",";
    EXPECT_EQ((std::vector<std::string>{"1: 1=Name 2=Note", "2: 1=Zhang 2=" + note, "3: 1=Café 2=first\r\nsecond"}),
              dump(*book, 0));
}
