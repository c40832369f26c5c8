#include "runtime/termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace rt {

namespace {

constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe of the one TerminationSignals; -1 without one.
volatile int signal_pipe = -1;

extern "C" void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a signal that is yet to be heard.
    [[maybe_unused]] const ssize_t n = ::write(signal_pipe, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> on_signal) : on_signal_(std::move(on_signal)) {
    if (signal_pipe >= 0 || ::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    signal_pipe = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { heard(); });
    struct sigaction action = {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A signal ignored from the start (a program started with nohup, or in
    // the background by a shell without job control) stays ignored, as the
    // starter asked.
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        sigaction(handled[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler != SIG_IGN) sigaction(handled[i], &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    for (std::size_t i = 0; i < std::size(handled); ++i) sigaction(handled[i], &previous_[i], nullptr);
    signal_pipe = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void TerminationSignals::heard() {
    char bytes[64];
    while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    // The call may open a box whose loop hears a second signal.
    if (running_ || !on_signal_) return;
    running_ = true;
    on_signal_();
    running_ = false;
}

} // namespace rt
