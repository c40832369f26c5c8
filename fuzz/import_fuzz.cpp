// The grid's text import: a number file or a pasted text, into a store of
// every column type. ImportString and ImportFile must agree on a text (but
// for a line longer than a file may hold, which refuses the file), add
// exactly the rows they report, and add none when they refuse; under a
// bound of a few rows, a file is refused exactly when it holds more, and a
// file refused for a long line or a NUL is refused alike (for a NUL, or as
// too large where its rows pass the bound first).
#include "fuzz/fuzz_support.h"
#include "runtime/datastore.h"
#include "runtime/strings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const rt::DataObject& every_type() {
    static const rt::DataObject o = [] {
        rt::DataObject d;
        d.name = "d_fuzz_import";
        using rt::Column;
        using rt::ColType;
        d.columns = {
            Column("s", ColType::Char, 11),  Column("n", ColType::Number),   Column("l", ColType::Long),
            Column("u", ColType::ULong),     Column("i", ColType::Int),      Column("dec", ColType::Decimal, 2),
            Column("r", ColType::Real),      Column("dbl", ColType::Double), Column("d", ColType::Date),
            Column("dt", ColType::DateTime), Column("t", ColType::Time)};
        return d;
    }();
    return o;
}

// Reads every cell back, as the send window does before it sends.
void read_all(const rt::DataStore& ds) {
    for (std::int32_t r = 1; r <= ds.RowCount(); ++r)
        for (int c = 1; c <= ds.column_count(); ++c) (void)rt::String(ds.GetItem(r, c));
}

} // namespace

// The first byte picks how the rest is written to the file: its ending
// (.txt, .csv, .CSV), the mark in front of it, and whether the rest is first
// widened to UTF-16 byte by byte. Where the file's text is known to be the
// same as a pasted one (no mark, or an ASCII text behind a mark; for a CSV
// one without commas, quotes and tabs), the file import must agree with
// ImportString on it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t mode = size > 0 ? data[0] : 0;
    const std::string text = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    static const char* const endings[] = {".txt", ".csv", ".CSV", ".txt"};
    static const char* const marks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    const std::string ending = endings[mode & 3];
    const int mark = (mode >> 2) & 3;
    const bool widen = (mode & 16) != 0 && mark >= 2;

    rt::DataStore pasted(every_type());
    pasted.InsertRow(0); // the new rows are appended to what is there
    const std::int32_t from_string = pasted.ImportString(text);
    if (pasted.RowCount() != 1 + (from_string > 0 ? from_string : 0)) std::abort();
    read_all(pasted);

    std::string bytes = marks[mark];
    if (widen) {
        for (char c : text) bytes += mark == 2 ? std::string{c, '\0'} : std::string{'\0', c};
    } else {
        bytes += text;
    }
    const std::string name = "numbers" + ending;
    fuzzing::write_file(fuzzing::scratch() / name, bytes);
    rt::DataStore loaded(every_type());
    const std::int32_t from_file = loaded.ImportFile(name);
    if (loaded.RowCount() != (from_file > 0 ? from_file : 0)) std::abort();
    read_all(loaded);

    // The same file under a bound of a few rows, so that the pass that counts
    // a file's rows while reading it runs, in pieces of a few bytes so that
    // they cut lines, CR LFs and UTF-16 characters: it must refuse exactly
    // the files that the import would take past the bound.
    constexpr std::int32_t few_rows = 8;
    rt::import::Limits limits;
    limits.cells = static_cast<std::size_t>(few_rows) * 11;
    limits.piece_bytes = 7;
    rt::DataStore bounded(every_type());
    const std::int32_t from_bounded = bounded.ImportFile(name, limits);
    if (bounded.RowCount() != (from_bounded > 0 ? from_bounded : 0)) std::abort();
    if (from_file > 0 && from_bounded != (from_file > few_rows ? rt::import::too_large : from_file)) std::abort();
    // Refused for a long line or a NUL, it is refused alike under the bound;
    // a NUL that lies past more rows than the bound takes may be read after
    // the count has already refused the file as too large.
    if (from_file == rt::import::too_large && from_bounded != from_file) std::abort();
    if (from_file == rt::import::not_text && from_bounded != from_file && from_bounded != rt::import::too_large)
        std::abort();

    bool ascii = true, plain_csv = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
        if (c == ',' || c == '"' || c == '\t') plain_csv = false;
    }
    const bool has_nul = text.find('\0') != std::string::npos;
    const bool marked_itself =
        text.rfind("\xEF\xBB\xBF", 0) == 0 || text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0;
    const bool same_text = !text.empty() && !has_nul && (mark == 0 ? !marked_itself : (ascii && (mark == 1 || widen)));
    const bool as_pasted = ending == ".txt" || plain_csv;
    // A line too long for a file refuses it, unless a field before it was
    // refused first.
    std::size_t longest = 0, run = 0;
    for (char c : text) {
        run = c == '\n' || c == '\r' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    if (same_text && as_pasted) {
        if (longest <= rt::import::max_line_bytes
                ? from_file != from_string
                : from_file != rt::import::too_large &&
                      !(from_file == rt::import::invalid_input && from_string == rt::import::invalid_input))
            std::abort();
    }
    if (mark != 0 && text.empty() && from_file != rt::import::empty_source) std::abort();
    return 0;
}
