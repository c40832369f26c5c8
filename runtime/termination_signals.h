// The signals that ask a program to end (SIGTERM from a desktop logout or a
// `kill`, SIGINT from a terminal's Ctrl+C, SIGHUP when the terminal or the
// session goes), turned into a call from the event loop, where the program
// can end as its own close does. A signal handler may do next to nothing, so
// it only writes a byte to a pipe that the event loop watches.
#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace rt {

class TerminationSignals final {
public:
    // `on_signal` runs from the event loop once for each signal that came
    // (signals that come together may run it once); never inside itself.
    // A signal that the process ignores already stays ignored. One at a
    // time in a process: a second one does nothing.
    explicit TerminationSignals(std::function<void()> on_signal);
    // The handling each signal had before comes back.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool active() const { return notifier_ != nullptr; }

private:
    void heard();

    std::function<void()> on_signal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[3] = {};
    bool running_ = false;
};

} // namespace rt
