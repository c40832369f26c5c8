// .xls workbooks read through Workbook: formula results, the active sheet,
// number formats and date systems, shared strings, protected, damaged,
// small and large files.
#include "runtime/sheet/copied_text.h"
#include "runtime/sheet/numfmt.h"
#include "runtime/sheet/shared_strings.h"
#include "tests/runtime/sheet/spreadsheet_fixture.h"

#include <map>

using fixtures::Kind;
using rt::sheet::CellText;
using rt::sheet::Reason;
using rt::sheet::Workbook;

// A formula cell gives its last result, whatever its kind: a number (with
// the cell's format), a text from the record after the formula, a boolean,
// an error. An empty text result is no cell. Plain boolean and error cells
// read the same. BIFF5 and BIFF8 alike, in both modes.
TEST_F(Spreadsheet, XlsFormulaCellsGiveTheirLastResult) {
    const fixtures::FSheet s{"公式",
                             {{0, 0, Kind::formula, "", 4100},
                              {0, 1, Kind::formula_text, "张三的实发"},
                              {0, 2, Kind::formula_bool, "", 1},
                              {0, 3, Kind::formula_bool, "", 0},
                              {0, 4, Kind::formula_error, "#DIV/0!"},
                              {0, 5, Kind::formula_error, "#N/A"},
                              {0, 6, Kind::formula_text, ""},
                              {0, 7, Kind::boolean, "", 1},
                              {0, 8, Kind::error, "#REF!"},
                              {0, 9, Kind::formula, "", 0.1 + 0.2},
                              {1, 0, Kind::formula, "", 45360, "yyyy-mm-dd"},
                              {1, 1, Kind::formula, "", -42},
                              {1, 2, Kind::formula, "", -0.0},
                              {1, 3, Kind::formula, "", 13800138000.0}}};
    for (int v : {8, 5}) {
        fixtures::write_xls(file("f.xls"), {s}, version(v));
        for (CellText mode : {CellText::value, CellText::shown}) {
            SCOPED_TRACE("BIFF" + std::to_string(v) + (mode == CellText::shown ? " shown" : " value"));
            auto book = open_ok(file("f.xls"), mode);
            ASSERT_TRUE(book);
            EXPECT_EQ((std::vector<std::string>{"公式"}), book->sheet_names());
            const bool shown = mode == CellText::shown;
            const std::string general = shown ? rt::sheet::format_number(4100, "", false) : "4100";
            const std::string third = shown ? rt::sheet::format_number(0.1 + 0.2, "", false) : "0.3";
            const std::string date = shown ? rt::sheet::format_number(45360, "yyyy-mm-dd", false) : "2024-03-09";
            EXPECT_EQ((std::vector<std::string>{
                          "1: 1=" + general +
                              " 2=张三的实发 3=TRUE 4=FALSE 5=#DIV/0! 6=#N/A "
                              "8=TRUE 9=#REF! 10=" +
                              third,
                          "2: 1=" + date + " 2=" + (shown ? rt::sheet::format_number(-42, "", false) : "-42") +
                              " 3=" + (shown ? rt::sheet::format_number(-0.0, "", false) : "0") +
                              " 4=" + (shown ? rt::sheet::format_number(13800138000.0, "", false) : "13800138000")}),
                      dump(*book, 0));
        }
    }
}

// The active sheet is the tab the workbook names, unless that one is hidden
// or not there: then the first visible sheet. Hidden sheets are still
// listed and read by their index.
TEST_F(Spreadsheet, XlsActiveSheetIsTheNamedTabAndNeverAHiddenOne) {
    struct Case {
        bool first_hidden;
        int active;
        int expected;
    };
    const Case cases[] = {
        {true, 1, 1}, {true, 0, 1}, {true, -1, 1}, {false, 2, 2}, {false, -1, 0}, {false, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first_hidden) + " " + std::to_string(c.active));
        fixtures::FSheet note{"说明", {{0, 0, Kind::text, "备注"}}, c.first_hidden};
        fixtures::biff::Options o;
        o.active = c.active;
        fixtures::write_xls(file("a.xls"), {note, fixtures::salary_sheet(), fixtures::wide_sheet()}, o);
        auto book = open_ok(file("a.xls"));
        ASSERT_TRUE(book);
        EXPECT_EQ((std::vector<std::string>{"说明", "工资表", "Wide"}), book->sheet_names());
        EXPECT_EQ(c.expected, book->active_sheet());
        EXPECT_EQ((std::vector<std::string>{"1: 1=备注"}), dump(*book, 0));
    }
}

// Dates are told by their number format, built in or the workbook's own, in
// the workbook's date system; in shown mode every number cell is its
// format's text.
TEST_F(Spreadsheet, XlsNumberFormatsAndDateSystems) {
    const std::string money = "#,##0.00", rate = "0%", day = "yyyy\"年\"m\"月\"d\"日\"";
    const fixtures::FSheet s{"S",
                             {{0, 0, Kind::number, "", 12345.678, money},
                              {0, 1, Kind::number, "", 0.256, rate},
                              {0, 2, Kind::number, "", 45360, day},
                              {0, 3, Kind::date, "", 45360},
                              {0, 4, Kind::datetime, "", 45291.4375},
                              {0, 5, Kind::formula, "", 4100.5, money}}};
    for (int v : {8, 5})
        for (bool d1904 : {false, true}) {
            SCOPED_TRACE("BIFF" + std::to_string(v) + (d1904 ? " 1904" : " 1900"));
            fixtures::biff::Options o = version(v);
            o.date1904 = d1904;
            fixtures::write_xls(file("n.xls"), {s}, o);
            const std::string date = rt::sheet::date_text(45360, d1904);
            EXPECT_EQ((std::vector<std::string>{"1: 1=12345.678 2=0.256 3=" + date + " 4=" + date +
                                                " 5=" + rt::sheet::date_text(45291.4375, d1904) + " 6=4100.5"}),
                      dump(*open_ok(file("n.xls")), 0));
            const auto f = [d1904](double x, const std::string& code) {
                return rt::sheet::format_number(x, code, d1904);
            };
            // A built-in date format without a known code still shows a date.
            const auto builtin = [&](double x, int id) {
                const std::string code = rt::sheet::builtin_format_code(id);
                return code.empty() ? rt::sheet::date_text(x, d1904) : f(x, code);
            };
            EXPECT_EQ((std::vector<std::string>{"1: 1=" + f(12345.678, money) + " 2=" + f(0.256, rate) +
                                                " 3=" + f(45360, day) + " 4=" + builtin(45360, 14) +
                                                " 5=" + builtin(45291.4375, 22) + " 6=" + f(4100.5, money)}),
                      dump(*open_ok(file("n.xls"), CellText::shown), 0));
        }
}

// The shared-string table of a large sheet goes on in CONTINUE records,
// which split strings in the middle, the rest narrow or wide.
TEST_F(Spreadsheet, XlsSharedStringsAcrossContinueRecords) {
    fixtures::FSheet s{"名单", {}};
    for (int r = 0; r < 1500; ++r) {
        s.cells.push_back({r, 0, Kind::text, "客户" + std::to_string(r) + std::string(r % 7, 'x')});
        s.cells.push_back({r, 1, Kind::text, "name-" + std::to_string(r) + std::string(r % 11, '-') + "完"});
    }
    fixtures::write_xls(file("s.xls"), {s});
    ASSERT_NE(std::string::npos, bytes_of(file("s.xls")).find(std::string("\x3C\x00", 2)));
    auto book = open_ok(file("s.xls"));
    ASSERT_TRUE(book);
    const std::vector<std::string> rows = dump(*book, 0);
    ASSERT_EQ(1500u, rows.size());
    for (int r : {0, 499, 1000, 1499})
        EXPECT_EQ(std::to_string(r + 1) + ": 1=客户" + std::to_string(r) + std::string(r % 7, 'x') + " 2=name-" +
                      std::to_string(r) + std::string(r % 11, '-') + "完",
                  rows[static_cast<std::size_t>(r)]);
}

// A workbook whose stream is encrypted, or a password-protected office
// package inside a compound document, is protected; a compound document
// without a workbook is none.
TEST_F(Spreadsheet, XlsProtectedAndForeignCompoundDocuments) {
    fixtures::biff::Options o;
    o.filepass = true;
    fixtures::write_xls(file("filepass.xls"), {fixtures::salary_sheet()}, o);
    dir.write("package.xlsx", fixtures::biff::compound({{"EncryptionInfo", std::string(300, '\4')},
                                                        {"EncryptedPackage", std::string(5000, '\x7F')}}));
    dir.write("letter.xls", fixtures::biff::compound(std::string(5000, 'w'), "WordDocument"));
    struct Case {
        const char* name;
        Reason why;
    };
    for (const Case& c : {Case{"filepass.xls", Reason::protected_}, Case{"package.xlsx", Reason::protected_},
                          Case{"letter.xls", Reason::not_workbook}}) {
        std::string error;
        EXPECT_EQ(nullptr, Workbook::open(file(c.name).string(), error)) << c.name;
        EXPECT_EQ(rt::sheet::reason(c.why), error) << c.name;
    }
}

// A damaged .xls is refused whole: at the open when the container or the
// workbook's globals are damaged, at the read, before any row, when a
// sheet's records are. The inputs that once led a library astray are
// refused too.
TEST_F(Spreadsheet, DamagedXlsIsRefusedNotHalfLoaded) {
    const std::string stream = fixtures::biff::workbook_stream({fixtures::salary_sheet()}, false);
    const std::string sound = fixtures::biff::compound(stream);
    std::map<std::string, std::string> at_open = {
        {"short.xls", sound.substr(0, 700)},
        {"sector_shift.xls", sound.substr(0, 0x1E) + std::string("\x10\x00", 2) + sound.substr(0x20)},
        // a string table whose first string claims 3 GiB of phonetic data
        {"wild_skip.xls",
         [&stream] {
             std::string s = stream;
             const std::size_t sst = s.find(std::string("\xFC\x00", 2));
             s[sst + 4 + 8 + 2] = 0x05;                               // wide, with phonetic data,
             s.insert(sst + 4 + 8 + 3, std::string("\0\0\0\xC0", 4)); // of 3 GiB
             s[sst + 2] = static_cast<char>(static_cast<unsigned char>(s[sst + 2]) + 4);
             return fixtures::biff::compound(s);
         }()},
    };
    for (const char* name : {"freexl_stack_read.xls", "freexl_header_as_directory.xls"})
        at_open[name] = bytes_of(regressions() / name);
    for (const auto& [name, bytes] : at_open) {
        dir.write(name, bytes);
        std::string error;
        EXPECT_EQ(nullptr, Workbook::open(file(name).string(), error)) << name;
        EXPECT_EQ(rt::sheet::reason(Reason::damaged), error) << name;
    }

    // The sheet's last records cut off: the globals read, the sheet does not.
    const std::size_t eof = stream.rfind(std::string("\x0A\x00\x00\x00", 4));
    dir.write("cut.xls", fixtures::biff::compound(stream.substr(0, eof - 3)));
    auto book = open_ok(file("cut.xls"));
    ASSERT_TRUE(book);
    int rows = 0;
    std::string error;
    EXPECT_FALSE(book->read(
        0, [&rows](std::int32_t, const std::vector<rt::sheet::CellView>&) { return ++rows, true; }, error));
    EXPECT_EQ(0, rows);
    EXPECT_EQ(rt::sheet::reason(Reason::damaged), error);
    EXPECT_FALSE(book->read(
        1, [](std::int32_t, const std::vector<rt::sheet::CellView>&) { return true; }, error));
    EXPECT_EQ(rt::sheet::reason(Reason::no_sheet), error);

    // Whatever this one reads as, it reads without fault.
    dir.write("over_read.xls", bytes_of(regressions() / "freexl_heap_read_workbook_stream.xls"));
    if (auto other = Workbook::open(file("over_read.xls").string(), error)) {
        for (int s = 0; s < static_cast<int>(other->sheet_names().size()); ++s)
            if (!other->read(
                    s, [](std::int32_t, const std::vector<rt::sheet::CellView>&) { return true; }, error)) {
                EXPECT_FALSE(error.empty());
            }
    } else {
        EXPECT_FALSE(error.empty());
    }
}

// A workbook under 4096 bytes, whose stream lies in the compound document's
// mini stream, reads as a large one does.
TEST_F(Spreadsheet, SmallXlsFromTheMiniStream) {
    for (int v : {8, 5}) {
        fixtures::biff::Options o = version(v);
        o.small = true;
        fixtures::write_xls(file("small.xls"), {fixtures::salary_sheet()}, o);
        ASSERT_LT(bytes_of(file("small.xls")).size(), 4096u);
        auto book = open_ok(file("small.xls"));
        ASSERT_TRUE(book);
        EXPECT_EQ((std::vector<std::string>{"3: 1=姓名 2=手机 3=基本工资 4=扣款 5=入职日期 6=实发",
                                            "4: 1=张三 2=13800138000 3=5000.5 5=2024-03-09 6=5000.5",
                                            "5: 1=李四 2=13900139000 3=4200 4=100 5=2023-12-31 10:30:00 6=4100"}),
                  dump(*book, 0))
            << v;
    }
}

// A sheet of many sectors and allocation-table sectors reads whole.
TEST_F(Spreadsheet, LargeXlsReadsWhole) {
    fixtures::FSheet big{"Big", {}};
    for (int r = 0; r < 20000; ++r)
        for (int c = 0; c < 4; ++c) big.cells.push_back({r, c, Kind::number, "", r * 10.0 + c + 0.5 * (c == 3)});
    fixtures::write_xls(file("big.xls"), {big});
    auto book = open_ok(file("big.xls"));
    ASSERT_TRUE(book);
    rt::sheet::SheetRows rows;
    std::string error;
    ASSERT_TRUE(rt::sheet::read_rows(*book, 0, rows, error)) << error;
    ASSERT_EQ(20000u, rows.rows.size());
    EXPECT_EQ("199993.5", rows.rows.back().cells.back().text);
    EXPECT_EQ(4, rows.last_column);
}

// A salary workbook saved by an office program (tests/runtime/sheet/data/
// make_salary_xls.sh): shared formulas, RK and MULRK numbers, the program's
// own format records. Every cell reads as the program shows it: the active
// sheet past the hidden note, formula results of each kind, and the shown
// text of the formatted cells after their own format codes.
TEST(SpreadsheetOfficeFile, SalaryXlsReadsAsTheOfficeProgramShowsIt) {
    const auto path = std::filesystem::path(std::getenv("VELOTRA_SOURCE_DIR")) / "tests/runtime/sheet/data/salary.xls";
    std::string error;
    auto book = Workbook::open(path.string(), error);
    ASSERT_TRUE(book) << error;
    EXPECT_EQ((std::vector<std::string>{"说明", "工资"}), book->sheet_names());
    EXPECT_EQ(1, book->active_sheet());
    EXPECT_EQ((std::vector<std::string>{
                  "1: 1=姓名 2=手机 3=基本工资 4=扣款 5=实发 6=比例 7=发放日 8=备注 9=达标 10=人均",
                  "2: 1=张三 2=13800138000 3=5000.5 4=100 5=4900.5 6=0.05 7=2024-03-09 8=张三的工资 9=TRUE 10=#DIV/0!",
                  "3: 1=李四 2=13900139000 3=4200 4=0 5=4200 6=0.1 7=2024-03-10 8=李四的工资 9=FALSE 10=#DIV/0!",
                  "4: 1=王五 2=13700137000 3=8000 4=1234.56 5=6765.44 6=0.15 7=2024-03-11 8=王五的工资 9=TRUE "
                  "10=#DIV/0!"}),
              dump(*book, 1));
    EXPECT_EQ((std::vector<std::string>{"1: 1=本表由人事部填写，请勿改动"}), dump(*book, 0));

    auto shown = Workbook::open(path.string(), error, CellText::shown);
    ASSERT_TRUE(shown) << error;
    const auto f = [](double v, const std::string& code) { return rt::sheet::format_number(v, code, false); };
    const std::string money = "#,##0.00", day = "yyyy\\年m\\月d\\日";
    EXPECT_EQ("4: 1=王五 2=" + f(13700137000.0, "General") + " 3=" + f(8000, money) + " 4=" + f(1234.56, money) +
                  " 5=" + f(6765.44, money) + " 6=" + f(0.15, "0%") + " 7=" + f(45362, day) +
                  " 8=王五的工资 9=TRUE 10=#DIV/0!",
              dump(*shown, 1).back());
}
