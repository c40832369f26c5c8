/*
 * Holds the SAX handler states that read an .xlsx package's small parts into an XlsxBook: a part's
 * relationships, the workbook's sheets and view, the shared strings, and the cell styles with
 * their number formats. Each state keeps only what it needs, charges what it keeps to the
 * workbook's budget and refuses the parse as too_large past a cap. The workbook's relationships
 * must be read before the workbook itself, whose sheets look their ids up in book.rels.
 */
#include "runtime/sheet/xlsx/xlsx_book_states.h"

#include "runtime/sheet/copied_text.h"
#include "runtime/sheet/spreadsheet.h"
#include "runtime/sheet/workbook_text.h"
#include "runtime/sheet/xlsx/xlsx_value_text.h"
#include "runtime/sheet/xlsx_reader.h"

#include <algorithm>
#include <string_view>

namespace rt::sheet {

namespace xlsx {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Relationship types are URIs; only their last segment is compared, so any namespace prefix
// matches.
RelKind kind_of(std::string_view type) {
    if (ends_with(type, "/officeDocument")) return RelKind::office_document;
    if (ends_with(type, "/styles")) return RelKind::styles;
    if (ends_with(type, "/sharedStrings")) return RelKind::shared_strings;
    return RelKind::other;
}

} // namespace

std::string folder_of(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    // The folder keeps its trailing slash, and a part with no slash has an empty folder; e.g.
    // xl/workbook.xml gives xl/ and its rels part xl/_rels/workbook.xml.rels.
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string rels_part_of(const std::string& part) {
    const std::string folder = folder_of(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

// rels is ordered by id, so the first match is the one with the least id.
std::string first_target(const Relationships& rels, RelKind kind) {
    for (const auto& [id, rel] : rels)
        if (rel.kind == kind) return rel.target;
    return {};
}

const xmlSAXHandler& RelsState::handler() {
    static const xmlSAXHandler h = handler_for<RelsState>();
    return h;
}

void RelsState::start(const xmlChar* local, const xmlChar*, int n, const xmlChar** attributes) {
    if (!is(local, "Relationship")) return;
    if (++count > max_relationships) return parser->refuse(Reason::too_large);
    // External targets name no package part and are dropped, though they still count toward
    // max_relationships.
    if (attr_named(attributes, n, "TargetMode", scratch) == "External") return;
    const RelKind kind = kind_of(attr_named(attributes, n, "Type", scratch));
    std::string id(attr_named(attributes, n, "Id", scratch));
    const std::string_view target = attr_named(attributes, n, "Target", scratch);
    if (id.size() > max_relationship_id_bytes || target.size() > max_part_name_bytes)
        return parser->refuse(Reason::too_large);
    // With no map, only the office document is looked for; of several, the least id wins, the same
    // choice first_target makes over a map.
    if (!rels) {
        if (kind == RelKind::office_document && (!office_found || id < office_id)) {
            office_found = true;
            office_id = std::move(id);
            *office = resolve_target(source, std::string(target));
        }
        return;
    }
    // A repeated id overwrites the earlier entry; only a new entry is charged a map node and its
    // key, while the target's block is charged each time.
    auto [it, added] = rels->try_emplace(std::move(id));
    it->second = {kind, resolve_target(source, std::string(target))};
    if (!budget.take((added ? map_node_bytes + sizeof(Relationships::value_type) + heap_bytes(it->first) : 0) +
                     heap_bytes(it->second.target)))
        parser->refuse(Reason::too_large);
}

const xmlSAXHandler& StringsState::handler() {
    static const xmlSAXHandler h = handler_for<StringsState>();
    return h;
}

// depth counts every element, and the si, rPh and t depths mark where each open one began, zero
// for none. A t is looked for only outside rPh, so phonetic text is never gathered.
void StringsState::start(const xmlChar* local, const xmlChar*, int, const xmlChar**) {
    ++depth;
    if (!si_depth) {
        if (local == si) {
            si_depth = depth;
            item_start = pending.size();
        }
    } else if (!rph_depth && !t_depth) {
        if (local == rPh) rph_depth = depth;
        else if (local == t) t_depth = depth;
    }
}

void StringsState::end() {
    if (depth == 0) return; // after a fatal error the parser may report what it never opened
    if (depth == t_depth) {
        t_depth = 0;
    } else if (depth == rph_depth) {
        rph_depth = 0;
    } else if (depth == si_depth) {
        // The table must hold one more item and the text gathered so far, counted without the NULs
        // already ending earlier items.
        if (table.size() + pending_items >= max_shared_strings ||
            !table.fits(pending.size() - pending_items, pending_items + 1))
            return parser->refuse(Reason::too_large);
        // Each item is unescaped in place from its start and ended with a NUL, so pending holds
        // several items until flush hands them to the table as one block.
        unescape(pending, item_start);
        pending += '\0';
        ++pending_items;
        si_depth = 0;
        if (pending.size() >= flush_size) flush();
    }
    --depth;
}

void StringsState::text(const char* s, std::size_t n) {
    if (!t_depth || depth != t_depth) return;
    // The cap is on one string's bytes from item_start, so text split over several callbacks is
    // limited as a whole.
    if (pending.size() - item_start + n > max_cell_text_bytes) return parser->refuse(Reason::too_large);
    // The text in UTF-8 is never shorter than in GBK.
    if (!table.fits(pending.size() - pending_items + n, pending_items + 1)) return parser->refuse(Reason::too_large);
    pending.append(s, n);
}

void StringsState::flush() {
    table.add_block(to_gbk(pending));
    pending.clear();
    pending_items = 0;
    const std::size_t memory = table.memory();
    // Only the growth since the last flush is charged; charged keeps the running total.
    if (!budget.take(memory - charged)) parser->refuse(Reason::too_large);
    charged = memory;
}

const xmlSAXHandler& WorkbookState::handler() {
    static const xmlSAXHandler h = handler_for<WorkbookState>();
    return h;
}

void WorkbookState::start(const xmlChar* local, const xmlChar* uri, int n, const xmlChar** attributes) {
    any = true;
    if (is(local, "workbookPr") && in_main_namespace(uri)) {
        const std::string_view v = attr_named(attributes, n, "date1904", scratch);
        book.date1904 = v == "1" || v == "true";
    } else if (is(local, "workbookView") && !book.have_view) {
        book.have_view = true;
        book.active = static_cast<int>(to_long(attr_named(attributes, n, "activeTab", scratch), 0));
    } else if (is(local, "sheet")) {
        sheet(n, attributes);
    }
}

void WorkbookState::sheet(int n, const xmlChar** attributes) {
    std::string name(attr_named(attributes, n, "name", scratch));
    if (name.size() > max_sheet_name_bytes || book.names.size() == max_sheets) return parser->refuse(Reason::too_large);
    unescape(name);
    const auto it = book.rels.find(attr_named(attributes, n, "id", scratch, true));
    const std::string_view state = attr_named(attributes, n, "state", scratch);
    hidden.push_back(state == "hidden" || state == "veryHidden");
    ReadBudget& budget = book.budget;
    // Both vectors grow together, their growth charged first, so names and parts keep the same
    // length.
    if (!room_for_one_more(book.names, budget) || !room_for_one_more(book.parts, budget))
        return parser->refuse(Reason::too_large);
    book.names.push_back(to_gbk(name));
    // A sheet whose id names no relationship is kept with a null part.
    book.parts.push_back(it == book.rels.end() ? nullptr : &it->second.target);
    if (!budget.take(heap_bytes(book.names.back()))) parser->refuse(Reason::too_large);
}

const xmlSAXHandler& StylesState::handler() {
    static const xmlSAXHandler h = handler_for<StylesState>();
    return h;
}

void StylesState::start(const xmlChar* local, const xmlChar*, int n, const xmlChar** attributes) {
    ++depth;
    if (is(local, "numFmt")) {
        const std::string_view code = attr_named(attributes, n, "formatCode", scratch);
        if (code.size() > max_format_code_bytes || ++codes > max_number_formats)
            return parser->refuse(Reason::too_large);
        std::size_t index;
        if (!book.add_format(format_code_gbk(code), index)) return parser->refuse(Reason::too_large);
        // own maps the file's numFmtId to the format's index; a later numFmt with the same id
        // replaces it, and an unreadable id is kept under -1.
        own[to_long(attr_named(attributes, n, "numFmtId", scratch), -1)] = index;
    } else if (is(local, "cellXfs")) {
        // Only xf elements inside cellXfs become cell styles; nested cellXfs keep the outer depth.
        if (!xfs_depth) xfs_depth = depth;
    } else if (xfs_depth && is(local, "xf")) {
        style(n, attributes);
    }
}

void StylesState::end() {
    if (depth == xfs_depth) xfs_depth = 0;
    if (depth > 0) --depth;
}

void StylesState::style(int n, const xmlChar** attributes) {
    if (book.style_formats.size() == max_styles) return parser->refuse(Reason::too_large);
    if (!room_for_one_more(book.date_styles, book.budget) || !room_for_one_more(book.style_formats, book.budget))
        return parser->refuse(Reason::too_large);
    const long id = to_long(attr_named(attributes, n, "numFmtId", scratch), 0);
    const auto it = own.find(id);
    if (it != own.end()) {
        // A file's own format is checked for a date only when a cell asks.
        book.date_styles.push_back(XlsxBook::ask_format);
        book.style_formats.push_back(it->second);
        return;
    }
    // Built-in ids are small; any other names no format and shows General.
    const int builtin = id > 0 && id < 1000 ? static_cast<int>(id) : 0;
    std::size_t index;
    if (!book.add_format(builtin_format_code(builtin), index)) return parser->refuse(Reason::too_large);
    book.date_styles.push_back(is_date_format(builtin, "") ? 1 : 0);
    book.style_formats.push_back(index);
}

} // namespace xlsx

std::string resolve_target(const std::string& source_part, const std::string& target) {
    // A leading slash makes the target package-absolute; otherwise it is relative to the source
    // part's folder.
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : xlsx::folder_of(source_part) + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

} // namespace rt::sheet
