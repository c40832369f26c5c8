// Lists as the writers clerks use make them, loaded into the mail-merge grid
// on both roads with every cell as written: a customer list saved by
// LibreOffice, whose texts that mix Chinese with digits or Latin letters
// are rich-text runs, one for each change of script; a list whose shared
// strings' indexes, numbers and truth values one writer pads with blanks;
// a message list saved by openpyxl (each Chinese character a reference), or
// by lxml in parts declared ASCII; orders with a JSON column saved by
// ExcelJS and by SheetJS ("&quot;"); and digits a Java tool wrote back with
// a line break before each element.
#include "tests/mailmerge/mailmerge_fixture.h"
#include "tests/runtime/sheet/written_lists.h"

namespace {

// The grid's lines of a list's rows: cells joined by "|".
std::vector<std::string> lines_of(const std::vector<std::vector<std::string>>& texts, std::size_t from) {
    std::vector<std::string> lines;
    for (std::size_t r = from; r < texts.size(); ++r) {
        std::string line;
        for (std::size_t c = 0; c < texts[r].size(); ++c) line += (c ? "|" : "") + texts[r][c];
        lines.push_back(line);
    }
    return lines;
}

} // namespace

TEST_F(MailMerge, ListsAsWritersMakeThemLoadWithEveryCellAsWritten) {
    using fixtures::lists::Form;
    struct Case {
        const char* name;
        Form form;
        int rows;
    };
    w_message_excel& sheet = open_sheet();
    sheet.sle_sheetname.set_text("Data");
    for (const Case c :
         {Case{"customers.xlsx", Form::libreoffice_customers, 1500}, Case{"padded.xlsx", Form::padded_values, 200},
          Case{"messages.xlsx", Form::openpyxl_messages, 3000}, Case{"ascii.xlsx", Form::ascii_declared, 3},
          Case{"exceljs.xlsx", Form::exceljs_orders, 8000}, Case{"sheetjs.xlsx", Form::sheetjs_orders, 8000},
          Case{"indented.xlsx", Form::java_indented_numbers, 3000}}) {
        const fixtures::lists::List list = fixtures::lists::list_of(c.form, c.rows);
        fixtures::write_generated_xlsx(native(c.name), list.data, list.shared, list.change);
        for (const bool oledb : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (oledb ? " OLE DB" : " automation"));
            // Automation from the first row: every row; OLE DB: the first
            // names the columns.
            sheet.cbx_firtrow.set_checked(true);
            sheet.cbx_unoffice.set_checked(oledb);
            load(sheet, c.name);
            EXPECT_EQ(lines_of(list.texts, oledb ? 1 : 0), grid(sheet.dw_list));
            EXPECT_TRUE(box_texts().empty());
        }
    }
}
