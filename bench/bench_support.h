// What the benches share: the folder they make their files in, the line
// that sets each goal beside what was measured, and, for those that talk to
// the local fake gateway, the gateway and a manager logged in as the demo
// user.
#pragma once

#include "core/n_cst_manager.h"
#include "runtime/path.h"
#include "tools/fake_gateway/fake_gateway.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bench {

// One gateway for the whole program, started on first use.
inline FakeGateway& gateway() {
    static FakeGateway g;
    return g;
}

// The folder named by VELOTRA_BENCH_FILES, or null: a bench's files are then
// kept there and used again, so that a run under /usr/bin/time -v measures
// the work and not the making of the files.
inline const char* kept_scratch() { return std::getenv("VELOTRA_BENCH_FILES"); }

// The folder the program makes its files in: a new one under the system's
// temporary folder, removed when the program ends, or the kept one. Empty
// when none could be made.
inline const std::filesystem::path& scratch() {
    struct Folder {
        std::filesystem::path path;
        bool owned = false;
        Folder() {
            std::error_code ec;
            if (kept_scratch()) {
                path = kept_scratch();
                std::filesystem::create_directories(path, ec);
                return;
            }
            std::string name = (std::filesystem::temp_directory_path(ec) / "velotra-bench-XXXXXX").string();
            owned = !ec && mkdtemp(name.data()) != nullptr;
            if (owned) path = name;
        }
        ~Folder() {
            std::error_code ec;
            if (owned) std::filesystem::remove_all(path, ec);
        }
        Folder(const Folder&) = delete;
        Folder& operator=(const Folder&) = delete;
    };
    static const Folder folder;
    return folder.path;
}

// A new empty folder in the scratch folder (a program folder of a bench's
// own); "" if none could be made.
inline std::string scratch_folder() {
    if (scratch().empty()) return {};
    std::string folder = (scratch() / "program-XXXXXX").string();
    return mkdtemp(folder.data()) ? folder : std::string();
}

// The manager of a program in `folder`, pointed at `url` and logged in.
inline void sign_in(n_cst_manager& m, const std::string& folder, const std::string& url, bool auto_signature) {
    setenv("VELOTRA_URL", url.c_str(), 1);
    m.appdir = rt::program_path(folder);
    m.of_setappinifile(m.appdir + "\\velotra.ini");
    m.pub_app_init();
    m.userid = "1001";
    m.account = "acc";
    m.password = "pw";
    m.auto_signature = auto_signature;
}

// A bench's goal, stated against its floor (benchmarks named by their
// function): `measured` within `at_most` times `floor`, both per unit of
// work, where one iteration of the floor does `floor_units` of what one of
// the measured does; or at least `per_second` iterations of `measured` a
// second, shown beside its ratio to the floor. A bench that times its floor
// within its own iterations names the counter that holds the ratio, and
// `floor` then only says what it compares with.
struct Goal {
    std::string measured;
    std::string floor;
    double at_most = 0;
    double per_second = 0;
    double floor_units = 1;
    std::string counter = {};
};

// The console report, and at its end a line a goal: the ratio to the floor
// (median to median, and fastest to fastest over repeated runs), the goal
// beside it, and whether it was met.
class GoalReporter final : public benchmark::ConsoleReporter {
public:
    // Coloured on a terminal only, as the library's own report is.
    explicit GoalReporter(std::vector<Goal> goals)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None), goals_(std::move(goals)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
            Seen& seen = seen_[r.run_name.function_name];
            seen.seconds.push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
            for (const auto& [name, counter] : r.counters) seen.counters[name].push_back(counter.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const Goal& goal : goals_) std::printf("%s\n", line(goal).c_str());
        std::fflush(stdout);
    }

private:
    struct Seen {
        std::vector<double> seconds;
        std::map<std::string, std::vector<double>> counters;
    };

    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    static double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

    std::string line(const Goal& goal) const {
        const auto measured = seen_.find(goal.measured);
        const auto floor = seen_.find(goal.floor);
        const std::vector<double>* ratios = nullptr;
        if (measured != seen_.end() && !goal.counter.empty()) {
            const auto counter = measured->second.counters.find(goal.counter);
            if (counter != measured->second.counters.end()) ratios = &counter->second;
        }
        if (measured == seen_.end() || (goal.counter.empty() ? floor == seen_.end() : ratios == nullptr))
            return "goal: " + goal.measured + " against " + goal.floor + " not measured in this run";
        double ratio = 0, best = 0;
        std::size_t runs = 0;
        if (ratios) {
            ratio = median(*ratios);
            best = fastest(*ratios);
            runs = ratios->size();
        } else {
            const std::vector<double>& m = measured->second.seconds;
            std::vector<double> f = floor->second.seconds;
            for (double& s : f) s /= goal.floor_units;
            ratio = median(m) / median(f);
            best = fastest(m) / fastest(f);
            runs = std::min(m.size(), f.size());
        }
        char text[512];
        const std::string repeated = runs > 1 ? " (median; fastest to fastest " + format("%.3f", best) + ")" : "";
        if (goal.per_second > 0) {
            const double rate = 1 / median(measured->second.seconds);
            std::snprintf(text, sizeof text, "goal: %s %.0f a second, at least %.0f: %s; %.3f times its floor %s%s",
                          goal.measured.c_str(), rate, goal.per_second, rate >= goal.per_second ? "met" : "MISSED",
                          ratio, goal.floor.c_str(), repeated.c_str());
        } else if (goal.at_most > 0) {
            std::snprintf(text, sizeof text, "goal: %s %.3f times its floor %s%s, at most %.2f: %s",
                          goal.measured.c_str(), ratio, goal.floor.c_str(), repeated.c_str(), goal.at_most,
                          ratio <= goal.at_most ? "met" : "MISSED");
        } else {
            std::snprintf(text, sizeof text, "goal: %s %.3f times its floor %s%s, no ceiling stated",
                          goal.measured.c_str(), ratio, goal.floor.c_str(), repeated.c_str());
        }
        return text;
    }

    static std::string format(const char* pattern, double value) {
        char text[32];
        std::snprintf(text, sizeof text, pattern, value);
        return text;
    }

    std::vector<Goal> goals_;
    std::map<std::string, Seen> seen_;
};

// Runs the benchmarks the command line chooses and reports the goals.
inline int run_with_goals(int argc, char** argv, std::vector<Goal> goals) {
    benchmark::Initialize(&argc, argv);
    GoalReporter reporter(std::move(goals));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
