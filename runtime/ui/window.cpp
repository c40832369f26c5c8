#include "runtime/ui/window.h"

#include "runtime/path.h"
#include "runtime/ui/control.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/freeform_view.h"
#include "runtime/ui/key_rules.h"
#include "runtime/ui/modal_guard.h"
#include "runtime/ui/own_picture.h"
#include "runtime/ui/qt_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <map>

namespace rt {

// ---- the runtime's shared state ---------------------------------------------
struct WindowRuntime {
    static WindowRuntime& get() {
        static WindowRuntime r;
        return r;
    }
    Message message;
    std::vector<Window*> open;
    std::map<int, std::function<void(Window&)>> hooks;
    int next_hook = 1;
    std::function<void()> on_last_closed;

    static void raise_constructors(Container& c) {
        const std::vector<Control*> list = c.controls();
        for (Control* ctl : list) {
            // The size notification of a control's creation comes first.
            ctl->resized(size_restored, ctl->width(), ctl->height());
            ctl->raise_constructor();
            if (auto* inner = dynamic_cast<Container*>(ctl)) raise_constructors(*inner);
        }
    }
    static int open_window(Window& w, Window* frame);
    static void run_hooks(Window& w);
    static void finish_close(Window& w);
    static void release_sheets(QMdiArea* area);
    static void release_sheet(Window& w);
    static int close(Window& w);
    static int close_with_return(Window& w, const std::string& answer);
    static void adopt(Window& w) { w.owned_ = true; }
};

Message& message() { return WindowRuntime::get().message; }

std::vector<Window*> open_windows() { return WindowRuntime::get().open; }

void set_on_last_window_closed(std::function<void()> fn) { WindowRuntime::get().on_last_closed = std::move(fn); }

OnWindowOpened::OnWindowOpened(std::function<void(Window&)> fn) {
    auto& r = WindowRuntime::get();
    id_ = r.next_hook++;
    r.hooks.emplace(id_, std::move(fn));
}
OnWindowOpened::~OnWindowOpened() { WindowRuntime::get().hooks.erase(id_); }

namespace {

// Frame allowance of the original desktop: 3-pixel borders (4 when the
// border can be dragged) and a 22-pixel title bar.
int border_px(const Window& w) { return w.titlebar() || w.resizable() ? (w.resizable() ? 4 : 3) : 0; }
int title_px(const Window& w) { return w.titlebar() ? 22 : 0; }

} // namespace

// ---- the window's widget ---------------------------------------------------------
class Window::Widget final : public QWidget {
public:
    explicit Widget(Window& w) : w_(w) {
        setProperty(window_property, QVariant::fromValue<void*>(&w));
        setMouseTracking(true);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        w_.paint_lines(p);
        w_.paint(p);
    }
    void resizeEvent(QResizeEvent*) override {
        if (w_.auto_mdi_) w_.auto_mdi_->place({0, 0, w_.WorkSpaceWidth(), w_.WorkSpaceHeight()});
        w_.raise_resize();
    }
    void closeEvent(QCloseEvent* e) override {
        // The close box: the runtime closes the window its own way.
        e->ignore();
        if (w_.open_ && !w_.closing_) rt::Close(w_);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange)
            w_.on_state_change(static_cast<QWindowStateChangeEvent*>(e)->oldState(), e->spontaneous());
        else if (e->type() == QEvent::ActivationChange && w_.open_) {
            if (isActiveWindow()) w_.activate();
            else w_.deactivate();
        }
        QWidget::changeEvent(e);
    }
    // Tab and Shift+Tab walk the window's own chain, both directions over
    // the same controls: Qt's chain, linked pairwise, lost controls on the
    // way back where a control takes the focus for a child (a grid for its
    // view).
    bool focusNextPrevChild(bool next) override { return w_.tab_step(next) || QWidget::focusNextPrevChild(next); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(0, e); }
    void mousePressEvent(QMouseEvent* e) override { mouse(1, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(2, e); }

private:
    void mouse(int kind, QMouseEvent* e) {
        unsigned long flags = 0;
        if (e->buttons() & Qt::LeftButton) flags |= mouse_left;
        if (e->buttons() & Qt::RightButton) flags |= mouse_right;
        if (e->modifiers() & Qt::ShiftModifier) flags |= mouse_shift;
        if (e->modifiers() & Qt::ControlModifier) flags |= mouse_control;
        const int x = px_to_units_x(e->position().toPoint().x()), y = px_to_units_y(e->position().toPoint().y());
        if (kind == 0) w_.mousemove(flags, x, y);
        else if (kind == 1 && e->button() == Qt::LeftButton) w_.lbuttondown(flags, x, y);
        else if (kind == 2 && e->button() == Qt::LeftButton) w_.lbuttonup(flags, x, y);
    }
    Window& w_;
};

// ---- window ------------------------------------------------------------------------
Window::Window() : widget_(new Widget(*this)) {
    install_key_filter();
    install_modal_guard();
    set_backcolor(backcolor_);
    set_design_size(design_w_, design_h_);
}

Window::~Window() {
    auto& open = WindowRuntime::get().open;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
    if (modal_ && open_) WindowRuntime::get().message.stringparm = null;
    if (quit_modal_) quit_modal_();
    open_ = false;
    auto_mdi_.reset();
    widget_->setProperty(window_property, QVariant());
    if (sheet_) {
        widget_->setParent(nullptr);
        delete sheet_;
    }
    delete widget_;
}

void Window::set_design_size(int width, int height) {
    design_w_ = width;
    design_h_ = height;
    const int bw = border_px(*this), th = title_px(*this);
    widget_->resize(std::max(1, units_to_px_x(width) - 2 * bw), std::max(1, units_to_px_y(height) - 2 * bw - th));
}

// The frame allowance depends on these two; a window not yet open keeps
// its designed outer size.
void Window::set_titlebar(bool b) {
    titlebar_ = b;
    if (!open_) set_design_size(design_w_, design_h_);
}
void Window::set_resizable(bool b) {
    resizable_ = b;
    if (!open_) set_design_size(design_w_, design_h_);
}

void Window::set_title(const std::string& title) {
    title_ = title;
    widget_->setWindowTitle(qstr(title));
    if (sheet_) sheet_->setWindowTitle(qstr(title));
}

void Window::set_backcolor(std::int64_t code) {
    backcolor_ = code;
    QPalette p = widget_->palette();
    p.setColor(QPalette::Window, qcolor(code));
    widget_->setPalette(p);
}

void Window::set_icon(const std::string& icon) {
    icon_ = icon;
    QIcon i = icon == "AppIcon!" || icon.empty() ? QApplication::windowIcon() : OwnIcon(icon);
    widget_->setWindowIcon(i);
    if (sheet_) sheet_->setWindowIcon(i);
}

void Window::set_windowstate(WindowState s) {
    state_ = s;
    if (!open_) return;
    QWidget* top = sheet_ ? static_cast<QWidget*>(sheet_) : widget_;
    if (s == WindowState::maximized) top->showMaximized();
    else if (s == WindowState::minimized) top->showMinimized();
    else top->showNormal();
}

WindowState Window::windowstate() const {
    if (!open_) return state_;
    const QWidget* top = sheet_ ? static_cast<QWidget*>(sheet_) : widget_;
    if (top->isMinimized()) return WindowState::minimized;
    if (top->isMaximized()) return WindowState::maximized;
    return WindowState::normal;
}

int Window::x() const { return px_to_units_x(sheet_ ? sheet_->x() : widget_->x()); }
int Window::y() const { return px_to_units_y(sheet_ ? sheet_->y() : widget_->y()); }
int Window::width() const { return px_to_units_x(widget_->width() + 2 * border_px(*this)); }
int Window::height() const { return px_to_units_y(widget_->height() + 2 * border_px(*this) + title_px(*this)); }
int Window::border_width_units() const { return px_to_units_x(2 * border_px(*this)); }
int Window::border_height_units() const { return px_to_units_y(2 * border_px(*this) + title_px(*this)); }

int Window::Move(int x, int y) {
    if (sheet_) sheet_->move(units_to_px_x(x), units_to_px_y(y));
    else widget_->move(units_to_px_x(x), units_to_px_y(y));
    return 1;
}

int Window::Resize(int width, int height) {
    design_w_ = width;
    design_h_ = height;
    const int bw = border_px(*this), th = title_px(*this);
    const int cw = std::max(1, units_to_px_x(width) - 2 * bw), ch = std::max(1, units_to_px_y(height) - 2 * bw - th);
    if (sheet_) {
        const QSize frame = sheet_->size() - widget_->size();
        sheet_->resize(cw + frame.width(), ch + frame.height());
    } else if (work_space_) {
        work_space_->setFixedSize(cw, ch);
        fit_to_screen(false);
    } else if (widget_->minimumSize() == widget_->maximumSize()) {
        // Not resizable by the user, but still by the program.
        widget_->setFixedSize(cw, ch);
    } else {
        widget_->resize(cw, ch);
    }
    return 1;
}

int Window::WorkSpaceWidth() const { return px_to_units_x(area()->width()); }
int Window::WorkSpaceHeight() const { return px_to_units_y(area()->height()); }

bool Window::visible() const { return open_ && (sheet_ ? sheet_->isVisible() : widget_->isVisible()); }
// A desktop may drop the maximised state of a window that is off the
// screen; Show brings a window back in the state Hide took it away in.
void Window::Show() {
    QWidget* top = sheet_ ? static_cast<QWidget*>(sheet_) : widget_;
    if (!top->isVisible() && hidden_state_ >= 0 && open_) top->setWindowState(Qt::WindowStates(hidden_state_));
    hidden_state_ = -1;
    top->show();
}
void Window::Hide() {
    QWidget* top = sheet_ ? static_cast<QWidget*>(sheet_) : widget_;
    if (top->isVisible()) hidden_state_ = static_cast<int>(top->windowState() & ~Qt::WindowMinimized);
    top->hide();
}
bool Window::enabled() const { return widget_->isEnabled(); }
void Window::set_enabled(bool e) { widget_->setEnabled(e); }
int Window::SetFocus() {
    QWidget* top = sheet_ ? static_cast<QWidget*>(sheet_) : widget_;
    activate_window(top);
    widget_->setFocus(Qt::OtherFocusReason);
    return 1;
}

Control* Window::find_control(const std::string& text) const {
    std::vector<Control*> all;
    collect_controls(*this, all);
    for (Control* c : all) {
        std::string t;
        if (auto* a = dynamic_cast<StaticText*>(c)) t = a->text();
        else if (auto* b = dynamic_cast<CommandButton*>(c)) t = b->text();
        else if (auto* d = dynamic_cast<PictureButton*>(c)) t = d->text();
        else if (auto* e = dynamic_cast<CheckBox*>(c)) t = e->text();
        else if (auto* f = dynamic_cast<RadioButton*>(c)) t = f->text();
        else if (auto* g = dynamic_cast<GroupBox*>(c)) t = g->text();
        else if (auto* h = dynamic_cast<TabPage*>(c)) t = h->text();
        else continue;
        if (t == text) return c;
    }
    return nullptr;
}

void Window::resize(unsigned long, int, int) {}
void Window::key(int, unsigned long) {}
void Window::mousemove(unsigned long, int, int) {}
void Window::lbuttondown(unsigned long, int, int) {}
void Window::lbuttonup(unsigned long, int, int) {}
long Window::syscommand(unsigned long, int, int) { return 0; }
long Window::usermessage(unsigned, unsigned long, long) { return 0; }
void Window::paint(QPainter&) {}

void Window::raise_resize() {
    if (!open_) return;
    unsigned long type = size_restored;
    const WindowState s = windowstate();
    if (s == WindowState::minimized) type = size_minimized;
    else if (s == WindowState::maximized) type = size_maximized;
    resize(type, WorkSpaceWidth(), WorkSpaceHeight());
}

void Window::on_state_change(Qt::WindowStates old, bool by_desktop) {
    if (!open_) return;
    QWidget* top = sheet_ ? static_cast<QWidget*>(sheet_) : widget_;
    // A window without a minimise box is never minimised by the user: the
    // modal guard undoes the desktop's minimise, and the window hears of
    // neither change.
    if (minimise_undone_) {
        if (!top->isMinimized()) minimise_undone_ = false;
        return;
    }
    if (by_desktop && top->isVisible() && top->isMinimized() && !(old & Qt::WindowMinimized) && top->isWindow() &&
        !has_minimise_box(*top)) {
        minimise_undone_ = true;
        return;
    }
    // Puts the state back on a window that stays hidden. Leaving the
    // minimised state maps the window again on X11 behind Qt's back, so it
    // is shown and hidden once more to be hidden for real.
    auto put_back_hidden = [top, old] {
        top->setWindowState(old);
        top->show();
        top->hide();
    };
    if (top->isMinimized() && !(old & Qt::WindowMinimized)) {
        // No user minimises a hidden window: this is the desktop's late echo
        // of a minimise already handled (and hidden), put back unseen.
        if (!top->isVisible()) {
            put_back_hidden();
            return;
        }
        if (syscommand(sc_minimize, 0, 0) == 1) {
            // Handled: the window stays as it was (the handler may have hidden it).
            if (top->isVisible()) top->setWindowState(old);
            else put_back_hidden();
            return;
        }
    } else if (top->isMaximized() && !(old & Qt::WindowMaximized)) {
        syscommand(sc_maximize, 0, 0);
    } else if (!top->isMinimized() && !top->isMaximized() && (old & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        syscommand(sc_restore, 0, 0);
    }
    raise_resize();
}

MdiClient* Window::mdi_client() {
    std::vector<Control*> all;
    collect_controls(*this, all);
    for (Control* c : all)
        if (auto* m = dynamic_cast<MdiClient*>(c)) return m;
    auto_mdi_ = std::make_unique<MdiClient>(this, Rect{0, 0, WorkSpaceWidth(), WorkSpaceHeight()});
    return auto_mdi_.get();
}

void Window::apply_design() {
    if (sheet_) {
        Qt::WindowFlags f = Qt::SubWindow;
        if (!titlebar_) f |= Qt::FramelessWindowHint;
        else {
            f |= Qt::WindowTitleHint;
            if (controlmenu_) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (minbox_) f |= Qt::WindowMinimizeButtonHint;
            if (maxbox_) f |= Qt::WindowMaximizeButtonHint;
        }
        sheet_->setWindowFlags(f);
        sheet_->setWindowTitle(qstr(title_));
    } else {
        Qt::WindowFlags f = type_ == WindowType::response ? Qt::Dialog : Qt::Window;
        f |= Qt::CustomizeWindowHint;
        if (!titlebar_) f |= Qt::FramelessWindowHint;
        else {
            f |= Qt::WindowTitleHint;
            if (controlmenu_) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            if (minbox_ && type_ != WindowType::response) f |= Qt::WindowMinimizeButtonHint;
            if (maxbox_ && type_ != WindowType::response) f |= Qt::WindowMaximizeButtonHint;
        }
        widget_->setWindowFlags(f);
        widget_->setWindowTitle(qstr(title_));
        if (type_ == WindowType::response) widget_->setWindowModality(Qt::ApplicationModal);
        if (!resizable_) widget_->setFixedSize(widget_->size());
    }
    set_icon(icon_);
}

namespace {

// The controls of a container that Tab reaches, by their tab order; 0 and
// controls that never take the focus are left out.
std::vector<Control*> tab_ordered(const Container& c) {
    std::vector<Control*> order;
    for (Control* ctl : c.controls())
        if (ctl->taborder() > 0 && ctl->widget() && ctl->widget()->focusPolicy() != Qt::NoFocus) order.push_back(ctl);
    std::stable_sort(order.begin(), order.end(),
                     [](const Control* a, const Control* b) { return a->taborder() < b->taborder(); });
    return order;
}

// The widgets Tab walks through. A tab control stands for its tab bar and,
// right after it, the controls of each of its pages in the page's own
// order; those of a hidden page are passed over as Tab walks. The window
// links one chain: linking the pages' controls after the tab control, one
// of their own ancestors, leaves Qt to put them after whichever of its
// descendants it takes for the last, which may cut the window's controls
// that follow the tab control out of the walk.
void tab_chain(const Container& c, std::vector<QWidget*>& chain) {
    for (Control* ctl : tab_ordered(c)) {
        auto* tab = dynamic_cast<Tab*>(ctl);
        if (!tab) {
            chain.push_back(ctl->widget());
            continue;
        }
        chain.push_back(tab->tabs());
        chain.push_back(tab->tabs()->tabBar());
        for (int i = 1; i <= tab->page_count(); ++i) tab_chain(*tab->page(i), chain);
    }
}

} // namespace

namespace {

// The widget that takes the focus for `w`: its focus proxy's, all the way.
QWidget* focus_target(QWidget* w) {
    while (w->focusProxy()) w = w->focusProxy();
    return w;
}

bool takes_tab(const QWidget* w) {
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// Whether `w`'s subtree holds more than one widget that takes Tab: Tab then
// walks among them as Qt links them. A free-form grid's fields are walked
// by the window itself (form_fields below).
bool holds_a_chain(QWidget* w) {
    QWidget* one = nullptr;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        QWidget* target = focus_target(c);
        if (!takes_tab(target) || target == one) continue;
        if (one) return true;
        one = target;
    }
    return false;
}

// The fields of a free-form grid that Tab stops at, in column order; none
// for any other control.
std::vector<QWidget*> form_fields(const QWidget* w) {
    std::vector<QWidget*> fields;
    for (QObject* child : w->children())
        if (const auto* form = dynamic_cast<const FreeFormView*>(child))
            for (int column = 1; QLineEdit* edit = form->edit(column); ++column)
                if (takes_tab(edit)) fields.push_back(edit);
    return fields;
}

bool in_form(const QWidget* w, const QWidget* focus) { return !form_fields(w).empty() && w->isAncestorOf(focus); }

} // namespace

// A free-form grid is entered at its first field going forward and at its
// last going back, whichever field had the caret before: the clerk walks
// the form in one direction, never from the middle out of it again.
bool Window::tab_step(bool next) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !open_) return false;
    std::vector<QWidget*> chain;
    tab_chain(*this, chain);
    const auto n = static_cast<std::ptrdiff_t>(chain.size());
    const auto at_index = [&chain](std::ptrdiff_t i) { return chain[static_cast<std::size_t>(i)]; };
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = 0; i < n && at < 0; ++i)
        if (at_index(i) == focus) at = i;
    for (std::ptrdiff_t i = 0; i < n && at < 0; ++i)
        if (focus_target(at_index(i)) == focus || in_form(at_index(i), focus)) at = i;
    if (at < 0) return false;
    const std::vector<QWidget*> fields = form_fields(at_index(at));
    if (fields.empty() && holds_a_chain(at_index(at))) return false;
    // Within a form, field by field, up to its edge in that direction.
    const auto here = std::find(fields.begin(), fields.end(), focus);
    const std::ptrdiff_t there = (here - fields.begin()) + (next ? 1 : -1);
    if (here != fields.end() && there >= 0 && there < static_cast<std::ptrdiff_t>(fields.size())) {
        fields[static_cast<std::size_t>(there)]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    const std::ptrdiff_t step = next ? 1 : -1;
    for (std::ptrdiff_t k = 1; k < n; ++k) {
        QWidget* stop = at_index(((at + step * k) % n + n) % n);
        const std::vector<QWidget*> entered = form_fields(stop);
        QWidget* target = entered.empty() ? focus_target(stop) : next ? entered.front() : entered.back();
        if (target == focus || !takes_tab(target)) continue;
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return true;
}

void Window::apply_tab_order() {
    std::vector<QWidget*> chain;
    tab_chain(*this, chain);
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    for (Control* c : tab_ordered(*this))
        if (c->visible() && c->enabled()) {
            c->widget()->setFocus(Qt::TabFocusReason);
            break;
        }
}

// ---- open and close -------------------------------------------------------------
int WindowRuntime::open_window(Window& w, Window* frame) {
    if (w.open_) {
        w.SetFocus();
        return 1;
    }
    if (frame) {
        if (!frame->open_) return -1;
        MdiClient* mdi = frame->mdi_client();
        w.sheet_ = mdi->mdi()->addSubWindow(w.widget_);
        w.sheet_->setAttribute(Qt::WA_DeleteOnClose, false);
        w.frame_ = frame;
        const int bw = border_px(w), th = title_px(w);
        w.sheet_->resize(w.widget_->width() + 2 * bw, w.widget_->height() + 2 * bw + th);
        w.keep_sheet_minimum();
    }
    w.apply_design();
    w.answer_ = null;
    w.open_ = true;
    w.closing_ = false;
    w.minimise_undone_ = false;
    get().open.push_back(&w);
    raise_constructors(w);
    if (!w.open_) return 1;
    QWidget* top = w.sheet_ ? static_cast<QWidget*>(w.sheet_) : w.widget_;
    w.fit_to_screen(true);
    if (w.state_ == WindowState::maximized) top->showMaximized();
    else top->show();
    activate_window(top);
    if (w.sheet_) w.sheet_->mdiArea()->setActiveSubWindow(w.sheet_);
    w.apply_tab_order();

    QPointer<QWidget> alive(w.widget_);
    w.open();
    if (!alive) return 1;
    PostEvent(w.widget_, [&w] { run_hooks(w); });

    if (w.type_ != WindowType::response || w.sheet_) return 1;
    if (w.open_) {
        QEventLoop loop;
        w.modal_ = true;
        w.quit_modal_ = [&loop] { loop.quit(); };
        loop.exec();
    }
    // The message now holds this window's own answer, set as it closed
    // (or null when it was destroyed open); the window itself may be gone.
    if (alive) {
        w.quit_modal_ = nullptr;
        w.modal_ = false;
        get().message.stringparm = w.answer_;
    }
    return 1;
}

void WindowRuntime::run_hooks(Window& w) {
    if (!w.open_) return;
    const auto hooks = get().hooks; // a hook may remove itself or add others
    for (const auto& [id, fn] : hooks) {
        if (!w.open_) break;
        fn(w);
    }
}

void WindowRuntime::finish_close(Window& w) {
    auto& open = get().open;
    open.erase(std::remove(open.begin(), open.end(), &w), open.end());
    w.open_ = false;
    if (w.sheet_) {
        QMdiArea* area = w.sheet_->mdiArea();
        QMdiSubWindow* sub = w.sheet_;
        w.widget_->hide();
        w.widget_->setParent(nullptr);
        w.sheet_ = nullptr;
        if (area) area->removeSubWindow(sub);
        sub->deleteLater();
    } else {
        w.widget_->hide();
    }
    w.frame_ = nullptr;
    w.closing_ = false;
    if (w.modal_) get().message.stringparm = w.answer_;
    if (w.quit_modal_) {
        auto quit = std::move(w.quit_modal_);
        w.quit_modal_ = nullptr;
        quit();
    }
    if (open.empty() && get().on_last_closed) get().on_last_closed();
    if (w.owned_) {
        // Deleted once control is back in an event loop, never inside the
        // handler that closed it.
        auto* deleter = new QObject;
        QObject::connect(deleter, &QObject::destroyed, [p = &w] { delete p; });
        deleter->deleteLater();
    }
}

void release_sheets(QMdiArea* area) { WindowRuntime::release_sheets(area); }

void WindowRuntime::release_sheets(QMdiArea* area) {
    const auto open = get().open;
    for (Window* s : open)
        if (s->sheet_ && s->sheet_->mdiArea() == area) release_sheet(*s);
}

void WindowRuntime::release_sheet(Window& w) {
    auto& open = get().open;
    open.erase(std::remove(open.begin(), open.end(), &w), open.end());
    w.open_ = false;
    w.closing_ = false;
    w.widget_->hide();
    w.widget_->setParent(nullptr);
    delete w.sheet_;
    w.sheet_ = nullptr;
    w.frame_ = nullptr;
}

int Open(Window& w) {
    WindowRuntime::get().message.stringparm = null;
    return WindowRuntime::open_window(w, nullptr);
}
int OpenWithParm(Window& w, const std::string& parm) {
    WindowRuntime::get().message.stringparm = parm;
    return WindowRuntime::open_window(w, nullptr);
}
int OpenWithParm(Window& w, const char* parm) { return OpenWithParm(w, std::string(parm ? parm : "")); }
int OpenWithParm(Window& w, double parm) {
    auto& m = WindowRuntime::get().message;
    m.doubleparm = parm;
    m.stringparm = null;
    return WindowRuntime::open_window(w, nullptr);
}
int OpenSheet(Window& sheet, Window& frame) { return WindowRuntime::open_window(sheet, &frame); }

int Close(Window& w) { return WindowRuntime::close(w); }

int WindowRuntime::close(Window& w) {
    if (!w.open_) return -1;
    if (w.closing_) return 1;
    if (w.closequery() == 1) return -1;
    w.closing_ = true;
    // A frame's sheets close with it, the newest first.
    const auto open = WindowRuntime::get().open;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it)->frame_ == &w && (*it)->open_ && Close(**it) != 1) {
            w.closing_ = false;
            return -1;
        }
    w.close();
    WindowRuntime::finish_close(w);
    return 1;
}

bool CloseModalWindows() {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        Window* w = window_of(modal);
        if (w && w->is_open() && w->widget() == modal) {
            Close(*w);
        } else {
            // The box's own Esc picks the answer a box gives without one.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(modal, &esc);
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && QApplication::activeModalWidget() == modal)
                dialog->reject();
        }
        if (QApplication::activeModalWidget() == modal) return false;
    }
    return true;
}

int CloseWithReturn(Window& w, const std::string& answer) { return WindowRuntime::close_with_return(w, answer); }

int WindowRuntime::close_with_return(Window& w, const std::string& answer) {
    if (!w.open_) return -1;
    w.answer_ = answer;
    const int r = Close(w);
    if (r != 1) w.answer_ = null;
    return r;
}

void adopt(Window& w) { WindowRuntime::adopt(w); }

// ---- events ----------------------------------------------------------------------
void PostEvent(QObject* context, std::function<void()> fn) {
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context ? context : qApp,
        [guard, had = context != nullptr, fn = std::move(fn)] {
            if (had && !guard) return;
            fn();
        },
        Qt::QueuedConnection);
}

void PostEvent(Window& w, std::function<void()> fn) { PostEvent(w.widget(), std::move(fn)); }

std::uintptr_t Handle(const Window& w) { return w.is_open() ? reinterpret_cast<std::uintptr_t>(&w) : 0; }

long Send(std::uintptr_t handle, unsigned message, unsigned long word, long lparam) {
    if (handle == 0 || message < user_message) return 0;
    for (Window* w : WindowRuntime::get().open)
        if (reinterpret_cast<std::uintptr_t>(w) == handle) return w->usermessage(message, word, lparam);
    return 0;
}

} // namespace rt
