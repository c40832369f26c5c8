// The states that read what an .xlsx open keeps, each over its part: the
// relationships of the package and of the workbook part, the workbook
// part's sheets, the styles, and the shared strings. Each charges what it
// keeps to the workbook's budget and refuses a part past a cap.
#pragma once

#include "runtime/sheet/shared_strings.h"
#include "runtime/sheet/xlsx/xlsx_book.h"
#include "runtime/sheet/xlsx/xlsx_sax.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rt::sheet::xlsx {

// The folder of a part name, with its closing "/"; "" for none.
std::string folder_of(const std::string& part);
// The part that holds a part's relationships ("xl/_rels/workbook.xml.rels").
std::string rels_part_of(const std::string& part);
// The target of the first relationship of a kind, by id; "" for none.
std::string first_target(const Relationships& rels, RelKind kind);

// The relationships of a part, by id, into `rels`, each charged to the
// budget; or, for the package's own (`rels` null), only the target of the
// first office document by id into `office`, which is all that is wanted of
// them.
struct RelsState {
    RelsState(SaxParser& p, const std::string& source, Relationships* rels, ReadBudget& budget,
              std::string* office = nullptr)
        : parser(&p), source(source), rels(rels), budget(budget), office(office) {}
    // The handler whose callbacks reach this state.
    static const xmlSAXHandler& handler();

    SaxParser* parser;
    const std::string& source;
    Relationships* rels;
    ReadBudget& budget;
    std::string* office;
    std::string office_id;
    bool office_found = false;
    std::size_t count = 0;
    std::string scratch;

    void start(const xmlChar* local, const xmlChar*, int n, const xmlChar** attributes);
    void end() {}
    void text(const char*, std::size_t) {}
};

// The shared-string items into the workbook's table: each item's text, its
// rich-text runs joined, its phonetic runs left out and its escapes
// decoded. Items wait in UTF-8, each closed by a NUL (which XML text cannot
// hold), until about a mebibyte of them goes to the table in one GBK
// conversion, and what the table grows by is taken from the workbook's
// budget. The table's caps are checked as the text arrives and as each item
// ends (an empty one costs its place too), so a part that holds more is
// given up on as soon as it passes them.
struct StringsState {
    StringsState(SaxParser& p, SharedStrings& table, ReadBudget& budget)
        : parser(&p), table(table), budget(budget), charged(table.memory()), si(p.intern("si")), t(p.intern("t")),
          rPh(p.intern("rPh")) {}
    // The handler whose callbacks reach this state.
    static const xmlSAXHandler& handler();

    SaxParser* parser;
    SharedStrings& table;
    ReadBudget& budget;
    std::size_t charged; // of the table's memory
    const xmlChar *si, *t, *rPh;
    std::string pending;
    std::size_t pending_items = 0, item_start = 0;
    // Depths of the open item, phonetic run and text element; 0 for none.
    int depth = 0, si_depth = 0, rph_depth = 0, t_depth = 0;

    static constexpr std::size_t flush_size = std::size_t{1} << 20;

    void start(const xmlChar* local, const xmlChar*, int, const xmlChar**);
    void end();
    void text(const char* s, std::size_t n);
    // The waiting items into the table; they fit, as checked on their way.
    void flush();
};

// The workbook part: the date system, the active tab, and each sheet's name
// and part, kept and charged to the budget. A sheet's part is a target of
// the workbook's relationships, held once however many sheets name it.
struct WorkbookState {
    WorkbookState(SaxParser& p, XlsxBook& book) : parser(&p), book(book) {}
    // The handler whose callbacks reach this state.
    static const xmlSAXHandler& handler();

    SaxParser* parser;
    XlsxBook& book;
    bool any = false;
    std::vector<bool> hidden;
    std::string scratch;

    void start(const xmlChar* local, const xmlChar* uri, int n, const xmlChar** attributes);
    void end() {}
    void text(const char*, std::size_t) {}

    void sheet(int n, const xmlChar** attributes);
};

// The number formats and the cell styles. Codes go to the workbook's
// formats as written, each distinct one once, however many cell styles use
// it; whether a style shows dates is asked of its format when a cell needs
// it.
struct StylesState {
    StylesState(SaxParser& p, XlsxBook& book) : parser(&p), book(book) {}
    // The handler whose callbacks reach this state.
    static const xmlSAXHandler& handler();

    SaxParser* parser;
    XlsxBook& book;
    std::map<long, std::size_t> own; // the file's format ids, to their index in the formats
    std::size_t codes = 0;
    // Depths of the element and of the open cellXfs; 0 for none.
    int depth = 0, xfs_depth = 0;
    std::string scratch;

    void start(const xmlChar* local, const xmlChar*, int n, const xmlChar** attributes);
    void end();
    void text(const char*, std::size_t) {}

    void style(int n, const xmlChar** attributes);
};

} // namespace rt::sheet::xlsx
