// Number files as office programs and editors save them: a byte-order mark
// (UTF-8, UTF-16 "Unicode text" either way round), comma-separated values
// with quoted fields, and the file's kind taken from its name's ending.
#include "runtime/datastore.h"
#include "runtime/gbk.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "tests/support/exchange_race.h"
#include "tests/support/memory_bound.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

rt::DataObject two_columns() {
    rt::DataObject o;
    o.name = "d_number_file";
    for (const char* name : {"mobile", "name"}) o.columns.push_back(rt::Column(name, rt::ColType::Char, 20));
    return o;
}

// Rows as "mobile|name", a null cell as "~".
std::vector<std::string> rows(const rt::DataStore& ds) {
    std::vector<std::string> out;
    for (std::int32_t r = 1; r <= ds.RowCount(); ++r)
        out.push_back(ds.GetItemString(r, 1).value_or("~") + "|" + ds.GetItemString(r, 2).value_or("~"));
    return out;
}

const std::string utf8_mark = "\xEF\xBB\xBF";

// A GBK text as an editor saves it in UTF-8 or UTF-16, without the mark.
std::string utf8(const std::string& gbk) { return rt::gbk_to_utf8(gbk); }
std::string utf16(const std::string& gbk, bool little) {
    const std::string u = rt::gbk_to_utf8(gbk);
    const QString q = QString::fromUtf8(u.data(), static_cast<qsizetype>(u.size()));
    std::string out;
    for (const char16_t u : q.toStdU16String()) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}
std::string utf16le(const std::string& gbk) { return "\xFF\xFE" + utf16(gbk, true); }
std::string utf16be(const std::string& gbk) { return "\xFE\xFF" + utf16(gbk, false); }

const std::string emoji = "\xF0\x9F\x98\x80"; // UTF-8; GBK has no such character

} // namespace

TEST(DataStoreImportFile, KindsMarksAndEndings) {
    const struct {
        const char* file;
        std::string bytes;
        std::int32_t result;
        std::vector<std::string> rows;
    } cases[] = {
        // Text files: tab-separated, in the encoding the mark declares.
        {"gbk.txt", "13800138000\t张三\r\n13900139000", 2, {"13800138000|张三", "13900139000|~"}},
        {"utf8.txt",
         utf8_mark + utf8("13800138000\t张三\r\n13900139000\r\n"),
         2,
         {"13800138000|张三", "13900139000|~"}},
        {"unicode.txt",
         utf16le("13800138000\t张三\r\n13900139000\t李四\r\n"),
         2,
         {"13800138000|张三", "13900139000|李四"}},
        {"big-endian.txt", utf16be("13800138000\t张三\r13900139000"), 2, {"13800138000|张三", "13900139000|~"}},
        {"utf8 lf.txt", utf8_mark + "1\n2\n", 2, {"1|~", "2|~"}},
        {"commas in text.txt", "13800138000,张三", 1, {"13800138000,张三|~"}},
        // Comma-separated values, whatever the case of the ending.
        {"list.csv", "13800138000,张三\r\n13900139000,\"李,四\"\r\n", 2, {"13800138000|张三", "13900139000|李,四"}},
        {"LIST.CSV", "13800138000,张三\n13900139000,\"李,四\"", 2, {"13800138000|张三", "13900139000|李,四"}},
        {"cr.csv", "1,a\r2,b\r", 2, {"1|a", "2|b"}},
        {"doubled quotes.csv", "1,\"say \"\"hi\"\"\"\n\"\"\"2\"\"\",x", 2, {"1|say \"hi\"", "\"2\"|x"}},
        {"empty fields.csv", ",x\n1,\n\"\",\"\"\n\n1,2,3", 5, {"~|x", "1|~", "~|~", "~|~", "1|2"}},
        {"line break in quotes.csv", "\"1\r\n2\",x\n3", 2, {"1\r\n2|x", "3|~"}},
        {"quotes inside a field.csv", "1\"2,a\"b\"c", 1, {"1\"2|a\"b\"c"}},
        {"text after the closing quote.csv", "\"1\"2,x", 1, {"12|x"}},
        {"tab inside.csv", "1\t2,3", 1, {"1\t2|3"}},
        {"unicode.csv", utf16le("13800138000,\"张,三\"\r\n"), 1, {"13800138000|张,三"}},
        {"utf8.csv", utf8_mark + utf8("13900139000,李四"), 1, {"13900139000|李四"}},
        {"unclosed quote.csv", "1,\"a\n2,b\n", rt::import::invalid_input, {}},
        // What GBK cannot hold is a field no column takes; past the last
        // column it is passed over like any other field.
        {"emoji number.txt", utf8_mark + "1\n" + emoji + "\n", rt::import::invalid_input, {}},
        {"emoji name.csv", utf8_mark + "1," + emoji, rt::import::invalid_input, {}},
        {"emoji third.txt", utf8_mark + "1\t2\t" + emoji + "\n3", 2, {"1|2", "3|~"}},
        {"lone surrogate.txt",
         std::string("\xFF\xFE"
                     "1\0\x00\xD8\n\0",
                     8),
         rt::import::invalid_input,
         {}},
        // A broken UTF-8 character takes no tab or line break with it.
        {"broken utf8.txt", utf8_mark + "1\t2\t\xE4\xB8\n3", 2, {"1|2", "3|~"}},
        {"question mark.txt", utf8_mark + "?\t?", 1, {"?|?"}},
        // A mark alone is an empty file; a NUL character is no text.
        {"mark only.txt", utf8_mark, rt::import::empty_source, {}},
        {"unicode mark only.txt", "\xFF\xFE", rt::import::empty_source, {}},
        {"unicode without mark.txt", utf16("1\r\n", true), rt::import::not_text, {}},
        {"nul character.txt", utf16le(std::string("1\0", 2)), rt::import::not_text, {}},
        {"nul after utf8 mark.csv", utf8_mark + std::string("1,\0", 3), rt::import::not_text, {}},
    };
    testing_support::TempProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        folder.write(c.file, c.bytes);
        rt::DataStore ds(two_columns());
        EXPECT_EQ(c.result, ds.ImportFile(folder.program() + "\\" + rt::utf8_to_gbk(c.file)));
        EXPECT_EQ(c.rows, rows(ds));
    }
}

TEST(DataStoreImportFile, ARefusedFileLeavesTheRowsThereAndTheClipboardStaysText) {
    testing_support::TempProgramFolder folder;
    folder.write("ok.csv", "1,a\n");
    folder.write("bad.csv", "2,b\n\"3\n");
    rt::DataStore ds(two_columns());
    EXPECT_EQ(1, ds.ImportFile(std::string("ok.csv")));
    EXPECT_EQ(rt::import::invalid_input, ds.ImportFile(std::string("bad.csv")));
    EXPECT_EQ((std::vector<std::string>{"1|a"}), rows(ds));
    // A pasted text is tab-separated GBK, a mark and commas included.
    EXPECT_EQ(1, ds.ImportString("\xEF\xBB\xBF"
                                 "4,d"));
    EXPECT_EQ("\xEF\xBB\xBF"
              "4,d",
              ds.GetItemString(2, 1).value_or(""));
}

// Every row costs its cells, held or not: a file of nothing but line ends
// past the store's bound is refused before a row is made, in each way a
// line may end, as comma-separated values too, and counting the rows
// already there. Quoted line breaks make no rows: such a file is not too
// large, only its long fields too long for the column.
TEST(DataStoreImportFile, LineEndsPastTheCellBoundAreRefusedBeforeARowIsMade) {
    testing_support::TempProgramFolder folder;
    const std::size_t room = rt::import::max_cells / 2; // rows of a two-column store
    struct Case {
        const char* file;
        std::string text;
        std::int32_t result;
    };
    const Case cases[] = {
        {"lf.txt", std::string(room + 1, '\n'), rt::import::too_large},
        {"cr.txt", std::string(room + 1, '\r'), rt::import::too_large},
        {"crlf.txt",
         [&] {
             std::string t;
             for (std::size_t i = 0; i < room; ++i) t += "\r\n";
             return t + "1";
         }(),
         rt::import::too_large},
        {"lf.csv", std::string(room + 1, '\n'), rt::import::too_large},
        {"quoted.csv",
         [&] {
             // Rows of 900 quoted line breaks each: more lines than the
             // bound, far fewer rows, each row shorter than the longest line.
             std::string t;
             for (std::size_t i = 0; i <= room / 900; ++i) t += "1,\"" + std::string(900, '\n') + "\"\n";
             return t + "2,b";
         }(),
         rt::import::invalid_input},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        folder.write(c.file, c.text);
        rt::DataStore ds(two_columns());
        EXPECT_EQ(c.result, ds.ImportFile(std::string(c.file)));
        EXPECT_EQ(std::max(c.result, 0), ds.RowCount());
    }
    rt::DataStore ds(two_columns());
    ASSERT_EQ(3, ds.ImportString("1\n2\n3"));
    EXPECT_EQ(rt::import::too_large, ds.ImportString(std::string(room - 2, '\n')));
    EXPECT_EQ(3, ds.RowCount());
}

// The store's bound lowered for one import.
rt::import::Limits cell_bound(std::size_t cells) {
    rt::import::Limits limits;
    limits.cells = cells;
    return limits;
}

// A number file far past the bound is refused while it is read, never held
// whole: files of tens of megabytes, each read with less memory to spare
// than its size, in plain text, as comma-separated values and in UTF-16.
TEST(DataStoreImportFile, AFileFarPastTheBoundIsRefusedWithoutBeingHeld) {
    const rt::import::Limits bound = cell_bound(2 * 65536);
    const std::size_t lines = 5'000'000; // 65 MB of "13800138000" CR LF
    testing_support::TempProgramFolder folder;
    const auto write = [&](const char* name, const std::string& mark, const std::string& line) {
        std::ofstream out(folder.native() / name, std::ios::binary);
        out << mark;
        std::string block;
        for (int i = 0; i < 4096; ++i) block += line;
        for (std::size_t i = 0; i < lines / 4096; ++i) out << block;
    };
    write("numbers.txt", "", "13800138000\r\n");
    write("numbers.csv", "", "13800138000,\"a\"\r\n");
    write("unicode.txt", "\xFF\xFE", utf16("13800138000\r\n", true));
    for (const char* name : {"numbers.txt", "numbers.csv", "unicode.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_GT(std::filesystem::file_size(folder.native() / name), 48u << 20);
        const int outcome = testing_support::run_within_memory(48u << 20, [&] {
            rt::DataStore ds(two_columns());
            return ds.ImportFile(std::string(name), bound) == rt::import::too_large && ds.RowCount() == 0;
        });
        EXPECT_EQ(outcome, 0);
    }
}

// A file is read in pieces of a megabyte: a CR LF, a UTF-16 character or a
// quoted field cut by a piece's end still counts once, so a file of exactly
// the rows the store takes is imported and one row more is refused.
TEST(DataStoreImportFile, RowsAreCountedAcrossThePiecesAFileIsReadIn) {
    const std::size_t room = 600'000; // rows of a two-column store: files past a megabyte
    const rt::import::Limits bound = cell_bound(2 * room);
    // A first line, then CR LFs: after "1" one is cut by the first piece's
    // end in a GBK file, after "12" in a UTF-16 one.
    const auto crlf = [](std::size_t rows, const char* first = "1") {
        std::string t = std::string(first) + "\r\n";
        for (std::size_t i = 1; i < rows; ++i) t += "\r\n";
        return t;
    };
    // A quoted field holding a line break in every row: twice as many lines as rows.
    const auto quoted = [](std::size_t rows) {
        std::string t;
        for (std::size_t i = 0; i < rows; ++i) t += "1,\"a\r\nb\"\r\n";
        return t;
    };
    const struct {
        const char* file;
        std::string bytes;
        std::int32_t result;
    } cases[] = {
        {"crlf.txt", crlf(room), static_cast<std::int32_t>(room)},
        {"crlf past.txt", crlf(room + 1), rt::import::too_large},
        {"unicode.txt", utf16le(crlf(room, "12")), static_cast<std::int32_t>(room)},
        {"unicode past.txt", utf16le(crlf(room + 1, "12")), rt::import::too_large},
        {"quoted.csv", quoted(room), static_cast<std::int32_t>(room)},
        {"quoted past.csv", quoted(room + 1), rt::import::too_large},
        {"unclosed.csv", quoted(room) + "\"", rt::import::too_large},
    };
    testing_support::TempProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_GT(c.bytes.size(), 1u << 20);
        folder.write(c.file, c.bytes);
        rt::DataStore ds(two_columns());
        EXPECT_EQ(c.result, ds.ImportFile(std::string(c.file), bound));
        EXPECT_EQ(std::max(c.result, 0), ds.RowCount());
    }
}

// A line (for CSV a row) of more than max_line_bytes refuses the file,
// whatever its kind; one of exactly that many still imports, its fields past
// the last column passed over as before. Each file is imported twice: held
// whole, and with the store's bound so low that the file is first weighed
// while it is read in pieces.
TEST(DataStoreImportFile, ALineLongerThanAnyRowRefusesTheFile) {
    constexpr std::size_t cap = rt::import::max_line_bytes;
    std::string numbers; // a thousand numbers, the clerk's own lines
    for (int i = 0; i < 1000; ++i) numbers += std::to_string(13800000000LL + i) + "\r\n";
    // A number, a name and a third field filling the line to `units`.
    const auto line = [](std::size_t units) {
        const std::string head = "13900000000\tZhang San\t";
        return head + std::string(units - head.size(), 'x');
    };
    // A CSV row whose third field, quoted, holds short lines: `units` long in all.
    const auto quoted_row = [](std::size_t units) {
        const std::string head = "13900000000,Zhang,\"";
        std::string field;
        while (field.size() < units - head.size() - 1) field += field.size() % 20 == 18 ? "\r\n" : "a";
        field.resize(units - head.size() - 1);
        return head + field + "\"";
    };
    // A piece of the file ends inside the long line.
    std::string megabyte;
    while (megabyte.size() < (std::size_t{1} << 20) - cap / 2) megabyte += "13800138000\n";
    const struct {
        const char* file;
        std::string bytes;
        std::int32_t result;
    } cases[] = {
        {"at cap.txt", numbers + line(cap) + "\r\n", 1001},
        {"past cap.txt", numbers + line(cap + 1), rt::import::too_large},
        {"past cap then more.txt", line(cap + 1) + "\r\n" + numbers, rt::import::too_large},
        {"lone cr.txt", "1\r" + line(cap) + "\r2", 3},
        {"lone cr past.txt", "1\r" + line(cap + 1) + "\r2", rt::import::too_large},
        {"nul.txt", std::string(cap + 1, '\0'), rt::import::not_text},
        {"utf8 at cap.txt", utf8_mark + line(cap), 1},
        {"utf8 past.txt", utf8_mark + line(cap + 1), rt::import::too_large},
        {"unicode at cap.txt", utf16le(numbers + line(cap)), 1001},
        {"unicode past.txt", utf16be(numbers + line(cap + 1)), rt::import::too_large},
        {"quoted at cap.csv", numbers + quoted_row(cap) + "\r\n" + numbers, 2001},
        {"quoted past.csv", numbers + quoted_row(cap + 1) + "\r\n" + numbers, rt::import::too_large},
        {"across pieces.txt", megabyte + line(cap) + "\n1", static_cast<std::int32_t>(megabyte.size() / 12 + 2)},
        {"across pieces past.txt", megabyte + line(cap + 1) + "\n1", rt::import::too_large},
    };
    testing_support::TempProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        folder.write(c.file, c.bytes);
        // Every line here takes ten bytes or more: room for its rows, fewer than its bytes.
        for (const std::size_t room : {rt::import::max_cells / 2, c.bytes.size() / 10}) {
            SCOPED_TRACE(room);
            rt::DataStore ds(two_columns());
            ASSERT_EQ(1, ds.InsertRow(0)); // a refused file leaves the rows there
            EXPECT_EQ(c.result, ds.ImportFile(std::string(c.file), cell_bound(2 * room)));
            EXPECT_EQ(1 + std::max(c.result, 0), ds.RowCount());
        }
    }
}

// The pass that weighs a file while it is read finds every line break of
// each piece: a line that a piece's end cuts is only as long as what follows
// the piece's last break. Lists whose lines are all of one length (so that
// the pieces end on a line's end, or at each place within a line), and
// lists of mixed lengths cut into pieces of several sizes, are each imported
// whole with the store's room just their rows, so that every one is weighed.
TEST(DataStoreImportFile, LineLengthsNeverDecideWhetherAListIsRead) {
    // A line of `bytes` with its break: a number, and for longer lines a
    // third field past the store's two columns, which is passed over.
    const auto line = [](std::size_t bytes, const std::string& eol) {
        const std::size_t text = bytes - eol.size();
        if (text <= 14) return std::string("+8613800138000").substr(0, text) + eol;
        return "+8613800138000\t\t" + std::string(text > 16 ? text - 16 : 0, 'x') + eol;
    };
    const auto same = [&](std::size_t bytes, const std::string& eol) {
        std::string t;
        for (const std::string l = line(bytes, eol); t.size() < (std::size_t{5} << 20) / 2;) t += l;
        return t;
    };
    const auto mixed = [&](std::size_t longest) {
        std::string t;
        std::uint32_t seed = 12345;
        while (t.size() < (std::size_t{3} << 20)) {
            seed = seed * 1103515245u + 12345u;
            t += line(3 + (seed >> 8) % longest, seed % 3 == 0 ? "\n" : "\r\n");
        }
        return t;
    };
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    const struct {
        const char* file;
        std::string bytes;
        std::size_t piece;
    } cases[] = {
        {"8 crlf.txt", same(8, "\r\n"), megabyte},
        {"16 crlf.txt", same(16, "\r\n"), megabyte},
        {"32 lf.txt", same(32, "\n"), megabyte},
        {"64 crlf.txt", same(64, "\r\n"), megabyte},
        {"13 crlf.txt", same(13, "\r\n"), megabyte},
        {"100 lf.txt", same(100, "\n"), megabyte},
        {"4096 crlf.txt", same(4096, "\r\n"), megabyte},
        {"mixed short.txt", mixed(60), 4099},
        {"mixed long.txt", mixed(rt::import::max_line_bytes - 3), megabyte},
        {"mixed long small pieces.txt", mixed(rt::import::max_line_bytes - 3), 65536},
    };
    testing_support::TempProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        folder.write(c.file, c.bytes);
        const auto lines = static_cast<std::int32_t>(std::count(c.bytes.begin(), c.bytes.end(), '\n'));
        rt::import::Limits limits = cell_bound(2 * static_cast<std::size_t>(lines));
        limits.piece_bytes = c.piece;
        rt::DataStore ds(two_columns());
        EXPECT_EQ(lines, ds.ImportFile(std::string(c.file), limits));
    }
}

// The hostile number files, scaled down: each is refused with far less
// memory to spare than the file's size, so the long line is never held. The
// NUL file is sparse: 2 GiB that take no room on the disk, and no text.
TEST(DataStoreImportFile, AnEndlessLineIsRefusedWithoutBeingHeld) {
    testing_support::TempProgramFolder folder;
    const std::size_t long_line = std::size_t{64} << 20;
    {
        std::ofstream out(folder.native() / "numbers then digits.txt", std::ios::binary);
        for (int i = 0; i < 1000; ++i) out << (13800000000LL + i) << "\r\n";
        const std::string digits(std::size_t{1} << 20, '7');
        for (std::size_t i = 0; i < long_line >> 20; ++i) out << digits;
    }
    {
        std::ofstream out(folder.native() / "unicode digits.txt", std::ios::binary);
        out << "\xFF\xFE";
        std::string digits;
        for (int i = 0; i < (1 << 19); ++i) digits += std::string{'7', '\0'};
        for (std::size_t i = 0; i < long_line >> 20; ++i) out << digits;
    }
    { std::ofstream out(folder.native() / "nul.txt", std::ios::binary); }
    std::filesystem::resize_file(folder.native() / "nul.txt", long_line);
    // Past the largest file an import holds, whatever it holds.
    {
        std::ofstream out(folder.native() / "past the cap.txt", std::ios::binary);
        for (int i = 0; i < 1000; ++i) out << (13800000000LL + i) << "\r\n";
    }
    std::filesystem::resize_file(folder.native() / "past the cap.txt", rt::import::max_file_bytes + 1);
    const struct {
        const char* file;
        std::int32_t result;
    } cases[] = {
        {"numbers then digits.txt", rt::import::too_large},
        {"unicode digits.txt", rt::import::too_large},
        {"nul.txt", rt::import::not_text},
        {"past the cap.txt", rt::import::too_large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_GE(std::filesystem::file_size(folder.native() / c.file), long_line);
        const int outcome = testing_support::run_within_memory(16u << 20, [&] {
            rt::DataStore ds(two_columns());
            return ds.ImportFile(std::string(c.file)) == c.result && ds.RowCount() == 0;
        });
        EXPECT_EQ(outcome, 0);
    }
}

// What a list costs as it is imported (the file's text, a cell for every
// column of every row, and each text too long to stand in its cell) is
// weighed against the import's budget, here lowered to a megabyte: a list
// of ordinary numbers within it is taken, the same number of 30-digit
// lines, whose texts each take a block of their own, is refused before it
// is held, from a file and from the clipboard alike, the rows there kept.
TEST(DataStoreImportFile, AListIsTakenOnlyWithinWhatTheImportMayCost) {
    rt::import::Limits budget;
    budget.budget = std::size_t{1} << 20;
    const auto list = [](const std::string& line) {
        std::string t;
        for (int i = 0; i < 10000; ++i) t += line;
        return t;
    };
    rt::DataObject one_column;
    one_column.name = "d_any_length";
    one_column.columns.push_back(rt::Column("mobile", rt::ColType::Char, 0));
    const struct {
        const char* file;
        std::string bytes;
        std::int32_t result;
    } cases[] = {
        {"numbers.txt", list("13800138000\r\n"), 10000},
        {"long lines.txt", list(std::string(30, '7') + "\r\n"), rt::import::too_large},
        {"long lines.csv", list(std::string(30, '7') + ",a\r\n"), rt::import::too_large},
    };
    testing_support::TempProgramFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        folder.write(c.file, c.bytes);
        rt::DataStore from_file(one_column);
        ASSERT_EQ(1, from_file.InsertRow(0));
        EXPECT_EQ(c.result, from_file.ImportFile(std::string(c.file), budget));
        EXPECT_EQ(1 + std::max(c.result, 0), from_file.RowCount());
        if (rt::Right(c.file, 4) == ".csv") continue; // a paste is tab-separated
        testing_support::ScriptedClipboard clip(c.bytes);
        rt::DataStore pasted(one_column);
        ASSERT_EQ(1, pasted.InsertRow(0));
        EXPECT_EQ(c.result, pasted.ImportClipboard(budget));
        EXPECT_EQ(1 + std::max(c.result, 0), pasted.RowCount());
    }
}

// Another program resizes a number file while it is imported, between its
// weighing and the read of its text: grown far past what could be held (a
// sparse 8 GiB), it is read as it was when opened; cut short, it is a read
// error. Neither ends the client.
TEST(DataStoreImportFile, AFileResizedWhileItIsImportedIsReadAsItWasOpened) {
    testing_support::TempProgramFolder folder;
    const std::string list = "13800138000\r\n13800138001\r\n13800138002\r\n";
    const struct {
        const char* file;
        std::uintmax_t resized;
        std::int32_t result;
    } cases[] = {
        {"grown.txt", std::uintmax_t{8} << 30, 3},
        {"cut.txt", 13, rt::import::read_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        folder.write(c.file, list);
        rt::import::Limits limits;
        limits.before_read = [&] { std::filesystem::resize_file(folder.native() / c.file, c.resized); };
        const int outcome = testing_support::run_within_memory(64u << 20, [&] {
            rt::DataStore ds(two_columns());
            return ds.ImportFile(std::string(c.file), limits) == c.result && ds.RowCount() == std::max(c.result, 0);
        });
        EXPECT_EQ(outcome, 0);
    }
}

// A second user exchanges the clerk's list with a FIFO while it is
// imported, again and again: each import reads the list or is refused as a
// file that cannot be opened, and none waits.
TEST(DataStoreImportFile, AListExchangedWithAFifoIsReadOrRefusedNeverWaitedFor) {
    testing_support::TempProgramFolder folder;
    folder.write("list.txt", "13800000001\r\n13800000002\r\n");
    const std::string native = (folder.native() / "list.txt").string();
    EXPECT_EQ(0, testing_support::opens_during_exchange(native, 200, [] {
                  rt::DataStore ds(two_columns());
                  const std::int32_t answer = ds.ImportFile(std::string("list.txt"));
                  return answer == 2 || (answer == rt::import::cannot_open && ds.RowCount() == 0);
              }));
}
