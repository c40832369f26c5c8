// Termination signals reach the program from its event loop, and the
// handling they had before comes back afterwards.
#include "runtime/termination_signals.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t earlier_handler_heard = 0;
extern "C" void earlier_handler(int) { earlier_handler_heard = 1; }

TEST(TerminationSignals, EachSignalIsACallFromTheEventLoop) {
    struct sigaction earlier = {}, saved = {};
    earlier.sa_handler = earlier_handler;
    sigemptyset(&earlier.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &earlier, &saved), 0);
    {
        int calls = 0;
        rt::TerminationSignals termination([&] { ++calls; });
        ASSERT_TRUE(termination.active());
        // A second one in the process takes nothing over.
        EXPECT_FALSE(rt::TerminationSignals([] {}).active());
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(sig);
            const int before = calls;
            std::raise(sig);
            EXPECT_EQ(calls, before); // not from the handler itself
            EXPECT_TRUE(QTest::qWaitFor([&] { return calls == before + 1; }));
        }
        EXPECT_EQ(earlier_handler_heard, 0);
    }
    std::raise(SIGHUP);
    EXPECT_EQ(earlier_handler_heard, 1);
    sigaction(SIGHUP, &saved, nullptr);
}

// A signal ignored by whoever started the program (nohup) stays ignored.
TEST(TerminationSignals, AnIgnoredSignalStaysIgnored) {
    struct sigaction ignore = {}, saved = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &saved), 0);
    int calls = 0;
    {
        rt::TerminationSignals termination([&] { ++calls; });
        std::raise(SIGHUP);
        // A handled signal's byte is in the pipe by now: the loop would see it.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        EXPECT_EQ(calls, 0);
        std::raise(SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }));
    }
    struct sigaction now = {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGHUP, &saved, nullptr);
}

} // namespace
