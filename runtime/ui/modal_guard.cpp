#include "runtime/ui/modal_guard.h"

#include "runtime/ui/window.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstdint>

namespace rt {

namespace {

// The head of a pointer event as the X server sends it (the core protocol's
// ButtonPress), as far as it is read here; the platform hands each event over
// in the server's own layout, 32 bytes long.
struct XButtonPressHead {
    std::uint8_t response_type; // 4, the top bit set when another client sent it
    std::uint8_t detail;
    std::uint16_t sequence;
    std::uint32_t time;
    std::uint32_t root;
    std::uint32_t event; // the window the press was reported on
};
constexpr std::uint8_t x_button_press = 4;

QWindow* window_with_id(WId id) {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->winId() == id) return w;
    return nullptr;
}

// Out of the minimised state, keeping the size it had.
void unminimise(QWidget* w) {
    w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
}

void bring_to_front(QWidget* w) {
    w->raise();
    activate_window(w);
}

} // namespace

void activate_window(QWidget* top) {
    top->activateWindow();
    if (QWidget* w = top->window(); !w->isActiveWindow()) QApplication::setActiveWindow(w);
}

bool has_minimise_box(const QWidget& window) {
    const Qt::WindowFlags f = window.windowFlags();
    if (f & Qt::FramelessWindowHint) return false;
    if (f & Qt::CustomizeWindowHint) return f.testFlag(Qt::WindowMinimizeButtonHint);
    return window.windowType() == Qt::Window || f.testFlag(Qt::WindowMinimizeButtonHint);
}

bool ModalGuard::eventFilter(QObject* obj, QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        if (auto* w = qobject_cast<QWindow*>(obj)) {
            std::erase_if(blocked_, [w](const QPointer<QWindow>& b) { return !b || b == w; });
            if (e->type() == QEvent::WindowBlocked) blocked_.emplace_back(w);
        }
        return false;
    case QEvent::WindowStateChange: {
        // Only the desktop's own change: the program's minimise stands.
        auto* w = qobject_cast<QWidget*>(obj);
        if (!e->spontaneous() || !w || !w->isWindow() || !w->isVisible() || !w->isMinimized()) return false;
        if (static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized) return false;
        if (has_minimise_box(*w)) return false;
        // Undone once the window manager's change has run its course.
        QPointer<QWidget> alive(w);
        PostEvent(w, [alive] {
            if (!alive || !alive->isMinimized()) return;
            unminimise(alive);
            bring_to_front(alive);
        });
        return false;
    }
    default: return false;
    }
}

// Qt drops a click on a blocked window without a word; the window manager
// cannot activate a modal window that is minimised in its place.
bool ModalGuard::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t" || !message) return false;
    const auto* head = static_cast<const XButtonPressHead*>(message);
    if ((head->response_type & 0x7f) != x_button_press) return false;
    if (!QApplication::activeModalWidget() || !blocked(window_with_id(head->event))) return false;
    PostEvent(qApp, [] { RaiseModalWindow(); });
    return false;
}

bool ModalGuard::blocked(const QWindow* w) const {
    return w && std::any_of(blocked_.begin(), blocked_.end(), [w](const QPointer<QWindow>& b) { return b == w; });
}

bool RaiseModalWindow() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    // Every modal window of the stack comes back, the top one in front.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isModal() && w->isVisible() && w->isMinimized()) unminimise(w);
    bring_to_front(modal);
    return true;
}

// The guard goes with the application that holds it; a later application
// gets a guard of its own.
void install_modal_guard() {
    static QPointer<ModalGuard> guard;
    if (guard || !qApp) return;
    guard = new ModalGuard;
    guard->setParent(qApp);
    qApp->installEventFilter(guard);
    qApp->installNativeEventFilter(guard);
}

} // namespace rt
