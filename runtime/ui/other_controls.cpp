/*
 * Implements the multi-line edit, the tab control and its pages, the progress bar, the MDI client
 * and the user object on Qt widgets. Texts pass between the runtime's form, with CR LF line
 * breaks, and the widgets' form, with LF, through to_widget and from_widget. On each change the
 * user makes, the multi-line edit removes from the recorded changed span what gbk_holds rejects
 * and what passes the limit. It then raises changed, and raises modified once when it loses focus.
 * Tab pages are controls of the tab's container and also register with the tab.
 */
#include "runtime/ui/controls.h"

#include "runtime/ui/qt_text.h"
#include "runtime/ui/window.h"

#include <QMdiArea>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace rt {
namespace {

// The runtime's texts separate lines with CR LF; the widget with LF.
QString to_widget(const std::string& gbk_text) {
    QString t = qstr(gbk_text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A lone CR also becomes a line break.
    t.replace(QChar('\r'), QChar('\n'));
    return t;
}
std::string from_widget(QString t) {
    // Qt's paragraph separator U+2029 counts as a line break too.
    t.replace(QChar(0x2029), QChar('\n'));
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return gbk(t);
}

} // namespace

// ---- multi-line edit -----------------------------------------------------
MultiLineEdit::MultiLineEdit(Container* parent, const std::string& text, Rect r)
    : Control(parent, new QPlainTextEdit(parent->area()), r) {
    // Tab moves the focus instead of typing; both scroll bars stay off and lines wrap at the
    // widget's width until the setters change them.
    edit()->setTabChangesFocus(true);
    edit()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit()->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // set_text raises nothing, so the initial text is not counted as a user change.
    set_text(text);
    // The document tells where a change happened just before the edit
    // tells that the text changed.
    QObject::connect(edit()->document(), &QTextDocument::contentsChange, [this](int position, int, int added) {
        // The changed span is the inserted characters, from position to position + added;
        // take_back_what_does_not_fit reads it.
        changed_from_ = position;
        changed_to_ = position + added;
    });
    QObject::connect(edit(), &QPlainTextEdit::textChanged, [this] { user_changed(); });
}
QPlainTextEdit* MultiLineEdit::edit() const { return static_cast<QPlainTextEdit*>(widget()); }
std::string MultiLineEdit::text() const { return from_widget(edit()->toPlainText()); }
void MultiLineEdit::set_text(const std::string& text) {
    // setting_ keeps the textChanged of a programmatic text, and of the removals made below, from
    // counting as the user's.
    setting_ = true;
    edit()->setPlainText(to_widget(text));
    setting_ = false;
}

void MultiLineEdit::user_changed() {
    if (setting_) return;
    take_back_what_does_not_fit();
    // dirty_ stays set until losefocus raises modified.
    dirty_ = true;
    raise_changed();
}

// What the user adds is taken back at once, as if never typed, where GBK
// cannot hold it (it would reach the gateway as "?") and where it passes the
// limit. The limit counts as the runtime's text does, and so as the send
// window's counter does: a line break is CR LF there, two characters.
void MultiLineEdit::take_back_what_does_not_fit() {
    QTextDocument* doc = edit()->document();
    const int end = doc->characterCount() - 1; // without the document's closing separator
    const int from = std::clamp(changed_from_, 0, end);
    const int to = std::clamp(changed_to_, from, end);
    QTextCursor c(doc);
    setting_ = true;
    // The span is walked from its end, so removing a character leaves the positions before it
    // unchanged; characters below 0x80 and paragraph separators are kept.
    for (int i = to - 1; i >= from; --i) {
        const QChar ch = doc->characterAt(i);
        if (ch.unicode() < 0x80 || ch == QChar::ParagraphSeparator) continue;
        // A surrogate pair is checked and removed as one character, provided both halves lie in
        // the changed span.
        const bool pair = ch.isLowSurrogate() && i > from && doc->characterAt(i - 1).isHighSurrogate();
        const int first = pair ? i - 1 : i;
        QString one(ch);
        if (pair) one.prepend(doc->characterAt(i - 1));
        if (!gbk_holds(one)) {
            c.setPosition(first);
            c.setPosition(i + 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }
        // This skips the high surrogate of a pair; the loop's decrement then moves before it.
        i = first;
    }
    setting_ = false;
    // A limit of 0 means there is none.
    if (limit_ <= 0) return;

    const QString t = edit()->toPlainText();
    const auto breaks = static_cast<int>(t.count(QChar('\n')));
    // Each LF counts twice: with a limit of 10, "abc\ndefgh" counts 9 + 1 = 10 and fits, and
    // typing "ij" after it makes over 2.
    int over = static_cast<int>(t.size()) + breaks - limit_;
    if (over <= 0) return;
    // The cursor ends what was added; it is taken back from its end.
    QTextCursor at = edit()->textCursor();
    int pos = std::clamp(at.position(), from, static_cast<int>(t.size()));
    const int stop = pos;
    // Characters are taken from the cursor backwards, a line break taking off 2; with over 2 and
    // "ij" typed last, pos moves back two places and "ij" is removed.
    while (over > 0 && pos > 0) {
        const QChar ch = t.at(pos - 1);
        over -= ch == QChar('\n') ? 2 : 1;
        --pos;
    }
    setting_ = true;
    at.setPosition(pos);
    at.setPosition(stop, QTextCursor::KeepAnchor);
    at.removeSelectedText();
    setting_ = false;
    // The cursor is left where the removed text began.
    edit()->setTextCursor(at);
}

void MultiLineEdit::losefocus() {
    // modified is raised once after a run of user changes, and only if a change happened since the
    // last one.
    if (!dirty_) return;
    dirty_ = false;
    raise_modified();
}

// A negative limit is taken as 0, meaning no limit.
void MultiLineEdit::set_limit(int chars) { limit_ = std::max(0, chars); }
void MultiLineEdit::set_vscrollbar(bool v) {
    edit()->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}
void MultiLineEdit::set_hscrollbar(bool h) {
    edit()->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A horizontal scroll bar turns wrapping off, so long lines scroll instead.
    edit()->setLineWrapMode(h ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}
void MultiLineEdit::set_displayonly(bool d) { edit()->setReadOnly(d); }
bool MultiLineEdit::displayonly() const { return edit()->isReadOnly(); }

int MultiLineEdit::SelectText(long start, long length) {
    // start is 1-based; -1 for a start below 1 or a negative length.
    if (start < 1 || length < 0) return -1;
    const std::string t = text();
    // Positions count the runtime's bytes, CR LF included; the widget holds
    // LF alone, so the CRs before a position are taken off.
    auto to_widget_pos = [&](std::size_t bytes) {
        std::size_t chars = chars_in_bytes(t, bytes);
        std::size_t crs = 0;
        for (std::size_t i = 0; i < bytes && i < t.size(); ++i)
            if (t[i] == '\r') ++crs;
        return static_cast<int>(chars - crs);
    };
    // For "ab\r\ncd" with start 5, four bytes precede it, one of them a CR, so the widget position
    // is the character count of those bytes less one.
    const int from = to_widget_pos(static_cast<std::size_t>(start - 1));
    const int to = to_widget_pos(static_cast<std::size_t>(start - 1 + length));
    QTextCursor c = edit()->textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    edit()->setTextCursor(c);
    // The selected length in widget characters, each line break counted once.
    return to - from;
}

long MultiLineEdit::Position() const {
    const QString before = edit()->toPlainText().left(edit()->textCursor().position());
    // The text before the cursor is converted to the runtime's form, so each line break counts 2
    // bytes; the result is 1-based, so the start of the text is 1.
    return static_cast<long>(from_widget(before).size()) + 1;
}

int MultiLineEdit::ReplaceText(const std::string& text) {
    // Inserts at the cursor, replacing any selection, and returns the byte length of the given
    // text, CR LF included.
    edit()->textCursor().insertText(to_widget(text));
    return static_cast<int>(text.size());
}

int MultiLineEdit::Scroll(long lines) {
    QScrollBar* v = edit()->verticalScrollBar();
    v->setValue(v->value() + static_cast<int>(lines));
    // The scroll bar keeps the value within its range; the result is that value plus one.
    return v->value() + 1;
}

// ---- tab control ---------------------------------------------------------
Tab::Tab(Container* parent, Rect r) : Control(parent, new QTabWidget(parent->area()), r) {
    // currentChanged gives -1 when the last page goes, which arrives here as 0.
    QObject::connect(tabs(), &QTabWidget::currentChanged, [this](int i) { raise_selectionchanged(i + 1); });
}
QTabWidget* Tab::tabs() const { return static_cast<QTabWidget*>(widget()); }
// 0 while the tab has no pages.
int Tab::selectedtab() const { return tabs()->currentIndex() + 1; }
int Tab::SelectTab(int index) {
    if (index < 1 || index > page_count()) return -1;
    tabs()->setCurrentIndex(index - 1);
    // 1 on success, -1 for an index out of range.
    return 1;
}
int Tab::page_count() const { return static_cast<int>(pages_.size()); }
TabPage* Tab::page(int index) const {
    return index >= 1 && index <= page_count() ? pages_[static_cast<std::size_t>(index - 1)] : nullptr;
}

// A page is listed with the window's controls, right after its tab control;
// its place is the tab control's to give.
TabPage::TabPage(Tab* tab, const std::string& text)
    : Control(tab->parent_container(), new QWidget(tab->tabs()), Rect{}), tab_(tab) {
    // The page is registered with the tab and added as a Qt tab; it fills its background with the
    // button-face colour.
    tab_->pages_.push_back(this);
    tab_->tabs()->addTab(widget(), qstr(text));
    widget()->setAutoFillBackground(true);
    QPalette p = widget()->palette();
    p.setColor(QPalette::Window, qcolor(colours::button_face));
    widget()->setPalette(p);
}
TabPage::~TabPage() {
    auto& v = tab_->pages_;
    // The page leaves the tab's list, so the pages after it move down one index.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
std::string TabPage::text() const {
    // The page's Qt index is looked up each time, so its text stays right after other pages are
    // removed; the result is empty for a page the tab no longer holds.
    const int i = tab_->tabs()->indexOf(widget());
    return i < 0 ? "" : gbk(tab_->tabs()->tabText(i));
}
void TabPage::set_text(const std::string& text) {
    const int i = tab_->tabs()->indexOf(widget());
    if (i >= 0) tab_->tabs()->setTabText(i, qstr(text));
}
QWidget* TabPage::area() const { return widget(); }
Window* TabPage::parent_window() const { return tab_->parent_window(); }

// ---- progress bar ----------------------------------------------------------
HProgressBar::HProgressBar(Container* parent, Rect r) : Control(parent, new QProgressBar(parent->area()), r) {
    bar()->setRange(0, 100);
    bar()->setValue(0);
    bar()->setTextVisible(false);
}
QProgressBar* HProgressBar::bar() const { return static_cast<QProgressBar*>(widget()); }
int HProgressBar::minposition() const { return bar()->minimum(); }
int HProgressBar::maxposition() const { return bar()->maximum(); }
// A max below min is raised to min.
void HProgressBar::set_range(int min, int max) { bar()->setRange(min, std::max(min, max)); }
int HProgressBar::position() const { return bar()->value(); }
// Positions outside the range are clamped to it.
void HProgressBar::set_position(int p) { bar()->setValue(std::clamp(p, minposition(), maxposition())); }
int HProgressBar::StepIt() {
    const int before = position();
    int next = before + step_;
    // Past the maximum the step wraps round from the minimum: with range 0 to 100, step 10 and
    // position 95, the next value is 105 and becomes 5; the old position is returned.
    if (next > maxposition()) next = minposition() + (next - maxposition());
    set_position(next);
    return before;
}

// ---- MDI client ------------------------------------------------------------
MdiClient::MdiClient(Container* parent, Rect r) : Control(parent, new QMdiArea(parent->area()), r) {
    mdi()->setBackground(qcolor(colours::app_workspace));
    // A sheet that keeps a minimum size larger than the client is scrolled
    // to, not cut off.
    mdi()->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}
MdiClient::~MdiClient() {
    // The sheets are handed to release_sheets while the area still exists.
    if (mdi()) release_sheets(mdi());
}
QMdiArea* MdiClient::mdi() const { return static_cast<QMdiArea*>(widget()); }

// ---- user object -----------------------------------------------------------
class UserObject::Canvas final : public QWidget {
public:
    Canvas(UserObject& owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Lines are painted first, so what the user object paints lands over them.
        owner_.paint_lines(p);
        owner_.paint(p);
    }

private:
    UserObject& owner_;
};

UserObject::UserObject(Container* parent, Rect r) : Control(parent, new Canvas(*this, parent->area()), r) {}
UserObject::~UserObject() = default;
QWidget* UserObject::area() const { return widget(); }
Window* UserObject::parent_window() const { return Control::parent_window(); }
void UserObject::paint(QPainter&) {}
// Schedules a repaint of the canvas, which calls paint again.
void UserObject::update() {
    if (widget()) widget()->update();
}

} // namespace rt
