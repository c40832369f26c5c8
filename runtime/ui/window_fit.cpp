// Windows on the desktop they open on. A window designed larger than the
// available screen (a large window on a small or scaled-up desktop) keeps
// its designed work space, scrolled inside a window the screen holds, so
// no control is cut off or pushed under another; and every window opens
// with its frame on the screen.
#include "runtime/ui/units.h"
#include "runtime/ui/window.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <utility>

namespace rt {

namespace {

// The work space of a scrolled window: its controls at their designed
// places, and its lines and painting under them.
class WorkSpace final : public QWidget {
public:
    explicit WorkSpace(std::function<void(QPainter&)> paint) : paint_(std::move(paint)) { setAutoFillBackground(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

} // namespace

QSize Window::frame_allowance() const {
    return {units_to_px_x(border_width_units()), units_to_px_y(border_height_units())};
}

void Window::set_minimum_size(int width, int height) {
    // A scrolled work space keeps its designed size, whatever the window's.
    if (work_space_) return;
    const QSize frame = frame_allowance();
    widget_->setMinimumSize(std::max(0, units_to_px_x(width) - frame.width()),
                            std::max(0, units_to_px_y(height) - frame.height()));
    keep_sheet_minimum();
}

// A sheet's frame is sized by the MDI client and by its own borders, which
// look only at the frame's minimum: it takes the work space's, with room for
// its title and borders.
void Window::keep_sheet_minimum() {
    if (sheet_ && !widget_->minimumSize().isNull()) sheet_->setMinimumSize(sheet_->minimumSizeHint());
}

void Window::scroll_work_space() {
    auto* space = new WorkSpace([this](QPainter& p) {
        paint_lines(p);
        paint(p);
    });
    space->setFixedSize(widget_->size());
    // The controls move over in their stacking order, each where it was
    // and as shown or hidden as it was.
    const auto children = widget_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* c : children) {
        if (c->isWindow()) continue;
        const QRect g = c->geometry();
        const bool hidden = c->isHidden();
        c->setParent(space);
        c->setGeometry(g);
        c->setVisible(!hidden);
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is no stop of Tab or Shift+Tab: it would take the focus
    // and show none (Qt walks it among a free-form grid's fields). What has
    // the focus is scrolled into view below.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(space);
    // A control that takes the focus, by the keyboard or by the program,
    // comes into view; one larger than the view (a grid) shows its top left
    // corner, where its first row and column are.
    QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
        QWidget* space = scroll->widget();
        if (!now || !space || !space->isAncestorOf(now)) return;
        const QRect r(now->mapTo(space, QPoint(0, 0)), now->size());
        const QSize view = scroll->viewport()->size();
        if (r.width() <= view.width() && r.height() <= view.height()) scroll->ensureWidgetVisible(now);
        else scroll->ensureVisible(r.left(), r.top(), 4, 4);
    });
    // The work space keeps its size now: the window itself may be as small
    // as the screen asks.
    if (widget_->minimumSize() != widget_->maximumSize()) widget_->setMinimumSize(0, 0);
    auto* layout = new QVBoxLayout(widget_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    work_space_ = space;
}

void Window::fit_to_screen(bool place) {
    if (sheet_) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || state_ == WindowState::maximized || widget_->isMaximized()) return;
    const QRect avail = screen->availableGeometry();
    const QSize frame = frame_allowance();
    const QSize room = avail.size() - frame;
    const QSize design = area()->size();
    if (work_space_ || design.width() > room.width() || design.height() > room.height()) {
        if (!work_space_) scroll_work_space();
        // A scroll bar across takes room from the height, one down from the
        // width: the window grows by it where the screen has the room.
        const int bar = widget_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        QSize fitted = design.boundedTo(room);
        if (fitted.width() < design.width()) fitted.setHeight(std::min(room.height(), design.height() + bar));
        if (fitted.height() < design.height()) fitted.setWidth(std::min(room.width(), design.width() + bar));
        if (widget_->minimumSize() == widget_->maximumSize()) widget_->setFixedSize(fitted);
        else widget_->resize(fitted);
    }
    if (!place) return;
    QPoint at = widget_->pos();
    if (center_) at = avail.center() - QPoint(widget_->width() / 2, widget_->height() / 2);
    const QSize outer = widget_->size() + frame;
    at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.left() + avail.width() - outer.width())));
    at.setY(std::clamp(at.y(), avail.top(), std::max(avail.top(), avail.top() + avail.height() - outer.height())));
    widget_->move(at);
}

void FitDialogToScreen(QWidget& dialog) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    // The window manager's title bar and resizable borders, as for a window.
    const QSize frame(8, 30);
    dialog.ensurePolished();
    const QSize wanted = dialog.testAttribute(Qt::WA_Resized) ? dialog.size() : dialog.sizeHint();
    const QSize fitted = wanted.boundedTo(avail.size() - frame).expandedTo(dialog.minimumSizeHint());
    dialog.resize(fitted);
    const QSize outer = fitted + frame;
    const QPoint centred = avail.center() - QPoint(outer.width() / 2, outer.height() / 2);
    dialog.move(std::max(avail.left(), centred.x()), std::max(avail.top(), centred.y()));
}

} // namespace rt
