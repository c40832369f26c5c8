#include "runtime/sheet/xlsx_reader.h"

#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/xlsx/xlsx_book.h"
#include "runtime/sheet/xlsx/xlsx_book_states.h"
#include "runtime/sheet/xlsx/xlsx_entry_input.h"
#include "runtime/sheet/xlsx/xlsx_sax.h"
#include "runtime/sheet/xlsx/xlsx_sheet_state.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rt::sheet {

namespace {

using namespace xlsx;

// A workbook as the caller sees it: the archive, what the open kept of it
// (XlsxBook), and the guard of the open or read under way.
class XlsxWorkbook final : public Workbook {
public:
    XlsxWorkbook(std::shared_ptr<const HeldFile> file, CellText text, const ReadLimits& limits)
        : zip_(std::make_unique<FileZip>(std::move(file))), book_(budget_, text == CellText::shown), limits_(limits) {}
    XlsxWorkbook(std::unique_ptr<MemoryZip> memory, CellText text, const ReadLimits& limits)
        : zip_(std::move(memory)), book_(budget_, text == CellText::shown), limits_(limits) {}

    // Reads what the workbook keeps for its life: its sheets, the parts
    // they lie in, the styles and the shared strings, each charged to the
    // budget. Every part it reads takes from one count of inflated bytes
    // and one deadline.
    bool load(std::string& error);

    const std::vector<std::string>& sheet_names() const override { return book_.names; }
    int active_sheet() const override { return book_.active; }

    bool read_sheet(int sheet, const RowSink& sink, std::string& error) override;

private:
    bool damaged(std::string& error) const {
        error = reason(spent(Reason::damaged));
        return false;
    }
    // Why a part's parse failed.
    bool refused(const SaxParser& p, std::string& error) const {
        error = reason(spent(p.reason()));
        return false;
    }
    // What the guard ran out of, or `otherwise`.
    Reason spent(Reason otherwise) const {
        return guard_.too_slow ? Reason::too_slow : guard_.too_large ? Reason::too_large : otherwise;
    }

    // Parses a small part with a State made of the parser and `args`; a
    // part the archive lacks is none (`found` false).
    template <class State, class... Args>
    bool read_small_part(const std::string& part, bool& found, std::string& error, Args&&... args) {
        SaxParser p(zip_, part, State::handler(), guard_);
        found = p.opened();
        if (!found) return true;
        if (!p.ok()) return damaged(error);
        State state(p, std::forward<Args>(args)...);
        p.set_user(&state);
        return p.run() || refused(p, error);
    }

    bool read_workbook(std::string& error);
    bool read_shared_strings(const std::string& part, std::string& error);

    Archive zip_;
    XlsxBook book_;
    ReadLimits limits_;
    ReadGuard guard_{max_open_bytes, limits_.walk_events, limits_.open_time};
    std::uint64_t open_walked_ = 0; // what a read may walk is what the open left
    std::string workbook_part_;
};

bool XlsxWorkbook::load(std::string& error) {
    guard_ = ReadGuard(max_open_bytes, limits_.walk_events, limits_.open_time);
    if (!zip_.ok()) {
        error = reason(zip_.too_many() ? Reason::too_large : Reason::not_workbook);
        return false;
    }
    // The package's relationships name the workbook part; a missing rels
    // part is no error (the usual name stands), a damaged one is.
    bool found;
    const std::string package;
    std::string office;
    if (!read_small_part<RelsState>(rels_part_of(package), found, error, package, nullptr, budget_, &office))
        return false;
    workbook_part_ = office.empty() ? "xl/workbook.xml" : office;
    if (!read_small_part<RelsState>(rels_part_of(workbook_part_), found, error, workbook_part_, &book_.rels, budget_))
        return false;
    if (!zip_.locate(workbook_part_)) {
        error = reason(Reason::not_workbook);
        return false;
    }
    if (!read_workbook(error)) return false;
    // A missing styles part: numbers show as General.
    const std::string styles = first_target(book_.rels, RelKind::styles);
    if (!styles.empty() && !read_small_part<StylesState>(styles, found, error, book_)) return false;
    // Strings that are named but missing make the workbook damaged only
    // when a cell names one (XlsxBook::cell_text): one of inline strings reads.
    const std::string strings = first_target(book_.rels, RelKind::shared_strings);
    if (!strings.empty() && zip_.locate(strings) && !read_shared_strings(strings, error)) return false;
    open_walked_ = limits_.walk_events - guard_.events_left;
    return true;
}

bool XlsxWorkbook::read_workbook(std::string& error) {
    SaxParser p(zip_, workbook_part_, WorkbookState::handler(), guard_);
    if (!p.ok()) return damaged(error);
    WorkbookState state(p, book_);
    p.set_user(&state);
    if (!p.run()) return refused(p, error);
    if (!state.any) return damaged(error);
    int& active = book_.active;
    if (active < 0 || static_cast<std::size_t>(active) >= book_.names.size()) active = 0;
    // A hidden sheet is never the one the user sees: the first visible
    // one stands in for it.
    if (!state.hidden.empty() && state.hidden[static_cast<std::size_t>(active)]) {
        const auto visible = std::find(state.hidden.begin(), state.hidden.end(), false);
        if (visible != state.hidden.end()) active = static_cast<int>(visible - state.hidden.begin());
    }
    return true;
}

bool XlsxWorkbook::read_shared_strings(const std::string& part, std::string& error) {
    SaxParser p(zip_, part, StringsState::handler(), guard_);
    if (!p.ok()) return damaged(error);
    StringsState state(p, book_.strings, budget_);
    p.set_user(&state);
    if (!p.run()) return refused(p, error);
    state.flush();
    if (p.failed()) return refused(p, error);
    book_.strings_read = true;
    return true;
}

bool XlsxWorkbook::read_sheet(int sheet, const RowSink& sink, std::string& error) {
    const std::vector<const std::string*>& parts = book_.parts;
    if (sheet < 0 || static_cast<std::size_t>(sheet) >= parts.size() || !parts[sheet] || parts[sheet]->empty()) {
        error = reason(Reason::no_sheet);
        return false;
    }
    guard_ = ReadGuard(max_part_bytes, limits_.walk_events - open_walked_, limits_.read_time);
    deadline_ = guard_.deadline;
    SaxParser p(zip_, *parts[sheet], SheetState::handler(), guard_);
    if (!p.ok()) return damaged(error);
    SheetState state(p, book_, budget_, sink);
    p.set_user(&state);
    const bool ok = p.run();
    if (state.thrown) std::rethrow_exception(state.thrown);
    if (state.too_large) {
        error = reason(Reason::too_large);
        return false;
    }
    return ok || refused(p, error);
}

} // namespace

std::unique_ptr<Workbook> open_xlsx(std::shared_ptr<const HeldFile> file, std::string& error, CellText text,
                                    const ReadLimits& limits) {
    auto book = std::make_unique<XlsxWorkbook>(std::move(file), text, limits);
    if (!book->load(error)) return nullptr;
    return book;
}

std::unique_ptr<Workbook> open_xlsx_bytes(std::string bytes, std::string& error, CellText text,
                                          const ReadLimits& limits) {
    // The archive stays in memory for the workbook's life: it is the first
    // thing its budget holds, so that what the workbook keeps besides it
    // (shared strings, the rows a read keeps) fits in what is left.
    const std::size_t held = bytes.capacity();
    auto book = std::make_unique<XlsxWorkbook>(std::make_unique<MemoryZip>(std::move(bytes)), text, limits);
    if (!book->budget().take(held)) {
        error = reason(Reason::too_large);
        return nullptr;
    }
    if (!book->load(error)) return nullptr;
    return book;
}

} // namespace rt::sheet
