/*
 * Implements DataStore, whose cells live in a Rows block held through a shared pointer so that
 * stores sharing data point at the same block. Each store keeps its own copy of the object
 * definition, its current row and column, and its observers. Every row change goes through
 * Rows::notify, which brackets it with before and after calls to the observers of every store
 * using those rows. bind replaces both the object and the rows. ShareData and ShareDataOff move
 * stores between row blocks through switch_rows. Import and Retrieve first fill cells past count
 * and then commit them as rows in one announcement.
 */
#include "runtime/datastore.h"

#include "runtime/cellvalue.h"
#include "runtime/dwsyntax.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/transaction.h"

#include <algorithm>
#include <cstdint>

namespace rt {

// Column-major: one vector of cells per column. The vectors may run longer
// than `count` while an import or a retrieve is filling them; only the first
// `count` cells are rows.
struct DataStore::Rows {
    // Indexed as cols[column - 1][row - 1].
    std::vector<std::vector<Any>> cols;
    // One flag per row, 0 or 1, kept at count entries by every change of count.
    std::vector<char> selected;
    std::int32_t count = 0;
    std::vector<DataStore*> users; // the stores that show these rows

    explicit Rows(std::size_t columns) : cols(columns) {}

    // Copies the user list and each observer list before calling, so an observer that adds or
    // removes observers, or a store that leaves, does not disturb the loops.
    template <class F>
    void notify(F f) const {
        const std::vector<DataStore*> stores = users;
        for (DataStore* s : stores) {
            const std::vector<RowObserver*> obs = s->observers_;
            for (RowObserver* o : obs) f(o);
        }
    }
    // Drops cells left past count by an import or a failed retrieve.
    void truncate_to_count() {
        for (auto& c : cols) c.resize(static_cast<std::size_t>(count));
    }
    // Makes the cells past `count` rows, announcing them.
    void commit_appended(std::int32_t added) {
        if (added <= 0) return;
        // The first new row is count + 1: with 3 rows and 2 added, observers get before_insert(4,
        // 2).
        notify([&](RowObserver* o) { o->before_insert(count + 1, added); });
        count += added;
        selected.resize(static_cast<std::size_t>(count), 0);
        notify([](RowObserver* o) { o->after_insert(); });
    }
};

namespace {
// One shared definition with no columns and an empty name, used when no object is given or found.
const DataObject& empty_object() {
    static const DataObject none;
    return none;
}
} // namespace

DataStore::DataStore() { bind(empty_object()); }

DataStore::DataStore(const DataObject& object) { bind(object); }

DataStore::DataStore(const std::string& dataobject_name) {
    const DataObject* o = find_dataobject(dataobject_name);
    bind(o ? *o : empty_object());
}

// Ends sharing in either role, then leaves the users list so that notify never reaches this store
// again.
DataStore::~DataStore() {
    ShareDataOff();
    auto& users = rows_->users;
    users.erase(std::remove(users.begin(), users.end(), this), users.end());
}

// ---- the DataWindow object -------------------------------------------------

void DataStore::bind(const DataObject& object) {
    // Only this store's observers are told; callers other than the constructors end sharing first.
    for (RowObserver* o : observers_) o->before_reset();
    if (rows_) {
        auto& users = rows_->users;
        users.erase(std::remove(users.begin(), users.end(), this), users.end());
    }
    // The definition is copied, so Modify on this store never changes the registered object or
    // another store's copy.
    object_ = std::make_shared<DataObject>(object);
    // The stored rows go in before anyone watches these rows.
    rows_ = std::make_shared<Rows>(object.columns.size());
    current_row_ = 0;
    current_column_ = object.columns.empty() ? 0 : 1;
    // Each stored line goes through the same text import as ImportString; a line that does not fit
    // the columns adds no row.
    for (const std::string& line : object_->stored_rows) import_text(line.data(), line.size(), import::Layout{});
    // Until this push the new rows have no users, so commit_appended during the import notifies
    // nobody and after_reset covers those rows instead.
    rows_->users.push_back(this);
    for (RowObserver* o : observers_) o->after_reset();
}

void DataStore::end_sharing_on_rebind() { ShareDataOff(); }

const std::string& DataStore::dataobject() const { return object_->name; }

const DataObject& DataStore::object() const { return *object_; }

// An unknown name binds an empty object that still carries the name, so dataobject() reports what
// was asked and the store has no columns.
int DataStore::set_dataobject(const std::string& name) {
    end_sharing_on_rebind();
    const DataObject* o = find_dataobject(name);
    if (!o) {
        DataObject unknown;
        unknown.name = name;
        bind(unknown);
        return -1;
    }
    bind(*o);
    return 1;
}

void DataStore::set_dataobject(const DataObject& object) {
    end_sharing_on_rebind();
    bind(object);
}

// The syntax is parsed before anything changes, so on failure the store keeps its object, rows and
// sharing.
int DataStore::Create(const std::string& syntax, std::string& err) {
    DataObject parsed;
    if (!parse_dw_syntax(syntax, parsed, err)) return -1;
    end_sharing_on_rebind();
    bind(parsed);
    return 1;
}

// ---- columns -----------------------------------------------------------------

int DataStore::column_count() const { return static_cast<int>(object_->columns.size()); }

int DataStore::column_number(const std::string& name) const {
    const auto& cols = object_->columns;
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.size() == name.size() && Lower(cols[i].name) == Lower(name)) return static_cast<int>(i) + 1;
    return 0;
}

const ColumnDef* DataStore::column(int number) const {
    if (number < 1 || number > column_count()) return nullptr;
    return &object_->columns[static_cast<std::size_t>(number - 1)];
}

// ---- rows ----------------------------------------------------------------------

std::int32_t DataStore::RowCount() const { return rows_->count; }

bool DataStore::valid_row(std::int32_t row) const { return row >= 1 && row <= rows_->count; }

// On shared rows this empties them for every sharing store, but only this store's current row is
// cleared; GetRow clamps the others.
int DataStore::Reset() {
    rows_->notify([](RowObserver* o) { o->before_reset(); });
    rows_->count = 0;
    rows_->truncate_to_count();
    rows_->selected.clear();
    rows_->notify([](RowObserver* o) { o->after_reset(); });
    current_row_ = 0;
    return 1;
}

std::int32_t DataStore::InsertRow(std::int32_t row) {
    Rows& r = *rows_;
    // row may be 0 to count; count + 1 is refused, and 0 is the way to append. With 3 rows, 0
    // gives row 4, and 2 puts the new row at 2 and moves old row 2 to 3.
    if (row < 0 || row > r.count) return -1;
    const std::int32_t at = row == 0 ? r.count + 1 : row;
    r.notify([&](RowObserver* o) { o->before_insert(at, 1); });
    for (auto& c : r.cols) c.insert(c.begin() + (at - 1), Any());
    r.selected.insert(r.selected.begin() + (at - 1), 0);
    ++r.count;
    r.notify([](RowObserver* o) { o->after_insert(); });
    // The current row only moves off 0; it does not follow rows shifted by the insert.
    if (current_row_ == 0) current_row_ = 1;
    return at;
}

int DataStore::DeleteRow(std::int32_t row) {
    // On an empty store GetRow is 0, so DeleteRow(0) answers -1.
    if (row == 0) row = GetRow();
    if (!valid_row(row)) return -1;
    Rows& r = *rows_;
    r.notify([&](RowObserver* o) { o->before_remove(row, 1); });
    // The current row is left as it is; GetRow clamps it to the new count.
    for (auto& c : r.cols) c.erase(c.begin() + (row - 1));
    r.selected.erase(r.selected.begin() + (row - 1));
    --r.count;
    r.notify([](RowObserver* o) { o->after_remove(); });
    return 1;
}

// ---- cells ---------------------------------------------------------------------

Any DataStore::GetItem(std::int32_t row, int column) const {
    if (!valid_row(row) || column < 1 || column > column_count()) return {};
    return rows_->cols[static_cast<std::size_t>(column - 1)][static_cast<std::size_t>(row - 1)];
}

namespace {
bool is_numeric(ColType t) {
    switch (t) {
    case ColType::Number:
    case ColType::Long:
    case ColType::ULong:
    case ColType::Int:
    case ColType::Decimal:
    case ColType::Real:
    case ColType::Double: return true;
    default: return false;
    }
}
} // namespace

nstring DataStore::GetItemString(std::int32_t row, int column) const {
    const ColumnDef* c = this->column(column);
    // Only char columns answer; a numeric cell reads as null here rather than as text.
    if (!c || c->type != ColType::Char) return null;
    const Any v = GetItem(row, column);
    if (const std::string* s = v.get<std::string>()) return *s;
    return null;
}

ndouble DataStore::GetItemNumber(std::int32_t row, int column) const {
    const ColumnDef* c = this->column(column);
    if (!c || !is_numeric(c->type)) return null;
    return GetItem(row, column).number();
}

ndecimal DataStore::GetItemDecimal(std::int32_t row, int column) const {
    const ColumnDef* c = this->column(column);
    if (!c || !is_numeric(c->type)) return null;
    return GetItem(row, column).to_decimal();
}

// Goes by the stored value's type, not the column's; a datetime cell loses its time through
// ToDate.
ndate DataStore::GetItemDate(std::int32_t row, int column) const {
    const Any v = GetItem(row, column);
    if (const Date* d = v.get<Date>()) return *d;
    if (const DateTime* dt = v.get<DateTime>()) return ToDate(*dt);
    return null;
}

ndatetime DataStore::GetItemDateTime(std::int32_t row, int column) const {
    const Any v = GetItem(row, column);
    if (const DateTime* dt = v.get<DateTime>()) return *dt;
    if (const Date* d = v.get<Date>()) return ToDateTime(*d);
    return null;
}

ntime DataStore::GetItemTime(std::int32_t row, int column) const {
    const Any v = GetItem(row, column);
    if (const Time* t = v.get<Time>()) return *t;
    if (const DateTime* dt = v.get<DateTime>()) return ToTime(*dt);
    return null;
}

nstring DataStore::GetItemString(std::int32_t row, const std::string& column) const {
    // An unknown name gives column 0, which the numbered form treats as out of range.
    return GetItemString(row, column_number(column));
}
ndouble DataStore::GetItemNumber(std::int32_t row, const std::string& column) const {
    return GetItemNumber(row, column_number(column));
}
ndecimal DataStore::GetItemDecimal(std::int32_t row, const std::string& column) const {
    return GetItemDecimal(row, column_number(column));
}
ndate DataStore::GetItemDate(std::int32_t row, const std::string& column) const {
    return GetItemDate(row, column_number(column));
}
ndatetime DataStore::GetItemDateTime(std::int32_t row, const std::string& column) const {
    return GetItemDateTime(row, column_number(column));
}
ntime DataStore::GetItemTime(std::int32_t row, const std::string& column) const {
    return GetItemTime(row, column_number(column));
}

int DataStore::SetItem(std::int32_t row, int column, const Any& value) {
    const ColumnDef* c = this->column(column);
    if (!c || !valid_row(row)) return -1;
    Any stored;
    // coerce_cell checks the value against the column and gives the form to store; a rejected
    // value leaves the cell unchanged.
    if (!coerce_cell(*c, value, stored)) return -1;
    rows_->cols[static_cast<std::size_t>(column - 1)][static_cast<std::size_t>(row - 1)] = std::move(stored);
    // Every store sharing these rows hears of the change.
    rows_->notify([&](RowObserver* o) { o->cell_changed(row, column); });
    return 1;
}

int DataStore::SetItem(std::int32_t row, const std::string& column, const Any& value) {
    return SetItem(row, column_number(column), value);
}

std::vector<Any> DataStore::column_values(int column) const {
    if (column < 1 || column > column_count()) return {};
    const auto& c = rows_->cols[static_cast<std::size_t>(column - 1)];
    // Only the first count cells are rows; cells past them are never copied.
    return {c.begin(), c.begin() + rows_->count};
}

std::vector<nstring> DataStore::column_strings(const std::string& column) const {
    const int n = column_number(column);
    std::vector<nstring> out;
    if (n == 0) return out;
    const auto& c = rows_->cols[static_cast<std::size_t>(n - 1)];
    out.reserve(static_cast<std::size_t>(rows_->count));
    for (std::int32_t i = 0; i < rows_->count; ++i) {
        const Any& v = c[static_cast<std::size_t>(i)];
        // Text cells are copied directly; any other cell goes through String.
        if (const std::string* s = v.get<std::string>()) out.emplace_back(*s);
        else out.push_back(String(v));
    }
    return out;
}

std::span<const Any> DataStore::column_cells(const std::string& column) const {
    const int n = column_number(column);
    if (n == 0) return {};
    return {rows_->cols[static_cast<std::size_t>(n - 1)].data(), static_cast<std::size_t>(rows_->count)};
}

// ---- moving rows -----------------------------------------------------------------

bool DataStore::compatible_with(const DataStore& other) const {
    // Only the number and types of columns must match; names and lengths may differ.
    if (column_count() != other.column_count()) return false;
    for (int i = 1; i <= column_count(); ++i)
        if (column(i)->type != other.column(i)->type) return false;
    return true;
}

int DataStore::RowsCopy(std::int32_t start, std::int32_t end, DataStore& target, std::int32_t before) {
    // end is checked against start before being clamped: with 5 rows, start 2 and end 10 copy rows
    // 2 to 5, four rows.
    if (!valid_row(start) || end < start || before < 1 || !compatible_with(target)) return -1;
    end = std::min(end, RowCount());
    const auto n = static_cast<std::size_t>(end - start + 1);
    const std::size_t columns = rows_->cols.size();
    // All cells are checked against the target columns before anything is written, so a rejected
    // cell leaves the target unchanged.
    for (std::size_t c = 0; c < columns; ++c) {
        const auto& src = rows_->cols[c];
        const ColumnDef& tc = *target.column(static_cast<int>(c) + 1);
        // A text column at least as long as this one takes every text it
        // holds: no need to look at each cell (the send window copies its
        // numbers 4000 rows at a time).
        const ColumnDef& sc = *column(static_cast<int>(c) + 1);
        // Skipped when the target text has no length limit, or when the source has a limit no
        // longer than the target's.
        if (sc.type == ColType::Char && tc.type == ColType::Char &&
            (tc.length <= 0 || (sc.length > 0 && sc.length <= tc.length)))
            continue;
        for (auto it = src.begin() + (start - 1); it != src.begin() + end; ++it) {
            Any ignored;
            if (!coerce_cell(tc, *it, ignored)) return -1;
        }
    }
    Rows& t = *target.rows_;
    // Rows copied within their own store are taken out first, as the
    // insertion moves them; into another store they go straight across.
    std::vector<std::vector<Any>> cells(&t == rows_.get() ? columns : 0);
    for (std::size_t c = 0; c < cells.size(); ++c)
        cells[c].assign(rows_->cols[c].begin() + (start - 1), rows_->cols[c].begin() + end);
    // A before past the target's rows appends: with 5 rows, before 100 gives row 6.
    const std::int32_t at = std::min(before, t.count + 1);
    t.notify([&](RowObserver* o) { o->before_insert(at, static_cast<long>(n)); });
    for (std::size_t c = 0; c < columns; ++c) {
        auto& dst = t.cols[c];
        dst.resize(static_cast<std::size_t>(t.count)); // drop any cells past the rows
        if (cells.empty()) {
            const auto& src = rows_->cols[c];
            dst.insert(dst.begin() + (at - 1), src.begin() + (start - 1), src.begin() + end);
        } else {
            dst.insert(dst.begin() + (at - 1), std::make_move_iterator(cells[c].begin()),
                       std::make_move_iterator(cells[c].end()));
        }
    }
    // Copied rows arrive unselected.
    t.selected.insert(t.selected.begin() + (at - 1), n, 0);
    t.count += static_cast<std::int32_t>(n);
    t.notify([](RowObserver* o) { o->after_insert(); });
    if (target.current_row_ == 0) target.current_row_ = 1;
    return 1;
}

// A store leaves the rows it shows for other rows; its views start afresh.
static void switch_rows(DataStore& store, std::shared_ptr<DataStore::Rows>& mine, std::shared_ptr<DataStore::Rows> next,
                        const std::vector<RowObserver*>& observers) {
    // Only this store's observers hear of the switch; the other users of the old rows keep them
    // unchanged.
    for (RowObserver* o : observers) o->before_reset();
    auto& users = mine->users;
    users.erase(std::remove(users.begin(), users.end(), &store), users.end());
    mine = std::move(next);
    mine->users.push_back(&store);
    for (RowObserver* o : observers) o->after_reset();
}

int DataStore::ShareData(DataStore& secondary) {
    // A secondary passes the request to its primary, so sharing never goes more than one level
    // deep.
    DataStore* primary = primary_ ? primary_ : this;
    if (&secondary == this || &secondary == primary || !compatible_with(secondary)) return -1;
    // Ending the secondary's own sharing first releases any stores it was primary to; they are
    // left with empty rows.
    secondary.ShareDataOff();
    switch_rows(secondary, secondary.rows_, primary->rows_, secondary.observers_);
    secondary.primary_ = primary;
    secondary.current_row_ = secondary.RowCount() > 0 ? 1 : 0;
    primary->secondaries_.push_back(&secondary);
    return 1;
}

int DataStore::ShareDataOff() {
    if (primary_) {
        auto& list = primary_->secondaries_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        primary_ = nullptr;
        // The secondary keeps nothing of the shared rows: it gets a fresh empty block for its own
        // columns.
        switch_rows(*this, rows_, std::make_shared<Rows>(object_->columns.size()), observers_);
        current_row_ = 0;
        return 1;
    }
    if (secondaries_.empty()) return -1;
    // Copied because each secondary's ShareDataOff erases itself from secondaries_.
    const std::vector<DataStore*> list = secondaries_;
    for (DataStore* s : list) s->ShareDataOff();
    return 1;
}

// ---- text import -------------------------------------------------------------------

std::int32_t DataStore::import_text(const char* data, std::size_t size, const import::Layout& layout) {
    if (column_count() == 0) return import::invalid_argument;
    Rows& r = *rows_;
    // Drops leftovers so that cut_text writes new cells directly after row count.
    r.truncate_to_count();
    std::vector<const ColumnDef*> defs;
    for (int c = 1; c <= column_count(); ++c) defs.push_back(column(c));
    // cut_text answers the number of rows added or a negative code; only a positive count is
    // committed as rows.
    const std::int32_t added = import::cut_text(data, size, layout, defs, r.cols, static_cast<std::size_t>(r.count));
    if (added <= 0) return added;
    r.commit_appended(added);
    if (current_row_ == 0) current_row_ = 1;
    return added;
}

// Only the cell limit applies here, without the line and size bounds used for files and the
// clipboard.
std::int32_t DataStore::ImportString(const nstring& text, const import::Limits& limits) {
    if (!text) return import::invalid_argument;
    import::Layout layout;
    layout.cells = limits.cells;
    return import_text(text->data(), text->size(), layout);
}

std::int32_t DataStore::ImportFile(const nstring& filename, const import::Limits& limits) {
    if (!filename || filename->empty() || column_count() == 0) return import::invalid_argument;
    // The cell budget as rows: 1,000,000 cells over 10 columns is 100,000 rows, so with 99,000
    // held the file may add 1,000; when the store is full it may add 0.
    const std::size_t room = limits.cells / static_cast<std::size_t>(column_count());
    const std::size_t held = static_cast<std::size_t>(rows_->count);
    std::string content;
    import::Layout layout;
    if (const std::int32_t code = import::read_file(*filename, held >= room ? 0 : room - held, limits, content, layout);
        code != 0)
        return code;
    return import_text(content.data(), content.size(), layout);
}

std::int32_t DataStore::ImportClipboard(const import::Limits& limits) {
    if (column_count() == 0) return import::invalid_argument;
    const nstring text = clipboard().text();
    if (!text || text->empty()) return import::empty_source;
    // A paste is outside text as a file is, and bounded alike: the clipboard
    // may hold anything another program put there, such as one endless line.
    if (text->size() > import::max_file_bytes) return import::too_large;
    import::Layout layout;
    layout.max_line_bytes = import::max_line_bytes;
    layout.budget = limits.budget;
    layout.cells = limits.cells;
    return import_text(text->data(), text->size(), layout);
}

// ---- selection, current row and column -----------------------------------------

int DataStore::SelectRow(std::int32_t row, bool select) {
    Rows& r = *rows_;
    // Row 0 answers 1 and notifies observers even when there are no rows.
    if (row == 0) std::fill(r.selected.begin(), r.selected.end(), select ? 1 : 0);
    else if (valid_row(row)) r.selected[static_cast<std::size_t>(row - 1)] = select ? 1 : 0;
    else return -1;
    r.notify([](RowObserver* o) { o->selection_changed(); });
    return 1;
}

bool DataStore::IsSelected(std::int32_t row) const {
    return valid_row(row) && rows_->selected[static_cast<std::size_t>(row - 1)] != 0;
}

std::int32_t DataStore::GetRow() const {
    if (rows_->count == 0) return 0;
    // A stale current row is clamped: 7 after deletes leaving 5 rows reads as 5, and 0 with rows
    // present reads as 1.
    return std::clamp(current_row_, std::int32_t{1}, rows_->count);
}

int DataStore::SetRow(std::int32_t row) {
    if (!valid_row(row)) return -1;
    current_row_ = row;
    current_changed();
    return 1;
}

int DataStore::GetColumn() const { return current_column_; }

std::string DataStore::GetColumnName() const {
    const ColumnDef* c = column(current_column_);
    return c ? c->name : std::string();
}

int DataStore::SetColumn(int column) {
    if (!this->column(column)) return -1;
    current_column_ = column;
    current_changed();
    return 1;
}

int DataStore::SetColumn(const std::string& column) { return SetColumn(column_number(column)); }

// A store holds no text being edited, so this always answers 1.
int DataStore::AcceptText() { return 1; }

// ---- properties ------------------------------------------------------------------

std::string DataStore::Describe(const std::string& properties) const {
    return describe_properties(*object_, properties);
}

std::string DataStore::Modify(const std::string& modification) {
    // Works on a copy and keeps it only on success; the change touches this store's own
    // definition, and only its own observers are told.
    DataObject changed = *object_;
    std::string err = modify_texts(changed, modification);
    if (!err.empty()) return err;
    *object_ = std::move(changed);
    for (RowObserver* o : observers_) o->texts_changed();
    return {};
}

// ---- database ----------------------------------------------------------------------

int DataStore::SetTransObject(Transaction& transaction) {
    if (!Transaction::is_live(&transaction)) return -1;
    transaction_ = &transaction;
    return 1;
}

std::int32_t DataStore::Retrieve() {
    // transaction_ points to a const Transaction, so the cast below is needed to write the SQL
    // status fields.
    if (!transaction_ || !Transaction::is_live(transaction_)) return -1;
    auto& tr = const_cast<Transaction&>(*transaction_);
    auto fail = [&](const std::string& why) {
        tr.SQLCode = -1;
        tr.SQLErrText = why;
        tr.SQLNRows = 0;
        return -1;
    };
    if (!tr.connected()) return fail("the transaction is not connected");
    if (object_->retrieve.empty()) return fail("the DataWindow has no query");
    // The old rows go before the query runs, so a failed retrieve leaves the store empty.
    Reset();
    Rows& r = *rows_;
    std::vector<const ColumnDef*> defs;
    for (int c = 1; c <= column_count(); ++c) defs.push_back(column(c));
    std::int32_t added = 0;
    std::string err;
    const bool ok = tr.connection()->select(
        object_->retrieve,
        [&](std::vector<Any>& cells) {
            // A result row with fewer cells leaves the rest null; extra cells are ignored. Cells
            // are appended past count and become rows only at the commit below.
            for (std::size_t c = 0; c < defs.size(); ++c) {
                Any v;
                if (c < cells.size()) retrieved_cell(*defs[c], cells[c], v);
                r.cols[c].push_back(std::move(v));
            }
            ++added;
        },
        err);
    if (!ok) {
        // Drops the cells of the rows already read before the failure.
        r.truncate_to_count();
        return fail(err);
    }
    r.commit_appended(added);
    if (added > 0) current_row_ = 1;
    tr.SQLCode = 0;
    tr.SQLErrText.clear();
    tr.SQLNRows = added;
    return added;
}

// ---- views -------------------------------------------------------------------------

void DataStore::add_observer(RowObserver* o) {
    // An observer is added only once, so it is never told of a change twice.
    if (std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void DataStore::remove_observer(RowObserver* o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

} // namespace rt
