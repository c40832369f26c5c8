/*
 * Implements the two list controls on Qt widgets. Items are numbered from 1 in the runtime, with 0
 * or -1 meaning none, while Qt rows start at 0, so each method shifts by one. The shared
 * ListControl rules (sorted insertion, sorting on demand, prefix search and folder listing) work
 * through TotalItems, Text, AddItem, Reset and SelectItem. They therefore behave the same for the
 * drop-down list box, built on a QComboBox, and the list box, built on a QListWidget.
 */
#include "runtime/ui/controls.h"

#include "runtime/path.h"
#include "runtime/ui/qt_text.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>

#include <algorithm>

namespace rt {

// ---- shared list rules ------------------------------------------------------
int ListControl::insert_position(const std::string& item) const {
    const int n = TotalItems();
    if (!sorted_) return n;
    // An unsorted list appends; a sorted one inserts after every item that compares less or equal,
    // so equal texts keep the order they were added in: with "a" and "c" present, a new "b" stops
    // i at 1 and becomes item 2.
    int i = 0;
    while (i < n && Text(i + 1) <= item) ++i;
    return i;
}

void ListControl::set_sorted(bool s) {
    sorted_ = s;
    // Switching sorting off keeps the present order; switching it on re-sorts the present items at
    // once by byte comparison.
    if (!s) return;
    std::vector<std::string> items;
    for (int i = 1; i <= TotalItems(); ++i) items.push_back(Text(i));
    std::stable_sort(items.begin(), items.end());
    // Reset empties the control, selection included; since sorted_ is already true, each AddItem
    // of the sorted texts lands at the end.
    Reset();
    for (const auto& it : items) AddItem(it);
}

int ListControl::FindItem(const std::string& text, int start) const {
    const int n = TotalItems();
    // start counts the items to skip, a negative one counting as 0, so start 2 begins at item 3.
    // An item matches when its text begins with the given one, so an empty text finds the first
    // item.
    for (int i = std::max(start, 0) + 1; i <= n; ++i)
        if (Text(i).compare(0, text.size(), text) == 0) return i;
    // -1 when nothing matches from there on.
    return -1;
}

int ListControl::SelectItem(const std::string& item, int start) {
    const int i = FindItem(item, start);
    // 0 rather than -1 when no item matches, and the selection is left as it was.
    if (i < 1) return 0;
    SelectItem(i);
    return i;
}

bool ListControl::DirList(const std::string& filespec, unsigned type) {
    // "…\log\*.txt": the folder before the last "\" and the pattern after it.
    const auto cut = filespec.rfind('\\');
    // Without a backslash, the pattern is matched in the current folder.
    const std::string folder = cut == std::string::npos ? std::string(".") : filespec.substr(0, cut);
    const std::string pattern = cut == std::string::npos ? filespec : filespec.substr(cut + 1);
    QDir dir(QString::fromStdString(native_path(folder)));
    // A folder that does not exist leaves the list untouched.
    if (!dir.exists()) return false;
    QDir::Filters f = QDir::Files;
    // Bit 16 of type adds folders, without "." but with "..".
    if (type & 16) f |= QDir::Dirs | QDir::NoDot;
    // Names come sorted by name ignoring case; in a sorted list, AddItem then places them by its
    // own byte comparison.
    const QStringList names = dir.entryList(QStringList{qstr(pattern)}, f, QDir::Name | QDir::IgnoreCase);
    Reset();
    for (const QString& n : names) AddItem(gbk(n));
    return true;
}

// ---- drop-down list box -------------------------------------------------------
DropDownListBox::DropDownListBox(Container* parent, Rect r) : ListControl(parent, new QComboBox(parent->area()), r) {
    // The designed height includes the dropped-down list; the closed box has
    // the height of one line.
    combo()->setMaxVisibleItems(std::max(1, units_to_px_y(r.height) / 16));
    // The row count set above is the designed height in pixels over 16, at least one, so 100
    // pixels give 6 rows; the closed box is fixed to the height Qt suggests for it.
    combo()->setFixedHeight(combo()->sizeHint().height());
    // activated comes from the user's choice, not from setCurrentIndex, so SelectItem raises no
    // selectionchanged; the Qt row becomes the runtime's index by adding one.
    QObject::connect(combo(), &QComboBox::activated, [this](int i) { raise_selectionchanged(i + 1); });
}
QComboBox* DropDownListBox::combo() const { return static_cast<QComboBox*>(widget()); }
// The first entry of an empty box would become its selection; the
// runtime's list stays without one until something selects it.
static void insert_keeping_selection(QComboBox* c, int pos, const QString& text) {
    const bool none = c->currentIndex() < 0;
    c->insertItem(pos, text);
    if (none) c->setCurrentIndex(-1);
}
int DropDownListBox::AddItem(const std::string& item) {
    const int pos = insert_position(item);
    insert_keeping_selection(combo(), pos, qstr(item));
    // The 1-based index the item got.
    return pos + 1;
}
int DropDownListBox::InsertItem(const std::string& item, int index) {
    // An index below 1 inserts at the front and one past the end appends: index 10 among 3 items
    // gives position 3 and returns 4.
    const int pos = std::clamp(index - 1, 0, TotalItems());
    insert_keeping_selection(combo(), pos, qstr(item));
    return pos + 1;
}
int DropDownListBox::DeleteItem(int index) {
    if (index < 1 || index > TotalItems()) return -1;
    combo()->removeItem(index - 1);
    // The count of items left, or -1 for an index out of range.
    return TotalItems();
}
int DropDownListBox::Reset() {
    combo()->clear();
    // The text shown without a selected item goes with the items.
    shown_text_.clear();
    return 1;
}
int DropDownListBox::TotalItems() const { return combo()->count(); }
std::string DropDownListBox::Text(int index) const {
    if (index < 1 || index > TotalItems()) return "";
    return gbk(combo()->itemText(index - 1));
}
int DropDownListBox::SelectedIndex() const {
    const int i = combo()->currentIndex();
    return i < 0 ? -1 : i + 1;
}
int DropDownListBox::SelectItem(int index) {
    // 0 is allowed: it clears the selection (Qt's index -1) together with the shown text.
    if (index < 0 || index > TotalItems()) return -1;
    combo()->setCurrentIndex(index - 1);
    if (index == 0) shown_text_.clear();
    return index;
}
std::string DropDownListBox::text() const {
    const int i = combo()->currentIndex();
    // Without a selected item, this is the text set_text gave that matched no item.
    return i < 0 ? shown_text_ : gbk(combo()->itemText(i));
}
void DropDownListBox::set_text(const std::string& text) {
    // A text equal to an item selects it; any other text clears the selection, is shown as the
    // placeholder and is kept in shown_text_ for text().
    const int i = combo()->findText(qstr(text), Qt::MatchExactly);
    combo()->setCurrentIndex(i);
    shown_text_ = i < 0 ? text : "";
    combo()->setPlaceholderText(i < 0 ? qstr(text) : QString());
}

// ---- list box -------------------------------------------------------------------
ListBox::ListBox(Container* parent, Rect r) : ListControl(parent, new QListWidget(parent->area()), r) {
    // A click raises selectionchanged with the clicked row's index; a double click calls
    // doubleclicked and then on_doubleclicked, if one is set.
    QObject::connect(list(), &QListWidget::itemClicked,
                     [this](QListWidgetItem* it) { raise_selectionchanged(list()->row(it) + 1); });
    QObject::connect(list(), &QListWidget::itemDoubleClicked, [this](QListWidgetItem* it) {
        const int index = list()->row(it) + 1;
        doubleclicked(index);
        if (on_doubleclicked) on_doubleclicked(index);
    });
}
QListWidget* ListBox::list() const { return static_cast<QListWidget*>(widget()); }
int ListBox::AddItem(const std::string& item) {
    const int pos = insert_position(item);
    list()->insertItem(pos, qstr(item));
    return pos + 1;
}
int ListBox::InsertItem(const std::string& item, int index) {
    const int pos = std::clamp(index - 1, 0, TotalItems());
    list()->insertItem(pos, qstr(item));
    return pos + 1;
}
int ListBox::DeleteItem(int index) {
    if (index < 1 || index > TotalItems()) return -1;
    // takeItem hands the item over to the caller, so it is deleted here.
    delete list()->takeItem(index - 1);
    return TotalItems();
}
int ListBox::Reset() {
    list()->clear();
    return 1;
}
int ListBox::TotalItems() const { return list()->count(); }
std::string ListBox::Text(int index) const {
    if (index < 1 || index > TotalItems()) return "";
    return gbk(list()->item(index - 1)->text());
}
int ListBox::SelectedIndex() const {
    const auto sel = list()->selectedItems();
    // The index of the first selected item, or -1 when none is selected.
    return sel.isEmpty() ? -1 : list()->row(sel.front()) + 1;
}
int ListBox::SelectItem(int index) {
    if (index < 0 || index > TotalItems()) return -1;
    // The old selection goes first; index 0 stops there and returns 0.
    list()->clearSelection();
    if (index == 0) return 0;
    // The row becomes current as well as selected, so keyboard moves start from it.
    list()->setCurrentRow(index - 1);
    list()->item(index - 1)->setSelected(true);
    return index;
}
std::string ListBox::text() const {
    const int i = SelectedIndex();
    // Empty when no item is selected.
    return i < 1 ? "" : Text(i);
}

} // namespace rt
