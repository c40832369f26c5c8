/*
 * Presents a DataStore as a flat Qt table and folds n-up rows side by side: each model line holds
 * n_up store rows, each shown as a run of the visible columns listed in visible_. store_row,
 * store_column and index_of translate between model indexes and 1-based store rows and column
 * numbers, and data, flags and setData all go through them. The model registers as the store's
 * observer and turns its callbacks into Qt reset, insert and remove notifications; when n_up is
 * above 1, inserts and removes become full resets. After detach the model is empty and no longer
 * follows the store.
 */
#include "runtime/ui/datawindow_model.h"

#include "runtime/cellvalue.h"
#include "runtime/ui/qt_text.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

namespace rt {

DataWindowModel::DataWindowModel(DataStore& store, QObject* parent) : QAbstractTableModel(parent), store_(&store) {
    // visible_ and any_bold_ are filled before the model starts observing, so the first rowCount
    // and the first callback already see the object's columns.
    rebind();
    store_->add_observer(this);
}

DataWindowModel::~DataWindowModel() { detach(); }

void DataWindowModel::detach() {
    if (!store_) return;
    // The reset bracket makes views drop their indexes before store_ becomes null; the early
    // return above makes a second detach, such as the destructor's, do nothing.
    beginResetModel();
    store_->remove_observer(this);
    store_ = nullptr;
    visible_.clear();
    endResetModel();
}

void DataWindowModel::rebind() {
    visible_.clear();
    any_bold_ = false;
    if (!store_) return;
    // Store columns are numbered from 1; visible_ keeps them in store order, so with column 2 of
    // four hidden, visible_ is {1, 3, 4}.
    for (int c = 1; c <= store_->column_count(); ++c) {
        if (!store_->column(c)->visible) continue;
        visible_.push_back(c);
        if (store_->column(c)->bold) any_bold_ = true;
    }
}

// An n_up below 1, or no store, counts as 1, so the divisions by n never see zero.
int DataWindowModel::n_up() const { return store_ ? std::max(1, store_->object().n_up) : 1; }

int DataWindowModel::rowCount(const QModelIndex& parent) const {
    // With no visible column the table is empty even when the store has rows, since no cell could
    // show them.
    if (parent.isValid() || !store_ || visible_.empty()) return 0;
    const int n = n_up();
    // Ceiling division: 7 rows at n_up 3 give 3 lines, and the last line holds only row 7 plus two
    // empty places.
    return (store_->RowCount() + n - 1) / n;
}

int DataWindowModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !store_) return 0;
    return static_cast<int>(visible_.size()) * n_up();
}

std::int32_t DataWindowModel::store_row(const QModelIndex& index) const {
    if (!index.isValid() || !store_ || visible_.empty()) return 0;
    const int per_line = static_cast<int>(visible_.size());
    // With 3 visible columns at n_up 2, model (1, 4) gives 1 * 2 + 4 / 3 + 1 = 4, which is store
    // row 4.
    const std::int32_t row = index.row() * n_up() + index.column() / per_line + 1;
    // Places past the last row, the tail of the last line, give 0, which data, flags and setData
    // treat as no row.
    return row <= store_->RowCount() ? row : 0;
}

int DataWindowModel::store_column(const QModelIndex& index) const {
    if (!index.isValid() || visible_.empty()) return 0;
    // The modulo repeats the visible columns for each place of a line: with 3 visible, model
    // column 4 maps to visible_[1].
    return visible_[static_cast<std::size_t>(index.column()) % visible_.size()];
}

QModelIndex DataWindowModel::index_of(std::int32_t row, int column) const {
    if (!store_ || row < 1 || row > store_->RowCount()) return {};
    std::size_t k = 0;
    while (k < visible_.size() && visible_[k] != column) ++k;
    // A hidden or unknown column has no model index.
    if (k == visible_.size()) return {};
    const int n = n_up();
    const int line = (row - 1) / n, place = (row - 1) % n;
    return index(line, place * static_cast<int>(visible_.size()) + static_cast<int>(k));
}

QString DataWindowModel::cell_text(const DataStore& store, std::int32_t row, int column) {
    const nstring s = String(store.GetItem(row, column));
    return s ? qstr(*s) : QString();
}

QVariant DataWindowModel::data(const QModelIndex& index, int role) const {
    const std::int32_t row = store_row(index);
    // Row 0 also covers invalid indexes and a detached model, so store_ is non-null from here on.
    if (row == 0) return {};
    const int column = store_column(index);
    const ColumnDef& def = *store_->column(column);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cell_text(*store_, row, column);
    case Qt::FontRole:
        // bold is a per-row rule; a column without a rule, or a rule returning false, keeps the
        // default font.
        if (def.bold && def.bold(*store_, row)) {
            QFont f = QApplication::font();
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::BackgroundRole:
        // Selection belongs to the store row, so every cell of a selected row is highlighted,
        // including the cells of that row within an n-up line.
        if (store_->IsSelected(row)) return QApplication::palette().brush(QPalette::Highlight);
        return {};
    case Qt::ForegroundRole:
        if (store_->IsSelected(row)) return QApplication::palette().brush(QPalette::HighlightedText);
        return {};
    case Qt::TextAlignmentRole:
        // Every type but Char is right-aligned.
        if (def.type != ColType::Char) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

QVariant DataWindowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || !store_ || visible_.empty()) return {};
    // The modulo repeats the same headers over each n-up place of a line.
    const int column = visible_[static_cast<std::size_t>(section) % visible_.size()];
    return qstr(store_->column(column)->header);
}

Qt::ItemFlags DataWindowModel::flags(const QModelIndex& index) const {
    const std::int32_t row = store_row(index);
    // Empty places stay enabled but can be neither selected nor edited.
    if (row == 0) return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!readonly_ && store_->column(store_column(index))->editable) f |= Qt::ItemIsEditable;
    return f;
}

bool DataWindowModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const std::int32_t row = store_row(index);
    if (role != Qt::EditRole || row == 0 || readonly_) return false;
    const int column = store_column(index);
    // The text is converted with gbk before parse_cell reads it by the column's type; a rejected
    // text returns false and the cell keeps its value.
    const std::string text = gbk(value.toString());
    Any v;
    if (!parse_cell(*store_->column(column), text, v)) return false;
    // The edit counts as accepted only when SetItem returns 1.
    return store_->SetItem(row, column, v) == 1;
}

// ---- following the store --------------------------------------------------

void DataWindowModel::before_reset() {
    // resetting_ pairs each beginResetModel with exactly one endResetModel, so a repeated
    // before_reset does nothing and an after_reset without a before_reset is ignored.
    if (resetting_) return;
    resetting_ = true;
    beginResetModel();
}

void DataWindowModel::after_reset() {
    if (!resetting_) return;
    // rebind runs inside the reset, so a new object's columns are in place before views query
    // again.
    rebind();
    resetting_ = false;
    endResetModel();
}

void DataWindowModel::before_insert(long first, long count) {
    // At n_up above 1, an insert shifts every later row across places and lines, so no contiguous
    // range of model rows describes it, and a full reset is used instead.
    if (n_up() > 1) return before_reset();
    // Store rows count from 1 and model rows from 0: inserting 3 rows at 5 announces model rows 4
    // to 6.
    beginInsertRows({}, static_cast<int>(first - 1), static_cast<int>(first + count - 2));
}

void DataWindowModel::after_insert() {
    if (n_up() > 1) return after_reset();
    endInsertRows();
}

void DataWindowModel::before_remove(long first, long count) {
    if (n_up() > 1) return before_reset();
    beginRemoveRows({}, static_cast<int>(first - 1), static_cast<int>(first + count - 2));
}

void DataWindowModel::after_remove() {
    if (n_up() > 1) return after_reset();
    endRemoveRows();
}

void DataWindowModel::cell_changed(long row, int column) {
    const QModelIndex at = index_of(static_cast<std::int32_t>(row), column);
    // Without bold rules a cell shows only its own value: the cell repaints,
    // and a hidden column's change (a loop's mark) has nothing to repaint.
    if (!any_bold_) {
        if (at.isValid()) emit dataChanged(at, at);
        return;
    }
    // A cell can make other cells of its row bold, so the whole line repaints.
    if (!at.isValid()) {
        // For a hidden column, any visible column of the same row locates its line, and the call
        // repeats with that column to repaint the line.
        for (int c : visible_) {
            const QModelIndex other = index_of(static_cast<std::int32_t>(row), c);
            if (other.isValid()) return cell_changed(row, c);
        }
        return;
    }
    // The whole model line repaints, so other store rows sharing an n-up line repaint too.
    emit dataChanged(index(at.row(), 0), index(at.row(), columnCount() - 1));
}

void DataWindowModel::selection_changed() {
    if (rowCount() == 0) return;
    // Only the highlight roles change, so views refresh colours without rereading the text.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

// std::max keeps the last section at 0 when there are no columns.
void DataWindowModel::texts_changed() { emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1)); }

} // namespace rt
