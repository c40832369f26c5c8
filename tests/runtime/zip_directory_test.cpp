// The one-pass listing of a zip archive's directory, checked against
// minizip's own walk over archives it writes: each listed place is where
// minizip reads the entry of that name, whatever lies in the extra fields,
// the comments or in front of the archive.
#include "runtime/zip_directory.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Written {
    std::string name, extra, comment;
};

std::filesystem::path archive_path() {
    return std::filesystem::path(::testing::TempDir()) /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".zip");
}

// The entries written by minizip, the extra field in the directory's copy
// (`zip64` adds minizip's own 64-bit record); the archive's comment after.
void write_archive(const std::filesystem::path& path, const std::vector<Written>& entries, bool zip64 = false,
                   const char* archive_comment = nullptr) {
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, z);
    for (const Written& w : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip64(z, w.name.c_str(), &info, nullptr, 0, w.extra.data(),
                                                static_cast<uInt>(w.extra.size()),
                                                w.comment.empty() ? nullptr : w.comment.c_str(), Z_DEFLATED,
                                                Z_DEFAULT_COMPRESSION, zip64 ? 1 : 0));
        ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(z, w.name.data(), static_cast<unsigned>(w.name.size())));
        ASSERT_EQ(ZIP_OK, zipCloseFileInZip(z));
    }
    ASSERT_EQ(ZIP_OK, zipClose(z, archive_comment));
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

rt::ZipDirectory listed(const std::filesystem::path& path, std::size_t max = rt::zip_max_entries) {
    zlib_filefunc64_def files;
    fill_fopen64_filefunc(&files);
    unzFile zip = unzOpen64(path.c_str());
    rt::ZipDirectory d(files, path.c_str(), zip, max);
    if (zip) unzClose(zip);
    return d;
}

// The names minizip's own walk reads, in order.
std::vector<std::string> walked(const std::filesystem::path& path) {
    std::vector<std::string> names;
    unzFile u = unzOpen64(path.c_str());
    if (!u) return names;
    char name[300];
    for (int rc = unzGoToFirstFile(u); rc == UNZ_OK; rc = unzGoToNextFile(u)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(u, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        names.emplace_back(name, info.size_filename);
    }
    unzClose(u);
    return names;
}

// Empty records of an extra field: 4 bytes each, the most a reader that
// reads them one by one can be given.
std::string empty_records(std::size_t bytes) {
    std::string extra;
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) extra += std::string("\x99\x99\0\0", 4);
    return extra;
}

} // namespace

TEST(ZipDirectory, ListsEachEntryWhereMinizipReadsIt) {
    const std::vector<Written> plain = {{"[Content_Types].xml", "", ""}, {"xl/a.xml", "", ""}, {"b", "", ""}};
    const std::string front(100, 'x');
    struct Case {
        const char* what;
        std::vector<Written> entries;
        bool zip64 = false;
        const char* archive_comment = nullptr;
        std::string in_front = "";
    };
    const Case cases[] = {
        {"plain", plain},
        {"64 KiB extra fields and comments",
         {{"a", empty_records(65532), "one"}, {"b", empty_records(65532), ""}, {"c", "", "three"}}},
        {"64-bit records", plain, true},
        {"an archive comment", plain, false, "the archive's own words"},
        {"bytes in front of the archive", plain, false, nullptr, front},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = archive_path();
        write_archive(path, c.entries, c.zip64, c.archive_comment);
        if (!c.in_front.empty()) write_all(path, c.in_front + read_all(path));
        const rt::ZipDirectory d = listed(path);
        EXPECT_TRUE(d.whole());
        EXPECT_FALSE(d.too_many());
        std::vector<std::string> names;
        unzFile u = unzOpen64(path.c_str());
        ASSERT_NE(nullptr, u);
        for (const rt::ZipEntry& e : d.entries()) {
            names.push_back(e.name);
            unz64_file_pos at = e.at;
            ASSERT_EQ(UNZ_OK, unzGoToFilePos64(u, &at)) << e.name;
            char name[300];
            unz_file_info64 info;
            ASSERT_EQ(UNZ_OK, unzGetCurrentFileInfo64(u, &info, name, sizeof name, nullptr, 0, nullptr, 0));
            EXPECT_EQ(std::string(name, info.size_filename), e.name);
            // The entry opens and reads as written: its name.
            ASSERT_EQ(UNZ_OK, unzOpenCurrentFile(u));
            std::string data(e.name.size(), '\0');
            EXPECT_EQ(static_cast<int>(data.size()),
                      unzReadCurrentFile(u, data.data(), static_cast<unsigned>(data.size())));
            EXPECT_EQ(data, e.name);
            EXPECT_EQ(UNZ_OK, unzCloseCurrentFile(u));
        }
        unzClose(u);
        EXPECT_EQ(names, walked(path));
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
}

// Past the most allowed nothing is listed; an entry that is not whole ends
// the listing where minizip's walk ends, the entries before it kept.
TEST(ZipDirectory, BoundedAndEndedByAnEntryThatIsNotWhole) {
    const auto path = archive_path();
    write_archive(path, {{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
    EXPECT_EQ(3u, listed(path, 3).entries().size());
    const rt::ZipDirectory over = listed(path, 2);
    EXPECT_TRUE(over.too_many());
    EXPECT_TRUE(over.entries().empty());

    std::string bytes = read_all(path);
    const std::string entry_signature("PK\x01\x02", 4);
    const std::size_t second = bytes.find(entry_signature, bytes.find(entry_signature) + 4);
    ASSERT_NE(std::string::npos, second);
    bytes[second + 2] = 'x';
    write_all(path, bytes);
    const rt::ZipDirectory broken = listed(path);
    EXPECT_FALSE(broken.whole());
    ASSERT_EQ(1u, broken.entries().size());
    EXPECT_EQ("a", broken.entries()[0].name);
    EXPECT_EQ(std::vector<std::string>{"a"}, walked(path));
    std::error_code ec;
    std::filesystem::remove(path, ec);
}
