// What a self-update reads, as a hostile or broken update server could send
// it, each file made once in the temporary folder (goal: each answered
// within 10 s and 1 GiB; run each row alone under /usr/bin/time -v to see
// its memory):
// - a descriptor of "[update]", "File=a.zip" and then 60 MiB of empty lines:
//   its five keys read (answer: File a.zip, the other four at their defaults);
// - an archive of a million small entries with the client last (98 MB): the
//   update's walk over its entries (answer: 1,000,000 entries), the listing
//   with its lines and type names that the update no longer takes (the
//   baseline), and the extraction of the client after them (answer: done);
// - an archive whose client entry holds 2,000 MiB of zeros (2 MB packed):
//   the extraction under the update's 256 MiB bound (answer: refused, no
//   file written).
#include "bench/bench_support.h"
#include "runtime/path.h"
#include "runtime/profile.h"
#include "runtime/services.h"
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

constexpr int many_entries = 1'000'000;
constexpr std::uint64_t client_bound = std::uint64_t{256} << 20;

fs::path scratch(const std::string& name) { return bench::scratch() / name; }

// Stored entries, so that a million of them are written in seconds.
const fs::path& many_entry_archive() {
    static const fs::path path = [] {
        const fs::path p = scratch("many.zip");
        zipFile zf = zipOpen64(p.c_str(), APPEND_STATUS_CREATE);
        zip_fileinfo zi{};
        char name[64];
        for (int i = 0; i < many_entries; ++i) {
            std::snprintf(name, sizeof name, "docs/%07d.txt", i);
            zipOpenNewFileInZip(zf, name, &zi, nullptr, 0, nullptr, 0, nullptr, 0, 0);
            zipWriteInFileInZip(zf, "x", 1);
            zipCloseFileInZip(zf);
        }
        zipOpenNewFileInZip(zf, "velotra", &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zf, "#!/bin/sh\n", 10);
        zipCloseFileInZip(zf);
        zipClose(zf, nullptr);
        return p;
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
        const bool read = rt::ProfileString(descriptor, "update", "File", "velotra.zip") == "a.zip" &&
                          rt::ProfileString(descriptor, "update", "Execute", "velotra") == "velotra" &&
                          rt::ProfileString(descriptor, "update", "MD5", "") == "" &&
                          rt::ProfileString(descriptor, "update", "SHA1", "") == "" &&
                          rt::ProfileString(descriptor, "update", "CRC32", "") == "";
        if (!read) state.SkipWithError("wrong values");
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

void BM_UpdateWalk1MEntries(benchmark::State& state) {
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

void BM_DirectoryWithTypes1MEntries(benchmark::State& state) {
    const std::string archive = rt::program_path(many_entry_archive().string());
    n_zlib zlib;
    for (auto _ : state) {
        const std::string listing = zlib.of_directory(archive);
        benchmark::DoNotOptimize(listing.data());
        if (listing.empty()) state.SkipWithError("no listing");
    }
}

void BM_ExtractClientAfter1MEntries(benchmark::State& state) {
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
BENCHMARK(BM_UpdateWalk1MEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DirectoryWithTypes1MEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExtractClientAfter1MEntries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExtractClientOf2000MiB)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the type names stand on Qt Core's MIME database
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
