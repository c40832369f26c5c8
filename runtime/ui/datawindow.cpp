/*
 * The DataWindow control shows its DataStore's rows either as a grid (a QTableView over a
 * DataWindowModel, with a summary line of texts and computed values placed under their columns) or
 * as a free form of line edits, as the data object's style chooses. A private Presentation builds
 * all the widgets, registers as the store's RowObserver to pass row changes to the form and the
 * summary line, and keeps the store's current row and column and the view's current cell in step
 * in both directions. A syncing flag stops each direction from feeding the other. Left presses on
 * cells, header or form fields become dwclicked events in layout units, naming what was hit. Each
 * constructor builds the Presentation after the store exists, and the destructor tears it down
 * first.
 */
#include "runtime/ui/datawindow.h"

#include "runtime/strings.h"
#include "runtime/ui/datawindow_model.h"
#include "runtime/ui/freeform_view.h"
#include "runtime/ui/gbk_length_validator.h"
#include "runtime/ui/plain_text.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/units.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace rt {

namespace {

// Pixel width of a grid section whose column has no definition or no positive width.
constexpr int default_column_px = 100;

// The grid's cell editor: a line edit that keeps a char(n) column's bytes,
// remembered so that AcceptText can write what is still being typed.
class CellDelegate final : public QStyledItemDelegate {
public:
    CellDelegate(DataStore& store, DataWindowModel& model, QObject* parent)
        : QStyledItemDelegate(parent), store_(store), model_(model) {}

    // Remembers the editor and its index so that accept() can later write text the user is still
    // typing; char columns with a positive length get a validator bound to that length.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* e = new QLineEdit(parent);
        e->setFrame(false);
        const ColumnDef* c = store_.column(model_.store_column(index));
        if (c && c->type == ColType::Char && c->length > 0) e->setValidator(new GbkLengthValidator(c->length, e));
        editor_ = e;
        index_ = index;
        return e;
    }
    // Only the remembered editor clears the pointer, so destroying an older editor after a new one
    // opened keeps the new one reachable.
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor == editor_) editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }
    QLineEdit* editor() const { return editor_; }
    // 1 when there is nothing pending or the text went into the cell; -1
    // when the column rejects it (the edit stays open with the text).
    int accept() {
        if (!editor_) return 1;
        if (!model_.setData(index_, editor_->text(), Qt::EditRole)) return -1;
        // The editor is copied first because closing it may destroy it, and the QPointer then
        // reads null.
        QLineEdit* e = editor_;
        emit closeEditor(e, QAbstractItemDelegate::NoHint);
        return 1;
    }

private:
    DataStore& store_;
    DataWindowModel& model_;
    // Mutable because createEditor and destroyEditor are const overrides; QPointer makes a deleted
    // editor read as null.
    mutable QPointer<QLineEdit> editor_;
    mutable QPersistentModelIndex index_;
};

// The section's viewport position already includes horizontal scrolling; adding the header's x
// lines the rectangle up with the section in the footer, e.g. position 150 and header x 1 put the
// label at x 151 with the section's width.
QRect under_section(const QHeaderView& header, int section, int y, int h) {
    return {header.sectionViewportPosition(section) + header.x(), y, header.sectionSize(section), h};
}

} // namespace

// Everything on screen: the frame, the grid with its summary line, the free
// form; and the one observer through which the store's changes reach them.
class DataWindow::Presentation final : public QObject, public RowObserver {
public:
    // Four widgets get this object as event filter: the table for Tab keys, its viewport and
    // header viewport for clicks, and the footer. The footer is replaced whenever a section is
    // resized or the grid scrolls. The observer is added before rebuild so no change is missed
    // once widgets exist.
    explicit Presentation(DataWindow& dw) : dw_(dw) {
        frame_ = static_cast<QFrame*>(dw.widget());
        frame_->setFrameShape(QFrame::StyledPanel);
        layout_ = new QVBoxLayout(frame_);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        model_ = new DataWindowModel(dw, frame_);
        table_ = new QTableView(frame_);
        table_->setModel(model_);
        delegate_ = new CellDelegate(dw, *model_, table_);
        table_->setItemDelegate(delegate_);
        table_->setSelectionMode(QAbstractItemView::NoSelection);
        table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
        table_->setWordWrap(false);
        table_->verticalHeader()->hide();
        table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Fixed row height of the font plus 6 pixels; the footer reuses it as its own height.
        table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
        table_->horizontalHeader()->setHighlightSections(false);
        table_->installEventFilter(this);
        table_->viewport()->installEventFilter(this);
        table_->horizontalHeader()->viewport()->installEventFilter(this);
        layout_->addWidget(table_);
        footer_ = new QWidget(frame_);
        footer_->installEventFilter(this);
        layout_->addWidget(footer_);
        connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& now) { user_moved(now); });
        connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { place_footer(); });
        connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place_footer(); });
        dw.add_observer(this);
        rebuild();
    }

    // Removing the observer first keeps the store from calling into a presentation that is being
    // taken apart.
    ~Presentation() override {
        dw_.remove_observer(this);
        model_->detach();
        if (form_) form_->detach();
    }

    // In free form the form holds pending input, otherwise the grid's cell editor does.
    int accept() {
        if (form_) return form_->accept();
        return delegate_->accept();
    }

    void set_readonly(bool r) {
        // Pending text goes into the store before the lock, while the fields still take it; the
        // result is not checked.
        if (r) accept();
        readonly_ = r;
        model_->set_readonly(r);
        if (QLineEdit* e = delegate_->editor()) e->setReadOnly(r);
        lock_form();
    }
    bool readonly() const { return readonly_; }

    // ---- the store's current row and column reach the screen -----------
    void show_current() {
        // setCurrentIndex below fires currentChanged, and user_moved would call SetRow and
        // SetColumn back; the flag breaks that loop.
        if (syncing_) return;
        syncing_ = true;
        if (form_) {
            // The form reloads only when the row really changed, so moving between columns keeps
            // what the fields show.
            if (shown_row_ != dw_.GetRow()) form_->load();
            shown_row_ = dw_.GetRow();
            // The window's own focus widget, not the application's: while a
            // message box has just closed and the window is not yet active
            // again, the application has none, and the caret must still move
            // to the column when the window comes back.
            const QWidget* had = frame_->window()->focusWidget();
            const bool focused = frame_->hasFocus() || had == frame_ || frame_->isAncestorOf(had);
            // The frame's focus proxy follows the current column, so focus given to the control
            // later lands in that field.
            if (QLineEdit* e = form_->edit(dw_.GetColumn())) {
                frame_->setFocusProxy(e);
                if (focused) e->setFocus(Qt::OtherFocusReason);
            }
        } else {
            const QModelIndex at = model_->index_of(dw_.GetRow(), dw_.GetColumn());
            // An index the model cannot map, e.g. for row 0, leaves the current cell as it is.
            if (at.isValid()) table_->setCurrentIndex(at);
        }
        syncing_ = false;
    }

    // In free form the table still exists but is hidden, so grid() answers null while table()
    // still serves the scrollbar settings.
    QTableView* grid() const { return form_ ? nullptr : table_; }
    QTableView* table() const { return table_; }
    FreeFormView* form() const { return form_; }
    DataWindowModel* model() const { return model_; }
    QFrame* frame() const { return frame_; }
    std::int32_t row_at_viewport(const QPoint& p) const { return model_->store_row(table_->indexAt(p)); }

    // RowObserver: the model has its own registration; the form and the
    // summary line follow here.
    void after_reset() override {
        // A store now holding a different data object than the one last built for needs new
        // widgets, not only refreshed ones.
        if (&dw_.object() != shown_object_) return rebuild();
        if (form_) form_->after_reset();
        refresh_footer();
    }
    void after_insert() override {
        if (form_) form_->after_insert();
        refresh_footer();
    }
    void after_remove() override {
        if (form_) form_->after_remove();
        refresh_footer();
    }
    void cell_changed(long row, int column) override {
        if (form_) form_->cell_changed(row, column);
    }
    void texts_changed() override {
        if (form_) form_->texts_changed();
        refresh_footer();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void user_moved(const QModelIndex& now);
    void refresh_footer();
    void place_footer();

    DataWindow& dw_;
    QFrame* frame_;
    QVBoxLayout* layout_;
    DataWindowModel* model_;
    QTableView* table_;
    CellDelegate* delegate_;
    QWidget* footer_;
    // Texts with an under_column come first, then every compute, in the same order refresh_footer
    // walks them by index.
    std::vector<std::pair<QLabel*, std::string>> footer_items_; // label, column it stands under
    FreeFormView* form_ = nullptr;
    const DataObject* shown_object_ = nullptr;
    // The row last loaded into the form; -1 before any.
    std::int32_t shown_row_ = -1;
    bool syncing_ = false;
    bool readonly_ = false;

    // The form's fields take input only for editable columns of rows that
    // are not locked.
    void lock_form() {
        // Fields are read-only when the whole control is read-only or their column is not
        // editable.
        if (!form_) return;
        for (int c = 1; c <= dw_.column_count(); ++c)
            if (QLineEdit* e = form_->edit(c)) e->setReadOnly(readonly_ || !dw_.column(c)->editable);
    }
};

void DataWindow::Presentation::rebuild() {
    shown_object_ = &dw_.object();
    const DataObject& o = dw_.object();
    if (form_) {
        // The old form is detached before deletion so it stops answering the store.
        form_->detach();
        delete form_;
        form_ = nullptr;
    }
    for (auto& item : footer_items_) delete item.first;
    footer_items_.clear();
    if (o.style == Style::FreeForm) {
        // The table and footer are only hidden, because the model and cell delegate live on with
        // the table.
        table_->hide();
        footer_->hide();
        form_ = new FreeFormView(dw_, frame_);
        form_->installEventFilter(this);
        // Each field gets the filter so that presses on it raise dwclicked with its column.
        for (int c = 1; c <= dw_.column_count(); ++c) form_->edit(c)->installEventFilter(this);
        form_->on_column_entered = [this](int column) {
            if (!syncing_) dw_.SetColumn(column);
        };
        layout_->addWidget(form_);
        form_->show();
        // GetColumn may be 0, so the first column's field is taken then.
        frame_->setFocusProxy(form_->edit(std::max(1, dw_.GetColumn())));
        shown_row_ = dw_.GetRow();
        lock_form();
        return;
    }
    table_->show();
    frame_->setFocusProxy(table_);
    // Sections per line in an n-up grid, e.g. 6 sections with n_up 2 give 3, and section 4 then
    // takes the width of the second visible column (4 % 3 = 1) when the model's first row maps to
    // no column.
    const int per_line = model_->columnCount() / std::max(1, o.n_up);
    for (int section = 0; section < model_->columnCount(); ++section) {
        const ColumnDef* c = dw_.column(model_->store_column(model_->index(0, section)));
        if (!c && per_line > 0) {
            int k = 0;
            for (const ColumnDef& d : o.columns) {
                if (!d.visible) continue;
                if (k++ == section % per_line) c = &d;
            }
        }
        table_->setColumnWidth(section, c && c->width > 0 ? units_to_px_x(c->width) : default_column_px);
    }
    for (const TextDef& t : o.texts)
        if (!t.under_column.empty()) footer_items_.push_back({plain_label(qstr(t.text), footer_), t.under_column});
    // Compute labels start empty; refresh_footer fills in their values.
    for (const ComputeDef& c : o.computes) footer_items_.push_back({plain_label({}, footer_), c.under_column});
    footer_->setVisible(!footer_items_.empty());
    footer_->setFixedHeight(table_->verticalHeader()->defaultSectionSize());
    refresh_footer();
}

void DataWindow::Presentation::refresh_footer() {
    if (form_ || footer_items_.empty()) return;
    const DataObject& o = dw_.object();
    std::size_t i = 0;
    for (const TextDef& t : o.texts)
        if (!t.under_column.empty()) footer_items_[i++].first->setText(qstr(t.text));
    // Each compute's value is reckoned from the store on every refresh; a compute without a
    // function shows nothing.
    for (const ComputeDef& c : o.computes) footer_items_[i++].first->setText(c.value ? qstr(c.value(dw_)) : QString());
    place_footer();
}

void DataWindow::Presentation::place_footer() {
    const QHeaderView& header = *table_->horizontalHeader();
    for (auto& [label, column] : footer_items_) {
        // The first row's cell for the named column gives its section, so in an n-up grid the
        // label stands under the first line's copy.
        const QModelIndex at = model_->index_of(1, dw_.column_number(column));
        int section = at.isValid() ? at.column() : -1;
        if (section < 0) {
            // Without rows the model cannot map; the first line's places stand.
            int k = 0;
            for (const ColumnDef& d : dw_.object().columns) {
                if (!d.visible) continue;
                // Names compare case-insensitively; the last visible match wins.
                if (Lower(d.name) == Lower(column)) section = k;
                ++k;
            }
        }
        // A label whose column is not found keeps its previous place.
        if (section < 0) continue;
        label->setGeometry(under_section(header, section, 0, footer_->height()));
    }
}

void DataWindow::Presentation::user_moved(const QModelIndex& now) {
    if (syncing_) return;
    const std::int32_t row = model_->store_row(now);
    // The code treats store row 0 as no row; such a move leaves the store alone.
    if (row == 0) return;
    syncing_ = true;
    // Row before column, both under the flag, so the store's current_changed does not push the
    // cell back.
    dw_.SetRow(row);
    dw_.SetColumn(model_->store_column(now));
    syncing_ = false;
}

bool DataWindow::Presentation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        // Tab moves from cell to cell; past the last cell (Shift+Tab before
        // the first) it goes on to the window's next control, where Qt's
        // grid would start over and keep the focus for ever.
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            // Shift+Tab may arrive as Key_Tab with Shift, so both count as going back.
            const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
            const QHeaderView* header = table_->horizontalHeader();
            int first = -1, last = -1;
            // Visual order, skipping hidden sections: first and last are the logical indexes at
            // the left and right ends.
            for (int v = 0; v < header->count(); ++v) {
                const int logical = header->logicalIndex(v);
                if (header->isSectionHidden(logical)) continue;
                if (first < 0) first = logical;
                last = logical;
            }
            const QModelIndex at = table_->currentIndex();
            const bool edge = !at.isValid() || (back ? at.row() == 0 && at.column() == first
                                                     : at.row() == model_->rowCount() - 1 && at.column() == last);
            table_->setTabKeyNavigation(!edge);
        }
        // The key is never consumed; only the grid's tab navigation setting changes.
        return QObject::eventFilter(watched, event);
    }
    // Only left presses raise dwclicked, and no event is ever consumed here.
    if (event->type() != QEvent::MouseButtonPress) return QObject::eventFilter(watched, event);
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() != Qt::LeftButton) return QObject::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    // The point is taken relative to the frame whichever widget was pressed.
    const QPoint in_frame = frame_->mapFromGlobal(m->globalPosition().toPoint());
    std::int32_t row = 0;
    DwObject dwo;
    if (w == table_->viewport()) {
        const QModelIndex at = table_->indexAt(m->position().toPoint());
        row = model_->store_row(at);
        if (row > 0) dwo = {"column", dw_.column(model_->store_column(at))->name};
    } else if (w == table_->horizontalHeader()->viewport()) {
        // A header press gives row 0 and a "text" object named after the column plus "_t", e.g.
        // "price_t", using the same per-line modulus as rebuild.
        const int section = table_->horizontalHeader()->logicalIndexAt(m->position().toPoint());
        if (section >= 0) {
            const int per_line = std::max(1, model_->columnCount() / std::max(1, dw_.object().n_up));
            int k = 0;
            for (const ColumnDef& d : dw_.object().columns)
                if (d.visible && k++ == section % per_line) dwo = {"text", d.name + "_t"};
        }
    } else if (form_ && (w == form_ || form_->isAncestorOf(w))) {
        // In the form the row is the current one; a press not on a field edit names no object.
        row = dw_.GetRow();
        for (int c = 1; c <= dw_.column_count(); ++c)
            if (form_->edit(c) == w) dwo = {"column", dw_.column(c)->name};
    }
    dw_.raise_dwclicked(in_frame.x(), in_frame.y(), row, dwo);
    return QObject::eventFilter(watched, event);
}

// ---- the control -------------------------------------------------------------------

// The frame takes the focus, for its view (the grid, or the current
// column's edit) as its proxy: without a focus policy the control would
// drop out of its window's tab order and never get the focus on opening.
static QFrame* new_frame(Container* parent) {
    // Without a parent the frame is a top-level widget.
    auto* frame = new QFrame(parent ? parent->area() : nullptr);
    frame->setFocusPolicy(Qt::StrongFocus);
    return frame;
}

// present() runs in the body because the Presentation reads the store's data object, which must
// already be built.
DataWindow::DataWindow(Container* parent, Rect r) : Control(parent, new_frame(parent), r) { present(); }

DataWindow::DataWindow(Container* parent, const DataObject& object, Rect r)
    : Control(parent, new_frame(parent), r), DataStore(object) {
    present();
}

DataWindow::DataWindow(Container* parent, const char* dataobject, Rect r)
    : Control(parent, new_frame(parent), r), DataStore(std::string(dataobject)) {
    present();
}

// Resetting here tears the presentation down while the store and widget are still whole, so it can
// unregister and detach.
DataWindow::~DataWindow() { p_.reset(); }

void DataWindow::present() { p_ = std::make_unique<Presentation>(*this); }

int DataWindow::AcceptText() { return p_->accept(); }

void DataWindow::set_readonly(bool r) { p_->set_readonly(r); }

bool DataWindow::readonly() const { return p_->readonly(); }

void DataWindow::set_border(bool b) { p_->frame()->setFrameShape(b ? QFrame::StyledPanel : QFrame::NoFrame); }

void DataWindow::set_vscrollbar(bool b) {
    p_->table()->setVerticalScrollBarPolicy(b ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void DataWindow::set_hscrollbar(bool b) {
    p_->table()->setHorizontalScrollBarPolicy(b ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int DataWindow::ScrollToRow(std::int32_t row) {
    // Answers 1 for any row in range, also in free form, where nothing scrolls.
    if (row < 1 || row > RowCount()) return -1;
    if (QTableView* t = grid()) {
        // The store column of the first section, or 0 when there are no columns.
        const int first_visible = column_count() > 0 ? p_->model()->store_column(p_->model()->index(0, 0)) : 0;
        t->scrollTo(p_->model()->index_of(row, first_visible));
    }
    return 1;
}

std::int32_t DataWindow::first_row_on_screen() const {
    QTableView* t = grid();
    if (!t || RowCount() == 0) return form() ? GetRow() : 0;
    // The row under the viewport's top-left pixel; in free form the current row, in an empty grid
    // 0.
    return p_->row_at_viewport(QPoint(1, 1));
}

// These answer null before present() has run or after the destructor reset p_.
QTableView* DataWindow::grid() const { return p_ ? p_->grid() : nullptr; }
FreeFormView* DataWindow::form() const { return p_ ? p_->form() : nullptr; }
DataWindowModel* DataWindow::model() const { return p_ ? p_->model() : nullptr; }

void DataWindow::current_changed() {
    // The store calls this while the presentation may not exist yet, hence the check.
    if (p_) p_->show_current();
}

void DataWindow::clicked(int, int, std::int32_t, const DwObject&) {}

void DataWindow::raise_dwclicked(int px, int py, std::int32_t row, const DwObject& dwo) {
    // Pixels become layout units; the virtual clicked runs before the script handler.
    const int x = px_to_units_x(px), y = px_to_units_y(py);
    clicked(x, y, row, dwo);
    if (on_dwclicked) on_dwclicked(x, y, row, dwo);
}

void DataWindow::click_at(int px, int py) {
    // The deepest child at the point, such as the grid's viewport, receives the events, so the
    // filters see them as a real click and raise dwclicked.
    QWidget* target = widget()->childAt(px, py);
    if (!target) target = widget();
    const QPoint local = target->mapFrom(widget(), QPoint(px, py));
    const QPoint global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(local), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // Press then release, both delivered at once, not queued.
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(local), QPointF(global), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace rt
