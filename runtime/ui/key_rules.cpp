#include "runtime/ui/key_rules.h"

#include "runtime/ui/control.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace rt {

int virtual_key(int qt_key) {
    if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return qt_key;
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return qt_key;
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return keys::f1 + (qt_key - Qt::Key_F1);
    switch (qt_key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return keys::enter;
    case Qt::Key_Escape: return keys::escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return keys::tab;
    case Qt::Key_Backspace: return keys::back;
    case Qt::Key_Space: return keys::space;
    case Qt::Key_Up: return keys::up;
    case Qt::Key_Down: return keys::down;
    case Qt::Key_Left: return keys::left;
    case Qt::Key_Right: return keys::right;
    case Qt::Key_Home: return keys::home;
    case Qt::Key_End: return keys::end;
    case Qt::Key_PageUp: return keys::pageup;
    case Qt::Key_PageDown: return keys::pagedown;
    case Qt::Key_Insert: return keys::insert;
    case Qt::Key_Delete: return keys::del;
    case Qt::Key_Shift: return keys::shift;
    case Qt::Key_Control: return keys::control;
    case Qt::Key_Alt: return keys::alt;
    default: return 0;
    }
}

Window* window_of(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(window_property);
        if (v.isValid()) return static_cast<Window*>(v.value<void*>());
    }
    return nullptr;
}

void collect_controls(const Container& c, std::vector<Control*>& out) {
    for (Control* ctl : c.controls()) {
        out.push_back(ctl);
        if (auto* inner = dynamic_cast<const Container*>(ctl)) collect_controls(*inner, out);
    }
}

// Without a bound button the keys do nothing of their own.
bool press_bound_button(Window& w, int vk, QWidget* focus) {
    if (vk != keys::enter && vk != keys::escape) return false;
    if (vk == keys::enter && qobject_cast<QPlainTextEdit*>(focus)) return false;
    std::vector<Control*> all;
    collect_controls(w, all);
    for (Control* c : all) {
        bool bound = false;
        if (auto* b = dynamic_cast<CommandButton*>(c)) bound = vk == keys::enter ? b->is_default() : b->is_cancel();
        else if (auto* p = dynamic_cast<PictureButton*>(c))
            bound = vk == keys::enter ? p->is_default() : p->is_cancel();
        if (bound && c->enabled() && c->visible()) {
            c->raise_clicked();
            return true;
        }
    }
    return false;
}

// Alt, with or without Shift, and a key that has printable text. An enabled
// button whose accelerator it is took it as a shortcut before the press was
// ever sent; what arrives here is a letter that no button can take now (its
// button disabled or hidden, or none has it), a press doubled after a box
// its first one closed, or a key held down. An edit, a message box's or a
// file dialog's too, would type it: it goes nowhere. AltGr text arrives
// with its own modifier (or as Ctrl+Alt) and is typed; Alt+Tab and Alt+F4
// have no printable text. An open menu picks its item by the letter, Alt
// held or not, so a menu has it.
bool alt_typed(QObject* target, const QKeyEvent* k) {
    if ((k->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != Qt::AltModifier) return false;
    const QString text = k->text();
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) return false;
    return !qobject_cast<QMenu*>(target);
}

bool KeyFilter::eventFilter(QObject* obj, QEvent* e) {
    if (e->type() == QEvent::KeyRelease) heard_ = {};
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const bool drop = alt_typed(obj, k); // asked first: the window's handling may end the receiver
    return hear(obj, k) || drop;
}

// The window's key event for a press; true when the window's handling used
// it up.
bool KeyFilter::hear(QObject* obj, QKeyEvent* k) {
    auto* target = qobject_cast<QWidget*>(obj);
    if (!target) return false;
    // A key that a widget ignores travels on to its parents, as the same
    // event; the window hears it once, at the widget that had it first.
    // While a message box that the key opened was up, the focus may have
    // gone nowhere, so the focus alone cannot tell the first widget.
    if (heard_.matches(k)) return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && target != focus) return false;
    Window* w = window_of(target);
    if (!w || !w->is_open()) return false;
    const int vk = virtual_key(k->key());
    if (vk == 0) return false;
    unsigned long flags = 0;
    if (k->modifiers() & Qt::ShiftModifier) flags |= key_shift;
    if (k->modifiers() & Qt::ControlModifier) flags |= key_control;
    QPointer<QWidget> alive(w->widget());
    w->key(vk, flags);
    bool handled = alive && w->is_open() ? press_bound_button(*w, vk, focus) : true;
    // Noted after the handling: keys pressed in a box it opened pass here in
    // between.
    heard_ = {k, k->timestamp(), k->key()};
    return handled;
}

bool KeyFilter::Heard::matches(const QKeyEvent* k) const {
    return event == k && timestamp == k->timestamp() && key == k->key();
}

// The filter goes with the application that holds it; a later application
// (a test may make one after another) gets a filter of its own.
void install_key_filter() {
    static QPointer<KeyFilter> filter;
    if (filter || !qApp) return;
    filter = new KeyFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

} // namespace rt
