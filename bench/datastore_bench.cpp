// The send window's two heavy grid steps: importing a 200,000-line number
// file into its list (dw_msg_new_20170601), measured next to reading and
// splitting the same file with std::getline in the same run (goal: the
// import within three times that; the same goal for the numbers saved by a
// spreadsheet as CSV with a name column and as UTF-16 "Unicode text"), and joining 4000 rows of the column with
// "," as one request's numbers are built (the rows copied into the scratch
// list first, as the send does).
#include "bench/bench_support.h"
#include "foundation/n_cst_string.h"
#include "runtime/datastore.h"
#include "runtime/path.h"
#include "sending/dw_msg_new_20170601.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int lines = 200000;

const std::filesystem::path& number_file() {
    static const std::filesystem::path path = [] {
        std::filesystem::path p = bench::scratch() / "numbers.txt";
        std::ofstream out(p, std::ios::binary);
        for (int i = 0; i < lines; ++i) out << (13800000000LL + i) << "\r\n";
        return p;
    }();
    return path;
}

void BM_GetlineSplit(benchmark::State& state) {
    const std::string path = number_file().string();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> first_fields;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            first_fields.push_back(line.substr(0, line.find('\t')));
        }
        benchmark::DoNotOptimize(first_fields.data());
        if (first_fields.size() != lines) state.SkipWithError("short read");
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

// The number file as a spreadsheet saves it: "number,\"name\"" lines as CSV
// (0), or "number<tab>name" lines as UTF-16 LE with its mark (1).
const std::filesystem::path& office_file(int kind) {
    static const std::filesystem::path paths[2] = {[] {
                                                       std::filesystem::path p = bench::scratch() / "numbers.csv";
                                                       std::ofstream out(p, std::ios::binary);
                                                       for (int i = 0; i < lines; ++i)
                                                           out << (13800000000LL + i) << ",\"Zhang, San\"\r\n";
                                                       return p;
                                                   }(),
                                                   [] {
                                                       std::filesystem::path p = bench::scratch() / "numbers_utf16.txt";
                                                       std::ofstream out(p, std::ios::binary);
                                                       out << "\xFF\xFE";
                                                       for (int i = 0; i < lines; ++i)
                                                           for (char c :
                                                                std::to_string(13800000000LL + i) + "\tZhang San\r\n")
                                                               out << c << '\0';
                                                       return p;
                                                   }()};
    return paths[kind];
}

void import_file(benchmark::State& state, const std::filesystem::path& file) {
    const std::string program = rt::program_path(file.string());
    const rt::DataObject& object = dw_msg_new_20170601();
    for (auto _ : state) {
        rt::DataStore list(object);
        if (list.ImportFile(program) != lines) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(list.RowCount());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_ImportFile(benchmark::State& state) { import_file(state, number_file()); }
void BM_ImportFileCsv(benchmark::State& state) { import_file(state, office_file(0)); }
void BM_ImportFileUtf16(benchmark::State& state) { import_file(state, office_file(1)); }

void BM_Join4000(benchmark::State& state) {
    rt::DataStore list(dw_msg_new_20170601());
    list.ImportFile(rt::program_path(number_file().string()));
    rt::DataStore rcv(dw_msg_new_20170601());
    const n_cst_string lnv_string;
    for (auto _ : state) {
        rcv.Reset();
        list.RowsCopy(4001, 8000, rcv, 1);
        rt::nstring joined;
        lnv_string.of_arraytostring(rcv.column_strings("mobile"), std::string(","), joined);
        benchmark::DoNotOptimize(joined->data());
        if (joined->size() != 4000 * 12 - 1) state.SkipWithError("wrong join");
    }
    state.SetItemsProcessed(state.iterations() * 4000);
}

// Outside number files at their extremes, each made once: 84 MB of bare
// line feeds and 2 GiB of "13800138000" lines (each refused as too_large,
// goal: within 10 s and 1 GiB, so run each alone under /usr/bin/time -v to
// see its memory), and ten million real numbers, which still import.
std::filesystem::path extreme_path(int kind) {
    static const char* const names[] = {"blank_lines.txt", "ten_million.txt", "2gib_numbers.txt"};
    return bench::scratch() / names[kind];
}

// Made on first use, each alone: a run of one bench makes only its file.
const std::filesystem::path& extreme_file(int kind) {
    if (kind == 0) {
        static const std::filesystem::path blank = [] {
            std::ofstream(extreme_path(0), std::ios::binary) << std::string(std::size_t{84} << 20, '\n');
            return extreme_path(0);
        }();
        return blank;
    }
    if (kind == 2) {
        // Written a block at a time: the bench holds no more of it than the import may.
        static const std::filesystem::path huge = [] {
            std::ofstream out(extreme_path(2), std::ios::binary);
            std::string block;
            for (int i = 0; i < 4096; ++i) block += "13800138000\n";
            for (std::size_t written = 0; written < (std::size_t{2} << 30); written += block.size()) out << block;
            return extreme_path(2);
        }();
        return huge;
    }
    static const std::filesystem::path numbers = [] {
        std::ofstream out(extreme_path(1), std::ios::binary);
        for (int i = 0; i < 10000000; ++i) out << (13000000000LL + i) << "\r\n";
        return extreme_path(1);
    }();
    return numbers;
}

void BM_ImportBlankLines84MB(benchmark::State& state) {
    const std::string program = rt::program_path(extreme_file(0).string());
    for (auto _ : state) {
        rt::DataStore list(dw_msg_new_20170601());
        if (list.ImportFile(program) != rt::import::too_large) state.SkipWithError("not refused");
    }
}

void BM_ImportNumbers2GiB(benchmark::State& state) {
    const std::string program = rt::program_path(extreme_file(2).string());
    for (auto _ : state) {
        rt::DataStore list(dw_msg_new_20170601());
        if (list.ImportFile(program) != rt::import::too_large) state.SkipWithError("not refused");
    }
}

void BM_ImportTenMillionNumbers(benchmark::State& state) {
    const std::string program = rt::program_path(extreme_file(1).string());
    for (auto _ : state) {
        rt::DataStore list(dw_msg_new_20170601());
        if (list.ImportFile(program) != 10000000) state.SkipWithError("import failed");
    }
    state.SetItemsProcessed(state.iterations() * 10000000);
}

// The largest number lists, each made once and imported into the send
// window's list (goal: within 1 GiB at the largest, with what the file held;
// run each alone under /usr/bin/time -v): 15 million numbers a line each
// with CR LF, and 6.5 million lines of 30 digits, both taken; and 16,777,216
// lines of 30 digits, the store's every row, refused as too large.
struct FullList {
    const char* name;
    std::size_t lines;
    std::string line;
    std::int32_t answer;
};
const FullList& full_list(int kind) {
    static const FullList lists[] = {
        {"15m_numbers.txt", 15'000'000, "13800138000\r\n", 15'000'000},
        {"6m_long_lines.txt", 6'500'000, std::string(30, '7') + "\n", 6'500'000},
        {"16m_long_lines.txt", std::size_t{1} << 24, std::string(30, '7') + "\n", rt::import::too_large},
    };
    return lists[kind];
}
const std::filesystem::path& full_list_file(int kind) {
    static std::filesystem::path made[3];
    std::filesystem::path& p = made[kind];
    if (!p.empty()) return p;
    const FullList& list = full_list(kind);
    p = bench::scratch() / list.name;
    std::ofstream out(p, std::ios::binary);
    std::string block;
    for (int i = 0; i < 4096; ++i) block += list.line;
    for (std::size_t i = 0; i < list.lines / 4096; ++i) out << block;
    for (std::size_t i = 0; i < list.lines % 4096; ++i) out << list.line;
    return p;
}

void BM_ImportFullList(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string program = rt::program_path(full_list_file(kind).string());
    for (auto _ : state) {
        rt::DataStore list(dw_msg_new_20170601());
        const std::int32_t got = list.ImportFile(program);
        if (got != full_list(kind).answer) state.SkipWithError(("answered " + std::to_string(got)).c_str());
    }
    static const char* const labels[] = {"15 M numbers: imported", "6.5 M lines of 30 digits: imported",
                                         "16.7 M lines of 30 digits: too_large"};
    state.SetLabel(labels[kind]);
}

// Number files of one endless line, each made once and refused before it is
// held (goal: within 10 s and 1 GiB; run each alone under /usr/bin/time -v):
// a thousand numbers and then a line of 1 GiB of digits, UTF-16 "Unicode
// text" of one line of 512 M digits, 2 GiB of NUL (a sparse file), and one
// line of 2 GiB of digits.
const std::filesystem::path& endless_file(int kind) {
    static const char* const names[] = {"numbers_then_1gib.txt", "utf16_512m_digits.txt", "2gib_nul.txt",
                                        "2gib_line.txt"};
    static std::filesystem::path made[4];
    std::filesystem::path& p = made[kind];
    if (!p.empty()) return p;
    p = bench::scratch() / names[kind];
    if (kind == 2) {
        std::ofstream(p, std::ios::binary).close();
        std::filesystem::resize_file(p, std::uintmax_t{2} << 30);
        return p;
    }
    std::ofstream out(p, std::ios::binary);
    std::string block(std::size_t{1} << 20, '7');
    std::size_t megabytes = kind == 3 ? 2048 : 1024;
    if (kind == 0)
        for (int i = 0; i < 1000; ++i) out << (13800000000LL + i) << "\r\n";
    if (kind == 1) {
        out << "\xFF\xFE";
        for (std::size_t i = 1; i < block.size(); i += 2) block[i] = '\0';
    }
    for (std::size_t i = 0; i < megabytes; ++i) out << block;
    return p;
}

void BM_ImportEndlessLine(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const std::string program = rt::program_path(endless_file(kind).string());
    // Every one is past the largest file an import holds: refused for its size.
    const std::int32_t answer = rt::import::too_large;
    for (auto _ : state) {
        rt::DataStore list(dw_msg_new_20170601());
        if (list.ImportFile(program) != answer) state.SkipWithError("not refused");
    }
    static const char* const labels[] = {"1000 numbers then 1 GiB line: too_large", "UTF-16 512M digits: too_large",
                                         "2 GiB NUL: too_large", "2 GiB line: too_large"};
    state.SetLabel(labels[kind]);
}

BENCHMARK(BM_GetlineSplit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportEndlessLine)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBlankLines84MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportNumbers2GiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportTenMillionNumbers)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportFullList)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ImportFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFileCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportFileUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Join4000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the store's locale and conversions stand on Qt Core
    return bench::run_with_goals(argc, argv,
                                 {{.measured = "BM_ImportFile", .floor = "BM_GetlineSplit", .at_most = 3},
                                  {.measured = "BM_ImportFileCsv", .floor = "BM_GetlineSplit", .at_most = 3},
                                  {.measured = "BM_ImportFileUtf16", .floor = "BM_GetlineSplit", .at_most = 3}});
}
