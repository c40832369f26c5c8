// What a cell shows through Workbook: the text as the sheet shows it, the
// number formats and currency signs, long format codes under many styles.
#include "runtime/sheet/limits.h"
#include "runtime/sheet/numfmt.h"
#include "runtime/sheet/workbook_text.h"
#include "tests/runtime/sheet/spreadsheet_fixture.h"

#include <map>

using fixtures::Kind;
using rt::sheet::CellText;
using rt::sheet::Reason;
using rt::sheet::Workbook;

namespace {

// The rows of a sheet as "A|B|..." (an empty cell between two as ""), read
// in the given text mode.
std::vector<std::string> joined(const std::filesystem::path& file, rt::sheet::CellText mode, int& active,
                                std::vector<std::string>& names) {
    std::string error;
    auto book = Workbook::open(file.string(), error, mode);
    EXPECT_NE(book, nullptr) << error;
    if (!book) return {};
    active = book->active_sheet();
    names = book->sheet_names();
    rt::sheet::SheetRows rows;
    EXPECT_TRUE(rt::sheet::read_rows(*book, active, rows, error)) << error;
    std::vector<std::string> out;
    for (const auto& r : rows.rows) {
        std::string line;
        std::int32_t column = 1;
        for (const auto& c : r.cells) {
            for (; column < c.column; ++column) line += "|";
            line += c.text;
        }
        out.push_back(line);
    }
    return out;
}

} // namespace

// The salary workbook as our writers make it, .xlsx and .xls alike, and as
// an office program saved the .xlsx again (tests/runtime/sheet/data/salary_office.xlsx: write_salary_xlsx's file
// opened and saved there; its styles name General and the Chinese date as
// their own formats, with \-escaped characters). The hidden note sheet is
// never the one read; the shown texts are what the office program itself
// exports as the sheet's text.
TEST_F(Spreadsheet, SalaryWorkbookShowsWhatTheSheetShows) {
    fixtures::write_salary_xlsx(file("salary.xlsx"));
    fixtures::write_salary_xls(file("salary.xls"));
    const std::filesystem::path office =
        std::filesystem::path(std::getenv("VELOTRA_SOURCE_DIR")) / "tests/runtime/sheet/data/salary_office.xlsx";
    for (const std::filesystem::path& f : {file("salary.xlsx"), file("salary.xls"), office}) {
        SCOPED_TRACE(f.string());
        int active = -1;
        std::vector<std::string> names;
        EXPECT_EQ(fixtures::salary_shown(), joined(f, rt::sheet::CellText::shown, active, names));
        EXPECT_EQ(1, active);
        EXPECT_EQ((std::vector<std::string>{"说明", "工资"}), names);
        EXPECT_EQ(fixtures::salary_values(), joined(f, rt::sheet::CellText::value, active, names));
    }
}

// Cached formula results of every kind, numbers in formats by built-in id
// and by code, an 18-digit number in General, and a hidden sheet that the
// file names as active.
TEST_F(Spreadsheet, ShownTextOfFormulaResultsAndFormats) {
    const std::string data = "<row r=\"1\">"
                             "<c r=\"A1\" s=\"3\"><f>B1*2</f><v>2.675</v></c>"
                             "<c r=\"B1\" t=\"str\"><f>\"x\"</f><v>abc</v></c>"
                             "<c r=\"C1\" t=\"b\"><f>1&gt;0</f><v>1</v></c>"
                             "<c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
                             "<c r=\"E1\"><v>110101199001011008</v></c>"
                             "<c r=\"F1\" s=\"4\"><v>0.155</v></c>"
                             "<c r=\"G1\" s=\"1\"><v>44899</v></c>" // 1904 dates
                             "<c r=\"H1\" s=\"5\"><v>-1234.5</v></c>"
                             "<c r=\"I1\" s=\"5\"><v>0</v></c>"
                             "</row>";
    fixtures::write_generated_xlsx(file("shown.xlsx"), data, "", [](std::map<std::string, std::string>& parts) {
        parts["xl/styles.xml"] =
            "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"2\">"
            "<numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;" +
            fixtures::utf8("年") + "&quot;m&quot;" + fixtures::utf8("月") + "&quot;d&quot;" + fixtures::utf8("日") +
            "&quot;\"/>"
            "<numFmt numFmtId=\"165\" formatCode=\"[$\xC2\xA5-804]#,##0.00;[Red]\\(#,##0.00\\);&quot;-&quot;\"/>"
            "</numFmts><cellXfs count=\"6\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"0\"/>"
            "<xf numFmtId=\"2\"/><xf numFmtId=\"9\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";
        const std::string ns = "http://schemas.openxmlformats.org/";
        std::string& book = parts["xl/workbook.xml"];
        book.replace(book.find("<sheet "), 0, "<sheet name=\"Note\" sheetId=\"2\" state=\"hidden\" r:id=\"rId7\"/>");
        book.replace(book.find("<sheets>"), 0, "<bookViews><workbookView activeTab=\"0\"/></bookViews>");
    });
    int active = -1;
    std::vector<std::string> names;
    EXPECT_EQ((std::vector<std::string>{"2.68|abc|TRUE|#DIV/0!|110101199001011000|16%|2026年12月5日|(1,234.50)|-"}),
              joined(file("shown.xlsx"), rt::sheet::CellText::shown, active, names));
    EXPECT_EQ((std::vector<std::string>{"Note", "Data"}), names);
    EXPECT_EQ(1, active); // the hidden first sheet is not the one shown
    // Values stay as a data provider hands them over.
    EXPECT_EQ((std::vector<std::string>{"2.675|abc|TRUE|#DIV/0!|110101199001011008|0.155|2026-12-05|-1234.5|0"}),
              joined(file("shown.xlsx"), rt::sheet::CellText::value, active, names));
}

// ---- currency signs in number formats -------------------------------------------

// A format code's text in GBK: the yen sign as GBK's full-width one, any other
// sign GBK lacks a "?" that stays a sign wherever it stands, General none.
TEST(SpreadsheetFormatCode, SignsGbkLacksStaySigns) {
    const std::string yen = "\xC2\xA5", won = "\xE2\x82\xA9"; // UTF-8
    struct Case {
        std::string code;
        std::string gbk;
    };
    const Case cases[] = {
        {"\"" + yen + "\"#,##0.00", "\"￥\"#,##0.00"},
        {"[$" + yen + "-804]#,##0.00", "[$￥-804]#,##0.00"},
        {won + "0", "\\?0"},
        {"\"" + won + "\"0", "\"?\"0"},
        {"\\" + won + "0", "\\?0"},
        {"[$" + won + "-412]0", "[$?-412]0"},
        {"_" + won + "0", "_?0"},
        {"0\"" + won + won + "\"" + won, "0\"??\"\\?"},
        {"General", ""},
        {"GENERAL", ""},
        {fixtures::utf8("0.00\"元\""), "0.00\"元\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.gbk, rt::sheet::format_code_gbk(c.code)) << c.code;
    // Never a digit placeholder: 5 in a code with the sign shows the sign.
    EXPECT_EQ("?5", rt::sheet::format_number(5, rt::sheet::format_code_gbk(won + "0"), false));
}

// The yen sign (U+00A5, Y below) in "Y"#,##0.00 and [$Y-804]#,##0.00 shows
// ￥1,234.50 from .xlsx and from .xls, BIFF8 (UTF-16) and BIFF5 (code page
// 1252); another sign GBK lacks shows a "?" and leaves the digits alone.
TEST_F(Spreadsheet, CurrencySignsShowFromXlsxAndXls) {
    struct Case {
        std::string utf8, gb18030, cp1252, shown;
    };
    const Case cases[] = {
        {"&quot;\xC2\xA5&quot;#,##0.00", "\"\x81\x30\x84\x36\"#,##0.00", "\"\xA5\"#,##0.00", "￥1,234.50"},
        {"[$\xC2\xA5-804]#,##0.00", "[$\x81\x30\x84\x36-804]#,##0.00", "[$\xA5-804]#,##0.00", "￥1,234.50"},
        {"\xE2\x82\xA9#,##0", "\x81\x36\xB2\x39#,##0", "", "?1,235"},
    };
    static std::string code; // the xlsx code of the case, for the captureless change below
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        code = c.utf8;
        fixtures::write_generated_xlsx(
            file("cur.xlsx"), "<row r=\"1\"><c s=\"1\"><v>1234.5</v></c></row>", "",
            [](std::map<std::string, std::string>& p) {
                p["xl/styles.xml"] = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                                     "2006/main\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" +
                                     code +
                                     "\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                                     "<xf numFmtId=\"164\"/></cellXfs></styleSheet>";
            });
        EXPECT_EQ((std::vector<std::string>{"1: 1=" + c.shown}), dump(*open_ok(file("cur.xlsx"), CellText::shown), 0));

        const fixtures::FSheet biff8{"S", {{0, 0, Kind::number, "", 1234.5, c.gb18030}}};
        fixtures::write_xls(file("cur8.xls"), {biff8}, version(8));
        EXPECT_EQ((std::vector<std::string>{"1: 1=" + c.shown}), dump(*open_ok(file("cur8.xls"), CellText::shown), 0));
        if (c.cp1252.empty()) continue;
        const fixtures::FSheet biff5{"S", {{0, 0, Kind::number, "", 1234.5, c.cp1252}}};
        fixtures::biff::Options o = version(5);
        o.codepage = 1252;
        fixtures::write_xls(file("cur5.xls"), {biff5}, o);
        EXPECT_EQ((std::vector<std::string>{"1: 1=" + c.shown}), dump(*open_ok(file("cur5.xls"), CellText::shown), 0));
    }
}

// A format code is converted in one pass, not sign by sign: one of 32,000
// yen signs (64,000 bytes of UTF-8) reads; one past the cap on a code's
// length makes the workbook too large.
TEST_F(Spreadsheet, FormatCodesOfThousandsOfSignsReadWithinTheCap) {
    static std::size_t signs; // for the captureless change below
    const auto write = [this](std::size_t n) {
        signs = n;
        fixtures::write_generated_xlsx(
            file("yen.xlsx"), "<row r=\"1\"><c s=\"1\"><v>7</v></c></row>", "",
            [](std::map<std::string, std::string>& p) {
                std::string code;
                for (std::size_t i = 0; i < signs; ++i) code += "\xC2\xA5";
                p["xl/styles.xml"] = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                                     "2006/main\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"" +
                                     code +
                                     "0\"/></numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                                     "<xf numFmtId=\"164\"/></cellXfs></styleSheet>";
            });
    };
    write(32000);
    auto book = open_ok(file("yen.xlsx"), CellText::shown);
    ASSERT_TRUE(book);
    const std::vector<std::string> rows = dump(*book, 0);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(std::string("1: 1=").size() + 2 * 32000 + 1, rows[0].size());
    EXPECT_EQ("1: 1=￥￥", rows[0].substr(0, 9));
    EXPECT_EQ("￥7", rows[0].substr(rows[0].size() - 3));

    write(rt::sheet::max_format_code_bytes / 2 + 1);
    std::string error;
    EXPECT_EQ(nullptr, Workbook::open(file("yen.xlsx").string(), error));
    EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
}

// Cells in the format codes clerks' workbooks carry (fractions, text
// sections, Chinese numerals and locales, fractions of a second), saved by
// an office program as .xls and as .xlsx (tests/runtime/sheet/data/make_formats.sh),
// the written workbook too: each cell reads as the program itself shows it
// (formats_shown.csv, its "as shown" text export).
TEST(SpreadsheetOfficeFile, FormatsReadAsTheOfficeProgramShowsThem) {
    const auto data = std::filesystem::path(std::getenv("VELOTRA_SOURCE_DIR")) / "tests/runtime/sheet/data";
    std::ifstream csv(data / "formats_shown.csv", std::ios::binary);
    std::vector<std::string> expected;
    for (std::string line; std::getline(csv, line);) {
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        expected.push_back(rt::sheet::to_gbk(line));
    }
    ASSERT_EQ(21u, expected.size());
    // The exporting program shows the second a clock has reached; the office
    // program rounds to the nearest one (s:m of 13:37:37.92 is 38:37).
    ASSERT_EQ("37:37", expected[19]);
    expected[19] = "38:37";
    for (const char* name : {"formats.xls", "formats_office.xlsx"}) {
        SCOPED_TRACE(name);
        int active = -1;
        std::vector<std::string> names;
        EXPECT_EQ(expected, joined(data / name, rt::sheet::CellText::shown, active, names));
    }
}

// .xls workbooks made to take a reader's time and memory: a format code of tens
// of thousands of commas under every cell, and tens of thousands of cell
// styles over one long code. Each code is read once, in one pass, however
// many styles and cells use it; the cells show what the code makes of them.
TEST_F(Spreadsheet, LongFormatCodesUnderManyXlsStylesAndCells) {
    const std::string commas = "0" + std::string(32000, ',') + "\"k\""; // each trailing comma divides by a thousand
    fixtures::FSheet s{"S", {}};
    for (int r = 0; r < 20; ++r) s.cells.push_back({r, 0, Kind::number, "", 1234.5 + r, commas});
    fixtures::biff::Options o;
    fixtures::write_xls(file("commas.xls"), {s}, o);
    o.extra_xfs = 65000; // with the cells' own, the most a cell's 16-bit index can name
    fixtures::write_xls(file("styles.xls"), {s}, o);
    for (const char* name : {"commas.xls", "styles.xls"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> rows = dump(*open_ok(file(name), CellText::shown), 0);
        ASSERT_EQ(20u, rows.size());
        EXPECT_EQ("20: 1=0k", rows.back());
        EXPECT_EQ("20: 1=1253.5", dump(*open_ok(file(name)), 0).back());
    }
    // Styles no cell can name mark the workbook as damaged.
    o.extra_xfs = 70000;
    fixtures::write_xls(file("too_many.xls"), {s}, o);
    std::string error;
    EXPECT_EQ(nullptr, Workbook::open(file("too_many.xls").string(), error));
    EXPECT_EQ(rt::sheet::reason(rt::sheet::Reason::damaged), error);
}

// .xlsx: 5,000 styles over a code of 60,000 commas, and over one of 20,000
// yen signs (each written as U+00A5, shown as the full-width sign).
TEST_F(Spreadsheet, LongFormatCodesUnderManyXlsxStyles) {
    std::string cells;
    for (int i = 0; i < 4; ++i)
        cells += "<c r=\"" + std::string(1, static_cast<char>('A' + i)) + "1\" s=\"" + std::to_string(4990 + i) +
                 "\"><v>" + std::to_string(1234567 * (i + 1)) + "</v></c>";
    fixtures::write_generated_xlsx(
        file("styles.xlsx"), "<row r=\"1\">" + cells + "</row>", "", [](std::map<std::string, std::string>& parts) {
            std::string xfs, yen;
            for (int i = 0; i < 5000; ++i) xfs += i % 2 ? "<xf numFmtId=\"164\"/>" : "<xf numFmtId=\"165\"/>";
            for (int i = 0; i < 20000; ++i) yen += "\xC2\xA5";
            parts["xl/styles.xml"] =
                "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"2\">"
                "<numFmt numFmtId=\"164\" formatCode=\"#,##0" +
                std::string(60000, ',') +
                "\"/>"
                "<numFmt numFmtId=\"165\" formatCode=\"0" +
                yen + "\"/></numFmts><cellXfs count=\"5000\">" + xfs + "</cellXfs></styleSheet>";
        });
    std::string yen_gbk;
    for (int i = 0; i < 20000; ++i) yen_gbk += "￥";
    EXPECT_EQ((std::vector<std::string>{"1: 1=1234567" + yen_gbk + " 2=0 3=3703701" + yen_gbk + " 4=0"}),
              dump(*open_ok(file("styles.xlsx"), CellText::shown), 0));
}
