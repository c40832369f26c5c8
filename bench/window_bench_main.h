// The main() of a bench whose windows need an application object: offscreen
// unless the environment names another platform.
#pragma once

#include "bench/bench_support.h"

#include <QApplication>

#include <vector>

namespace bench {

inline int run_window_benchmarks(int argc, char** argv, std::vector<Goal> goals = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return run_with_goals(argc, argv, std::move(goals));
}

} // namespace bench
