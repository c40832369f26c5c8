// Runs a piece of work while this process may write no file past a given
// size: a write beyond it fails as on a disk without room (SIGXFSZ is
// ignored for the while, so the write answers EFBIG instead of ending the
// program).
#pragma once

#include <csignal>

#include <sys/resource.h>

namespace testing_support {

// Answers false, the work not run, when the limit could not be set.
template <class Work>
bool with_file_size_limit(rlim_t bytes, Work&& work) {
    rlimit before{};
    if (getrlimit(RLIMIT_FSIZE, &before) != 0) return false;
    rlimit small = before;
    small.rlim_cur = bytes;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, previous);
        return false;
    }
    struct Restore {
        rlimit limit;
        void (*handler)(int);
        ~Restore() {
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, handler);
        }
    } restore{before, previous};
    work();
    return true;
}

} // namespace testing_support
