// What the .xlsx reader lets the parser walk: as much as a part holds at
// the density writers write it, whatever it keeps, and nothing denser.
// Lists as LibreOffice, an office program and one padding writer make them
// read whole with every cell as written, with the count's floor lowered so
// that a list of thousands of rows shows what one of a hundred thousand
// meets; filler hidden in what a read keeps is too large.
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
    // open or the read gave, under a floor of 64 events.
    std::vector<std::string> read(std::string& error) const {
        rt::sheet::ReadLimits low;
        low.walk_floor_events = 64;
        std::vector<std::string> out;
        auto book = rt::sheet::Workbook::open(path().string(), error, rt::sheet::CellText::value, low);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::lists::List list = fixtures::lists::list_of(c.form, c.rows);
        fixtures::write_generated_xlsx(path(), list.data, list.shared);
        std::string error;
        EXPECT_EQ(list.rows, read(error));
        EXPECT_EQ("", error);
    }
}

// Empty elements in what is kept, past the count's floor: cells that all
// name one column of one row, shared strings, and rows of 27 cells, each
// hiding 13; and texts between empty elements, which cost the parser an
// element's time for a byte each.
TEST_F(XlsxWalk, FillerDenserThanAnyWriterIsTooLarge) {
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
        EXPECT_TRUE(read(error).empty());
        EXPECT_EQ(rt::sheet::reason(Reason::too_large), error);
    }
}

} // namespace
