// Work that a window finishes before it may close: a send's loop with the
// boxes that tell its outcome. While any is under way, what must not cut
// it short (the program's end on a signal) waits for it instead of being
// refused and forgotten.
#pragma once

#include <functional>

namespace rt {

class WorkUnderWay final {
public:
    WorkUnderWay();
    // The last one to end posts what waits for it to the event loop, so it
    // runs after the handler that held the work has returned.
    ~WorkUnderWay();
    WorkUnderWay(const WorkUnderWay&) = delete;
    WorkUnderWay& operator=(const WorkUnderWay&) = delete;

    static bool any();
    // Runs `fn` from the event loop once no work is under way; posts it at
    // once when none is.
    static void then(std::function<void()> fn);
};

} // namespace rt
