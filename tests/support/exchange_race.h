// What a second user of a shared folder can do to a clerk's file while the
// clerk opens it: exchange it with a FIFO (renameat2 RENAME_EXCHANGE), again
// and again, so that a name looked up a second time after a check may be
// the FIFO, whose open waits for ever for a writer. A road that reads only
// the one file it opened and checked never meets it.
#pragma once

#include "tests/support/in_child.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace testing_support {

class ExchangeRace {
public:
    // Makes a FIFO at `fifo` and exchanges it with `file` until destroyed;
    // `file` holds the file again afterwards.
    ExchangeRace(std::string file, std::string fifo) : file_(std::move(file)), fifo_(std::move(fifo)) {
        ::mkfifo(fifo_.c_str(), 0644);
        swapper_ = std::thread([this] {
            while (!stop_) {
                if (::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, fifo_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
                std::this_thread::yield();
            }
        });
    }
    ~ExchangeRace() {
        stop_ = true;
        swapper_.join();
        if (swaps_ % 2 != 0) ::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, fifo_.c_str(), RENAME_EXCHANGE);
    }
    ExchangeRace(const ExchangeRace&) = delete;
    ExchangeRace& operator=(const ExchangeRace&) = delete;

    // The exchanges made so far.
    long swaps() const { return swaps_; }

private:
    std::string file_, fifo_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread swapper_;
};

// Opens through `open_once` (true when its answer is one the road may
// give: the file read, or refused as one that cannot be opened) `opens`
// times while `file` and a FIFO beside it are exchanged. 0 when every
// answer was right and none waited; 100 + SIGALRM when one still waited
// after `seconds` (a bound far past what the opens take, so that a road
// that waits fails instead of holding the test).
inline int opens_during_exchange(const std::string& file, int opens, const std::function<bool()>& open_once,
                                 unsigned seconds = 30) {
    return run_in_child(seconds, [&] {
        ExchangeRace race(file, file + ".fifo");
        // On a loaded machine the swapper may not have run yet when the
        // opens begin, and they could all end before it did.
        while (race.swaps() < 2) std::this_thread::yield();
        bool right = true;
        for (int i = 0; i < opens; ++i) {
            if (!open_once()) {
                std::fprintf(stderr, "open %d answered wrong\n", i);
                right = false;
            }
        }
        return right && race.swaps() > 0;
    });
}

} // namespace testing_support
