// What a clerk sees of a formatted cell is the same through both readers:
// each case is written as .xlsx and as .xls and read in shown mode.
#include "runtime/sheet/limits.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/large_compound.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using fixtures::Kind;

struct Shown {
    Kind kind; // number or text
    double number;
    const char* text;
    const char* code;
    const char* shown;
};

const Shown cases[] = {
    // Chinese weekday, day and month names.
    {Kind::number, 45292, "", "[$-804]aaaa", "星期一"},
    {Kind::number, 45292, "", "aaaa", "星期一"},
    {Kind::number, 45292, "", "[$-404]aaaa;@", "星期一"},
    {Kind::number, 45292, "", "[$-804]aaa", "一"},
    {Kind::number, 45292, "", "[$-804]dddd", "星期一"},
    {Kind::number, 45292, "", "[$-804]ddd", "一"},
    {Kind::number, 45363, "", "[$-804]mmmm", "三月"},
    {Kind::number, 45363, "", "[$-804]mmm", "3月"},
    {Kind::number, 45363, "", "yyyy\"年\"m\"月\"d\"日\" aaaa", "2024年3月12日 星期二"},
    // The system long date and time.
    {Kind::number, 45292.75, "", "[$-F800]dddd, mmmm dd, yyyy", "2024年1月1日"},
    {Kind::number, 45292.75, "", "[$-F400]h:mm:ss AM/PM", "18:00:00"},
    // No minus on what shows as zero.
    {Kind::number, -0.0017399, "", "0%", "0%"},
    {Kind::number, -0.004, "", "\"￥\"#,##0.00", "￥0.00"},
    {Kind::number, -0.4, "", "#,##0", "0"},
    // Times rounded to the finest unit shown before they are split.
    {Kind::number, 42354.666666666657, "", "yyyy-mm-dd h:mm", "2015-12-16 16:00"},
    {Kind::number, 45292.7083333333, "", "yyyy\"年\"m\"月\"d\"日\" h\"时\"mm\"分\"", "2024年1月1日 17时00分"},
    {Kind::number, 0.0032134017094, "", "h:mm:ss", "0:04:38"},
    {Kind::number, 0.0032134017094, "", "h:mm:ss.00", "0:04:37.64"},
    {Kind::number, 0.0032134017094, "", "h:mm:ss.000", "0:04:37.638"},
    {Kind::number, 12345.6789, "", "h:mm:ss", "16:17:37"},
    // A first section for negatives by its condition.
    {Kind::number, -5, "", "[<0]\"负数\";0", "负数"},
    {Kind::number, -5, "", "[Red][<0]0.00;[Blue][>0]0.00;0.00", "5.00"},
    {Kind::number, -5, "", "[<0]\"\";0%", ""},
    {Kind::number, -11, "", "[<-10]#\" Wow\"", "-11 Wow"},
    // General in the text section.
    {Kind::text, 0, "李四", "0.00;-0.00;0;General\" 先生\"", "李四 先生"},
    // Fractions.
    {Kind::number, 314159.26535, "", "#,### ?\?/?\?", "314,159 13/49"},
    {Kind::number, 25.5, "", "?/?", "51/2"},
    // [DBNum1] times.
    {Kind::number, 0.5673611111111111, "", "[DBNum1][$-804]h\"时\"mm\"分\"", "一十三时三十七分"},
};

struct NumberFormatsThroughReaders : ::testing::Test {
    testing_support::TempProgramFolder dir;

    static fixtures::FSheet sheet() {
        fixtures::FSheet s{"Formats", {}};
        int row = 0;
        // Column B keeps a row whose cell shows nothing.
        for (const Shown& c : cases) {
            s.cells.push_back({row, 0, c.kind, c.text, c.number, c.code});
            s.cells.push_back({row++, 1, Kind::text, "-"});
        }
        return s;
    }

    // Column A of each row, in shown mode ("" when it shows nothing).
    static std::vector<std::string> shown(const std::filesystem::path& file) {
        std::string error;
        auto book = rt::sheet::Workbook::open(file.string(), error, rt::sheet::CellText::shown);
        EXPECT_NE(book, nullptr) << error;
        std::vector<std::string> out;
        if (!book) return out;
        const bool ok = book->read(
            0,
            [&out](std::int32_t, const std::vector<rt::sheet::CellView>& cells) {
                out.push_back(!cells.empty() && cells.front().column == 1 ? std::string(cells.front().text)
                                                                          : std::string());
                return true;
            },
            error);
        EXPECT_TRUE(ok) << error;
        return out;
    }
};

} // namespace

TEST_F(NumberFormatsThroughReaders, BothReadersShowWhatTheOfficeProgramShows) {
    const auto xlsx = dir.native() / "formats.xlsx";
    const auto xls = dir.native() / "formats.xls";
    fixtures::write_xlsx(xlsx, {sheet()});
    fixtures::write_xls(xls, {sheet()});
    for (const auto& file : {xlsx, xls}) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<std::string> texts = shown(file);
        ASSERT_EQ(std::size(cases), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(std::string(cases[i].shown), texts[i]) << cases[i].code;
    }
}

// A text section of tens of thousands of @ on a long text would show
// gigabytes: through either reader the cell shows its first
// max_cell_text_bytes bytes and the read goes on.
TEST_F(NumberFormatsThroughReaders, AShownTextStopsAtTheCellCap) {
    const std::string name(30000, 'x'); // an office program holds 32,767 characters in a cell
    const std::string code(30000, '@');
    const auto xlsx = dir.native() / "long.xlsx";
    const auto xls = dir.native() / "long.xls";
    // The .xlsx by hand: its style 1 gets the code.
    fixtures::write_generated_xlsx(xlsx,
                                   "<row r=\"1\"><c r=\"A1\" t=\"s\" s=\"1\"><v>0</v></c></row>"
                                   "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>tail</t></is></c></row>",
                                   "<si><t>" + name + "</t></si>", [](std::map<std::string, std::string>& parts) {
                                       std::string& styles = parts["xl/styles.xml"];
                                       const std::string date = "yyyy&quot;/&quot;mm&quot;/&quot;dd";
                                       styles.replace(styles.find(date), date.size(), std::string(30000, '@'));
                                   });
    fixtures::write_xls(xls, {{"Long", {{0, 0, Kind::text, name, 0, code}, {1, 0, Kind::text, "tail"}}}});
    for (const auto& file : {xlsx, xls}) {
        SCOPED_TRACE(file.filename().string());
        const std::vector<std::string> texts = shown(file);
        ASSERT_EQ(2u, texts.size());
        EXPECT_EQ(rt::sheet::max_cell_text_bytes, texts[0].size());
        EXPECT_EQ("tail", texts[1]);
    }
}

namespace {

// A one-sheet .xls whose one cell is written again in each place of `rows`
// rows by `columns` columns, a copy of its record each: many cells on one
// number format, which the fixture's writer would copy into every cell.
void write_copied_xls(const std::filesystem::path& file, const fixtures::FCell& cell, unsigned type, unsigned size,
                      int rows, int columns) {
    std::string stream = fixtures::biff::workbook_stream({{"Many", {cell}}}, fixtures::biff::Options{});
    std::string head;
    fixtures::biff::u16(head, type);
    fixtures::biff::u16(head, size);
    fixtures::biff::u32(head, 0);              // row 0, column 0
    const std::size_t at = stream.rfind(head); // the sheet, and its one cell, come last
    ASSERT_NE(std::string::npos, at);
    const std::string record = stream.substr(at, 4 + size);
    std::string copies;
    for (int r = 0; r < rows; ++r)
        for (int c = r == 0 ? 1 : 0; c < columns; ++c) {
            std::string copy = record;
            copy[4] = static_cast<char>(r & 0xFF), copy[5] = static_cast<char>(r >> 8);
            copy[6] = static_cast<char>(c & 0xFF), copy[7] = static_cast<char>(c >> 8);
            copies += copy;
        }
    stream.insert(at + record.size(), copies);
    fixtures::biff::write_large_compound(file,
                                         {"Workbook", stream.size(), [&stream](std::ostream& out) { out << stream; }});
}

} // namespace

// A code within the bound on its length (60,000 # places; office programs
// write at most 255 characters) on hundreds of thousands of cells: each
// cell costs what it shows, not the length of its code, so both readers
// read them all well within a read's time. Walking the code for every cell
// took minutes, and such a read was given up as too slow.
TEST_F(NumberFormatsThroughReaders, ACellCostsWhatItShowsNotTheLengthOfItsCode) {
    struct Case {
        const char* name;
        std::string code;
        bool text;
        const char* shown;
    };
    const Case cases[] = {
        {"places", std::string(60000, '#'), false, "1"},
        {"text section", "0;0;0;@" + std::string(60000, '#'), true, "李四"},
    };
    rt::sheet::ReadLimits limits;
    limits.read_time = std::chrono::seconds(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto xlsx = dir.native() / "many.xlsx";
        const auto xls = dir.native() / "many.xls";
        static std::string code;
        code = c.code;
        const std::string cell =
            c.text ? "<row><c s=\"1\" t=\"s\"><v>0</v></c></row>" : "<row><c s=\"1\"><v>1</v></c></row>";
        std::string data;
        for (int r = 0; r < 300000; ++r) data += cell;
        fixtures::write_generated_xlsx(xlsx, data, "<si><t>" + fixtures::utf8("李四") + "</t></si>",
                                       [](std::map<std::string, std::string>& parts) {
                                           std::string& styles = parts["xl/styles.xml"];
                                           const std::string date = "yyyy&quot;/&quot;mm&quot;/&quot;dd";
                                           styles.replace(styles.find(date), date.size(), code);
                                       });
        // The fixture writes a code in one record, in UTF-16: at most some
        // 32,000 characters, on more cells.
        write_copied_xls(xls,
                         {0, 0, c.text ? Kind::text : Kind::number, c.text ? "李四" : "", 1, c.code.substr(0, 30007)},
                         c.text ? 0x00FD : 0x0203, c.text ? 10 : 14, 65536, 8);
        for (const auto& [file, cells] : {std::pair{xlsx, 300000}, std::pair{xls, 65536 * 8}}) {
            SCOPED_TRACE(file.filename().string());
            std::string error;
            auto book = rt::sheet::Workbook::open(file.string(), error, rt::sheet::CellText::shown, limits);
            ASSERT_NE(book, nullptr) << error;
            int read = 0, right = 0;
            EXPECT_TRUE(book->read(
                0,
                [&](std::int32_t, const std::vector<rt::sheet::CellView>& row) {
                    for (const auto& v : row) right += v.text == c.shown, ++read;
                    return true;
                },
                error))
                << error;
            EXPECT_EQ(cells, read);
            EXPECT_EQ(cells, right);
        }
    }
}
