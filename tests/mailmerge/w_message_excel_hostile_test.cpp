// Small workbooks that would make the mail-merge hold gigabytes: on either
// road the load is refused with the too-large reason in the box that shows
// the road's other load failures, the grid stays empty and the file's
// folder is not remembered.
#include "runtime/sheet/sheet_reason.h"
#include "tests/mailmerge/mailmerge_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One cell in each of `rows` rows, at `column` (from 1), over a heading in A1.
std::string column_cells(std::int32_t rows, const std::string& column) {
    std::string data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>mobile</t></is></c></row>";
    for (std::int32_t r = 2; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\"><c r=\"" + column + n + "\"><v>13800138000</v></c></row>";
    }
    return data;
}

} // namespace

TEST_F(MailMerge, WorkbooksThatWouldTakeGigabytesAreRefusedOnBothRoads) {
    // Each of 40,000 rows padded to column XFD is a copy of 625 MiB.
    fixtures::write_generated_xlsx(native("xfd.xlsx"), column_cells(40000, "XFD"));
    // Two cells, in the first and the last row: a copy of a million empty
    // lines, which the grid would make 27 million cells.
    fixtures::write_generated_xlsx(native("far.xlsx"),
                                   column_cells(1, "A") + "<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>");
    struct Case {
        const char* name;
        bool oledb;
    };
    w_message_excel& sheet = open_sheet();
    sheet.sle_sheetname.set_text("Data");
    for (const Case c : {Case{"xfd.xlsx", false}, Case{"far.xlsx", false}, Case{"far.xlsx", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.oledb ? " OLE DB" : " automation"));
        rt::SetProfileString(gnv_app->of_getappinifile(), "local_var", "FilePos", "");
        sheet.dw_list.ImportString("old row");
        sheet.cbx_unoffice.set_checked(c.oledb);
        load(sheet, c.name);
        EXPECT_EQ(0, sheet.dw_list.RowCount());
        EXPECT_EQ(std::vector<std::string>{"读取文件 " + shown_path(c.name) + "\n" +
                                           rt::sheet::reason(rt::sheet::Reason::too_large)},
                  box_texts());
        EXPECT_EQ(c.oledb ? dir.program() : std::string(), ini("local_var", "FilePos"));
    }
}

// A FIFO chosen in 导入Excel, through a link the dialog lists to a hidden
// one: on either road the box for a file that cannot be opened comes at
// once, never an open that waits for a writer (an alarm ends the test
// program if one does).
TEST_F(MailMerge, AFifoChosenAsAWorkbookIsAnsweredAtOnce) {
    ASSERT_EQ(::mkfifo(native(".list.xlsx").c_str(), 0644), 0);
    std::filesystem::create_symlink(".list.xlsx", native("list.xlsx"));
    w_message_excel& sheet = open_sheet();
    sheet.sle_sheetname.set_text("Data");
    for (const bool oledb : {false, true}) {
        SCOPED_TRACE(oledb ? "OLE DB" : "automation");
        sheet.cbx_unoffice.set_checked(oledb);
        ::alarm(30);
        load(sheet, "list.xlsx");
        ::alarm(0);
        EXPECT_EQ(0, sheet.dw_list.RowCount());
        const std::vector<std::string> texts = box_texts();
        ASSERT_EQ(1u, texts.size());
        EXPECT_EQ(0u, texts[0].find("读取文件 " + shown_path("list.xlsx") + "\n"));
        EXPECT_NE(std::string::npos, texts[0].find(rt::sheet::reason(rt::sheet::Reason::cannot_open)));
    }
}
