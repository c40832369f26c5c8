// The .xlsx reader on hand-edited parts: what attributes, dates and shared
// strings read as, cells in any order, and files made to take its time and
// memory, each answered with its text or refused with a reason.
#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

using rt::sheet::CellText;
using rt::sheet::Reason;
using rt::sheet::Workbook;
using Parts = std::map<std::string, std::string>;

namespace {

// A column's letters: 1 A, 27 AA, 16384 XFD.
std::string column_letters(int column) {
    std::string letters;
    for (; column > 0; column = (column - 1) / 26) letters.insert(0, 1, static_cast<char>('A' + (column - 1) % 26));
    return letters;
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// What a read of the first sheet answered: the rows as "row: col=text ...",
// or the reason it gave.
struct Answer {
    bool ok = false;
    std::string error;
    std::vector<std::string> rows;
};

struct XlsxReader : ::testing::Test {
    testing_support::TempProgramFolder dir;
    // What read() opens the workbook under.
    rt::sheet::ReadLimits limits;
    std::filesystem::path path() const { return dir.native() / "book.xlsx"; }

    // The generated workbook (1904 dates; style 1 a date code) with its
    // parts changed by `change`.
    void write(const std::string& sheet_data, const std::string& shared = "",
               std::function<void(Parts&)> change = nullptr) {
        static std::function<void(Parts&)> current;
        current = std::move(change);
        fixtures::write_generated_xlsx(path(), sheet_data, shared, [](Parts& p) {
            if (current) current(p);
        });
    }

    // The same workbook whose sheet is written a piece at a time by `rows`
    // (the inside of sheetData), for sheets too large to hold.
    void write_large(const std::function<void(const std::function<void(const std::string&)>&)>& rows,
                     const std::string& shared = "") {
        write("", shared, [](Parts& p) { p.erase("xl/worksheets/sheet1.xml"); });
        zipFile z = zipOpen64(path().c_str(), APPEND_STATUS_ADDINZIP);
        ASSERT_NE(nullptr, z);
        zipOpenNewFileInZip(z, "xl/worksheets/sheet1.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_BEST_SPEED);
        const auto put = [z](const std::string& piece) {
            zipWriteInFileInZip(z, piece.data(), static_cast<unsigned>(piece.size()));
        };
        put("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
        rows(put);
        put("</sheetData></worksheet>");
        zipCloseFileInZip(z);
        zipClose(z, nullptr);
    }

    // The generated workbook with each named part written a piece at a
    // time: its own text with `filler` put `count` times before its last
    // end tag, for parts too large to hold.
    // `edit` changes each part's own text first.
    void write_filled(const std::vector<std::string>& names, const std::string& filler, std::size_t count,
                      const std::function<void(std::string&)>& edit = nullptr) {
        static std::vector<std::string> wanted;
        static Parts taken;
        wanted = names;
        taken.clear();
        write("<row r=\"1\"><c><v>7</v></c></row>", "", [](Parts& p) {
            for (const std::string& name : wanted) {
                taken[name] = p[name];
                p.erase(name);
            }
        });
        if (edit)
            for (auto& [name, text] : taken) edit(text);
        zipFile z = zipOpen64(path().c_str(), APPEND_STATUS_ADDINZIP);
        ASSERT_NE(nullptr, z);
        const std::string block = repeat(filler, std::max<std::size_t>(1, (1u << 20) / filler.size()));
        const std::size_t per_block = block.size() / filler.size();
        for (const auto& [name, text] : taken) {
            zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED);
            const auto put = [z](const std::string& piece) {
                zipWriteInFileInZip(z, piece.data(), static_cast<unsigned>(piece.size()));
            };
            const std::size_t close = text.rfind("</");
            put(text.substr(0, close));
            for (std::size_t left = count; left > 0;) {
                const std::size_t n = std::min(left, per_block);
                put(n == per_block ? block : repeat(filler, n));
                left -= n;
            }
            put(text.substr(close));
            zipCloseFileInZip(z);
        }
        zipClose(z, nullptr);
    }

    // Opens the workbook and keeps its first sheet as the mail-merge does
    // (read_rows); an open that fails answers with its reason.
    Answer read(CellText mode = CellText::value, std::vector<std::string>* names = nullptr) {
        Answer a;
        auto book = Workbook::open(path().string(), a.error, mode, limits);
        if (!book) return a;
        if (names) *names = book->sheet_names();
        rt::sheet::SheetRows kept;
        a.ok = rt::sheet::read_rows(*book, 0, kept, a.error);
        for (const auto& r : kept.rows) a.rows.push_back(line_of(r.number, r.cells));
        return a;
    }

    // The rows of the first sheet as the reader hands them out.
    std::vector<std::string> handed_out() {
        std::string error;
        auto book = Workbook::open(path().string(), error);
        EXPECT_NE(nullptr, book) << error;
        std::vector<std::string> rows;
        if (!book) return rows;
        EXPECT_TRUE(book->read(
            0,
            [&rows](std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
                rows.push_back(line_of(row, cells));
                return true;
            },
            error))
            << error;
        return rows;
    }

    template <class Cells>
    static std::string line_of(std::int32_t row, const Cells& cells) {
        std::string line = std::to_string(row) + ":";
        for (const auto& c : cells) line += " " + std::to_string(c.column) + "=" + std::string(c.text);
        return line;
    }
};

std::string styles_with(const std::string& num_fmts, const std::string& xfs) {
    return "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>" + num_fmts +
           "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>";
}

void replace(std::string& s, const std::string& from, const std::string& to) {
    const std::size_t at = s.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    s.replace(at, from.size(), to);
}

} // namespace

// References in attributes read as the characters they stand for, in the
// sheet's name, a format code and a cell's reference and style alike,
// whichever way they are written.
TEST_F(XlsxReader, ReferencesInAttributesAreResolved) {
    write("<row r=\"1\"><c s=\"1\"><v>1234.5</v></c><c r=\"A&#66;1\" s=\"&#49;\"><v>5</v></c>"
          "<c r=\"&#x41;C1\" s=\"0\"><v>6</v></c></row>",
          "", [](Parts& p) {
              replace(p["xl/workbook.xml"], "name=\"Data\"",
                      "name=\"" + fixtures::utf8("研发") + "&amp;&#x6D4B;&#35797;\"");
              p["xl/styles.xml"] =
                  styles_with("<numFmt numFmtId=\"164\" formatCode=\"#,##0.00&quot; R&#38;D&amp;lt;&quot;\"/>",
                              "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>");
          });
    std::vector<std::string> names;
    const Answer a = read(CellText::shown, &names);
    EXPECT_EQ((std::vector<std::string>{"研发&测试"}), names);
    EXPECT_EQ((std::vector<std::string>{"1: 1=1,234.50 R&D&lt; 28=5.00 R&D&lt; 29=6"}), a.rows) << a.error;
}

// Only the spreadsheet's own workbookPr sets the date system; an
// extension's element of the same name inside extLst does not.
TEST_F(XlsxReader, DateSystemFromTheMainWorkbookPrOnly) {
    struct Case {
        const char* main;
        const char* extension;
        const char* shown;
    };
    const Case cases[] = {
        {"date1904=\"1\"", "", "1904-04-21"},
        {"date1904=\"0\"", "date1904=\"1\"", "1900-04-20"},
        {"date1904=\"1\"", "date1904=\"0\"", "1904-04-21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.main) + " / " + c.extension);
        static const Case* current;
        current = &c;
        write("<row r=\"1\"><c s=\"1\"><v>111</v></c></row>", "", [](Parts& p) {
            std::string& wb = p["xl/workbook.xml"];
            replace(wb, "date1904=\"1\"", current->main);
            if (*current->extension)
                replace(wb, "</workbook>",
                        std::string("<extLst><ext uri=\"{x}\" xmlns:x15=\"http://schemas.microsoft.com/office/"
                                    "spreadsheetml/2010/11/main\"><x15:workbookPr ") +
                            current->extension + "/></ext></extLst></workbook>");
            p["xl/styles.xml"] = styles_with("<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>",
                                             "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>");
        });
        for (CellText mode : {CellText::value, CellText::shown})
            EXPECT_EQ((std::vector<std::string>{std::string("1: 1=") + c.shown}), read(mode).rows);
    }
}

// A cell of type d is its date's serial: General shows the number (of the
// workbook's 1904 system here), a date format the date. What is no date of
// the calendar, or no time of a day, shows as written, however large.
TEST_F(XlsxReader, DateCellsAsSerials) {
    const std::string cells = "<c r=\"A1\" t=\"d\"><v>2015-06-01</v></c>"
                              "<c r=\"B1\" t=\"d\" s=\"1\"><v>2015-06-01T12:00:00</v></c>"
                              "<c r=\"C1\" t=\"d\"><v>10:30:00</v></c>"
                              "<c r=\"D1\" t=\"d\"><v>2015-06-01T24:00:00</v></c>"
                              "<c r=\"E1\" t=\"d\"><v>2015-02-29</v></c>"
                              "<c r=\"F1\" t=\"d\"><v>10000-01-01</v></c>"
                              "<c r=\"G1\" t=\"d\"><v>99999999999:99999999999:00</v></c>"
                              "<c r=\"H1\" t=\"d\"><v>1903-12-31</v></c>"
                              "<c r=\"I1\" t=\"d\"><v>2015-06-01T10:30:00.5Z</v></c>";
    write("<row r=\"1\">" + cells + "</row>");
    const std::string as_written =
        " 4=2015-06-01T24:00:00 5=2015-02-29 6=10000-01-01 7=99999999999:99999999999:00 8=1903-12-31";
    EXPECT_EQ(
        (std::vector<std::string>{"1: 1=40694 2=2015-06-01 12:00:00 3=0.4375" + as_written + " 9=40694.437505787"}),
        read(CellText::value).rows);
    EXPECT_EQ((std::vector<std::string>{"1: 1=40694 2=2015/06/01 3=0.4375" + as_written + " 9=40694.437505787"}),
              read(CellText::shown).rows);
}

// Shared strings named by the relationships but missing from the archive
// make the workbook damaged only when a cell names one.
TEST_F(XlsxReader, MissingSharedStringsDamageOnlyCellsThatNameThem) {
    const auto without_strings = [](Parts& p) { p.erase("xl/sharedStrings.xml"); };
    write("<row r=\"1\"><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2</v></c></row>", "", without_strings);
    EXPECT_EQ((std::vector<std::string>{"1: 1=a 2=2"}), read().rows);

    write("<row r=\"1\"><c t=\"inlineStr\"><is><t>a</t></is></c><c t=\"s\"><v>0</v></c></row>", "", without_strings);
    const Answer a = read();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(rt::sheet::reason(Reason::damaged), a.error);
}

// Rows and cells in any order are kept in row and column order, none
// dropped; a cell written twice keeps its last value. The reader hands rows
// out as the file gives them, each row's cells already in column order.
TEST_F(XlsxReader, RowsAndCellsInAnyOrder) {
    write("<row r=\"3\"><c r=\"B3\"><v>32</v></c></row>"
          "<row r=\"1\"><c r=\"C1\"><v>13</v></c><c r=\"A1\"><v>11</v></c><c r=\"B1\"><v>12</v></c>"
          "<c r=\"A1\"><v>14</v></c></row>"
          "<row r=\"2\"><c r=\"A2\"><v>21</v></c></row>"
          "<row r=\"3\"><c r=\"A3\"><v>31</v></c><c r=\"B3\"><v>33</v></c></row>"
          "<row><c><v>41</v></c></row>"); // the row after the last read: 4
    EXPECT_EQ((std::vector<std::string>{"1: 1=14 2=12 3=13", "2: 1=21", "3: 1=31 2=33", "4: 1=41"}), read().rows);
    EXPECT_EQ((std::vector<std::string>{"3: 2=32", "1: 1=14 2=12 3=13", "2: 1=21", "3: 1=31 2=33", "4: 1=41"}),
              handed_out());

    // A row that names its three cells over and over, far more often than a
    // row has columns, keeps the last of each.
    std::string row = "<row r=\"5\">";
    for (int i = 0; i < 12000; ++i)
        for (const char* column : {"C", "A", "B"})
            row += std::string("<c r=\"") + column + "5\"><v>" + std::to_string(i) + "</v></c>";
    write(row + "</row>");
    EXPECT_EQ((std::vector<std::string>{"5: 1=11999 2=11999 3=11999"}), read().rows);

    // A row named again and again, one cell each time, the columns falling
    // from the last one and starting over (past twice the columns there
    // are, which read_rows keeps of it at most): one row, each column's last
    // write. It is not put in order at each naming, so this takes no longer
    // than the bytes it is made of (bench/hostile_workbooks_bench).
    std::string rows;
    const int names = 40000, columns = rt::sheet::max_columns;
    for (int i = 0; i < names; ++i)
        rows += "<row r=\"1\"><c r=\"" + column_letters(columns - i % columns) + "1\"><v>" + std::to_string(i) +
                "</v></c></row>";
    write(rows);
    const Answer kept = read();
    ASSERT_TRUE(kept.ok) << kept.error;
    ASSERT_EQ(1u, kept.rows.size());
    std::string expected = "1:";
    for (int column = 1; column <= columns; ++column) {
        int last = columns - column;
        while (last + columns < names) last += columns;
        expected += " " + std::to_string(column) + "=" + std::to_string(last);
    }
    EXPECT_EQ(expected, kept.rows[0]);
}

// Every text of a row stays as it was while the row goes out: long inline
// texts that fill the reader's buffers several times over, between cells
// that show shared strings.
TEST_F(XlsxReader, LongTextsOfOneRowStayWhole) {
    std::string row = "<row r=\"1\">", expected = "1:";
    for (int i = 0; i < 8; ++i) {
        const std::string text(30000 + i, static_cast<char>('a' + i));
        row += "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c><c t=\"s\"><v>" + std::to_string(i % 2) + "</v></c>";
        expected += " " + std::to_string(2 * i + 1) + "=" + text + " " + std::to_string(2 * i + 2) + "=" +
                    (i % 2 ? "second" : "first");
    }
    // The rows after it start their texts afresh, one of them longer than
    // any block the reader makes beforehand.
    const std::string longer(70000, 'z');
    write(row + "</row><row r=\"2\"><c t=\"s\"><v>1</v></c><c><v>7</v></c></row>" +
              "<row r=\"3\"><c><v>8</v></c><c t=\"inlineStr\"><is><t>" + longer + "</t></is></c><c><v>9</v></c></row>" +
              "<row r=\"4\"><c><v>10</v></c></row>",
          "<si><t>first</t></si><si><t>second</t></si>");
    EXPECT_EQ((std::vector<std::string>{expected, "2: 1=second 2=7", "3: 1=8 2=" + longer + " 3=9", "4: 1=10"}),
              read().rows);
}

// What a sink throws (a caller's copy running out of memory) leaves the
// reader through read, as too large, and the workbook reads again after.
TEST_F(XlsxReader, WhatTheSinkThrowsEndsTheReadCleanly) {
    write("<row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row><row r=\"3\"><c><v>3</v></c></row>");
    std::string error;
    auto book = Workbook::open(path().string(), error);
    ASSERT_NE(nullptr, book) << error;
    int rows = 0;
    EXPECT_FALSE(book->read(
        0,
        [&rows](std::int32_t row, const std::vector<rt::sheet::CellView>&) {
            ++rows;
            if (row == 2) throw std::bad_alloc();
            return true;
        },
        error));
    EXPECT_EQ(2, rows);
    EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
    rt::sheet::SheetRows kept;
    ASSERT_TRUE(rt::sheet::read_rows(*book, 0, kept, error)) << error;
    EXPECT_EQ(3u, kept.rows.size());
}

// A style's format id is a long: 2^32 + 14 names no format, not the
// built-in date 14, and shows General.
TEST_F(XlsxReader, FormatIdsPastAnIntNameNoBuiltInFormat) {
    write("<row r=\"1\"><c s=\"1\"><v>45292</v></c><c s=\"2\"><v>45292</v></c></row>", "", [](Parts& p) {
        p["xl/styles.xml"] = styles_with("", "<xf numFmtId=\"0\"/><xf numFmtId=\"4294967310\"/><xf numFmtId=\"14\"/>");
        replace(p["xl/workbook.xml"], "date1904=\"1\"", "date1904=\"0\"");
    });
    EXPECT_EQ((std::vector<std::string>{"1: 1=45292 2=2024-01-01"}), read().rows);
    EXPECT_EQ((std::vector<std::string>{"1: 1=45292 2=2024/1/1"}), read(CellText::shown).rows);
}

// Declarations past what any office program writes make the workbook too
// large: a start tag of more attributes than the count allows (the
// parser would take minutes over 600,000), a sheet name past its cap, more
// cell styles than the cap. Just within each, the workbook reads.
TEST_F(XlsxReader, DeclarationsPastTheCapsAreTooLarge) {
    const auto attributes = [](std::size_t n) {
        std::string a;
        for (std::size_t i = 0; i < n; ++i) a += " a" + std::to_string(i) + "=\"\"";
        return a;
    };
    struct Case {
        const char* what;
        std::function<void(Parts&)> change;
        bool refused;
    };
    const Case cases[] = {
        {"sheet tag of 256 attributes",
         [&](Parts& p) { replace(p["xl/worksheets/sheet1.xml"], "<sheetData", "<sheetData" + attributes(256)); },
         false},
        {"sheet tag of 257 attributes",
         [&](Parts& p) { replace(p["xl/worksheets/sheet1.xml"], "<sheetData", "<sheetData" + attributes(257)); }, true},
        {"workbook tag of 600,000 attributes",
         [&](Parts& p) { replace(p["xl/workbook.xml"], "<sheets", "<sheets" + attributes(600000)); }, true},
        {"relationships in a comment",
         [&](Parts& p) {
             replace(p["_rels/.rels"], "<Relationships",
                     "<!--<x" + attributes(300) +
                         "-->"
                         "<Relationships");
         },
         true},
        {"name of 1,024 bytes",
         [](Parts& p) { replace(p["xl/workbook.xml"], "name=\"Data\"", "name=\"" + std::string(1024, 'n') + "\""); },
         false},
        {"name of 1,025 bytes",
         [](Parts& p) { replace(p["xl/workbook.xml"], "name=\"Data\"", "name=\"" + std::string(1025, 'n') + "\""); },
         true},
        {"2^18 styles",
         [](Parts& p) {
             std::string xfs;
             for (int i = 0; i < (1 << 18); ++i) xfs += "<xf/>";
             p["xl/styles.xml"] = styles_with("", xfs);
         },
         false},
        {"2^18 + 1 styles",
         [](Parts& p) {
             std::string xfs;
             for (int i = 0; i <= (1 << 18); ++i) xfs += "<xf/>";
             p["xl/styles.xml"] = styles_with("", xfs);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("<row r=\"1\"><c><v>7</v></c></row>", "", c.change);
        const Answer a = read();
        if (c.refused) {
            EXPECT_FALSE(a.ok);
            EXPECT_TRUE(a.rows.empty());
            EXPECT_EQ(rt::sheet::reason(Reason::too_large), a.error);
        } else {
            EXPECT_EQ((std::vector<std::string>{"1: 1=7"}), a.rows) << a.error;
        }
    }
}

// A shared-string cell whose value is empty, as some writers leave an empty
// text cell, is an empty cell; the rest of its row reads.
TEST_F(XlsxReader, AnEmptySharedStringValueIsAnEmptyCell) {
    write("<row r=\"3\"><c r=\"A3\" t=\"s\"><v>0</v></c><c r=\"C3\" t=\"s\"><v/></c><c r=\"D3\" t=\"s\"><v></v></c>"
          "<c r=\"E3\"><v>5</v></c></row>",
          "<si><t>a</t></si>");
    for (CellText mode : {CellText::value, CellText::shown})
        EXPECT_EQ((std::vector<std::string>{"3: 1=a 5=5"}), read(mode).rows);
}

// What the parser holds or walks for bytes that make no event is bounded
// too: the namespaces in scope, which it looks every element up through, and
// the XML declaration, which it holds whole; past either the workbook is too
// large, as past every bound. An office program's root of a
// few dozen declarations reads, in a part of UTF-16 too.
TEST_F(XlsxReader, NamespacesAndDeclarationsPastTheirBoundsAreTooLarge) {
    const auto declaring = [](int from, int count) {
        std::string d;
        for (int n = from; n < from + count; ++n)
            d += " xmlns:p" + std::to_string(n) + "=\"http://schemas.example.com/" + std::to_string(n) + "\"";
        return d;
    };
    const auto utf16le = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) out += {c, '\0'};
        return out;
    };
    const std::string sheet = "xl/worksheets/sheet1.xml", styles = "xl/styles.xml", strings = "xl/sharedStrings.xml";
    const std::string office_root =
        " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
        " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac xr xr2 xr3\""
        " xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\""
        " xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\""
        " xmlns:xr2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/revision2\""
        " xmlns:xr3=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision3\"" +
        declaring(0, 24);
    const std::string long_version = "<?xml version=\"1." + std::string(4000, '0') + "\"?>";
    struct Case {
        const char* what;
        std::string part, from, to;
        bool utf16 = false;
        bool read = false;
    };
    const Case cases[] = {
        {"an office program's root", sheet, "<worksheet ", "<worksheet" + office_root + " ", false, true},
        {"the same in UTF-16", sheet, "encoding=\"UTF-8\"", "encoding=\"UTF-16\"", true, true},
        {"nested declarations in the sheet", sheet, "<sheetData>",
         "<sheetData" + declaring(0, 40) + "><x" + declaring(40, 40) + "/>"},
        {"in the styles", styles, "<numFmts", "<x" + declaring(0, 40) + "><x" + declaring(40, 40) + "/></x><numFmts"},
        {"in the shared strings", strings, "<sst ", "<sst" + declaring(0, 70) + " "},
        {"a long version in the sheet", sheet, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", long_version},
        {"the same in UTF-16", sheet, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", long_version, true},
        {"blanks in the styles' declaration", styles, "version=\"1.0\"", "version=\"1.0\"" + std::string(4000, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>a</t></si>", [&c, &utf16le](Parts& p) {
            std::string& text = p[c.part];
            replace(text, c.from, c.to);
            if (c.utf16) text = utf16le(text);
        });
        const Answer a = read();
        if (c.read) {
            EXPECT_EQ((std::vector<std::string>{"1: 1=a"}), a.rows) << a.error;
        } else {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(rt::sheet::reason(Reason::too_large), a.error);
        }
    }
}

// The archive is looked up in time that does not grow with the entries
// ahead of a part: a package of more entries than any workbook holds is
// too large, one of as many reads. A part is found by its exact name before
// one of other case, by either when it is the only one.
TEST_F(XlsxReader, APackageIsLookedUpByItsEntriesNames) {
    const std::string sheet = "xl/worksheets/sheet1.xml";
    struct Case {
        const char* what;
        std::size_t ahead;
        std::vector<std::pair<std::string, std::string>> renamed; // the sheet part under these names
        const char* answer;
    };
    const std::size_t parts = 7; // of the generated workbook
    const Case cases[] = {
        {"as many as any workbook holds", rt::sheet::max_entries - parts, {}, "1: 1=7"},
        {"one more", rt::sheet::max_entries - parts + 1, {}, nullptr},
        {"another case ahead of the exact name", 0, {{"XL/WORKSHEETS/SHEET1.XML", "8"}, {sheet, "7"}}, "1: 1=7"},
        {"another case alone", 0, {{"Xl/Worksheets/Sheet1.xml", "9"}}, "1: 1=9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("<row r=\"1\"><c><v>7</v></c></row>", "", [&c, &sheet](Parts& p) {
            for (std::size_t i = 0; i < c.ahead; ++i) p["0/" + std::to_string(i)] = "";
            if (c.renamed.empty()) return;
            const std::string text = p[sheet];
            p.erase(sheet);
            for (const auto& [name, value] : c.renamed) {
                p[name] = text;
                replace(p[name], "<v>7</v>", "<v>" + value + "</v>");
            }
        });
        const Answer a = read();
        if (c.answer) {
            EXPECT_EQ((std::vector<std::string>{c.answer}), a.rows) << a.error;
        } else {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(rt::sheet::reason(Reason::too_large), a.error);
        }
    }
}

// A part is UTF-8 or UTF-16 and declares no other encoding. The parser
// would read any other through a converter, past the counts made over the
// bytes it is fed: a tag of 300 attributes, too many in UTF-8 or UTF-16,
// passes them hidden in EBCDIC or in UTF-7's base64. Such a part is
// damaged, the sheet or the shared strings alike, as is one whose mark
// says UTF-16 and whose declaration names another encoding. A part declared
// in ASCII (as lxml and ElementTree write one) is read as UTF-8 under the
// same counts, and is damaged if it holds a byte past ASCII.
TEST_F(XlsxReader, PartsInOtherEncodingsThanUtf8OrUtf16AreDamaged) {
    std::string attributes;
    for (int i = 0; i < 300; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
    const std::string sheet = "xl/worksheets/sheet1.xml", strings = "xl/sharedStrings.xml";
    const auto utf16 = [](const std::string& ascii, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char c : ascii) out += little ? std::string{c, '\0'} : std::string{'\0', c};
        return out;
    };
    // The part with its declaration naming `declared`, in bytes.
    using Form = std::function<std::string(const std::string& declaration, const std::string& body)>;
    const auto whole = [](const char* charset) -> Form {
        return [charset](const std::string& d, const std::string& b) { return fixtures::encoded(d + b, charset); };
    };
    const Form body_in_utf7 = [](const std::string& d, const std::string& b) {
        return d + fixtures::encoded(b, "UTF-7");
    };
    const Form past_ascii = [](const std::string& d, const std::string& b) {
        return d + "<!--\xC3\xA9-->" + b; // UTF-8's "é"
    };
    const auto in_utf16 = [&utf16](bool little) -> Form {
        return [&utf16, little](const std::string& d, const std::string& b) { return utf16(d + b, little); };
    };
    struct Case {
        const char* what;
        std::string part;
        const char* declared;
        Form form;
        bool many; // 300 attributes on the part's first item
        std::optional<Reason> why;
    };
    const Case cases[] = {
        {"a sheet in EBCDIC", sheet, "IBM037", whole("IBM037"), true, Reason::damaged},
        {"shared strings in EBCDIC", strings, "IBM037", whole("IBM037"), true, Reason::damaged},
        {"a sheet in UTF-7", sheet, "UTF-7", body_in_utf7, true, Reason::damaged},
        {"a sheet in GB18030", sheet, "GB18030", whole("GB18030"), false, Reason::damaged},
        {"a UTF-16 mark, ISO-8859-1 declared", sheet, "ISO-8859-1", in_utf16(true), false, Reason::damaged},
        {"a UTF-16 mark, UTF-8 declared", strings, "UTF-8", in_utf16(false), false, Reason::damaged},
        {"UTF-16LE", sheet, "UTF-16", in_utf16(true), false, std::nullopt},
        {"UTF-16BE shared strings", strings, "UTF-16", in_utf16(false), false, std::nullopt},
        {"UTF-8, 300 attributes", sheet, "UTF-8", whole("UTF-8"), true, Reason::too_large},
        {"UTF-16LE, 300 attributes", sheet, "UTF-16", in_utf16(true), true, Reason::too_large},
        {"UTF-16BE, 300 attributes", strings, "UTF-16", in_utf16(false), true, Reason::too_large},
        {"a sheet declared us-ascii", sheet, "us-ascii", whole("UTF-8"), false, std::nullopt},
        {"shared strings declared ASCII", strings, "ASCII", whole("UTF-8"), false, std::nullopt},
        {"shared strings declared ASCII, a byte past it", strings, "ASCII", past_ascii, false, Reason::damaged},
        {"ASCII, 300 attributes", sheet, "ASCII", whole("UTF-8"), true, Reason::too_large},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si><t>a</t></si>",
              [&c, &attributes, &strings](Parts& p) {
                  std::string& text = p[c.part];
                  const std::string item = c.part == strings ? "<si" : "<row";
                  if (c.many) replace(text, item, item + attributes);
                  const std::size_t end = text.find("?>") + 2;
                  text =
                      c.form(std::string("<?xml version=\"1.0\" encoding=\"") + c.declared + "\"?>", text.substr(end));
                  ASSERT_FALSE(text.empty());
              });
        const Answer a = read();
        if (!c.why) {
            EXPECT_EQ((std::vector<std::string>{"1: 1=a"}), a.rows) << a.error;
        } else {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(rt::sheet::reason(*c.why), a.error);
        }
    }
}

// What a workbook's structure makes the reader keep - sheet names and the
// parts they lie in, relationships, number formats, shared-string items,
// styles - is taken from the workbook's budget at the open, and each kind
// stops at its cap: past it the open is refused with its reason. Each row
// adds to the generated workbook; the budget the open used grows by at
// least what the added things hold and by no more than their bookkeeping.
// A target named by every sheet is held once. Filler however dense is no
// matter to the budget, and reads within what an open may walk. (The
// archive finds no entry of a name past 256 bytes.)
TEST_F(XlsxReader, WhatTheOpenKeepsIsChargedAndCapped) {
    const std::string ns = "http://schemas.openxmlformats.org/";
    const auto sheets = [](std::size_t n, const char* id) {
        return repeat(std::string("<sheet name=\"S\" r:id=\"") + id + "\"/>", n);
    };
    const auto relationships = [ns](std::size_t n) {
        std::string r;
        for (std::size_t i = 0; i < n; ++i)
            r += "<Relationship Id=\"r" + std::to_string(i) + "\" Type=\"" + ns +
                 "officeDocument/2006/relationships/image\" Target=\"x" + std::to_string(i) + ".xml\"/>";
        return r;
    };
    const auto formats = [](std::size_t n) {
        std::string f;
        for (std::size_t i = 0; i < n; ++i)
            f += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"0." + std::to_string(i) + "\"/>";
        return f;
    };
    // A sheet part whose name is `bytes` long, named by every sheet.
    const auto long_target = [](std::size_t bytes) {
        return [bytes](Parts& p) {
            const std::string name = "xl/" + std::string(bytes - 4, 'p') + ".xml";
            p[name] = p["xl/worksheets/sheet1.xml"];
            p.erase("xl/worksheets/sheet1.xml");
            replace(p["xl/_rels/workbook.xml.rels"], "/xl/worksheets/sheet1.xml", "/" + name);
        };
    };
    // `filler` in each of the small parts named.
    const auto filled = [](const std::string& filler, std::vector<std::string> parts) {
        return [filler, parts](Parts& p) {
            for (const std::string& part : parts) {
                std::string& xml = p[part];
                const std::size_t close = xml.rfind("</");
                xml.insert(close, filler);
            }
        };
    };
    const std::vector<std::string> small_parts = {"_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/workbook.xml",
                                                  "xl/styles.xml"};
    // Empty elements as dense as a writer's cells, and denser: no density
    // is refused, only more than an open may walk.
    const std::string filler = repeat("<xy/>", std::size_t{1} << 20), denser = repeat("<x/>", std::size_t{1} << 21);
    struct Case {
        const char* what;
        std::function<void(Parts&)> change;
        std::string shared;
        bool refused;
        Reason reason;
        std::size_t least, most; // the growth of the budget used
    };
    const Case cases[] = {
        {"a target of 250 bytes named by 400 sheets",
         [&](Parts& p) {
             long_target(250)(p);
             replace(p["xl/workbook.xml"], "</sheets>", sheets(399, "rId7") + "</sheets>");
         },
         "", false, Reason::damaged, 250, 40000},
        {"a target of 1,025 bytes", long_target(1025), "", true, Reason::too_large, 0, 0},
        {"2^16 sheets",
         [&](Parts& p) { replace(p["xl/workbook.xml"], "</sheets>", sheets((1 << 16) - 1, "rId7") + "</sheets>"); }, "",
         false, Reason::damaged, (1 << 16) * 36, (1 << 16) * 100},
        {"2^16 + 1 sheets",
         [&](Parts& p) { replace(p["xl/workbook.xml"], "</sheets>", sheets(1 << 16, "rId7") + "</sheets>"); }, "", true,
         Reason::too_large, 0, 0},
        {"2^17 relationships",
         [&](Parts& p) {
             replace(p["xl/_rels/workbook.xml.rels"], "</Relationships>",
                     relationships((1 << 17) - 3) + "</Relationships>");
         },
         "", false, Reason::damaged, (1 << 17) * 64, (1 << 17) * 200},
        {"2^17 + 1 relationships",
         [&](Parts& p) {
             replace(p["xl/_rels/workbook.xml.rels"], "</Relationships>",
                     relationships((1 << 17) - 2) + "</Relationships>");
         },
         "", true, Reason::too_large, 0, 0},
        {"2^16 number formats no style names",
         [&](Parts& p) { p["xl/styles.xml"] = styles_with(formats(1 << 16), "<xf/><xf/>"); }, "", false,
         Reason::damaged, (1 << 16) * 64, (1 << 16) * 200},
        {"2^16 + 1 number formats no style names",
         [&](Parts& p) { p["xl/styles.xml"] = styles_with(formats((1 << 16) + 1), "<xf/><xf/>"); }, "", true,
         Reason::too_large, 0, 0},
        {"100,000 empty shared strings", nullptr, repeat("<si/>", 100000), false, Reason::damaged, 100000 * 5,
         100000 * 16},
        {"2^22 empty shared strings with a blank between", nullptr, repeat("<si/> ", std::size_t{1} << 22), false,
         Reason::damaged, (std::size_t{1} << 22) * 5, (std::size_t{1} << 22) * 16},
        {"styles of 2^23 empty elements", filled(repeat("<x/>", std::size_t{1} << 23), {"xl/styles.xml"}), "", false,
         Reason::damaged, 0, 1000},
        {"2^20 empty elements of 5 bytes in one small part", filled(filler, {"xl/workbook.xml"}), "", false,
         Reason::damaged, 0, 1000},
        {"2^21 empty elements of 4 bytes in each of four small parts", filled(denser, small_parts), "", false,
         Reason::damaged, 0, 1000},
    };
    write("<row r=\"1\"><c><v>7</v></c></row>");
    std::string error;
    const std::size_t plain = Workbook::open(path().string(), error)->budget().used();
    EXPECT_GT(plain, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("<row r=\"1\"><c><v>7</v></c></row>", c.shared, c.change);
        error.clear();
        auto book = Workbook::open(path().string(), error);
        if (c.refused) {
            EXPECT_EQ(nullptr, book);
            EXPECT_EQ(rt::sheet::reason(c.reason), error);
            continue;
        }
        ASSERT_NE(nullptr, book) << error;
        EXPECT_GE(book->budget().used(), plain + c.least);
        EXPECT_LE(book->budget().used(), plain + c.most);
        const Answer a = read();
        EXPECT_EQ((std::vector<std::string>{"1: 1=7"}), a.rows) << a.error;
    }
}

// What is no element is counted with the elements, each thing once, over
// all the parts of an open: with an open allowed 2^24 events, a part of
// 2^23 character references in text, or of 2^23 references in attributes'
// values, or of 2^20 elements of 7 empty attributes reads, while one of
// 2^21 such elements is too large; so is a part of more comments or
// processing instructions than a writer makes, at once, and the open whose
// parts together hold more. CDATA sections that hold nothing make no event.
// The bulk an open inflates over all its parts is bounded together too:
// four parts of 120 MiB of blanks each read, five are too large, though
// none is near the cap of one part.
TEST_F(XlsxReader, WhatAnOpenWalksIsCountedWhateverItIs) {
    limits.walk_events = std::uint64_t{1} << 24;
    struct Case {
        const char* what;
        std::vector<std::string> parts;
        std::string filler;
        std::size_t count;
        bool refused;
        Reason reason = Reason::too_large;
    };
    const std::vector<std::string> styles = {"xl/styles.xml"};
    const std::vector<std::string> all = {"_rels/.rels", "xl/_rels/workbook.xml.rels", "xl/workbook.xml",
                                          "xl/styles.xml", "xl/sharedStrings.xml"};
    const std::string blanks(1 << 20, ' ');
    const std::string seven = "<x a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\"/>";
    const Case cases[] = {
        {"2^23 character references", styles, "&#38;", std::size_t{1} << 23, false},
        {"2^23 references in attributes' values", styles, "<x a=\"" + repeat("&amp;", 1024) + "\"/>",
         std::size_t{1} << 13, false},
        {"2^20 elements of 7 attributes", styles, seven, std::size_t{1} << 20, false},
        {"2^21 elements of 7 attributes", styles, seven, std::size_t{1} << 21, true},
        {"2^23 CDATA sections", styles, "<![CDATA[]]>", std::size_t{1} << 23, false},
        {"2^23 comments", styles, "<!---->", std::size_t{1} << 23, true},
        {"2^23 processing instructions", styles, "<?a?>", std::size_t{1} << 23, true},
        {"2^22 comments with text between", styles, "<!---->x", std::size_t{1} << 22, true},
        {"2^22 processing instructions with text between", styles, "<?a?>x", std::size_t{1} << 22, true},
        {"2^14 comments in each of the open's parts", all, "<!---->", std::size_t{1} << 14, false},
        {"2^20 comments in each of the open's parts", all, "<!---->", std::size_t{1} << 20, true},
        {"120 MiB of blanks in each of four parts", {all.begin(), all.begin() + 4}, blanks, 120, false},
        {"120 MiB of blanks in each of five parts", all, blanks, 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_filled(c.parts, c.filler, c.count);
        const Answer a = read();
        if (c.refused) {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(rt::sheet::reason(c.reason), a.error);
        } else {
            EXPECT_EQ((std::vector<std::string>{"1: 1=7"}), a.rows) << a.error;
        }
    }
}

// Text that would pass the read's budget is refused as too large, and no
// row of it is kept: a shared string of 10 MB named by 200 cells of one
// row, or once in each of 1,000 rows; inline strings of 10 MB on 200 cells.
// Each file is a few megabytes of zip.
TEST_F(XlsxReader, TextPastTheBudgetIsRefusedWhole) {
    const std::string big(10000000, 'x');
    using Put = std::function<void(const std::string&)>;
    const std::function<void(const Put&)> kinds[] = {
        [](const Put& put) {
            put("<row r=\"1\">");
            for (int c = 0; c < 200; ++c) put("<c t=\"s\"><v>0</v></c>");
            put("</row>");
        },
        [](const Put& put) {
            for (int r = 1; r <= 1000; ++r) put("<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>");
        },
        [&big](const Put& put) {
            put("<row r=\"1\">");
            for (int c = 0; c < 200; ++c) put("<c t=\"inlineStr\"><is><t>" + big + "</t></is></c>");
            put("</row>");
        },
    };
    for (const auto& rows : kinds) {
        write_large(rows, "<si><t>" + big + "</t></si>");
        ASSERT_LT(std::filesystem::file_size(path()), 16u << 20);
        std::string error;
        auto book = Workbook::open(path().string(), error);
        ASSERT_NE(nullptr, book) << error;
        rt::sheet::SheetRows kept;
        EXPECT_FALSE(rt::sheet::read_rows(*book, 0, kept, error));
        EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
        EXPECT_TRUE(kept.rows.empty());
        EXPECT_LE(book->budget().used(), book->budget().cap());
    }
}

// A part is refused past the caps that keep its read short, however
// little it would give: inflated past 512 MiB, or making the parser walk
// more than a read may, in small empty elements or in processing
// instructions with text between them. Each file is a few megabytes of zip.
TEST_F(XlsxReader, PartsPastTheirCapsAreTooLarge) {
    using Put = std::function<void(const std::string&)>;
    // `piece` 2^16 times in a row, as often as passes what a read may walk
    // (lowered to 2^20 for the two: its cap is walked as fast).
    const auto past_the_walk = [](const std::string& piece) {
        return [block = repeat(piece, 1 << 16)](const Put& put) {
            for (int i = 0; i <= 16; ++i) put(block);
        };
    };
    const std::function<void(const Put&)> kinds[] = {
        [](const Put& put) {
            const std::string blanks(1 << 20, ' ');
            for (std::uint64_t i = 0; i <= rt::sheet::max_part_bytes >> 20; ++i)
                put("<row r=\"2\">" + blanks + "</row>");
        },
        past_the_walk("<x/>"),
        past_the_walk("<x/>x"),
    };
    for (const auto& rows : kinds) {
        limits.walk_events = &rows == &kinds[0] ? rt::sheet::max_walk_events : std::uint64_t{1} << 20;
        write_large([&rows](const Put& put) {
            put("<row r=\"1\"><c><v>7</v></c></row>");
            rows(put);
        });
        ASSERT_LT(std::filesystem::file_size(path()), 4u << 20);
        const Answer a = read();
        EXPECT_FALSE(a.ok);
        EXPECT_TRUE(a.rows.empty());
        EXPECT_EQ(rt::sheet::reason(Reason::too_large), a.error);
    }
}

// What a workbook keeps, or what its writer dresses it in, is no matter to
// the count of what the parser walks: shared strings with a phonetic run,
// xml:space, a rich run's format, or plain, beside a sheet of one row; a
// sheet of inline strings; rows of values bordered by formatted empty cells
// out to column Z, and such rows without the values; empty shared strings.
// With what an open and a read may walk together lowered to 100,000, each is read
// whole; cells that hide empty elements are too large.
TEST_F(XlsxReader, WhatIsWalkedIsCountedWhateverIsKept) {
    limits.walk_events = 100000;
    const auto strings = [](const std::string& open, const std::string& close, int n) {
        std::string shared;
        for (int i = 0; i < n; ++i) shared += open + "n" + std::to_string(i) + close;
        return shared;
    };
    // `rows` rows, each of `values` cells from column A holding `value`,
    // the row's number, then formatted empty cells out to column Z.
    const auto bordered = [](int rows, int values, const std::string& value) {
        std::string data;
        for (int r = 1; r <= rows; ++r) {
            const std::string n = std::to_string(r);
            data += "<row r=\"" + n + "\" spans=\"1:26\" ht=\"15\" customHeight=\"1\">";
            for (int c = 0; c < 26; ++c) {
                const std::string ref = std::string(1, static_cast<char>('A' + c)) + n;
                data += c < values ? "<c r=\"" + ref + "\" s=\"2\">" + value + "<v>" + n + "</v></c>"
                                   : "<c r=\"" + ref + "\" s=\"2\"/>";
            }
            data += "</row>";
        }
        return data;
    };
    std::string inline_rows, inline_last = "400:";
    for (int r = 1; r <= 400; ++r) {
        inline_rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 20; ++c)
            inline_rows += "<c r=\"" + std::string(1, static_cast<char>('A' + c)) + std::to_string(r) +
                           "\" s=\"0\" t=\"inlineStr\"><is><t>n" + std::to_string(r) + "</t></is></c>";
        inline_rows += "</row>";
    }
    for (int c = 1; c <= 20; ++c) inline_last += " " + std::to_string(c) + "=n400";
    const std::string last_string = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5999</v></c></row>";
    const std::string rich = "<si><r><rPr><sz val=\"11\"/><rFont val=\"SimSun\"/><family val=\"3\"/>"
                             "<charset val=\"134\"/></rPr><t>";
    struct Case {
        const char* what;
        std::string data, shared;
        bool too_large;
        std::size_t rows;
        std::string last;
    };
    const Case cases[] = {
        {"6,000 shared strings with a phonetic run", last_string,
         strings("<si><t>", "</t><phoneticPr fontId=\"1\" type=\"noConversion\"/></si>", 6000), false, 1, "1: 1=n5999"},
        {"6,000 shared strings of xml:space", last_string, strings("<si><t xml:space=\"preserve\">", "</t></si>", 6000),
         false, 1, "1: 1=n5999"},
        {"6,000 plain shared strings", last_string, strings("<si><t>", "</t></si>", 6000), false, 1, "1: 1=n5999"},
        {"6,000 shared strings in a rich run", last_string, strings(rich, "</t></r></si>", 6000), false, 1,
         "1: 1=n5999"},
        {"400 rows of 20 inline strings", inline_rows, "", false, 400, inline_last},
        {"600 rows of 8 values bordered out to Z", bordered(600, 8, ""), "", false, 600,
         "600: 1=600 2=600 3=600 4=600 5=600 6=600 7=600 8=600"},
        {"1,000 rows of formatted empty cells alone", bordered(1000, 0, ""), "", false, 0, ""},
        {"20,000 empty shared strings", last_string, repeat("<si/>", 20000), false, 0, ""},
        {"cells hiding 30 empty elements each", bordered(400, 10, repeat("<x/>", 30)), "", true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.data, c.shared);
        const Answer a = read();
        if (c.too_large) {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(rt::sheet::reason(Reason::too_large), a.error);
            continue;
        }
        EXPECT_TRUE(a.ok) << a.error;
        EXPECT_EQ(c.rows, a.rows.size());
        if (!a.rows.empty()) {
            EXPECT_EQ(c.last, a.rows.back());
        }
    }
}
