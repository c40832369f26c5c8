// The compound document walk, from memory and from a file: streams whose
// sectors are scattered come out whole either way, and a stream's size is
// known before any of it is read.
#include "runtime/sheet/compound_file.h"
#include "tests/runtime/sheet/workbook_fixtures.h"

#include <gtest/gtest.h>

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
    biff::u32(fat, 0xFFFFFFFD); // the allocation table itself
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
        ASSERT_TRUE(from_file ? cf.parse(std::make_unique<std::istringstream>(bytes)) : cf.parse(bytes));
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
            ASSERT_TRUE(from_file ? cf.parse(std::make_unique<std::istringstream>(bytes)) : cf.parse(bytes)) << c.what;
            std::string out = "left over";
            EXPECT_FALSE(cf.stream(c.fat_entry % 2 == 0 ? "A" : "B", out)) << c.what;
            EXPECT_TRUE(out.empty()) << c.what;
        }
    }
}

} // namespace
