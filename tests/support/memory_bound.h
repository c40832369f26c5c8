// Runs a piece of work in a child process whose address space may grow by
// no more than a given amount: a reader that keeps far more than it should
// fails there (std::bad_alloc, or a crash) instead of taking the machine's
// memory, and the test sees it in the child's exit status.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// What became of the work: 0 when it answered true, 1 when false, 2 when it
// threw, 3 when the limit could not be set, and 100 + the signal number
// when it died of one.
inline int run_within_memory(std::size_t headroom_bytes, const std::function<bool()>& work) {
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer keeps what is freed in a quarantine of up to
    // 256 MiB before it hands that memory out again, and maps fresh memory
    // meanwhile: the same work needs that much more room there, the more so
    // the more it frees (a large text read again and again).
    headroom_bytes += std::size_t{256} << 20;
#endif
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return 3;
    if (child == 0) {
        long pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom_bytes;
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
        try {
            _exit(work() ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 3;
    if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

} // namespace testing_support
