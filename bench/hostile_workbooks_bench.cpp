// Reading hostile workbooks - a few kilobytes that name gigabytes of text,
// pad rows to the last column, or cost the parser minutes - through the
// workbook readers (Workbook::open and read, the read keeping nothing) and
// through the mail-merge's automation stand-in (open, then copy the used
// rows), next to the baseline of an ordinary 10,000-row sheet read the same
// two ways. Each bench's label gives the answer: "read" or the reason it was
// refused. Where the file of the hostile kind would take this bench minutes
// or all the memory, a smaller one of the same kind stands in (named so).
// The goal: every file answered within 10 s and 1 GiB (run one alone under
// /usr/bin/time -v for its memory: --benchmark_filter=<name>).
#include "runtime/oleobject.h"
#include "runtime/path.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "tests/runtime/sheet/encrypted_fixtures.h"
#include "tests/runtime/sheet/large_compound.h"
#include "tests/runtime/sheet/workbook_fixtures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::FCell;
using fixtures::FSheet;
using fixtures::Kind;

// Where the files are made: a folder of this run, removed at its end, or
// the folder VELOTRA_HOSTILE_FILES names, kept and used again, so that a run
// under /usr/bin/time -v measures the reading and not the making.
const char* kept_folder() { return std::getenv("VELOTRA_HOSTILE_FILES"); }

fs::path folder() {
    static const fs::path f = [] {
        fs::path p = kept_folder() ? fs::path(kept_folder())
                                   : fs::temp_directory_path() / ("velotra-hostile-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return f;
}

// Parts that replace or join the generated workbook's (see write_parts).
std::map<std::string, std::string>& replaced_parts() {
    static std::map<std::string, std::string> parts;
    return parts;
}

const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A workbook of one sheet "Data" whose sheet data, shared strings and any
// other parts are given; the parts are deflated as office programs store them.
void write_parts(const fs::path& file, const std::string& data, const std::string& shared = "",
                 std::map<std::string, std::string> parts = {}) {
    replaced_parts() = std::move(parts);
    fixtures::write_generated_xlsx(file, data, shared, [](std::map<std::string, std::string>& p) {
        for (auto& [name, text] : replaced_parts()) p[name] = text;
    });
}

std::string styles(const std::string& numfmts, const std::string& xfs) {
    return "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + main_ns + "\"><numFmts>" + numfmts +
           "</numFmts><cellXfs>" + xfs + "</cellXfs></styleSheet>";
}

std::string row(std::int32_t r, const std::string& cells) {
    return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}

std::string column_name(int c) { // from 0
    std::string s;
    for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct Entry {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* extension;
    rt::sheet::CellText mode = rt::sheet::CellText::value;
};

// The files, one of each hostile kind (the smaller stand-ins named so).
const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = {
        {"baseline_10000_rows", [](const fs::path& f) {
             std::string data, shared;
             for (int i = 0; i < 100; ++i) shared += "<si><t>name " + std::to_string(i) + "</t></si>";
             for (int r = 1; r <= 10000; ++r) {
                 const std::string n = std::to_string(r);
                 data += row(r, "<c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 100) + "</v></c><c r=\"B" + n +
                                    "\"><v>" + std::to_string(13800000000LL + r) + "</v></c><c r=\"C" + n +
                                    "\" s=\"1\"><v>45291.4375</v></c><c r=\"D" + n + "\"><v>5000.5</v></c><c r=\"E" +
                                    n + "\" t=\"inlineStr\"><is><t>note</t></is></c>");
             }
             write_parts(f, data, shared);
         }, "xlsx", rt::sheet::CellText::shown},
        {"shared_10MB_string_60_cells_in_a_row", [](const fs::path& f) {
             std::string cells;
             for (int c = 0; c < 60; ++c) cells += "<c r=\"" + column_name(c) + "1\" t=\"s\"><v>0</v></c>";
             write_parts(f, row(1, cells), "<si><t>" + std::string(10 << 20, 'x') + "</t></si>");
         }, "xlsx"},
        {"shared_10MB_string_once_in_100_rows", [](const fs::path& f) {
             std::string data;
             for (int r = 1; r <= 100; ++r) data += row(r, "<c t=\"s\"><v>0</v></c>");
             write_parts(f, data, "<si><t>" + std::string(10 << 20, 'x') + "</t></si>");
         }, "xlsx"},
        {"xls_sst_32000_chinese_chars_3000_cells", [](const fs::path& f) {
             FSheet s{"Data", {}};
             std::string text;
             for (int i = 0; i < 32000; ++i) text += "\xD6\xD0"; // GBK
             for (int r = 0; r < 1000; ++r)
                 for (int c = 0; c < 3; ++c) s.cells.push_back(FCell{r, c, Kind::text, text});
             fixtures::write_xls(f, {s});
         }, "xls"},
        {"text_section_400_at_on_1M_string", [](const fs::path& f) {
             write_parts(f, row(1, "<c t=\"s\" s=\"1\"><v>0</v></c>"), "<si><t>" + std::string(1000000, 'x') + "</t></si>",
                         {{"xl/styles.xml", styles("<numFmt numFmtId=\"164\" formatCode=\"" + std::string(400, '@') +
                                                       "\"/>", "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>")}});
         }, "xlsx", rt::sheet::CellText::shown},
        {"quoted_60KB_literal_on_10000_cells", [](const fs::path& f) {
             std::string data;
             for (int r = 1; r <= 10000; ++r) data += row(r, "<c s=\"1\"><v>1</v></c>");
             write_parts(f, data, "", {{"xl/styles.xml", styles("<numFmt numFmtId=\"164\" formatCode=\"&quot;" +
                                                                    std::string(60000, 'q') + "&quot;0\"/>",
                                                                "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>")}});
         }, "xlsx", rt::sheet::CellText::shown},
        {"xfd_cell_in_each_of_1048576_rows", [](const fs::path& f) {
             std::string data;
             data.reserve(std::size_t{48} * rt::sheet::max_rows);
             for (std::int32_t r = 1; r <= rt::sheet::max_rows; ++r)
                 data += row(r, "<c r=\"XFD" + std::to_string(r) + "\"><v>7</v></c>");
             write_parts(f, data);
         }, "xlsx"},
        {"start_tag_of_20000_attributes", [](const fs::path& f) {
             std::string attributes;
             for (int i = 0; i < 20000; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
             write_parts(f, "<row r=\"1\"" + attributes + "><c><v>1</v></c></row>");
         }, "xlsx"},
        {"four_unnamed_codes_of_1M_digits", [](const fs::path& f) {
             std::string numfmts;
             for (int i = 0; i < 4; ++i)
                 numfmts += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" +
                            std::string(1000000, '0') + "\"/>";
             write_parts(f, row(1, "<c><v>1</v></c>"), "", {{"xl/styles.xml", styles(numfmts, "<xf numFmtId=\"0\"/>")}});
         }, "xlsx", rt::sheet::CellText::shown},
        {"rows_3_1_2_and_cells_C_A_B", [](const fs::path& f) {
             write_parts(f, row(3, "<c r=\"A3\"><v>3</v></c>") + row(1, "<c r=\"A1\"><v>1</v></c>") +
                                row(2, "<c r=\"C2\"><v>3</v></c><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c>"));
         }, "xlsx"},
        {"20_sheet_names_of_9MB", [](const fs::path& f) {
             const std::string ns = "http://schemas.openxmlformats.org/";
             std::string sheets;
             for (int i = 0; i < 20; ++i)
                 sheets += "<sheet name=\"" + std::string(9 << 20, static_cast<char>('a' + i)) + "\" sheetId=\"" +
                           std::to_string(i + 1) + "\" r:id=\"rId7\"/>";
             write_parts(f, row(1, "<c><v>1</v></c>"), "",
                         {{"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" + ns +
                                                  "officeDocument/2006/relationships\"><sheets>" + sheets +
                                                  "</sheets></workbook>"}});
         }, "xlsx"},
        {"2M_cellXfs", [](const fs::path& f) {
             write_parts(f, row(1, "<c s=\"1999999\"><v>1</v></c>"), "",
                         {{"xl/styles.xml", styles("", repeat("<xf numFmtId=\"14\"/>", 2000000))}});
         }, "xlsx", rt::sheet::CellText::shown},
        {"10MB_inline_strings_on_60_cells", [](const fs::path& f) {
             const std::string cell = "<c t=\"inlineStr\"><is><t>" + std::string(10 << 20, 'i') + "</t></is></c>";
             write_parts(f, row(1, repeat(cell, 60)));
         }, "xlsx"},
        {"sheet_of_100MB_of_empty_elements", [](const fs::path& f) {
             write_parts(f, row(1, "<c><v>1</v></c>" + repeat("<x/>", 25 << 20)));
         }, "xlsx"},
    };
    return list;
}

// ---- .xls and encrypted packages: files read whole, FILEPASS, password rounds ----

// A zip of `size` bytes or a little more: the salary sheet and a picture of
// bytes that do not compress, stored, as a workbook with a large photo is.
void write_large_zip(const fs::path& f, std::size_t size) {
    static std::string picture;
    picture.resize(size);
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) picture[i + b] = static_cast<char>(x >> (8 * b));
    }
    fixtures::write_generated_xlsx(f, row(1, "<c r=\"A1\"><v>13800138000</v></c>"), "",
                                   [](std::map<std::string, std::string>& p) { p["xl/media/image1.png"] = std::move(picture); },
                                   true);
    picture = std::string();
}

// That zip as an agile package (SHA-512, the default password), encrypted
// a segment at a time as the file is written.
void write_large_package(const fs::path& f, std::size_t size) {
    const fs::path zip = f.string() + ".zip";
    write_large_zip(zip, size);
    const fixtures::crypt::AgileKeys keys = fixtures::crypt::agile_keys({});
    const std::uint64_t zip_size = fs::file_size(zip);
    fixtures::biff::LargeStream package;
    package.name = "EncryptedPackage";
    package.size = 8 + (zip_size + 15) / 16 * 16;
    package.write = [&](std::ostream& out) {
        out << fixtures::crypt::le32(static_cast<std::uint32_t>(zip_size))
            << fixtures::crypt::le32(static_cast<std::uint32_t>(zip_size >> 32));
        std::ifstream in(zip, std::ios::binary);
        std::string segment(4096, '\0');
        for (std::uint32_t n = 0; in.read(segment.data(), 4096) || in.gcount() > 0; ++n)
            out << fixtures::crypt::agile_segment(keys, n, segment.substr(0, static_cast<std::size_t>(in.gcount())));
    };
    fixtures::biff::write_large_compound(f, package, "EncryptionInfo", keys.info);
    fs::remove(zip);
}

// The kinds of the table that an .xls or an encrypted package brings: an
// honest workbook of 600 MB (past the budget) and one of 200 MB, an
// encrypted package of 370 MB, encryption that starts inside a sheet, and
// a package whose password takes the ten million rounds the cap allows.
const std::vector<Entry>& whole_file_entries() {
    static const std::vector<Entry> list = {
        {"xls_600MB_of_text_cells", [](const fs::path& f) {
             fixtures::biff::write_large_compound(f, fixtures::biff::large_workbook_stream(600'000'000));
         }, "xls"},
        {"xls_200MB_of_text_cells", [](const fs::path& f) {
             fixtures::biff::write_large_compound(f, fixtures::biff::large_workbook_stream(200'000'000));
         }, "xls"},
        {"encrypted_package_370MB", [](const fs::path& f) { write_large_package(f, 370'000'000); }, "xlsx"},
        {"xls_filepass_inside_a_sheet", [](const fs::path& f) {
             std::ofstream(f, std::ios::binary) << fixtures::biff::compound(fixtures::crypt::with_sheet_filepass(
                 fixtures::biff::workbook_stream({fixtures::salary_sheet()}, false), true));
         }, "xls"},
        {"agile_sha512_10M_rounds_wrong_password", [](const fs::path& f) {
             const fs::path zip = f.string() + ".zip";
             fixtures::write_xlsx(zip, {fixtures::salary_sheet()});
             std::ifstream in(zip, std::ios::binary);
             const std::string bytes{std::istreambuf_iterator<char>(in), {}};
             fixtures::crypt::PackageOptions o;
             o.password = "not the default";
             o.spin_count = "10000000";
             std::ofstream(f, std::ios::binary) << fixtures::crypt::agile_package(bytes, o);
             fs::remove(zip);
         }, "xlsx"},
    };
    return list;
}

const fs::path& file_of(const Entry& e) {
    static std::map<std::string, fs::path> made;
    auto it = made.find(e.name);
    if (it == made.end()) {
        const fs::path f = folder() / (std::string(e.name) + "." + e.extension);
        if (!kept_folder() || !fs::exists(f)) e.make(f);
        it = made.emplace(e.name, f).first;
    }
    return it->second;
}

// The reason in words a bench label can hold (the reasons themselves are GBK).
std::string label(const std::string& error) {
    using rt::sheet::Reason;
    const std::pair<Reason, const char*> names[] = {
        {Reason::cannot_open, "cannot open"}, {Reason::not_workbook, "not a workbook"}, {Reason::damaged, "damaged"},
        {Reason::protected_, "protected"},    {Reason::no_sheet, "no sheet"},           {Reason::too_slow, "too slow"},
        {Reason::too_large, "too large"},
    };
    for (const auto& [r, name] : names)
        if (error == rt::sheet::reason(r)) return std::string("refused: ") + name;
    return "refused: " + error;
}

void through_workbook(benchmark::State& state, const Entry& e) {
    const std::string native = file_of(e).string();
    std::string answer;
    std::size_t cells = 0, bytes = 0;
    for (auto _ : state) {
        cells = bytes = 0;
        std::string error;
        auto book = rt::sheet::Workbook::open(native, error, e.mode);
        bool ok = book != nullptr;
        if (ok)
            ok = book->read(book->active_sheet(), [&](std::int32_t, const std::vector<rt::sheet::Cell>& row) {
                for (const auto& c : row) bytes += c.text.size();
                cells += row.size();
                return true;
            }, error);
        answer = ok ? "read" : label(error);
    }
    state.SetLabel(answer);
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void through_stand_in(benchmark::State& state, const Entry& e) {
    const std::string program = rt::program_path(file_of(e).string());
    std::string answer;
    std::size_t copied = 0;
    for (auto _ : state) {
        copied = 0;
        rt::OleObject ole;
        ole.ConnectToNewObject("excel.application");
        rt::ExcelApplication& app = ole.application();
        try {
            app.workbooks().open(program);
            const auto used = app.activesheet().usedrange();
            const std::int32_t last = used.row() + used.rows().count() - 1;
            app.activesheet().range("1:" + std::to_string(last)).cells().copy();
            copied = app.clipboard().size();
            answer = "read";
        } catch (const rt::OleError& error) {
            answer = label(error.what());
        }
        app.quit();
    }
    state.SetLabel(answer);
    state.counters["copied"] = static_cast<double>(copied);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the conversions stand on Qt Core
    for (const auto* list : {&entries(), &whole_file_entries()})
        for (const Entry& e : *list) {
            benchmark::RegisterBenchmark((std::string("Workbook/") + e.name).c_str(),
                                         [&e](benchmark::State& s) { through_workbook(s, e); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
            benchmark::RegisterBenchmark((std::string("StandIn/") + e.name).c_str(),
                                         [&e](benchmark::State& s) { through_stand_in(s, e); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!kept_folder()) fs::remove_all(folder(), ec);
    return 0;
}
