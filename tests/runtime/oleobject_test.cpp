// The automation stand-in and the OLE DB driver over the worksheet readers.
#include "runtime/datastore.h"
#include "runtime/oledb_driver.h"
#include "runtime/oleobject.h"
#include "runtime/path.h"
#include "runtime/services.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/transaction.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

TEST(ExcelStandIn, CopiesRowsWithoutTouchingTheClipboard) {
    testing_support::TempProgramFolder dir;
    // What the user copied last.
    testing_support::ScriptedClipboard user(std::string("the user's own text"));
    fixtures::write_generated_xlsx(dir.native() / "cells.xlsx",
                                   "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>a\tb\nc</t></is></c></row>"
                                   "<row r=\"5\"><c r=\"A5\"><v>7</v></c></row>");

    rt::OleObject ole;
    ASSERT_EQ(0, ole.ConnectToNewObject(" Excel.Application "));
    rt::ExcelApplication& app = ole.application();
    EXPECT_THROW(app.activesheet(), rt::OleError); // no workbook yet
    app.workbooks().open(dir.program() + "\\cells.xlsx");
    const auto used = app.activesheet().usedrange();
    EXPECT_EQ(3, used.row());
    EXPECT_EQ(3, used.rows().count());
    app.activesheet().range("5:2").cells().copy(); // either order
    // Row 2 and 4 are empty lines; a tab or line break inside a cell never splits it.
    EXPECT_EQ("\r\n\ta b c\r\n\r\n7\r\n", app.clipboard());
    EXPECT_THROW(app.activesheet().range("0:3"), rt::OleError);
    EXPECT_THROW(app.activesheet().range("A1:B2"), rt::OleError);
    app.set_cutcopymode(false);
    EXPECT_EQ("", app.clipboard());
    app.workbooks().close();
    app.quit();
    EXPECT_THROW(app.workbooks().open(dir.program() + "\\cells.xlsx"), rt::OleError);
    EXPECT_EQ("the user's own text", user.held.value_or(""));

    rt::set_ole_server_available("excel.application", false);
    rt::OleObject probe;
    EXPECT_EQ(-2, probe.ConnectToNewObject("excel.application"));
    EXPECT_THROW(probe.application(), rt::OleError);
    rt::set_ole_server_available("excel.application", true);
    EXPECT_EQ(-2, probe.ConnectToNewObject("word.application"));
}

// A damaged file names rows out of order, and one twice: no row is
// dropped, and the one written last wins.
TEST(ExcelStandIn, RowsOutOfOrderGoIntoRowOrder) {
    testing_support::TempProgramFolder dir;
    fixtures::write_generated_xlsx(
        dir.native() / "order.xlsx",
        "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"4\"><c r=\"A4\"><v>2</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>9</v></c></row><row r=\"4\"><c r=\"A4\"><v>8</v></c></row>"
        "<row r=\"6\"><c r=\"A6\"><v>3</v></c></row>");
    rt::OleObject ole;
    ASSERT_EQ(0, ole.ConnectToNewObject("excel.application"));
    rt::ExcelApplication& app = ole.application();
    app.workbooks().open(dir.program() + "\\order.xlsx");
    EXPECT_EQ(2, app.activesheet().usedrange().row());
    EXPECT_EQ(5, app.activesheet().usedrange().rows().count());
    app.activesheet().range("1:6").cells().copy();
    EXPECT_EQ("\r\n1\r\n9\r\n8\r\n\r\n3\r\n", app.clipboard());
    app.quit();
}

// Every row of the largest sheet holds one cell in its last column (XFD): a
// zip of about a hundred kilobytes. The stand-in keeps the cells where they
// are; padding every row to its last column would take 16 GiB, so copying
// them all is refused before any of it is made, while a few rows copy.
TEST(ExcelStandIn, CellsInTheLastColumnArePaddedOnlyWhenCopied) {
    testing_support::TempProgramFolder dir;
    std::string data;
    data.reserve(std::size_t{48} * rt::sheet::max_rows);
    for (std::int32_t r = 1; r <= rt::sheet::max_rows; ++r) {
        const std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\"><c r=\"XFD" + n + "\"><v>7</v></c></row>";
    }
    fixtures::write_generated_xlsx(dir.native() / "xfd.xlsx", data);
    data = std::string();

    rt::OleObject ole;
    ASSERT_EQ(0, ole.ConnectToNewObject("excel.application"));
    rt::ExcelApplication& app = ole.application();
    app.workbooks().open(dir.program() + "\\xfd.xlsx");
    EXPECT_EQ(1, app.activesheet().usedrange().row());
    EXPECT_EQ(rt::sheet::max_rows, app.activesheet().usedrange().rows().count());

    app.activesheet().range("2:4").cells().copy();
    const std::string line = std::string(rt::sheet::max_columns - 1, '\t') + "7\r\n";
    EXPECT_EQ(line + line + line, app.clipboard());
    try {
        app.activesheet().range("1:" + std::to_string(rt::sheet::max_rows)).cells().copy();
        ADD_FAILURE() << "a copy of 16 GiB was made";
    } catch (const rt::OleError& e) {
        EXPECT_EQ(rt::sheet::reason(rt::sheet::Reason::too_large), e.what());
    }
    EXPECT_EQ("", app.clipboard()); // nothing of the refused copy, nor of the one before
    app.quit();
}

TEST(OledbDriver, ConnectionQueryAndHeadings) {
    testing_support::TempProgramFolder dir;
    fixtures::write_xls(dir.native() / "pay.xls", {fixtures::salary_sheet()});
    const std::string path = dir.program() + "\\pay.xls";
    struct Case {
        std::string dbparm;
        bool connects;
    };
    const Case cases[] = {
        {"PROVIDER='Microsoft.ACE.OLEDB.12.0',DATASOURCE='" + path + "',PROVIDERSTRING='Excel 12.0;HDR=Yes;IMEX=1;'",
         true},
        {"PROVIDER='microsoft.jet.oledb.4.0',DATASOURCE='" + path + "'", true},
        {"PROVIDER='SQLOLEDB',DATASOURCE='" + path + "'", false},
        {"PROVIDER='Microsoft.Jet.OLEDB.4.0',DATASOURCE='" + dir.program() + "\\none.xls'", false},
    };
    for (const auto& c : cases) {
        rt::Transaction tr;
        tr.DBMS = "OLE DB";
        tr.DBParm = c.dbparm;
        tr.Connect();
        EXPECT_EQ(c.connects ? 0 : -1, tr.SQLCode) << c.dbparm;
        EXPECT_EQ(c.connects, tr.SQLErrText.empty()) << c.dbparm << " " << tr.SQLErrText;
    }

    rt::Transaction tr;
    tr.DBMS = "OLE DB";
    tr.DBParm = cases[0].dbparm;
    tr.Connect();
    std::string err;
    EXPECT_EQ("", tr.SyntaxFromSQL("select a from [工资表$]", "style(type=grid)", err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ("", tr.SyntaxFromSQL("select * from [Nope$] ", "style(type=grid)", err));
    const std::string syntax = tr.SyntaxFromSQL("select * from [工资表$] ", "style(type=grid)", err);
    ASSERT_FALSE(syntax.empty()) << err;
    rt::DataStore ds;
    ASSERT_EQ(1, ds.Create(syntax, err)) << err;
    ds.SetTransObject(tr);
    ASSERT_EQ(2, ds.Retrieve());
    EXPECT_EQ("6", ds.Describe("datawindow.column.count")); // to the last used column, the heading row included
    EXPECT_EQ("入职日期", ds.Describe(ds.Describe("#5.name") + "_t.Text"));
    EXPECT_EQ("13800138000", ds.GetItemString(1, 2).value_or(""));
    EXPECT_FALSE(ds.GetItemString(1, 4)); // the empty deduction cell
    EXPECT_EQ("2023-12-31 10:30:00", ds.GetItemString(2, 5).value_or(""));

    std::string sheet;
    EXPECT_TRUE(rt::oledb_sheet_of_query(" SELECT * FROM [Sheet1$]  ", sheet));
    EXPECT_EQ("Sheet1", sheet);
    EXPECT_FALSE(rt::oledb_sheet_of_query("select * from [Sheet1]", sheet));
}

// The rows the driver hands out are as wide as the sheet: one stray cell in
// the last column makes each row 16,384 cells. Rows that would pass the
// workbook's budget so are refused as too large, before any is handed out.
TEST(OledbDriver, RowsPaddedPastTheBudgetAreRefused) {
    testing_support::TempProgramFolder dir;
    // 16,384 cells a row: 50 rows more than the budget's 512 MiB take.
    const auto rows = static_cast<int>((std::size_t{512} << 20) / (16384 * sizeof(rt::Any))) + 50;
    std::string data = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"XFD1\"><v>2</v></c></row>";
    for (int r = 2; r <= rows; ++r) data += "<row r=\"" + std::to_string(r) + "\"><c><v>3</v></c></row>";
    fixtures::write_generated_xlsx(dir.native() / "wide.xlsx", data);
    rt::Transaction tr;
    tr.DBMS = "OLE DB";
    tr.DBParm = "PROVIDER='Microsoft.ACE.OLEDB.12.0',DATASOURCE='" + dir.program() + "\\wide.xlsx'";
    tr.Connect();
    ASSERT_EQ(0, tr.SQLCode) << tr.SQLErrText;
    std::string err;
    const std::string syntax = tr.SyntaxFromSQL("select * from [Data$]", "style(type=grid)", err);
    rt::DataStore ds;
    ASSERT_EQ(1, ds.Create(syntax, err)) << err;
    ds.SetTransObject(tr);
    EXPECT_EQ(-1, ds.Retrieve());
    EXPECT_EQ(rt::sheet::reason(rt::sheet::Reason::too_large), tr.SQLErrText);
    EXPECT_EQ(0, ds.RowCount());
}
