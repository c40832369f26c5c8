// Reading .xls workbooks: every outside text through the one conversion to
// GBK, BIFF5 texts in their own code page, formulas under the older record
// id, what hostile workbooks may make a read hold, and the liberties other
// writers take that the office program reads. The yen sign rule is shared
// with .xlsx, so its table runs for both readers.
#include "runtime/oleobject.h"
#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
    r.ok = book.read(
        sheet,
        [&r](std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
            std::string line = std::to_string(row) + ":";
            for (const auto& c : cells) {
                line += " " + std::to_string(c.column) + "=" + std::string(c.text);
                r.text_bytes += c.text.size();
            }
            r.rows.push_back(line);
            return true;
        },
        r.error);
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
    fixtures::write_generated_xlsx(file("yen.xlsx"),
                                   "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>"
                                   "\xE5\x8D\x95\xE4\xBB\xB7\xC2\xA5"
                                   "100\xE5\x85\x83</t></is></c></row>",
                                   "<si><t>\xC2\xA5"
                                   "1.11</t></si>",
                                   [](std::map<std::string, std::string>& parts) {
                                       std::string& book = parts["xl/workbook.xml"];
                                       book.replace(book.find("name=\"Data\""), 11,
                                                    "name=\"\xE7\xA0\x94\xE5\x8F\x91\xC2\xA5\"");
                                   });
    const fixtures::FSheet biff8{"研发" + yen,
                                 {{0, 0, Kind::text, yen + "1.11"},
                                  {0, 1, Kind::text, "单价" + yen + "100元"},
                                  {0, 2, Kind::formula_text, yen + "5"}}};
    fixtures::write_xls(file("yen8.xls"), {biff8}, biff(8));
    const fixtures::FSheet biff5{"R\xA5",
                                 {{0, 0, Kind::text,
                                   "\xA5"
                                   "1.11"},
                                  {0, 1, Kind::formula_text,
                                   "\xA5"
                                   "5"}}};
    fixtures::write_xls(file("yen5.xls"), {biff5}, biff(5, 1252));

    struct Case {
        const char* file;
        std::string name, row;
    };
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
    struct Case {
        unsigned codepage;
        std::string raw, gbk;
    };
    const Case cases[] = {
        {1251, "\xD1\xF3\xEC\xEC\xE0 \xF0.", "Сумма р."},
        {950, "\xA4\xA4\xA4\xE5", "中文"},
        {65001, "\xE4\xB8\xAD\xE6\x96\x87", "中文"},
        {936, "中文", "中文"},
        {1252, "Caf\xE9", "Café"},
        {1252,
         "\x81"
         "Abc",
         "?Abc"}, // a byte no character of the code page takes no letter with it
        {4242, "Caf\xE9", "Café"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codepage);
        const fixtures::FSheet s{
            c.raw, {{0, 0, Kind::text, c.raw}, {0, 1, Kind::number, "", 1234567.89, "#,##0.00\\ \"" + c.raw + "\""}}};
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
    EXPECT_EQ(
        (std::vector<std::string>{"1: 1=Клиент 2=Сумма", "2: 1=Иванов И.И. 2=1234567.89", "3: 1=Петров П.П. 2=-42.5"}),
        read(*value).rows);
}

// ---- FORMULA under the id of earlier versions ---------------------------------------

// No program on hand writes it, so the workbook is the test writer's: its
// formulas carry 0x0406 and read as the same cells as under 0x0006.
TEST_F(XlsReader, FormulasUnderTheOlderRecordIdGiveTheirResults) {
    const fixtures::FSheet s{"F",
                             {{0, 0, Kind::formula, "", 3},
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
    for (const auto& [name, cap] :
         {std::pair{"labels.xls", std::size_t{1} << 20}, std::pair{"results.xls", std::size_t{200000}}}) {
        SCOPED_TRACE(name);
        std::size_t used = 0;
        EXPECT_TRUE(refused_past(file(name), cap, used).rows.empty());
        EXPECT_LE(used, cap);
    }
}

// A format code past the cap (65,000 signs GBK lacks, each an escaped "?",
// stored one byte a character) makes the workbook too large, whether or not
// a cell uses it.
TEST_F(XlsReader, FormatCodePastTheCapIsTooLarge) {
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
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(at) + 3,
              stream.begin() + static_cast<std::ptrdiff_t>(at) + 3 + 65000, '\xD0');
    std::ofstream(file("code.xls"), std::ios::binary) << fixtures::biff::compound(stream);
    std::string error;
    EXPECT_EQ(nullptr, Workbook::open(file("code.xls").string(), error));
    EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
    // The same code of signs GBK holds is read.
    std::fill(stream.begin() + static_cast<std::ptrdiff_t>(at) + 3,
              stream.begin() + static_cast<std::ptrdiff_t>(at) + 3 + 65000, '0');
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
    const std::string bytes =
        fixtures::biff::compound(fixtures::biff::workbook_stream({fixtures::salary_sheet()}, biff(8)));
    rt::sheet::CompoundFile cf;
    ASSERT_TRUE(cf.parse(bytes));
    const std::uint64_t stream = cf.stream_size("Workbook");
    ASSERT_GT(stream, 0u);
    const std::size_t cap = rt::sheet::ReadBudget::default_cap;
    for (const auto& [size, readable] :
         {std::pair{bytes.size(), true}, std::pair{cap, true}, std::pair{cap + 1, false}}) {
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

// ---- what other programs write --------------------------------------------------------

namespace {

namespace writer = fixtures::biff;

// Where the record after the one at `at` starts.
std::size_t next_record(const std::string& s, std::size_t at) {
    return at + 4 + (static_cast<unsigned char>(s[at + 2]) | static_cast<unsigned char>(s[at + 3]) << 8);
}

// Where the first record of `type` starts, walking the records from `from`.
std::size_t find_record(const std::string& s, unsigned type, std::size_t from = 0) {
    for (std::size_t at = from; at + 4 <= s.size(); at = next_record(s, at))
        if ((static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8) == static_cast<int>(type))
            return at;
    return std::string::npos;
}

// `erase` bytes at `at` replaced by `insert`, the BOUNDSHEET offsets of the
// sheets after that place moved with them.
void splice(std::string& s, std::size_t at, std::size_t erase, const std::string& insert) {
    s.replace(at, erase, insert);
    const std::size_t eof = find_record(s, 0x000A);
    for (std::size_t b = find_record(s, 0x0085); b < eof; b = find_record(s, 0x0085, next_record(s, b))) {
        std::uint32_t offset = 0;
        std::memcpy(&offset, s.data() + b + 4, 4);
        if (offset <= at) continue;
        std::string moved;
        writer::u32(moved, static_cast<std::uint32_t>(offset + insert.size() - erase));
        s.replace(b + 4, 4, moved);
    }
}

// The record at `at` given a new body.
void set_body(std::string& s, std::size_t at, const std::string& body) {
    std::string r;
    writer::record(r, static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8, body);
    splice(s, at, next_record(s, at) - at, r);
}

// Records put in just before the last sheet's EOF.
std::string with_cells(std::string stream, const std::string& records) {
    splice(stream, stream.size() - 4, 0, records);
    return stream;
}

std::string cell(unsigned type, unsigned row, unsigned col, const std::string& rest) {
    std::string b, r;
    writer::u16(b, row);
    writer::u16(b, col);
    writer::u16(b, 15);
    writer::record(r, type, b + rest);
    return r;
}

// A string of the shared-string table, one byte a character.
std::string narrow(const std::string& ascii) {
    std::string b;
    writer::u16(b, static_cast<unsigned>(ascii.size()));
    writer::u8(b, 0);
    return b + ascii;
}

// The same, two bytes a character.
std::string wide(const std::string& ascii) {
    std::string b;
    writer::u16(b, static_cast<unsigned>(ascii.size()));
    writer::u8(b, 1);
    for (char c : ascii) b += std::string{c, '\0'};
    return b;
}

// The table of "Name", "Tom" and "Ann" in the pieces given: the first the
// SST after its counts, the rest CONTINUE records.
std::string sst_pieces(std::vector<std::string> bodies) {
    std::string counts, out;
    writer::u32(counts, 3);
    writer::u32(counts, 3);
    bodies[0] = counts + bodies[0];
    for (std::size_t i = 0; i < bodies.size(); ++i) writer::record(out, i == 0 ? 0x00FC : 0x003C, bodies[i]);
    return out;
}

std::string xls(const std::vector<fixtures::FSheet>& sheets, const writer::Options& o = {}) {
    return writer::compound(writer::workbook_stream(sheets, o), o.version == 5 ? "Book" : "Workbook");
}

const fixtures::FSheet name_and_seven{"S", {{0, 0, Kind::text, "Name"}, {0, 1, Kind::number, "", 7}}};
const fixtures::FSheet three_names{"S",
                                   {{0, 0, Kind::text, "Name"}, {0, 1, Kind::text, "Tom"}, {0, 2, Kind::text, "Ann"}}};

// The BIFF8 workbook of three_names with its shared strings in these records.
std::string three_names_in(std::string (*sst)(const std::vector<std::string>&)) {
    writer::Options o;
    o.sst = sst;
    return xls({three_names}, o);
}

// A BIFF5 workbook whose sheet name and one cell are `raw`, bytes of the
// code page its fonts (or its CODEPAGE) name.
std::string biff5_fonts(const std::string& raw, std::vector<unsigned> charsets, bool codepage_record = false,
                        unsigned codepage = 1252) {
    writer::Options o;
    o.version = 5;
    o.codepage = codepage;
    o.codepage_record = codepage_record;
    o.font_charsets = std::move(charsets);
    return xls({{raw, {{0, 0, Kind::text, raw}}}}, o);
}

// The workbook of name_and_seven whose one BOUNDSHEET's offset is moved.
std::string sheet_offset(std::uint32_t (*move)(std::uint32_t)) {
    std::string s = writer::workbook_stream({name_and_seven}, writer::Options{});
    const std::size_t b = find_record(s, 0x0085);
    std::uint32_t offset = 0;
    std::memcpy(&offset, s.data() + b + 4, 4);
    std::string moved;
    writer::u32(moved, move(offset));
    s.replace(b + 4, 4, moved);
    return writer::compound(s);
}

// name_and_seven's workbook whose first record of `type` gets `body`.
std::string with_body(unsigned type, const std::string& body) {
    std::string s = writer::workbook_stream({name_and_seven}, writer::Options{});
    set_body(s, find_record(s, type), body);
    return writer::compound(s);
}

// A small workbook in the mini stream whose Root Entry, the mini stream, is
// `more` bytes longer than the workbook stream in it (shorter when below 0).
std::string mini_stream_root(std::int64_t more) {
    writer::Options o;
    o.small = true;
    const std::string stream = writer::workbook_stream({name_and_seven}, o);
    std::string file = writer::compound_small(stream);
    const std::size_t root = file.find(std::string("R\0o\0o\0t\0 \0E", 11));
    std::string size;
    writer::u32(size, static_cast<std::uint32_t>(static_cast<std::int64_t>(stream.size()) + more));
    file.replace(root + 0x78, 4, size);
    return file;
}

// What a sheet gives as the stand-in copies it: rows 1 to the last, CR LF
// after each, cells apart by tabs from column A.
std::string as_copied(const std::vector<std::pair<std::int32_t, std::vector<rt::sheet::Cell>>>& rows) {
    std::string out;
    std::int32_t row = 1;
    for (const auto& [number, cells] : rows) {
        for (; row < number; ++row) out += "\r\n";
        std::int32_t column = 1;
        for (const auto& c : cells) {
            for (; column < c.column; ++column) out += '\t';
            out += c.text;
        }
        out += "\r\n";
        ++row;
    }
    return out;
}

// The active sheet through the reader: its name and rows, or the reason it
// was refused.
std::string through_reader(const std::filesystem::path& file, std::string& name) {
    std::string error;
    auto book = Workbook::open(file.string(), error);
    if (!book) return error;
    name = book->sheet_names().at(static_cast<std::size_t>(book->active_sheet()));
    std::vector<std::pair<std::int32_t, std::vector<rt::sheet::Cell>>> rows;
    const bool ok = book->read(
        book->active_sheet(),
        [&rows](std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
            std::vector<rt::sheet::Cell> kept;
            for (const rt::sheet::CellView& c : cells) kept.push_back({c.column, std::string(c.text)});
            rows.emplace_back(row, std::move(kept));
            return true;
        },
        error);
    return ok ? as_copied(rows) : error;
}

// The same sheet copied by the mail-merge's automation stand-in.
std::string through_stand_in(const std::string& program_path) {
    rt::OleObject ole;
    if (ole.ConnectToNewObject("excel.application") != 0) return "no server";
    rt::ExcelApplication& app = ole.application();
    try {
        app.workbooks().open(program_path);
        const auto used = app.activesheet().usedrange();
        app.activesheet().range("1:" + std::to_string(used.row() + used.rows().count() - 1)).cells().copy();
        return app.clipboard();
    } catch (const rt::OleError& e) {
        return e.what();
    }
}

} // namespace

// Liberties other writers take that the office program accepts: each read
// the same by the reader and by the mail-merge's stand-in, while the damage
// next to each liberty is still refused.
TEST_F(XlsReader, LibertiesOtherWritersTakeAreRead) {
    const std::string damaged = rt::sheet::reason(Reason::damaged);
    const std::string plain = writer::workbook_stream({name_and_seven}, writer::Options{});
    std::string empty_text, after, cut_off, row2_sevens;
    writer::u16(empty_text, 0);
    after = narrow("after");
    cut_off = narrow("after").substr(0, 6);
    writer::u16(row2_sevens, 1);
    writer::u16(row2_sevens, 0);
    for (int col = 0; col < 2; ++col) {
        writer::u16(row2_sevens, 15);
        writer::u32(row2_sevens, (7u << 2) | 2);
    }
    const auto mulrk = [&](const std::string& tail) {
        std::string r;
        writer::record(r, 0x00BD, row2_sevens + tail);
        return writer::compound(with_cells(plain, r));
    };
    std::string unnamed = writer::workbook_stream({{"", name_and_seven.cells}}, writer::Options{});
    const std::size_t bound = find_record(unnamed, 0x0085);
    set_body(unnamed, bound, unnamed.substr(bound + 4, 7)); // offset, state, type, no characters, no option byte

    const std::string name = "姓名";
    struct Case {
        const char* what;
        std::string file;
        std::string name;   // the sheet's name
        std::string copied; // the rows as copied, or the reason the workbook is refused
    };
    const Case cases[] = {
        {"empty LABEL without its option byte",
         writer::compound(with_cells(plain, cell(0x0204, 1, 0, empty_text) + cell(0x0204, 1, 1, after))), "S",
         "Name\t7\r\n\tafter\r\n"},
        {"LABEL cut off", writer::compound(with_cells(plain, cell(0x0204, 1, 0, cut_off))), "", damaged},
        {"sheet name of no characters without its option byte", writer::compound(unnamed), "", "Name\t7\r\n"},

        {"BIFF5 fonts in GB2312", biff5_fonts(name, {0, 134, 0, 0, 0}), name, name + "\r\n"},
        {"BIFF5 fonts in Big5", biff5_fonts("\xA9\x6D\xA6\x57", {136, 136}), name, name + "\r\n"},
        {"BIFF5 fonts in Cyrillic", biff5_fonts("\xD1\xF3\xEC\xEC\xE0", {0, 204}), "Сумма", "Сумма\r\n"},
        {"BIFF5 Western fonts", biff5_fonts("Caf\xE9", {0, 0}), "Café", "Café\r\n"},
        {"BIFF5 fonts naming no set", biff5_fonts(name, {1, 2, 255}), name, name + "\r\n"},
        {"BIFF5 without fonts", biff5_fonts(name, {}), name, name + "\r\n"},
        {"BIFF5 CODEPAGE before the fonts", biff5_fonts("Caf\xE9", {134}, true, 1252), "Café", "Café\r\n"},

        {"BOUNDSHEET into the BOF's body", sheet_offset([](std::uint32_t bof) { return bof + 4; }), "S", "Name\t7\r\n"},
        {"BOUNDSHEET right after the BOF", sheet_offset([](std::uint32_t bof) { return bof + 20; }), "S",
         "Name\t7\r\n"},
        {"BOUNDSHEET past the BOF's end", sheet_offset([](std::uint32_t bof) { return bof + 24; }), "S", damaged},
        {"BOUNDSHEET into the globals' BOF", sheet_offset([](std::uint32_t) { return 4u; }), "S", damaged},

        {"SST then an empty CONTINUE", three_names_in([](const std::vector<std::string>&) {
             return sst_pieces({narrow("Name") + narrow("Tom") + narrow("Ann"), ""});
         }),
         "S", "Name\tTom\tAnn\r\n"},
        {"empty CONTINUE inside a string", three_names_in([](const std::vector<std::string>&) {
             return sst_pieces(
                 {narrow("Name").substr(0, 5), "", std::string(1, '\0') + "me" + narrow("Tom") + narrow("Ann")});
         }),
         "S", "Name\tTom\tAnn\r\n"},
        {"CONTINUE of a stray byte between strings", three_names_in([](const std::vector<std::string>&) {
             return sst_pieces({narrow("Name"), std::string(1, '\0'), narrow("Tom") + narrow("Ann")});
         }),
         "S", "Name\tTom\tAnn\r\n"},
        {"CONTINUE ending in half a character", three_names_in([](const std::vector<std::string>&) {
             return sst_pieces({wide("Name").substr(0, 8), std::string("\1m\0e\0", 5) + narrow("Tom") + narrow("Ann")});
         }),
         "S", "Name\tTom\tAnn\r\n"},
        {"SST ending in half a character", three_names_in([](const std::vector<std::string>&) {
             return sst_pieces({narrow("Name") + narrow("Tom") + wide("Ann").substr(0, 6)});
         }),
         "", damaged},
        {"SST ending inside a string", three_names_in([](const std::vector<std::string>&) {
             return sst_pieces({narrow("Name") + narrow("Tom").substr(0, 5)});
         }),
         "", damaged},

        {"Root Entry ending inside its last mini sector", mini_stream_root(0), "S", "Name\t7\r\n"},
        {"Root Entry ending before the stream does", mini_stream_root(-1), "", damaged},

        {"MULRK without its last column", mulrk(""), "S", "Name\t7\r\n7\t7\r\n"},
        {"MULRK a byte long", mulrk(std::string("\1\0\0", 3)), "S", "Name\t7\r\n7\t7\r\n"},
        {"MULRK cut inside a number", mulrk(std::string("\1\0\0\0", 4)), "", damaged},
        {"XF too short to name its format", with_body(0x00E0, std::string(2, '\0')), "S", "Name\t7\r\n"},
        {"BOUNDSHEET without its offset", with_body(0x0085, std::string(3, '\0')), "", damaged},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(i) + ".xls";
        std::ofstream(file(name), std::ios::binary) << c.file;
        std::string sheet;
        EXPECT_EQ(c.copied, through_reader(file(name), sheet));
        if (c.copied != damaged) {
            EXPECT_EQ(c.name, sheet);
        }
        EXPECT_EQ(c.copied, through_stand_in(dir.program() + "\\" + name));
    }
    // The Root Entry cases end inside a mini sector only if the stream does.
    writer::Options small;
    small.small = true;
    EXPECT_NE(0u, writer::workbook_stream({name_and_seven}, small).size() % 64);
}
