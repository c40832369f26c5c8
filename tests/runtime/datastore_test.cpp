/*
 * Exercises the runtime's DataStore from the outside: typed cell reads and writes, row insert,
 * delete and selection, text import from strings, files and the clipboard, RowsCopy, ShareData,
 * Describe and Modify, named data objects, Retrieve through a registered DBMS, row observers and
 * column naming. The helpers in the first anonymous namespace build the data objects the stores
 * are made from, and `texts` flattens a column so one comparison checks a whole column. Most tests
 * build their own stores. `register_dataobject` and `register_dbms` add names that later lookups
 * in the same run can find.
 */
#include "runtime/datastore.h"
#include "runtime/dwsyntax.h"
#include "runtime/registry.h"
#include "runtime/transaction.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using rt::Any;
using rt::ColType;
using rt::DataObject;
using rt::DataStore;

namespace {

// Headers are the column name plus " header", so Describe can read "s header" back as the text of
// "s_t".
rt::ColumnDef col(const std::string& name, ColType type, int length = 0) {
    rt::ColumnDef c = rt::Column(name, type, length);
    c.header = name + " header";
    return c;
}

// One char column "mobile"; the default length 11 holds exactly an 11-digit mobile number, and
// tests pass 0 where they want no length limit.
DataObject list_object(int length = 11) {
    DataObject o;
    o.name = "d_list";
    o.columns = {col("mobile", ColType::Char, length)};
    return o;
}

// One column per ColType, in this order, so "#2" is "n", "#11" is "t" and the column count reads
// back as 11; "s" is char(5) and "dec" has 2 as its length argument.
DataObject typed_object() {
    DataObject o;
    o.name = "d_typed";
    o.columns = {col("s", ColType::Char, 5),   col("n", ColType::Number),   col("l", ColType::Long),
                 col("u", ColType::ULong),     col("i", ColType::Int),      col("dec", ColType::Decimal, 2),
                 col("r", ColType::Real),      col("dbl", ColType::Double), col("d", ColType::Date),
                 col("dt", ColType::DateTime), col("t", ColType::Time)};
    return o;
}

// Null cells become "<null>", so an expectation can tell a null cell from an empty or blank one.
std::vector<std::string> texts(const DataStore& ds, const std::string& column) {
    std::vector<std::string> out;
    for (const rt::nstring& s : ds.column_strings(column)) out.push_back(s ? *s : "<null>");
    return out;
}

} // namespace

// ---- typed cells ---------------------------------------------------------------

TEST(DataStoreCells, EachTypeReadsBackThroughItsAccessor) {
    DataStore ds(typed_object());
    ASSERT_EQ(1, ds.InsertRow(0));
    // The column is written as "S" and read back as "s", so column names match without regard to
    // case.
    EXPECT_EQ(1, ds.SetItem(1, "S", Any("abc")));
    EXPECT_EQ(1, ds.SetItem(1, "n", Any(2.5)));
    EXPECT_EQ(1, ds.SetItem(1, "l", Any(-7.9))); // cut toward zero
    // 4000000000 is above the signed 32-bit range but is accepted by the unsigned long column.
    EXPECT_EQ(1, ds.SetItem(1, "u", Any(4000000000.0)));
    EXPECT_EQ(1, ds.SetItem(1, "i", Any(123)));
    EXPECT_EQ(1, ds.SetItem(1, "dec", Any(*rt::decimal::parse("-1234.50"))));
    EXPECT_EQ(1, ds.SetItem(1, "r", Any(0.125f)));
    EXPECT_EQ(1, ds.SetItem(1, "dbl", Any(1e300)));
    EXPECT_EQ(1, ds.SetItem(1, "d", Any(rt::Date{2017, 6, 1})));
    EXPECT_EQ(1, ds.SetItem(1, "dt", Any(rt::Date{2017, 6, 1}))); // a date is midnight of that day
    EXPECT_EQ(1, ds.SetItem(1, "t", Any(rt::Time{23, 59, 58, 0})));

    EXPECT_EQ("abc", ds.GetItemString(1, "s"));
    EXPECT_EQ(2.5, ds.GetItemNumber(1, "n"));
    // -7.9 was written, so the long column truncated it toward zero instead of rounding it to -8.
    EXPECT_EQ(-7.0, ds.GetItemNumber(1, "l"));
    EXPECT_EQ(4000000000.0, ds.GetItemNumber(1, "u"));
    EXPECT_EQ(123.0, ds.GetItemNumber(1, "i"));
    // The value was parsed from "-1234.50"; its text form drops the trailing zero.
    EXPECT_EQ("-1234.5", rt::String(*ds.GetItemDecimal(1, "dec")));
    EXPECT_EQ(0.125, ds.GetItemNumber(1, "r"));
    EXPECT_EQ(1e300, ds.GetItemNumber(1, "dbl"));
    EXPECT_EQ((rt::Date{2017, 6, 1}), ds.GetItemDate(1, "d"));
    EXPECT_EQ("2017-06-01 00:00:00", rt::String(*ds.GetItemDateTime(1, "dt")));
    EXPECT_EQ((rt::Time{23, 59, 58, 0}), ds.GetItemTime(1, "t"));
    // A whole-number column reads as a decimal too; a text column does not.
    EXPECT_EQ("-7", rt::String(*ds.GetItemDecimal(1, "l")));
    // Typed getters do not convert across kinds: a number getter on a text column, and the
    // reverse, answer null.
    EXPECT_EQ(rt::null, ds.GetItemNumber(1, "s"));
    EXPECT_EQ(rt::null, ds.GetItemString(1, "n"));
}

TEST(DataStoreCells, ValuesTheColumnRejectsAnswerMinusOneAndChangeNothing) {
    DataStore ds(typed_object());
    ds.InsertRow(0);
    ds.SetItem(1, "s", Any("ok"));
    ds.SetItem(1, "i", Any(5));
    // Every case must fail with -1 and leave the earlier "ok" and 5 in place, which the two reads
    // after the loop check.
    const struct {
        const char* column;
        Any value;
    } cases[] = {
        {"s", Any("toolong")},            // six bytes into char(5)
        {"s", Any("汉字汉")},             // six bytes of GBK, three characters
        {"s", Any(12)},                   // a number into a text column
        {"i", Any(40000)},                // beyond a 16-bit int
        {"u", Any(-1)},                   // below an unsigned long
        {"l", Any("12")},                 // a text into a number column
        {"d", Any(rt::Time{1, 2, 3, 0})}, // a time into a date column
        {"t", Any(rt::Date{2017, 1, 1})},
        {"dec", Any(1e40)}, // past the 38 digits of a decimal
    };
    for (const auto& c : cases) EXPECT_EQ(-1, ds.SetItem(1, c.column, c.value)) << c.column;
    EXPECT_EQ("ok", ds.GetItemString(1, "s"));
    EXPECT_EQ(5.0, ds.GetItemNumber(1, "i"));
    // Two double-byte characters plus one ASCII byte are 2+2+1 = 5 bytes, so char(5) counts bytes,
    // not characters.
    EXPECT_EQ(1, ds.SetItem(1, "s", Any("汉字a"))); // five bytes fit
    // Null is accepted even by the text column that refused a number, and reads back as null.
    EXPECT_EQ(1, ds.SetItem(1, "s", rt::null));     // null goes into any column
    EXPECT_EQ(rt::null, ds.GetItemString(1, "s"));
}

TEST(DataStoreCells, RowsAndColumnsOutOfRangeReadNullAndWriteMinusOne) {
    // Two rows are imported, so rows 1 and 2 are valid and every row in the loop is out of range.
    DataStore ds(list_object());
    ds.ImportString("13800000001\n13800000002");
    for (std::int32_t row : {0, -1, 3, 1000000}) {
        EXPECT_EQ(rt::null, ds.GetItemString(row, "mobile")) << row;
        EXPECT_EQ(rt::null, ds.GetItemNumber(row, 1)) << row;
        EXPECT_EQ(rt::null, ds.GetItemDate(row, 1)) << row;
        EXPECT_EQ(-1, ds.SetItem(row, "mobile", Any("x"))) << row;
        // DeleteRow(0) means the current row and succeeds, so row 0 is replaced by -1 to test a
        // failing delete.
        EXPECT_EQ(-1, ds.DeleteRow(row == 0 ? -1 : row)) << row;
    }
    EXPECT_EQ(rt::null, ds.GetItemString(1, "nosuch"));
    // Column index 2 is past the single column.
    EXPECT_EQ(rt::null, ds.GetItemString(1, 2));
    EXPECT_EQ(-1, ds.SetItem(1, "nosuch", Any("x")));
    // With two rows, inserting at 4 fails and no row is added.
    EXPECT_EQ(-1, ds.InsertRow(4));
    EXPECT_EQ(2, ds.RowCount());
}

TEST(DataStoreRows, InsertDeleteAndTheCurrentRow) {
    DataStore ds(list_object());
    // An empty store has no current row, so GetRow answers 0; an import makes row 1 current.
    EXPECT_EQ(0, ds.GetRow());
    ds.ImportString("a\nb\nc");
    EXPECT_EQ(1, ds.GetRow());
    // InsertRow(n) puts a null row before row n and answers its number; the import test above
    // shows InsertRow(0) appending.
    EXPECT_EQ(2, ds.InsertRow(2));
    ds.SetItem(2, "mobile", Any("new"));
    EXPECT_EQ((std::vector<std::string>{"a", "new", "b", "c"}), texts(ds, "mobile"));
    // After the insert the order is a, new, b, c, so row 3 is "b", which DeleteRow(0) then
    // removes.
    EXPECT_EQ(1, ds.SetRow(3));
    EXPECT_EQ(1, ds.DeleteRow(0)); // 0 is the current row
    EXPECT_EQ((std::vector<std::string>{"a", "new", "c"}), texts(ds, "mobile"));
    // Row 2 is "new"; deleting row 1 ("a") moves it to row 1 with its mark.
    EXPECT_EQ(1, ds.SelectRow(2, true));
    ds.DeleteRow(1);
    EXPECT_TRUE(ds.IsSelected(1)); // the mark moves with its row
    // Row 0 with false clears the selection of every row.
    EXPECT_EQ(1, ds.SelectRow(0, false));
    EXPECT_FALSE(ds.IsSelected(1));
    EXPECT_EQ(-1, ds.SelectRow(3, true));
    // Reset drops all rows and leaves no current row.
    ds.Reset();
    EXPECT_EQ(0, ds.RowCount());
    EXPECT_EQ(0, ds.GetRow());
}

// ---- text import -----------------------------------------------------------------

TEST(DataStoreImport, LinesAndFields) {
    // Each case imports into a fresh store; result is the number of rows added or a negative
    // rt::import code, and mobiles is the whole column afterwards.
    const struct {
        const char* name;
        std::string text;
        std::int32_t result;
        std::vector<std::string> mobiles;
    } cases[] = {
        {"lf", "1\n2\n3\n", 3, {"1", "2", "3"}},
        {"crlf", "1\r\n2\r\n3\r\n", 3, {"1", "2", "3"}},
        {"lone cr", "1\r2\r3", 3, {"1", "2", "3"}},
        {"last line without break", "1\n2", 2, {"1", "2"}},
        {"blank lines give null rows", "1\n\n   \n2\n", 4, {"1", "<null>", "   ", "2"}},
        {"a lone line break", "\n", 1, {"<null>"}},
        {"first tab field only", "1\tname\textra\n\t2", 2, {"1", "<null>"}},
        {"commas stay in one row", "13800000001,13800000002", 1, {"13800000001,13800000002"}},
        {"gbk text whole", "号码一\t号码二", 1, {"号码一"}},
        {"quotes are data", "\"1\"", 1, {"\"1\""}},
        {"empty text", "", rt::import::no_rows, {}},
        {"nul byte", std::string("1\n\0\n2", 5), rt::import::not_text, {}},
    };
    for (const auto& c : cases) {
        // Length 30 is long enough for every field in the cases, so only line breaks, tabs and bad
        // bytes decide the result.
        DataStore ds(list_object(30));
        EXPECT_EQ(c.result, ds.ImportString(c.text)) << c.name;
        EXPECT_EQ(c.mobiles, texts(ds, "mobile")) << c.name;
    }
}

TEST(DataStoreImport, AFieldThatDoesNotFitImportsNothing) {
    // Length 11: the 12-digit middle line does not fit, so the whole second import is refused and
    // only the first row stays.
    DataStore ds(list_object(11));
    ds.ImportString("13800000000");
    EXPECT_EQ(rt::import::invalid_input, ds.ImportString("13800000001\n138000000012\n13800000003"));
    EXPECT_EQ((std::vector<std::string>{"13800000000"}), texts(ds, "mobile"));

    DataObject o;
    o.name = "d_mixed";
    o.columns = {col("name", ColType::Char, 10), col("amount", ColType::Long), col("day", ColType::Date)};
    DataStore mixed(o);
    // In the second line " -3 " parses as -3 despite its spaces, and the empty field after the
    // last tab leaves the date null.
    EXPECT_EQ(2, mixed.ImportString("a\t12\t2017-06-01\nb\t -3 \t"));
    EXPECT_EQ(-3.0, mixed.GetItemNumber(2, "amount"));
    EXPECT_EQ(rt::null, mixed.GetItemDate(2, "day"));
    // Unlike SetItem, which truncates a double into a long column, an import refuses "12.5" for a
    // long column.
    EXPECT_EQ(rt::import::invalid_input, mixed.ImportString("c\t12.5"));
    // Month 13 is not a date, so this line is refused too and the store keeps its two rows.
    EXPECT_EQ(rt::import::invalid_input, mixed.ImportString("c\t1\t2017-13-01"));
    EXPECT_EQ(2, mixed.RowCount());
}

TEST(DataStoreImport, FilesAppendAndBadFilesAnswerTheirCode) {
    // The folder stands in as the program folder, so bare names such as "lf.txt" resolve inside
    // it.
    testing_support::TempProgramFolder folder;
    folder.write("lf.txt", "13800000001\n13800000002\n");
    folder.write("crlf.txt", "13800000003\r\n13800000004");
    folder.write("empty.txt", "");
    folder.write("sheet.xls", std::string("\xD0\xCF\x11\xE0\0\0\0\0", 8));
    std::filesystem::create_directory(folder.native() / "dir");
    DataStore ds(list_object());
    EXPECT_EQ(2, ds.ImportFile(std::string("lf.txt")));
    // A full path is accepted as well; each successful import appends to the rows already there.
    EXPECT_EQ(2, ds.ImportFile(folder.program() + "\\crlf.txt"));
    EXPECT_EQ((std::vector<std::string>{"13800000001", "13800000002", "13800000003", "13800000004"}),
              texts(ds, "mobile"));
    EXPECT_EQ(rt::import::empty_source, ds.ImportFile(std::string("empty.txt")));
    EXPECT_EQ(rt::import::not_text, ds.ImportFile(std::string("sheet.xls")));
    EXPECT_EQ(rt::import::cannot_open, ds.ImportFile(std::string("missing.txt")));
    // A directory cannot be opened as a file, so it answers the same code as a missing file.
    EXPECT_EQ(rt::import::cannot_open, ds.ImportFile(std::string("dir")));
    EXPECT_EQ(rt::import::invalid_argument, ds.ImportFile(rt::null));
    EXPECT_EQ(rt::import::invalid_argument, ds.ImportString(rt::null));
    // None of the failed imports added or removed a row.
    EXPECT_EQ(4, ds.RowCount());
}

TEST(DataStoreImport, Clipboard) {
    DataStore ds(list_object());
    // The scripted clipboard holds the given text for the lifetime of `clip`; setting `held` to
    // null empties it.
    testing_support::ScriptedClipboard clip("1\r\n2\r\n");
    EXPECT_EQ(2, ds.ImportClipboard());
    clip.held = rt::null;
    EXPECT_EQ(rt::import::empty_source, ds.ImportClipboard());
    EXPECT_EQ(2, ds.RowCount());
}

// A paste has a number file's bounds: a line longer than a file may hold
// is refused, whatever ends it, and the rows there stay; a line of exactly
// that many bytes still pastes into a column of any length.
TEST(DataStoreImport, APastedLineHasTheFileBound) {
    // rt::import::max_line_bytes is the longest line a paste may hold.
    constexpr std::size_t cap = rt::import::max_line_bytes;
    const std::string numbers = "13800138000\r\n13900139000\r\n";
    const struct {
        const char* name;
        std::string text;
        std::int32_t result;
    } cases[] = {
        {"at the bound", numbers + std::string(cap, '7'), 3},
        {"past the bound", numbers + std::string(cap + 1, '7'), rt::import::too_large},
        {"past the bound first", std::string(cap + 1, '7') + "\r\n" + numbers, rt::import::too_large},
        {"lone cr", "1\r" + std::string(cap + 1, '7') + "\r2", rt::import::too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Length 0 puts no limit on the column, so only the line bound can refuse a case.
        DataStore ds(list_object(0));
        ASSERT_EQ(1, ds.InsertRow(0));
        testing_support::ScriptedClipboard clip(c.text);
        EXPECT_EQ(c.result, ds.ImportClipboard());
        // One row is inserted before each paste; max turns a negative code into zero rows added,
        // so "at the bound" expects 1 + 3 = 4 rows and every refused paste expects 1.
        EXPECT_EQ(1 + std::max(c.result, 0), ds.RowCount());
    }
}

// ---- RowsCopy and ShareData ------------------------------------------------------------

TEST(DataStoreRowsCopy, Ranges) {
    // Each case copies source rows start through end into a fresh target holding "x", before
    // target row `before`. For example {4, 4000, 1}: end is clamped to 5, so rows "4" and "5" go
    // in front of "x".
    const struct {
        std::int32_t start, end, before;
        int result;
        std::vector<std::string> target;
    } cases[] = {
        {1, 2, 1, 1, {"1", "2", "x"}},
        {2, 3, 2, 1, {"x", "2", "3"}},
        {4, 4000, 1, 1, {"4", "5", "x"}}, // an end past the last row copies to the last
        {5, 5, 99, 1, {"x", "5"}},        // a row past the target's last appends
        {6, 6, 1, -1, {"x"}},             // start past the last row
        {0, 2, 1, -1, {"x"}},
        {3, 2, 1, -1, {"x"}}, // end before start
        {1, 1, 0, -1, {"x"}},
    };
    DataStore source(list_object());
    source.ImportString("1\n2\n3\n4\n5");
    for (const auto& c : cases) {
        DataStore target(list_object());
        target.ImportString("x");
        EXPECT_EQ(c.result, source.RowsCopy(c.start, c.end, target, c.before)) << c.start << "-" << c.end;
        EXPECT_EQ(c.target, texts(target, "mobile")) << c.start << "-" << c.end;
    }
    EXPECT_EQ(5, source.RowCount());
    // Copying rows 1-2 into the source itself before row 1 gives 1, 2, then the original five
    // rows.
    EXPECT_EQ(1, source.RowsCopy(1, 2, source, 1)); // into itself
    EXPECT_EQ((std::vector<std::string>{"1", "2", "1", "2", "3", "4", "5"}), texts(source, "mobile"));
    DataStore other(typed_object());
    // A target whose columns differ from the source's is refused.
    EXPECT_EQ(-1, source.RowsCopy(1, 1, other, 1));
}

TEST(DataStoreRowsCopy, TextIntoAShorterOrLongerColumn) {
    DataStore source(list_object(11));
    source.ImportString("1234\n13800000001");
    const struct {
        // Each target gets one column of this length; a single text too long for it refuses the
        // whole copy, so the length 4 case keeps only "x".
        int length; // of the target's column; 0 is unlimited
        int result;
        std::vector<std::string> target;
    } cases[] = {
        {4, -1, {"x"}}, // the second number does not fit
        {11, 1, {"1234", "13800000001", "x"}},
        {4000, 1, {"1234", "13800000001", "x"}},
        {0, 1, {"1234", "13800000001", "x"}},
    };
    for (const auto& c : cases) {
        DataStore target(list_object(c.length));
        target.ImportString("x");
        EXPECT_EQ(c.result, source.RowsCopy(1, 2, target, 1)) << c.length;
        EXPECT_EQ(c.target, texts(target, "mobile")) << c.length;
    }
    // From an unlimited column every text is looked at.
    DataStore unlimited(list_object(0));
    // The unlimited source still has each 12-byte text checked against the 11-byte target, which
    // stays empty.
    unlimited.ImportString("123456789012");
    DataStore target(list_object(11));
    EXPECT_EQ(-1, unlimited.RowsCopy(1, 1, target, 1));
    EXPECT_EQ(0, target.RowCount());
}

TEST(DataStoreShareData, TheSecondaryShowsAndWritesThePrimarysRows) {
    DataStore primary(list_object());
    primary.ImportString("1\n2");
    {
        DataStore secondary(list_object());
        secondary.ImportString("own");
        // From here the secondary shows the primary's rows; its own "own" row is no longer
        // visible.
        ASSERT_EQ(1, primary.ShareData(secondary));
        EXPECT_EQ((std::vector<std::string>{"1", "2"}), texts(secondary, "mobile"));
        EXPECT_EQ(1, secondary.SetItem(2, "mobile", Any("22")));
        secondary.InsertRow(0);
        primary.SetItem(1, "mobile", Any("11"));
        // A write and an insert made through the secondary and a write made through the primary
        // all land in the one shared set of rows.
        EXPECT_EQ((std::vector<std::string>{"11", "22", "<null>"}), texts(primary, "mobile"));
        EXPECT_EQ("11", secondary.GetItemString(1, "mobile"));
    }
    // The secondary went: the primary keeps every row and every write.
    EXPECT_EQ((std::vector<std::string>{"11", "22", "<null>"}), texts(primary, "mobile"));
    // The only secondary was destroyed, so the primary has no sharing left to end and answers -1.
    EXPECT_EQ(-1, primary.ShareDataOff());

    auto secondary = std::make_unique<DataStore>(list_object());
    primary.ShareData(*secondary);
    // A secondary that ends sharing is left with no rows and keeps none of the primary's, while
    // the primary keeps all three.
    EXPECT_EQ(1, secondary->ShareDataOff());
    EXPECT_EQ(0, secondary->RowCount());
    EXPECT_EQ(3, primary.RowCount());

    primary.ShareData(*secondary);
    {
        auto gone = std::make_unique<DataStore>(list_object());
        gone->ImportString("a");
        // A secondary follows only one primary; sharing from `gone` detaches it from `primary`, so
        // it now shows "a".
        gone->ShareData(*secondary); // sharing with another primary ends the first
        EXPECT_EQ("a", secondary->GetItemString(1, "mobile"));
    }
    // When its primary is destroyed the secondary is left with no rows, and it can then import on
    // its own without touching `primary`.
    EXPECT_EQ(0, secondary->RowCount()); // its primary went
    secondary->ImportString("b");
    EXPECT_EQ(3, primary.RowCount());

    DataStore typed(typed_object());
    // Sharing needs matching columns and a store other than the primary itself.
    EXPECT_EQ(-1, primary.ShareData(typed));
    EXPECT_EQ(-1, primary.ShareData(primary));
}

// ---- Describe and Modify -------------------------------------------------------------------

TEST(DataStoreDescribe, PropertiesAndUnknowns) {
    DataObject o = typed_object();
    // A text object "t_1" and a computed field "compute_1" are added so Describe can read their
    // Text and Expression.
    o.texts.push_back({"t_1", "合计", {}, 0, "s"});
    o.computes.push_back({"compute_1", "rowcount()", nullptr, "n"});
    DataStore ds(o);
    // Property and object names match without regard to case; "#n" counts columns from 1, and an
    // index outside 1..11 or one that is not a number gives "!".
    const struct {
        const char* property;
        const char* answer;
    } cases[] = {
        {"s.ColType", "char(5)"},
        {"DEC.coltype", "decimal(2)"},
        {"dt.ColType", "datetime"},
        {"t.ColType", "time"},
        {"#2.Name", "n"},
        {"#11.name", "t"},
        {"#12.Name", "!"},
        {"#0.Name", "!"},
        {"#x.Name", "!"},
        {"s.dbName", "s"},
        {"s.ID", "1"},
        {"s_t.Text", "s header"},
        {"t_1.Text", "合计"},
        {"compute_1.Expression", "rowcount()"},
        {"DataWindow.Column.Count", "11"},
        {"datawindow.processing", "1"},
        {"nosuch.ColType", "!"},
        {"s.Nonsense", "!"},
        {"", "!"},
        {"s.ColType n.ColType", "char(5)\nnumber"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.answer, ds.Describe(c.property)) << c.property;
    o.style = rt::Style::FreeForm;
    ds.set_dataobject(o);
    // Changing the data object's style to free form changes DataWindow.Processing from "1" to "0".
    EXPECT_EQ("0", ds.Describe("DataWindow.Processing"));
}

TEST(DataStoreModify, HeaderTextsOnly) {
    DataStore ds(typed_object());
    // Both quote styles are read, and ~' inside a quoted value puts a literal quote into the text.
    EXPECT_EQ("", ds.Modify("s_t.Text='[S]姓名' n_t.text=\"it~'s\""));
    EXPECT_EQ("[S]姓名", ds.Describe("s_t.Text"));
    EXPECT_EQ("it's", ds.Describe("n_t.Text"));
    // The second byte of these characters is a "~", which must not escape the byte after it.
    EXPECT_EQ("", ds.Modify("s_t.Text='[S]皛眫' n_t.Text='皛'"));
    EXPECT_EQ("[S]皛眫", ds.Describe("s_t.Text"));
    EXPECT_EQ("皛", ds.Describe("n_t.Text"));
    // Only Text assignments to existing header texts are taken; any other statement, an unclosed
    // quote or an empty command answers a non-empty error string.
    for (const char* bad : {"destroy row_id_header", "s.Width=100", "nosuch_t.Text='x'", "s_t.Text='open",
                            "create bitmap(band=background)", ""}) {
        EXPECT_NE("", ds.Modify(bad)) << bad;
    }
    EXPECT_EQ("", ds.Modify("s_t.Text='a'"));
    // The failing second assignment leaves "a" in place, so no part of a command is applied unless
    // every part is valid.
    EXPECT_NE("", ds.Modify("s_t.Text='b' nosuch_t.Text='c'")); // all or nothing
    EXPECT_EQ("a", ds.Describe("s_t.Text"));
}

TEST(DataStoreObject, UnknownNamesGiveNoColumnsAndStoredRowsLoad) {
    // A name that was never registered gives no columns; Describe answers "!" and an import is
    // refused as invalid_argument.
    DataStore unknown(std::string("d_never_registered"));
    EXPECT_EQ(0, unknown.column_count());
    EXPECT_EQ("!", unknown.Describe("mobile.ColType"));
    EXPECT_EQ(rt::import::invalid_argument, unknown.ImportString("1"));

    DataObject o = list_object();
    o.name = "d_with_rows";
    o.stored_rows = {"1", "2"};
    rt::register_dataobject(o);
    // The registered name is found without regard to case, dataobject() answers it as registered,
    // and its stored rows load as rows.
    DataStore ds(std::string("D_WITH_ROWS"));
    EXPECT_EQ("d_with_rows", ds.dataobject());
    EXPECT_EQ(2, ds.RowCount());
    // An unknown name fails with -1 and leaves the store with no rows.
    EXPECT_EQ(-1, ds.set_dataobject("d_nothing"));
    EXPECT_EQ(0, ds.RowCount());
}

// ---- syntax, transactions and Retrieve ---------------------------------------------------

namespace {

// A scripted connection: describe accepts only SQL naming [Sheet1$] and reports three columns, and
// select ignores its SQL and hands two fixed rows to the callback one at a time.
class SheetConnection final : public rt::DbConnection {
public:
    bool describe(const std::string& sql, std::vector<rt::ResultColumn>& columns, std::string& error) override {
        if (sql.find("[Sheet1$]") == std::string::npos) {
            error = "no such sheet";
            return false;
        }
        columns = {{"姓名", ColType::Char, 255}, {"Mobile No", ColType::Char, 255}, {"Amount", ColType::Number, 0}};
        return true;
    }
    bool select(const std::string&, const std::function<void(std::vector<Any>&)>& row, std::string&) override {
        std::vector<Any> r1{Any("张三"), Any(13800000001.0), Any("12.5")};
        // An empty Any, a text where a number might come, and text that is no number, to test how
        // Retrieve converts each.
        std::vector<Any> r2{Any(), Any("13800000002"), Any("abc")};
        row(r1);
        row(r2);
        return true;
    }
};

} // namespace

TEST(DataStoreRetrieve, FromAWorksheetQuery) {
    // The factory refuses any DBParm that does not name list.xls, so the first Connect below fails
    // with its message.
    rt::register_dbms("test sheet",
                      [](const std::string& dbparm, std::string& err) -> std::unique_ptr<rt::DbConnection> {
                          if (dbparm.find("list.xls") == std::string::npos) {
                              err = "cannot open";
                              return nullptr;
                          }
                          return std::make_unique<SheetConnection>();
                      });
    rt::Transaction tr;
    // Written in capitals although registered in lower case, so DBMS names match without regard to
    // case.
    tr.DBMS = "TEST SHEET";
    tr.DBParm = "DATASOURCE='missing.xls'";
    tr.Connect();
    EXPECT_EQ(-1, tr.SQLCode);
    EXPECT_EQ("cannot open", tr.SQLErrText);
    tr.DBParm = "DATASOURCE='C:\\list.xls'";
    tr.Connect();
    ASSERT_EQ(0, tr.SQLCode);

    std::string err;
    // On failure SyntaxFromSQL answers an empty string and puts the connection's error into err.
    EXPECT_EQ("", tr.SyntaxFromSQL("select * from [Sheet2$] ", "style(type=grid)", err));
    EXPECT_EQ("no such sheet", err);
    const std::string syntax =
        tr.SyntaxFromSQL("select * from [Sheet1$] ", "style(type=grid) column(font.face='MS Sans Serif')", err);
    ASSERT_NE("", syntax) << err;

    DataStore ds;
    ASSERT_EQ(1, ds.Create(syntax, err)) << err;
    EXPECT_EQ("3", ds.Describe("DataWindow.Column.Count"));
    EXPECT_EQ("column1", ds.Describe("#1.Name")); // no letter of the heading is a name byte
    // Names come from the headings: lowered, with the space turned into "_"; a heading that yields
    // no name becomes "column" plus its position.
    EXPECT_EQ("mobile_no", ds.Describe("#2.Name"));
    EXPECT_EQ("姓名", ds.Describe("column1_t.Text"));
    // dbName keeps the heading exactly as the connection reported it.
    EXPECT_EQ("Mobile No", ds.Describe("mobile_no.dbName"));
    EXPECT_EQ("number", ds.Describe("amount.ColType"));
    EXPECT_EQ("select * from [Sheet1$] ", ds.Describe("DataWindow.Table.Select"));

    EXPECT_EQ(-1, ds.Retrieve()); // no transaction yet
    ASSERT_EQ(1, ds.SetTransObject(tr));
    // Retrieve answers the number of rows read and leaves SQLCode at 0 on success.
    EXPECT_EQ(2, ds.Retrieve());
    EXPECT_EQ(0, tr.SQLCode);
    EXPECT_EQ("张三", ds.GetItemString(1, "column1"));
    // The connection sent a double, and the text column holds it as "13800000001".
    EXPECT_EQ("13800000001", ds.GetItemString(1, "mobile_no")); // a number read into a text column
    EXPECT_EQ(12.5, ds.GetItemNumber(1, "amount"));
    EXPECT_EQ(rt::null, ds.GetItemString(2, "column1"));
    EXPECT_EQ(rt::null, ds.GetItemNumber(2, "amount")); // "abc" is no number
    EXPECT_EQ(2, ds.Retrieve());                        // a second retrieve replaces the rows
    EXPECT_EQ(2, ds.RowCount());

    tr.Disconnect();
    // After Disconnect, Retrieve fails and sets the transaction's SQLCode to -1.
    EXPECT_EQ(-1, ds.Retrieve());
    EXPECT_EQ(-1, tr.SQLCode);
    {
        rt::Transaction gone;
        ds.SetTransObject(gone);
    }
    EXPECT_EQ(-1, ds.Retrieve()); // the transaction was destroyed: no crash
    // Each failing Create answers -1 with the store still holding the three-column object from
    // before.
    EXPECT_EQ(-1, ds.Create("table(column=(type=blob name=x))", err));
    EXPECT_EQ(-1, ds.Create("table(column=(type=char(1) name=x)", err));
    EXPECT_EQ(3, ds.column_count()); // a failed Create keeps the object
}

TEST(DataStoreRetrieve, UnknownDbmsFailsToConnect) {
    rt::Transaction tr;
    // No DBMS under this name was registered, so Connect fails and the transaction stays
    // unconnected.
    tr.DBMS = "OLE DB nowhere";
    tr.Connect();
    EXPECT_EQ(-1, tr.SQLCode);
    EXPECT_FALSE(tr.connected());
}

TEST(Registry, ThousandsSeparator) {
    std::string sep = "unchanged";
    // Reads a value under HKEY_CURRENT_USER; the separator must be non-empty and contain no '?'.
    EXPECT_EQ(1, rt::RegistryGet("HKEY_CURRENT_USER\\Control Panel\\International", "sThousand", sep));
    EXPECT_FALSE(sep.empty());
    EXPECT_EQ(std::string::npos, sep.find('?'));
    std::string other = "unchanged";
    // A failing read answers -1 and leaves the output string as it was.
    EXPECT_EQ(-1, rt::RegistryGet("HKEY_LOCAL_MACHINE\\Software", "x", other));
    EXPECT_EQ("unchanged", other);
}

// ---- views are told of every change, before and after --------------------------------------------

TEST(DataStoreObservers, SharedRowsTellBothStoresViews) {
    struct Log final : rt::RowObserver {
        std::string events;
        void before_reset() override { events += "R"; }
        void after_reset() override { events += "r"; }
        void before_insert(long first, long count) override {
            events += "I" + std::to_string(first) + "+" + std::to_string(count);
        }
        void after_insert() override { events += "i"; }
        void before_remove(long first, long) override { events += "D" + std::to_string(first); }
        void after_remove() override { events += "d"; }
        void cell_changed(long row, int column) override {
            events += "C" + std::to_string(row) + "." + std::to_string(column);
        }
    };
    DataStore primary(list_object()), secondary(list_object());
    Log p, s;
    primary.add_observer(&p);
    secondary.add_observer(&s);
    primary.ImportString("1\n2");
    primary.ShareData(secondary);
    secondary.SetItem(2, "mobile", Any("x"));
    secondary.DeleteRow(1);
    // The primary sees its import's insert of two rows at row 1, but nothing when sharing starts.
    EXPECT_EQ("I1+2iC2.1D1d", p.events);
    // The secondary sees a reset when it starts showing the primary's rows; both logs see the
    // write and the delete made through the secondary.
    EXPECT_EQ("RrC2.1D1d", s.events);
    // The logs are declared after the stores and so are destroyed first; they are removed while
    // both stores still exist.
    primary.remove_observer(&p);
    secondary.remove_observer(&s);
}

// Column names made from worksheet headings stay distinct, also where a
// heading reads like the name an unnamed column gets.
TEST(Transaction, ColumnNamesNeverRepeat) {
    auto named = [](std::vector<std::string> headings) {
        std::vector<rt::ResultColumn> columns;
        for (auto& h : headings) columns.push_back({h});
        // Three cases: a repeated heading is renamed to "column" plus its position and a heading
        // starting with a digit gets a "c" prefix; an empty fifth heading whose "column5" is
        // already taken gets "_" added; a heading "column1" that clashes with the name given to
        // the empty first heading becomes "column2".
        return rt::column_names(columns);
    };
    EXPECT_EQ((std::vector<std::string>{"name", "column2", "c1st"}), named({"Name", "Name", "1st"}));
    EXPECT_EQ((std::vector<std::string>{"a", "column5", "b", "c", "column5_"}), named({"a", "column5", "b", "c", ""}));
    EXPECT_EQ((std::vector<std::string>{"column1", "column2"}), named({"", "column1"}));
}
