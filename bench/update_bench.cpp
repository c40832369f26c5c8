// What a self-update reads, as a hostile or broken update server could send
// it, each file made once in the temporary folder (goal: each answered
// within 10 s and 1 GiB; run each row alone under /usr/bin/time -v to see
// its memory):
// - a descriptor of "[update]", "File=a.zip" and then 60 MiB of empty lines:
//   refused as too large, as every INI file past 1 MiB is, without holding
//   it (answer: all five keys at their defaults);
// - an archive of as many small entries as the update opens (65,536, the
//   client last; 6 MB): the update's walk over its entries (answer: 65,536
//   entries), the listing with its lines and type names that the update no
//   longer takes (the baseline), and the extraction of the client after
//   them (answer: done); one of a million (98 MB), which does not open
//   (answer: refused with its box);
// - an archive of 1,000 entries whose extra fields hold 64 KiB of empty
//   records, the client last (65 MB): the update's walk and extraction
//   (answer: done);
// - an archive whose client entry holds 2,000 MiB of zeros (2 MB packed):
//   the extraction under the update's 256 MiB bound (answer: refused, no
//   file written).
#include "bench/bench_support.h"
#include "runtime/path.h"
#include "runtime/profile.h"
#include "runtime/services.h"
#include "runtime/zip_limits.h"
#include "zip/n_zlib.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <minizip/zip.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int many_entries = static_cast<int>(rt::zip_max_entries) - 1;
constexpr int million_entries = 1'000'000;
constexpr std::uint64_t client_bound = std::uint64_t{256} << 20;

fs::path scratch(const std::string& name) { return bench::scratch() / name; }

// `count` stored entries, so that a million of them are written in
// seconds, each with `extra` in its directory record, and the client last.
fs::path entries_then_client(const std::string& name, int count, const std::string& extra = "") {
    const fs::path p = scratch(name);
    zipFile zf = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo zi{};
    char entry[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(entry, sizeof entry, "docs/%07d.txt", i);
        zipOpenNewFileInZip(zf, entry, &zi, nullptr, 0, extra.data(), static_cast<uInt>(extra.size()), nullptr, 0, 0);
        zipWriteInFileInZip(zf, "x", 1);
        zipCloseFileInZip(zf);
    }
    zipOpenNewFileInZip(zf, "velotra", &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(zf, "#!/bin/sh\n", 10);
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
    return p;
}

const fs::path& many_entry_archive() {
    static const fs::path path = entries_then_client("many.zip", many_entries);
    return path;
}

const fs::path& million_entry_archive() {
    static const fs::path path = entries_then_client("million.zip", million_entries);
    return path;
}

// Extra fields of 16,383 empty records each, the most minizip's walk reads
// one at a time.
const fs::path& extra_field_archive() {
    static const fs::path path = [] {
        std::string extra;
        for (int i = 0; i < 65532 / 4; ++i) extra += std::string("\x99\x99\0\0", 4);
        return entries_then_client("extra.zip", 1000, extra);
    }();
    return path;
}

// The client entry: 2,000 MiB of zeros, written a megabyte at a time.
const fs::path& oversized_client_archive() {
    static const fs::path path = [] {
        const fs::path p = scratch("oversized.zip");
        zipFile zf = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
        zip_fileinfo zi{};
        zipOpenNewFileInZip64(zf, "velotra", &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                              1);
        const std::string piece(1u << 20, '\0');
        for (int i = 0; i < 2000; ++i) zipWriteInFileInZip(zf, piece.data(), static_cast<unsigned>(piece.size()));
        zipCloseFileInZip(zf);
        zipClose(zf, nullptr);
        return p;
    }();
    return path;
}

const fs::path& empty_lines_descriptor() {
    static const fs::path path = [] {
        const fs::path p = scratch("update.txt");
        std::ofstream out(p, std::ios::binary);
        out << "[update]\r\nFile=a.zip\r\n";
        const std::string block(1u << 20, '\n');
        for (int i = 0; i < 60; ++i) out << block;
        return p;
    }();
    return path;
}

void BM_DescriptorOf60MiBEmptyLines(benchmark::State& state) {
    const std::string descriptor = rt::program_path(empty_lines_descriptor().string());
    for (auto _ : state) {
        // Past the 1 MiB every INI file is held to, the descriptor reads as
        // holding no setting: each key answers its default.
        const bool read = rt::ProfileString(descriptor, "update", "File", "velotra.zip") == "velotra.zip" &&
                          rt::ProfileString(descriptor, "update", "Execute", "velotra") == "velotra" &&
                          rt::ProfileString(descriptor, "update", "MD5", "") == "" &&
                          rt::ProfileString(descriptor, "update", "SHA1", "") == "" &&
                          rt::ProfileString(descriptor, "update", "CRC32", "") == "";
        if (!read) state.SkipWithError("not refused as too large");
    }
}

// Boxes are counted, not shown.
struct CountedBoxes final : rt::MessageBoxPresenter {
    int shown = 0;
    int show(const std::string&, const std::string&, rt::Icon, rt::Buttons, int) override {
        ++shown;
        return 1;
    }
};

void BM_UpdateWalkMostEntries(benchmark::State& state) {
    const std::string archive = rt::program_path(many_entry_archive().string());
    n_zlib zlib;
    for (auto _ : state) {
        n_zlib::unzfile h = zlib.of_unzopen(archive);
        int entries = 0;
        for (int rc = zlib.of_unzgotofirstfile(h); rc == 0; rc = zlib.of_unzgotonextfile(h)) ++entries;
        zlib.of_unzclose(h);
        if (entries != many_entries + 1) state.SkipWithError("entries lost");
    }
}

void BM_DirectoryWithTypesMostEntries(benchmark::State& state) {
    const std::string archive = rt::program_path(many_entry_archive().string());
    n_zlib zlib;
    for (auto _ : state) {
        const std::string listing = zlib.of_directory(archive);
        benchmark::DoNotOptimize(listing.data());
        if (listing.empty()) state.SkipWithError("no listing");
    }
}

void BM_ExtractClientAfterMostEntries(benchmark::State& state) {
    const std::string archive = rt::program_path(many_entry_archive().string());
    const std::string target = rt::program_path(scratch("client").string());
    n_zlib zlib;
    for (auto _ : state) {
        n_zlib::unzfile h = zlib.of_unzopen(archive);
        const bool done = zlib.of_extractfile(h, target, "velotra", client_bound);
        zlib.of_unzclose(h);
        if (!done) state.SkipWithError("not extracted");
    }
    fs::remove(scratch("client"));
}

void BM_UpdateOf1MEntriesDoesNotOpen(benchmark::State& state) {
    const std::string archive = rt::program_path(million_entry_archive().string());
    auto boxes = std::make_unique<CountedBoxes>();
    CountedBoxes& counted = *boxes;
    auto previous = rt::set_message_boxes(std::move(boxes));
    n_zlib zlib;
    for (auto _ : state) {
        n_zlib::unzfile h = zlib.of_unzopen(archive);
        if (h) {
            zlib.of_unzclose(h);
            state.SkipWithError("opened");
        }
    }
    if (counted.shown != static_cast<int>(state.iterations())) state.SkipWithError("no box");
    rt::set_message_boxes(std::move(previous));
}

// The update's road: the walk, then the client looked up and extracted.
void BM_UpdateThrough64KiBExtraFields(benchmark::State& state) {
    const std::string archive = rt::program_path(extra_field_archive().string());
    const std::string target = rt::program_path(scratch("client").string());
    n_zlib zlib;
    for (auto _ : state) {
        n_zlib::unzfile h = zlib.of_unzopen(archive);
        int entries = 0;
        for (int rc = zlib.of_unzgotofirstfile(h); rc == 0; rc = zlib.of_unzgotonextfile(h)) ++entries;
        zlib.of_unzclose(h);
        h = zlib.of_unzopen(archive);
        const bool done = zlib.of_extractfile(h, target, "velotra", client_bound);
        zlib.of_unzclose(h);
        if (entries != 1001 || !done) state.SkipWithError("not extracted");
    }
    fs::remove(scratch("client"));
}

void BM_ExtractClientOf2000MiB(benchmark::State& state) {
    const std::string archive = rt::program_path(oversized_client_archive().string());
    const std::string target = rt::program_path(scratch("client").string());
    auto boxes = std::make_unique<CountedBoxes>();
    CountedBoxes& counted = *boxes;
    auto previous = rt::set_message_boxes(std::move(boxes));
    n_zlib zlib;
    for (auto _ : state) {
        n_zlib::unzfile h = zlib.of_unzopen(archive);
        const bool done = zlib.of_extractfile(h, target, "velotra", client_bound);
        zlib.of_unzclose(h);
        if (done || fs::exists(scratch("client"))) state.SkipWithError("not refused");
    }
    if (counted.shown != static_cast<int>(state.iterations())) state.SkipWithError("no box");
    rt::set_message_boxes(std::move(previous));
}

BENCHMARK(BM_DescriptorOf60MiBEmptyLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateWalkMostEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectoryWithTypesMostEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExtractClientAfterMostEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UpdateOf1MEntriesDoesNotOpen)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UpdateThrough64KiBExtraFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractClientOf2000MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the type names stand on Qt Core's MIME database
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
