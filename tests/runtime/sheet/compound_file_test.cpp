// The compound document walk, from memory and from a file read as asked
// (the small files here read so, as large ones are): streams whose sectors
// are scattered come out whole either way, and a stream's size is known
// before any of it is read.
#include "runtime/sheet/compound_file.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/large_compound.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace biff = fixtures::biff;

constexpr std::uint32_t end_of_chain = 0xFFFFFFFE, no_entry = 0xFFFFFFFF;

// Sector 0 the allocation table, 1 the directory, then two streams of nine
// sectors laid out in turns (A in 2, 4, ... 18; B in 3, 5, ... 19), so that
// no two sectors of a stream follow one another. B's last sector is short,
// and the file ends inside it, as some writers leave it.
std::string interleaved(const std::string& a, const std::string& b) {
    std::string fat;
    biff::u32(fat, 0xFFFFFFFD);   // the allocation table itself
    biff::u32(fat, end_of_chain); // the directory
    for (std::uint32_t s = 2; s < 20; ++s) biff::u32(fat, s + 2 < 20 ? s + 2 : end_of_chain);
    while (fat.size() < 512) biff::u32(fat, no_entry);
    std::string dir;
    biff::directory_entry(dir, "Root Entry", 5, no_entry, 1, end_of_chain, 0);
    biff::directory_entry(dir, "A", 2, 2, no_entry, 2, static_cast<std::uint32_t>(a.size()));
    biff::directory_entry(dir, "B", 2, no_entry, no_entry, 3, static_cast<std::uint32_t>(b.size()));
    biff::pad_directory(dir);
    std::string file = biff::compound_header(1, 0, 1, end_of_chain, 0) + fat + dir;
    for (std::size_t i = 0; i < 9; ++i) {
        file += a.substr(i * 512, 512);
        file += i + 1 < 9 ? b.substr(i * 512, 512) : b.substr(i * 512);
    }
    return file;
}

std::string pattern(std::size_t size, int seed) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) % 251);
    return s;
}

TEST(CompoundFile, ScatteredStreamsComeOutWholeFromMemoryAndFromAFile) {
    const std::string a = pattern(9 * 512, 1), b = pattern(8 * 512 + 300, 2);
    const std::string bytes = interleaved(a, b);
    for (const bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "file" : "memory");
        rt::sheet::CompoundFile cf;
        ASSERT_TRUE(from_file ? cf.parse(std::make_unique<std::istringstream>(bytes), 0) : cf.parse(bytes));
        EXPECT_EQ(a.size(), cf.stream_size("a"));
        EXPECT_EQ(b.size(), cf.stream_size("B"));
        EXPECT_EQ(0u, cf.stream_size("C"));
        std::string out;
        ASSERT_TRUE(cf.stream("A", out));
        EXPECT_TRUE(out == a);
        ASSERT_TRUE(cf.stream("B", out));
        EXPECT_TRUE(out == b);
        EXPECT_FALSE(cf.stream("C", out));
    }
}

// A chain that ends before the size the directory gives, or that leaves the
// file, is damaged, read from memory or from a file alike.
TEST(CompoundFile, ChainsShortOfTheirSizeAreDamaged) {
    const std::string a = pattern(9 * 512, 1), b = pattern(8 * 512 + 300, 2);
    struct Case {
        const char* what;
        std::size_t fat_entry;
        std::uint32_t next;
    };
    const Case cases[] = {
        {"A ends a sector early", 16, end_of_chain},
        {"B points past the file", 5, 4000},
        {"B points at a free number", 9, no_entry},
    };
    for (const Case& c : cases) {
        std::string bytes = interleaved(a, b);
        std::string next;
        biff::u32(next, c.next);
        bytes.replace(512 + 4 * c.fat_entry, 4, next);
        for (const bool from_file : {false, true}) {
            rt::sheet::CompoundFile cf;
            ASSERT_TRUE(from_file ? cf.parse(std::make_unique<std::istringstream>(bytes), 0) : cf.parse(bytes))
                << c.what;
            std::string out = "left over";
            EXPECT_FALSE(cf.stream(c.fat_entry % 2 == 0 ? "A" : "B", out)) << c.what;
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
}

// A file of 8 MB needs more allocation table than the header can name: the
// rest is named by list sectors. Its large stream comes out whole, and so
// does a small one in the mini stream beside it; read as a workbook, every
// row of it is there.
TEST(CompoundFile, TablesPastTheHeadersListAreFollowed) {
    testing_support::TempProgramFolder dir;
    const auto path = dir.native() / "large.xls";
    const biff::LargeStream big = biff::large_workbook_stream(std::uint64_t{8} << 20);
    std::ostringstream expected;
    big.write(expected);
    ASSERT_EQ(big.size, expected.str().size());
    const std::string small = pattern(1000, 3);
    biff::write_large_compound(path, big, "Small", small);
    ASSERT_GT(std::filesystem::file_size(path), std::uint64_t{110} * 128 * 512);

    rt::sheet::CompoundFile cf;
    ASSERT_TRUE(cf.parse(std::make_unique<std::ifstream>(path, std::ios::binary)));
    std::string out;
    ASSERT_TRUE(cf.stream("Workbook", out));
    EXPECT_TRUE(out == expected.str());
    ASSERT_TRUE(cf.stream("Small", out));
    EXPECT_TRUE(out == small);

    std::string error;
    auto book = rt::sheet::Workbook::open(path.string(), error);
    ASSERT_TRUE(book) << error;
    std::size_t rows = 0, cells = 0;
    std::string first;
    ASSERT_TRUE(book->read(
        0,
        [&](std::int32_t row, const std::vector<rt::sheet::CellView>& r) {
            if (row == 1) first = std::string(r.front().text);
            ++rows;
            cells += r.size();
            return true;
        },
        error))
        << error;
    std::size_t labels = 0;
    const std::string& st = expected.str();
    for (std::size_t at = 0; at + 4 <= st.size();
         at += 4 + (static_cast<unsigned char>(st[at + 2]) | static_cast<unsigned char>(st[at + 3]) << 8))
        labels += st[at] == '\x04' && st[at + 1] == '\x02';
    EXPECT_GT(labels, std::size_t{150000});
    EXPECT_EQ(labels, cells);
    EXPECT_EQ(labels / 8, rows);
    EXPECT_EQ(std::string(40, 'a'), first);
}

} // namespace
