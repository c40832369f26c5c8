#include "runtime/ui/frame_pacer.h"

#include "runtime/ui/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace rt {

FramePacer& FramePacer::get() {
    static FramePacer* pacer = new FramePacer;
    return *pacer;
}

void FramePacer::yield() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Watching the application that runs now (a test may make another).
    if (app != app_) {
        app_ = app;
        app->installEventFilter(this);
    }
    ++depth_;
    last_yield_.start();
    if (frame_.isValid() && frame_.elapsed() >= frame_ms) release();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --depth_;
}

bool FramePacer::eventFilter(QObject* target, QEvent* event) {
    if (event->type() != QEvent::UpdateRequest || !target->isWidgetType()) return false;
    if (in_loop() && frame_.isValid() && frame_.elapsed() < frame_ms) {
        hold(target);
        return true;
    }
    frame_.start();
    return false;
}

// Inside a Yield, or between two Yields of a loop: a progress bar asks to be
// painted at once from the loop's body, between its Yields, and every such
// picture would start a frame of its own.
bool FramePacer::in_loop() const { return depth_ > 0 || (last_yield_.isValid() && last_yield_.elapsed() < frame_ms); }

void FramePacer::hold(QObject* target) {
    for (const QPointer<QObject>& h : held_)
        if (h == target) return;
    held_.push_back(target);
    if (timer_armed_) return;
    timer_armed_ = true;
    const int wait = std::max(1, frame_ms - static_cast<int>(frame_.elapsed()));
    QTimer::singleShot(wait, this, [this] { release(); });
}

// The held windows get their repaint request again; it paints all that
// changed meanwhile.
void FramePacer::release() {
    timer_armed_ = false;
    frame_.invalidate();
    std::vector<QPointer<QObject>> held;
    held.swap(held_);
    for (const QPointer<QObject>& h : held)
        if (h) QCoreApplication::postEvent(h, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void Yield() { FramePacer::get().yield(); }

} // namespace rt
