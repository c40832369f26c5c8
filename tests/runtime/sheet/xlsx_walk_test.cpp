// What the .xlsx reader lets the parser walk: each thing it does once, over
// all the parts of an open or of a read, whatever it keeps. Lists as
// LibreOffice, an office program, openpyxl, ExcelJS, SheetJS, a Java tool,
// lxml and one padding writer make them read whole with every cell as
// written; filler past what an open or a read may walk (lowered so that a
// small file shows it) is too large.
#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/runtime/sheet/written_lists.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fixtures::lists::Form;
using rt::sheet::Reason;

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct XlsxWalk : ::testing::Test {
    testing_support::TempProgramFolder dir;
    std::filesystem::path path() const { return dir.native() / "list.xlsx"; }

    // The first sheet's rows "row: column=text ...", or the reason the
    // open or the read gave, under `limits`.
    std::vector<std::string> read(std::string& error, const rt::sheet::ReadLimits& limits = {}) const {
        std::vector<std::string> out;
        auto book = rt::sheet::Workbook::open(path().string(), error, rt::sheet::CellText::value, limits);
        if (!book) return out;
        rt::sheet::SheetRows kept;
        if (!rt::sheet::read_rows(*book, 0, kept, error)) return out;
        for (const auto& r : kept.rows) {
            std::string line = std::to_string(r.number) + ":";
            for (const auto& c : r.cells) line += " " + std::to_string(c.column) + "=" + c.text;
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(XlsxWalk, ListsAsWritersMakeThemReadWithEveryCellAsWritten) {
    struct Case {
        const char* what;
        Form form;
        int rows;
    };
    const Case cases[] = {
        {"a customer list saved by LibreOffice, its mixed texts in runs per script", Form::libreoffice_customers, 2000},
        {"names partly formatted in two runs", Form::two_runs, 4000},
        {"names partly formatted in three runs", Form::three_runs, 3000},
        {"addresses with a phonetic guide on each character", Form::phonetic_guides, 1000},
        {"indexes, numbers and truth values padded with blanks", Form::padded_values, 300},
        {"a message list saved by openpyxl, each Chinese character a reference", Form::openpyxl_messages, 3000},
        {"orders with a JSON column saved by ExcelJS", Form::exceljs_orders, 8000},
        {"orders with a JSON column saved by SheetJS", Form::sheetjs_orders, 8000},
        {"27 columns of digits written back by a Java tool, a line break before each element",
         Form::java_indented_numbers, 3000},
        {"a message list whose parts lxml declared in ASCII", Form::ascii_declared, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::lists::List list = fixtures::lists::list_of(c.form, c.rows);
        fixtures::write_generated_xlsx(path(), list.data, list.shared, list.change);
        std::string error;
        EXPECT_EQ(list.rows, read(error));
        EXPECT_EQ("", error);
    }
}

// Empty elements in what is kept, past what a read (or an open) may walk,
// lowered to 2^15: cells that all name one column of one row, shared
// strings, and rows of 27 cells, each hiding 13; and texts between empty
// elements.
TEST_F(XlsxWalk, FillerPastWhatAReadMayWalkIsTooLarge) {
    rt::sheet::ReadLimits low;
    low.walk_events = 1 << 15;
    const std::string hidden = repeat("<x/>", 13);
    std::string one_row, rows;
    for (int i = 0; i < 3000; ++i) one_row += "<c r=\"A1\">" + hidden + "<v>" + std::to_string(i) + "</v></c>";
    for (int r = 1; r <= 150; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 27; ++c) rows += "<c>" + hidden + "<v>1</v></c>";
        rows += "</row>";
    }
    struct Case {
        const char* what;
        std::string data, shared;
    };
    const Case cases[] = {
        {"3,000 cells in A1, each hiding empty elements", "<row r=\"1\">" + one_row + "</row>", ""},
        {"3,000 shared strings, each hiding empty elements", "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>",
         repeat("<si><t>n</t>" + hidden + "</si>", 3000)},
        {"150 rows of 27 cells, each hiding empty elements", rows, ""},
        {"texts between empty elements", "<row r=\"1\"><c><v>1</v></c>" + repeat("<x/>,", 20000) + "</row>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::write_generated_xlsx(path(), c.data, c.shared);
        std::string error;
        EXPECT_TRUE(read(error, low).empty());
        EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
    }
}

} // namespace

// What costs the parser more than its events: a part of more distinct names
// than any writer uses (elements, attributes, prefixes; in a sheet or in
// the shared strings), each new one a walk of its name table, is too large,
// while 900 read; and a tag's attributes weigh each pair the parser checks
// for doubles, so that with a read allowed 2^16 events 48,000 attributes
// in tags of 256 are too large, and as many in tags of 16 read.
TEST_F(XlsxWalk, ManyDistinctNamesAndWideTagsAreTooLarge) {
    const auto names = [](int n, const std::string& before, const std::string& after) {
        std::string out;
        for (int i = 0; i < n; ++i) out += before + std::to_string(i) + after;
        return out;
    };
    const auto prefixes = [](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += "<p" + std::to_string(i) + ":x xmlns:p" + std::to_string(i) + "=\"u\"/>";
        return out;
    };
    const auto tags = [](int n, int attributes) {
        std::string tag = "<x";
        for (int a = 0; a < attributes; ++a) tag += " a" + std::to_string(a) + "=\"\"";
        return repeat(tag + "/>", n);
    };
    const std::string cell = "<row r=\"1\"><c><v>1</v></c>", string_cell = "<row r=\"1\"><c t=\"s\"><v>0</v></c></row>";
    rt::sheet::ReadLimits low;
    low.walk_events = 1 << 16;
    struct Case {
        const char* what;
        std::string data, shared;
        rt::sheet::ReadLimits limits;
        bool too_large;
    };
    const Case cases[] = {
        {"900 element names in a sheet", cell + names(900, "<n", "/>") + "</row>", "", {}, false},
        {"1,100 element names in a sheet", cell + names(1100, "<n", "/>") + "</row>", "", {}, true},
        {"1,100 attribute names in a sheet", cell + names(1100, "<x a", "=\"\"/>") + "</row>", "", {}, true},
        {"1,100 prefixes in a sheet", cell + prefixes(1100) + "</row>", "", {}, true},
        {"1,100 element names in the shared strings",
         string_cell,
         "<si><t>x</t>" + names(1100, "<n", "/>") + "</si>",
         {},
         true},
        {"188 tags of 256 attributes", cell + tags(188, 256) + "</row>", "", low, true},
        {"3,000 tags of 16 attributes", cell + tags(3000, 16) + "</row>", "", low, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::write_generated_xlsx(path(), c.data, c.shared);
        std::string error;
        const std::vector<std::string> rows = read(error, c.limits);
        if (c.too_large) {
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
        } else {
            EXPECT_EQ((std::vector<std::string>{"1: 1=1"}), rows) << error;
        }
    }
}
