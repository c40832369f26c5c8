#include "runtime/oleobject.h"

#include "runtime/path.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/strings.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace rt {

namespace {

constexpr const char* excel_class = "excel.application";

std::mutex servers_mutex;
std::map<std::string, bool>& servers() {
    static std::map<std::string, bool> s{{excel_class, true}};
    return s;
}

bool available(const std::string& classname) {
    std::lock_guard lock(servers_mutex);
    const auto it = servers().find(Lower(Trim(classname)));
    return it != servers().end() && it->second;
}

// A row's copied line, CR LF not counted: its cells from column A on,
// separated by tabs.
std::size_t line_size(const std::vector<sheet::Cell>& cells) {
    std::size_t size = cells.empty() ? 0 : static_cast<std::size_t>(cells.back().column - 1);
    for (const auto& c : cells) size += c.text.size();
    return size;
}

// A tab or line break inside a cell becomes a blank, so that a cell never
// splits a row.
void append_line(std::string& line, const std::vector<sheet::Cell>& cells) {
    std::int32_t column = 1;
    for (const auto& c : cells) {
        line.append(static_cast<std::size_t>(c.column - column), '\t');
        column = c.column;
        const std::size_t start = line.size();
        line += c.text;
        for (std::size_t i = start; i < line.size(); ++i)
            if (line[i] == '\t' || line[i] == '\r' || line[i] == '\n') line[i] = ' ';
    }
}

bool parse_row(const std::string& s, std::int32_t& row) {
    const std::string t = Trim(s);
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    row = std::stoi(t);
    return row >= 1 && row <= sheet::max_rows;
}

} // namespace

void set_ole_server_available(const std::string& classname, bool on) {
    std::lock_guard lock(servers_mutex);
    servers()[Lower(Trim(classname))] = on;
}

// The active sheet of the open workbook: its used rows with their cells, each
// cell at its column. Tabs are made only when a range is copied, so a stray
// cell far to the right costs its own bytes, not a row of padding. The
// budget the read took from stays with the rows, so that the copies are
// taken from the same bound.
struct ExcelApplication::Sheet {
    sheet::SheetRows rows;
    sheet::ReadBudget budget;
};

ExcelApplication::ExcelApplication() = default;
ExcelApplication::~ExcelApplication() = default;

void ExcelApplication::Workbooks::open(const std::string& program_path) {
    if (app_.quit_) throw OleError("The application has quit.");
    std::string error;
    const std::string native = native_path(program_path);
    try {
        // The copied rows are what the sheet shows, formats applied.
        auto book = sheet::Workbook::open(native, error, sheet::CellText::shown);
        if (!book) throw OleError(error);
        auto s = std::make_unique<Sheet>();
        if (!sheet::read_rows(*book, book->active_sheet(), s->rows, error)) throw OleError(error);
        s->budget = book->budget();
        app_.sheet_ = std::move(s);
    } catch (const std::bad_alloc&) {
        throw OleError(sheet::reason(sheet::Reason::too_large));
    }
}

void ExcelApplication::Workbooks::close() { app_.sheet_.reset(); }

ExcelApplication::Worksheet ExcelApplication::activesheet() {
    if (!sheet_) throw OleError("No workbook is open.");
    return Worksheet(*this);
}

ExcelApplication::UsedRange ExcelApplication::Worksheet::usedrange() const {
    const sheet::SheetRows& s = app_.sheet_->rows;
    if (s.rows.empty()) return UsedRange(1, 1); // as the application reports an empty sheet: A1 alone
    return UsedRange(s.first_row, s.last_row - s.first_row + 1);
}

ExcelApplication::Range ExcelApplication::Worksheet::range(const std::string& rows) const {
    const std::size_t colon = rows.find(':');
    std::int32_t a = 0, b = 0;
    if (colon == std::string::npos || !parse_row(rows.substr(0, colon), a) || !parse_row(rows.substr(colon + 1), b))
        throw OleError("The range " + rows + " is not a row range.");
    return Range(app_, std::min(a, b), std::max(a, b));
}

void ExcelApplication::Range::copy() {
    Sheet* s = app_.sheet_.get();
    if (!s) throw OleError("No workbook is open.");
    app_.clipboard_.clear();
    app_.clipboard_.shrink_to_fit();
    const auto& rows = s->rows.rows;
    const auto begin = std::lower_bound(rows.begin(), rows.end(), first_,
                                        [](const sheet::SheetRows::Row& r, std::int32_t n) { return r.number < n; });
    const auto end = std::upper_bound(begin, rows.end(), last_,
                                      [](std::int32_t n, const sheet::SheetRows::Row& r) { return n < r.number; });
    // The whole copy is weighed before any of it is made.
    std::size_t size = static_cast<std::size_t>(last_ - first_ + 1) * 2;
    for (auto r = begin; r != end; ++r) size += line_size(r->cells);
    if (!s->budget.take(size)) throw OleError(sheet::reason(sheet::Reason::too_large));
    try {
        std::string out;
        out.reserve(size);
        auto r = begin;
        for (std::int32_t row = first_; row <= last_; ++row) {
            if (r != end && r->number == row) append_line(out, (r++)->cells);
            out += "\r\n";
        }
        app_.clipboard_ = std::move(out);
    } catch (const std::bad_alloc&) {
        throw OleError(sheet::reason(sheet::Reason::too_large));
    }
}

void ExcelApplication::set_cutcopymode(bool on) {
    if (!on) {
        clipboard_.clear();
        clipboard_.shrink_to_fit();
    }
}

void ExcelApplication::quit() {
    sheet_.reset();
    clipboard_.clear();
    quit_ = true;
}

OleObject::OleObject() = default;
OleObject::~OleObject() = default;

int OleObject::ConnectToNewObject(const std::string& classname) {
    if (Lower(Trim(classname)) != excel_class || !available(classname)) return -2;
    app_ = std::make_unique<ExcelApplication>();
    return 0;
}

int OleObject::DisconnectObject() {
    if (!app_) return -1;
    app_.reset();
    return 0;
}

ExcelApplication& OleObject::application() {
    if (!app_) throw OleError("The object is not connected to a server.");
    return *app_;
}

} // namespace rt
