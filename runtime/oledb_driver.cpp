/*
 * Serves the database layer's OLE DB spreadsheet queries from a workbook read in process.
 * oledb_connect checks the DBPARM string's provider and data source, opens the workbook and
 * returns an OledbConnection that knows whether the first row names the columns. Each describe or
 * select first passes the query through oledb_sheet_of_query, which accepts only a whole-sheet
 * select. It then reads that sheet once into rows and text columns, and a later query of the same
 * sheet reuses them. select weighs the padded rows against the workbook's budget before any row
 * goes to the caller.
 */
#include "runtime/oledb_driver.h"

#include "runtime/path.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "runtime/strings.h"

#include <algorithm>
#include <functional>
#include <map>
#include <new>

namespace rt {

namespace {

// KEY='value' items separated by commas; a value keeps its commas.
std::map<std::string, std::string> parse_dbparm(const std::string& s) {
    // Keys are trimmed and lowercased, and a later item with the same key replaces an earlier one.
    // Example: "Provider='x', DataSource='a,b.xls'" gives provider → x and datasource → a,b.xls.
    std::map<std::string, std::string> items;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t eq = s.find('=', i);
        // Text after the last '=' forms no item and ends the loop; the items already found are
        // kept.
        if (eq == std::string::npos) break;
        const std::string key = Lower(Trim(s.substr(i, eq - i)));
        std::size_t j = eq + 1;
        while (j < s.size() && s[j] == ' ') ++j;
        std::string value;
        // A quoted value runs to its matching quote, or to the end when unclosed, and keeps commas
        // and blanks; anything between the closing quote and the next comma is ignored.
        if (j < s.size() && (s[j] == '\'' || s[j] == '"')) {
            const char quote = s[j];
            const std::size_t end = s.find(quote, j + 1);
            value = s.substr(j + 1, end == std::string::npos ? std::string::npos : end - j - 1);
            j = end == std::string::npos ? s.size() : end + 1;
            const std::size_t comma = s.find(',', j);
            i = comma == std::string::npos ? s.size() : comma + 1;
        } else {
            // An unquoted value ends at the next comma and is trimmed.
            const std::size_t comma = s.find(',', j);
            value = Trim(s.substr(j, comma == std::string::npos ? std::string::npos : comma - j));
            i = comma == std::string::npos ? s.size() : comma + 1;
        }
        items[key] = value;
    }
    return items;
}

// Only the first "hdr=" is checked, without regard to case: "Excel 8.0;HDR=No" turns the header
// row off, and a string without "hdr=" keeps it on.
bool header_row_wanted(const std::string& providerstring) {
    const std::string p = Lower(providerstring);
    const std::size_t at = p.find("hdr=");
    return at == std::string::npos || p.compare(at + 4, 2, "no") != 0;
}

class OledbConnection final : public DbConnection {
public:
    OledbConnection(std::unique_ptr<sheet::Workbook> book, bool header) : book_(std::move(book)), header_(header) {}

    // describe and select load through the same cache, so describing and then selecting one sheet
    // reads it only once.
    bool describe(const std::string& sql, std::vector<ResultColumn>& columns, std::string& error) override {
        if (!load(sql, error)) return false;
        columns = columns_;
        return true;
    }

    bool select(const std::string& sql, const std::function<void(std::vector<Any>& cells)>& row,
                std::string& error) override {
        if (!load(sql, error)) return false;
        const std::size_t width = columns_.size();
        // Whoever takes the rows keeps them padded to the width: that is
        // weighed against the workbook's budget before the rows go out.
        std::size_t size = 0;
        for (const auto& r : rows_.rows) {
            if (r.number < data_first_) continue;
            for (const auto& c : r.cells)
                if (c.column >= 1 && static_cast<std::size_t>(c.column) <= width) size += c.text.size();
        }
        // This adds the padding: one Any slot per column for every row from data_first_ to
        // last_row, blank rows included. Example: rows 2 to 11 of a 3-column sheet add 10 × 3 ×
        // sizeof(Any).
        if (!rows_.rows.empty() && rows_.last_row >= data_first_)
            size += static_cast<std::size_t>(rows_.last_row - data_first_ + 1) * width * sizeof(Any);
        // On refusal no row reaches the caller.
        if (!book_->budget().take(size)) {
            error = sheet::reason(sheet::Reason::too_large);
            return false;
        }
        // An allocation failure here comes after some rows may already have gone to the caller.
        try {
            emit(width, row);
        } catch (const std::bad_alloc&) {
            error = sheet::reason(sheet::Reason::too_large);
            return false;
        }
        return true;
    }

private:
    // The data rows, blank ones between them included, each as wide as the sheet.
    void emit(std::size_t width, const std::function<void(std::vector<Any>& cells)>& row) const {
        // Gaps between numbered rows become empty rows. With data_first_ 2 and rows 2 and 5, the
        // caller gets row 2, two empty rows, then row 5. Cells beyond the width are dropped. The
        // vector is reset before each call, so the callback may change it.
        std::int32_t expected = data_first_;
        std::vector<Any> cells;
        for (const auto& r : rows_.rows) {
            if (r.number < data_first_) continue;
            for (; expected < r.number; ++expected) {
                cells.assign(width, Any());
                row(cells);
            }
            cells.assign(width, Any());
            for (const auto& c : r.cells)
                if (c.column >= 1 && static_cast<std::size_t>(c.column) <= width) cells[c.column - 1] = Any(c.text);
            row(cells);
            expected = r.number + 1;
        }
    }

    // A sheet too large for memory is refused as too large, and nothing of
    // it is kept.
    bool load(const std::string& sql, std::string& error) {
        try {
            return load_sheet(sql, error);
        } catch (const std::bad_alloc&) {
            // Clearing loaded_ makes the next query read the sheet again instead of using a
            // half-built one.
            rows_ = sheet::SheetRows{};
            columns_.clear();
            loaded_ = false;
            error = sheet::reason(sheet::Reason::too_large);
            return false;
        }
    }

    // Reads the query's sheet once; the same query reads from memory again.
    bool load_sheet(const std::string& sql, std::string& error) {
        std::string name;
        // Only queries that oledb_sheet_of_query accepts are served; any other SQL is reported as
        // a syntax error.
        if (!oledb_sheet_of_query(sql, name)) {
            error = "Syntax error in the query: " + sql;
            return false;
        }
        // The cache is keyed by the sheet name compared without regard to case, so [Data$] and
        // [DATA$] share one read.
        if (loaded_ && Lower(name) == Lower(loaded_name_)) return true;
        const auto& names = book_->sheet_names();
        const auto it =
            std::find_if(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == Lower(name); });
        if (it == names.end()) {
            error = "The sheet '" + name +
                    "$' cannot be found. Make sure the sheet exists and its name is spelt correctly.";
            return false;
        }
        // read_rows takes the sheet's position in sheet_names(), found by the same case-blind
        // match.
        if (!sheet::read_rows(*book_, static_cast<int>(it - names.begin()), rows_, error)) return false;
        columns_.clear();
        // Every column up to the last used one gets the default name F1, F2, ..., text type and
        // length 255. The heading's cells then rename their columns, and each length grows to the
        // longest text in its column, heading included.
        const std::int32_t width = rows_.last_column;
        const sheet::SheetRows::Row* heading = header_ && !rows_.rows.empty() ? &rows_.rows.front() : nullptr;
        for (std::int32_t c = 1; c <= width; ++c) {
            ResultColumn col;
            col.name = "F" + std::to_string(c);
            col.type = ColType::Char;
            col.length = 255;
            columns_.push_back(col);
        }
        if (heading)
            for (const auto& cell : heading->cells)
                columns_[static_cast<std::size_t>(cell.column - 1)].name = cell.text;
        for (const auto& r : rows_.rows)
            for (const auto& c : r.cells)
                if (c.column >= 1 && c.column <= width)
                    columns_[c.column - 1].length = std::max(columns_[c.column - 1].length, Len(c.text));
        // Data starts at the first used row, or at the next row when that one is the heading. For
        // an empty sheet it is 1, and select then emits nothing.
        data_first_ = rows_.rows.empty() ? 1 : rows_.first_row + (heading ? 1 : 0);
        loaded_ = true;
        loaded_name_ = name;
        return true;
    }

    std::unique_ptr<sheet::Workbook> book_;
    bool header_;
    // loaded_name_ keeps the sheet name as first queried; rows_, columns_ and data_first_ describe
    // that sheet while loaded_ is true.
    bool loaded_ = false;
    std::string loaded_name_;
    sheet::SheetRows rows_;
    std::vector<ResultColumn> columns_;
    std::int32_t data_first_ = 1;
};

} // namespace

// Only "select * from [Name$]" is accepted, with keywords in any case, the spacing exactly as
// shown and blanks around it trimmed. Example: "SELECT * FROM [Data$]" gives Data. An empty name,
// as in "select * from [$]", is refused.
bool oledb_sheet_of_query(const std::string& sql, std::string& sheet) {
    const std::string prefix = "select * from [";
    const std::string q = Trim(sql);
    if (q.size() < prefix.size() + 2 || Lower(q.substr(0, prefix.size())) != prefix) return false;
    if (q.compare(q.size() - 2, 2, "$]") != 0) return false;
    sheet = q.substr(prefix.size(), q.size() - prefix.size() - 2);
    return !sheet.empty();
}

std::unique_ptr<DbConnection> oledb_connect(const std::string& dbparm, std::string& error) {
    const auto items = parse_dbparm(dbparm);
    const auto get = [&](const char* key) {
        const auto it = items.find(key);
        return it == items.end() ? std::string() : it->second;
    };
    // The provider is compared without regard to case, but the error message repeats it as given.
    const std::string provider = Lower(get("provider"));
    if (provider != "microsoft.jet.oledb.4.0" && provider != "microsoft.ace.oledb.12.0") {
        error = "The provider '" + get("provider") + "' cannot be found. It may not be properly installed.";
        return nullptr;
    }
    const std::string source = get("datasource");
    // A blank data source is refused before any file is touched; otherwise the program-form path
    // is made native before the workbook opens.
    if (Trim(source).empty()) {
        error = "No data source is given.";
        return nullptr;
    }
    auto book = sheet::Workbook::open(native_path(source), error);
    // When the workbook cannot be opened, error already holds the workbook's own reason.
    if (!book) return nullptr;
    return std::make_unique<OledbConnection>(std::move(book), header_row_wanted(get("providerstring")));
}

} // namespace rt
