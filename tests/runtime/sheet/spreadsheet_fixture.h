// What the tests of rt::sheet::Workbook share, by subject in their files
// (spreadsheet_test.cpp: both formats alike and their texts;
// spreadsheet_xls_test.cpp; spreadsheet_formats_test.cpp: the shown text
// and number formats; spreadsheet_refusals_test.cpp: damaged parts, caps
// and time): a temporary folder for the workbooks and the readings
// compared.
#pragma once

#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The rows of a sheet as "row: col=text|col=text".
inline std::vector<std::string> dump(rt::sheet::Workbook& book, int sheet) {
    std::vector<std::string> out;
    std::string error;
    const bool ok = book.read(
        sheet,
        [&out](std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
            std::string line = std::to_string(row) + ":";
            for (const auto& c : cells) line += " " + std::to_string(c.column) + "=" + std::string(c.text);
            out.push_back(line);
            return true;
        },
        error);
    EXPECT_TRUE(ok) << error;
    return out;
}

inline std::unique_ptr<rt::sheet::Workbook> open_ok(const std::filesystem::path& file,
                                                    rt::sheet::CellText mode = rt::sheet::CellText::value) {
    std::string error;
    auto book = rt::sheet::Workbook::open(file.string(), error, mode);
    EXPECT_NE(book, nullptr) << error;
    return book;
}

inline std::string bytes_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The inputs that once found a fault in the workbook readers.
inline std::filesystem::path regressions() {
    return std::filesystem::path(std::getenv("VELOTRA_SOURCE_DIR")) / "fuzz/regressions/sheet";
}

// An .xls of the given BIFF version (5 or 8).
inline fixtures::biff::Options version(int v) {
    fixtures::biff::Options o;
    o.version = v;
    return o;
}

struct Spreadsheet : ::testing::Test {
    testing_support::TempProgramFolder dir;
    std::filesystem::path file(const std::string& name) const { return dir.native() / name; }
};
