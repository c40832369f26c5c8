// The application's key rules, over every window of the program (message
// boxes and file dialogs included), held by one event filter on the
// application that install_key_filter (window.h) puts in place:
// - a window hears each key press once, in its key event, whichever of its
//   widgets had the press first;
// - Enter presses the window's default button and Esc its cancel button;
// - a key pressed with Alt (Shift or not) is never text.
#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

class QKeyEvent;
class QWidget;

namespace rt {

class Container;
class Control;
class Window;

// The property every window widget carries, naming its rt::Window, so a
// key's receiver finds the window it belongs to by climbing its parents.
inline constexpr const char* window_property = "rt_window";
Window* window_of(QWidget* w);

// The desktop's virtual-key code of a Qt key (keys:: in window.h); 0 for a
// key the windows never hear.
int virtual_key(int qt_key);

// Enter presses the window's default button and Esc its cancel button
// (enabled and visible); Enter in a multi-line edit is the edit's. True
// when a button was pressed.
bool press_bound_button(Window& w, int vk, QWidget* focus);

// True for a press of Alt (Shift or not) and a printable key that no menu
// is open to take: a press that must type nothing.
bool alt_typed(QObject* target, const QKeyEvent* k);

// Every control of a container, those of its inner containers (tab pages)
// after each, in control order.
void collect_controls(const Container& c, std::vector<Control*>& out);

class KeyFilter final : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override;

private:
    bool hear(QObject* obj, QKeyEvent* k);

    // The key press the window heard last, until its key is released.
    struct Heard {
        const QKeyEvent* event = nullptr;
        quint64 timestamp = 0;
        int key = 0;
        bool matches(const QKeyEvent* k) const;
    } heard_;
};

} // namespace rt
