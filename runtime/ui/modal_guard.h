// Keeps the modal window in front within the user's reach, whatever the
// window manager offers. A window manager may put a minimise button on any
// window, a modal one included; minimised, such a window blocks every other
// window of the program, which then takes no click and no key, with nothing
// on the screen to answer. So, over every window of the program (message
// boxes and file dialogs included):
// - a window without a minimise box cannot be minimised: the window manager's
//   minimise is undone and the window comes back in front (a minimise the
//   program asks for stands);
// - a click on a window that a modal window blocks brings the modal windows
//   back, restored, the top one in front (RaiseModalWindow).
// Installed once for each application, with the key rules.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <vector>

class QWidget;
class QWindow;

namespace rt {

// Whether the window's frame has a minimise button: what its flags ask for,
// or, without such a request, what the desktop gives a plain window (a
// dialog and a tool window have none).
bool has_minimise_box(const QWidget& window);

// Makes a top-level widget the active window at once, on every platform
// (offscreen the request alone would wait for the platform's answer).
void activate_window(QWidget* top);

class ModalGuard final : public QObject, public QAbstractNativeEventFilter {
public:
    bool eventFilter(QObject* obj, QEvent* e) override;
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    bool blocked(const QWindow* w) const;
    // The windows a modal window blocks now, as Qt tells them.
    std::vector<QPointer<QWindow>> blocked_;
};

void install_modal_guard();

} // namespace rt
