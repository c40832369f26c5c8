// The state that reads a worksheet: its rows handed to the sink one at a
// time as they end.
#pragma once

#include "runtime/sheet/spreadsheet.h"
#include "runtime/sheet/xlsx/xlsx_book.h"
#include "runtime/sheet/xlsx/xlsx_row_cells.h"
#include "runtime/sheet/xlsx/xlsx_sax.h"

#include <cstdint>
#include <exception>
#include <string>

namespace rt::sheet::xlsx {

// Reads the rows of the first sheetData, each handed to the sink when it
// ends; the part is read to the end of its rows, or until the sink has had
// enough. The sink is called from inside the parser, so what it throws (a
// caller's copy running out of memory) is held and thrown again once the
// parser has returned, never through it.
struct SheetState {
    SheetState(SaxParser& p, const XlsxBook& book, ReadBudget& budget, const RowSink& sink)
        : parser(&p), book(book), sink(sink), cells(budget), sheetData(p.intern("sheetData")), row(p.intern("row")),
          c(p.intern("c")), v(p.intern("v")), t(p.intern("t")), r(p.intern("r")), s(p.intern("s")),
          rPh(p.intern("rPh")) {}
    // The handler whose callbacks reach this state.
    static const xmlSAXHandler& handler();

    SaxParser* parser;
    const XlsxBook& book;
    const RowSink& sink;
    RowCells cells;
    const xmlChar *sheetData, *row, *c, *v, *t, *r, *s, *rPh;
    // Depths of the open sheetData, row, cell, phonetic run and value or
    // text element; 0 for none.
    int depth = 0, data_depth = 0, row_depth = 0, cell_depth = 0, rph_depth = 0, capture_depth = 0;
    bool data_seen = false;
    bool too_large = false; // a text past the budget or max_cell_text_bytes
    // The parse was ended (failed, done, or the sink stopped it): nothing
    // more goes to the sink, whatever the parser still reports.
    bool halted = false;
    std::exception_ptr thrown;
    std::string* capture = nullptr;
    std::int32_t row_number = 0, column = 0;
    long style = -1;
    bool has_v = false;
    // Reused from cell to cell, so that a cell costs no allocation of its own.
    std::string type, value, inline_text, shown, scratch;

    void start(const xmlChar* local, const xmlChar*, int nb_attributes, const xmlChar** attributes);

    void end();

    void text(const char* ch, std::size_t n);

    void stop();
    void fail();
    void hold_thrown();

    // The row's number: its r attribute, else the one after the last.
    void begin_row(int nb_attributes, const xmlChar** attributes);

    // The cell's column: its r attribute, else the one after the last.
    void begin_cell(int nb_attributes, const xmlChar** attributes);

    // A cell with a text joins its row, wherever it stands in it.
    void end_cell();

    void end_row();
};

} // namespace rt::sheet::xlsx
