// The test program run once more on an office desktop of its own: Qt fixes
// the screen and its scale when the application starts, so a test at
// another scale starts a second copy of its program with a filter that
// picks the cases to run there.
#pragma once

#include <map>
#include <string>

namespace testing_support {

struct ScaledRun {
    bool finished = false; // within the time allowed, ending normally
    int exit_code = -1;
    std::string output; // the copy's standard output and error, merged
};

// Runs this program with --gtest_filter=`filter` on a 1024x768 offscreen
// screen of 96 dpi at `scale` (QT_SCALE_FACTOR), `environment` added to its
// own.
ScaledRun run_on_scaled_desktop(const std::string& scale, const std::string& filter,
                                const std::map<std::string, std::string>& environment = {});

} // namespace testing_support
