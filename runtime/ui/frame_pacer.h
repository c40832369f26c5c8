// The frame pacer behind rt::Yield.
//
// A loop that yields after every row would repaint the window thousands of
// times a second, which costs more than the rows, while twenty pictures a
// second already show a counter or a progress bar moving on. Inside Yield a
// window's repaint is therefore held back while the last one is less than a
// frame (50 ms) old, and delivered once the frame has passed (from the next
// Yield or, when the loop has ended, from the event loop). Everything else a
// Yield runs (clicks, keys, posted calls, timers) still runs at every call.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <vector>

class QCoreApplication;
class QEvent;

namespace rt {

class FramePacer final : public QObject {
public:
    // The one pacer of the process; it follows the application that runs
    // (a test may make another after the first has gone).
    static FramePacer& get();

    // Processes the pending events, repaints paced as above.
    void yield();

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    static constexpr int frame_ms = 50;

    bool in_loop() const;
    void hold(QObject* target);
    void release();

    QPointer<QCoreApplication> app_;
    int depth_ = 0;
    bool timer_armed_ = false;
    QElapsedTimer frame_;      // since the last repaint let through
    QElapsedTimer last_yield_; // since the last Yield began
    std::vector<QPointer<QObject>> held_;
};

} // namespace rt
