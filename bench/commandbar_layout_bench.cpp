// The command-bar layout (velotra.tb3) of 10,000 tools, read while the frame
// opens: in 100 bands of 100 tools, and in 10,000 bands of one tool each.
// The floor is one walk over the same text, line by line. The bar built from
// it, its bands' buttons and all, is measured beside the read.
#include "bench/window_bench_main.h"
#include "runtime/commandbar_layout.h"
#include "runtime/ui/commandbar.h"
#include "runtime/ui/window.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// `bands` bands of `per_band` tools each, every tool with a caption, an id
// and a picture, in the form res/velotra.tb3 describes.
std::string layout(int bands, int per_band) {
    std::string head = "[Layout]\r\nBands=", body;
    int tool = 0;
    for (int b = 0; b < bands; ++b) {
        const std::string band = "Band" + std::to_string(b);
        head += (b ? "," : "") + band;
        body += "[Band:" + band + "]\r\nCaption=工具栏\r\nDock=top\r\nFlags=4111\r\nTools=";
        std::string tools;
        for (int t = 0; t < per_band; ++t, ++tool) {
            const std::string name = "Tool_" + std::to_string(tool);
            body += (t ? "," : "") + name;
            tools += "[Tool:" + name +
                     "]\r\nCaption=短信发送\r\nPicture=res\\tool_msg.png\r\nId=" + std::to_string(tool + 1) + "\r\n";
        }
        body += "\r\n" + tools;
    }
    return head + "\r\n" + body;
}

void read_lines(benchmark::State& state, int bands, int per_band) {
    const std::string text = layout(bands, per_band);
    for (auto _ : state) {
        std::size_t lines = 0;
        for (std::size_t at = 0; at < text.size(); ++lines) {
            const std::size_t lf = text.find('\n', at);
            at = lf == std::string::npos ? text.size() : lf + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
}

void parse(benchmark::State& state, int bands, int per_band) {
    const std::string text = layout(bands, per_band);
    for (auto _ : state) {
        rt::CommandBarLayout parsed;
        if (!rt::parse_commandbar_layout(text, "", 0, parsed) || parsed.tools.size() != 10000)
            state.SkipWithError("the layout was not read whole");
        benchmark::DoNotOptimize(parsed);
    }
}

// The bar of a window loads the layout and builds a widget for every band and
// a button for every tool, as the frame does while it opens.
void build(benchmark::State& state, int bands, int per_band) {
    const std::string text = layout(bands, per_band);
    for (auto _ : state) {
        rt::Window w;
        rt::CommandBar bar{&w, {0, 0, 3600, 2400}};
        if (bar.load_text("", text) != 1) state.SkipWithError("the layout was not loaded");
        // What the frame's event loop does next: the layouts the bands asked for.
        QCoreApplication::sendPostedEvents();
    }
}

void BM_ReadLines_100_bands(benchmark::State& state) { read_lines(state, 100, 100); }
void BM_ReadLines_10000_bands(benchmark::State& state) { read_lines(state, 10000, 1); }
void BM_ParseLayout_100_bands(benchmark::State& state) { parse(state, 100, 100); }
void BM_ParseLayout_10000_bands(benchmark::State& state) { parse(state, 10000, 1); }
void BM_BuildBar_100_bands(benchmark::State& state) { build(state, 100, 100); }
void BM_BuildBar_10000_bands(benchmark::State& state) { build(state, 10000, 1); }
BENCHMARK(BM_ReadLines_100_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLines_10000_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLayout_100_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseLayout_10000_bands)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildBar_100_bands)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildBar_10000_bands)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return bench::run_window_benchmarks(
        argc, argv,
        {{.measured = "BM_ParseLayout_100_bands", .floor = "BM_ReadLines_100_bands", .per_second = 1},
         {.measured = "BM_ParseLayout_10000_bands", .floor = "BM_ReadLines_10000_bands", .per_second = 1},
         {.measured = "BM_BuildBar_100_bands", .floor = "BM_ReadLines_100_bands", .per_second = 1},
         // Ten thousand toolbars of one button cost about 150 us each to make
         // (1.5 s in all); the ceiling, about 4.5 s, catches the walks over the
         // window's focus chain and the linear tool look-ups coming back (31 s).
         {.measured = "BM_BuildBar_10000_bands", .floor = "BM_ReadLines_10000_bands", .at_most = 8000}});
}
