// Work run in a child process, for a test that must survive what the work
// might do: wait for ever in an open, or run as another user.
#pragma once

#include <cstdio>
#include <functional>

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// The user a test runs a second clerk as (nobody), and its group.
inline constexpr uid_t other_user = 65534;
inline constexpr gid_t other_group = 65534;

// What became of the work, run in a child that is ended after `seconds`:
// 0 when it answered true, 1 when false, 2 when it could not take the user
// asked for, 3 when no child could be made, and 100 + the signal number when
// it died of one (100 + SIGALRM: it was still waiting when its time ran out).
// With `as_user`, the child first takes that user, and the group `as_group`.
inline int run_in_child(unsigned seconds, const std::function<bool()>& work, uid_t as_user = 0, gid_t as_group = 0) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return 3;
    if (child == 0) {
        if (as_user != 0 && (setgroups(0, nullptr) != 0 || setgid(as_group) != 0 || setuid(as_user) != 0)) _exit(2);
        alarm(seconds);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 3;
    if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

} // namespace testing_support
