// Reading hostile workbooks - a few kilobytes that name gigabytes of text,
// pad rows to the last column, or cost the parser minutes - through the
// workbook readers (Workbook::open and read, the read keeping nothing) and
// through the mail-merge's automation stand-in (open, then copy the used
// rows), next to the baseline of an ordinary 10,000-row sheet read the same
// two ways. Each bench's label gives the answer: "read" or the reason it was
// refused. Where the file of the hostile kind would take this bench minutes
// or all the memory, a smaller one of the same kind stands in (named so).
// The goal: every file answered within 10 s and 1 GiB (run one alone under
// /usr/bin/time -v for its memory: --benchmark_filter=<name>), and those
// that make the parser walk all an open and a read may (the fillers of what
// is no element, filler hidden in what is kept) within 5 s, so that a
// machine half as fast still answers within the 10 s. Parts that make the
// parser walk all an open and a read may (a_sheet_of_empty_elements_to_the_
// read_cap, every_kind_at_its_cap_and_a_sheet_at_the_read_cap) cost no more
// than the largest list the program reads
// (a_LibreOffice_list_of_500000_rows_and_467MB_of_shared_strings_in_runs:
// runtime/sheet/limits.h). The lists real writers make
// are read.
#include "bench/bench_support.h"
#include "mailmerge/merge_template.h"
#include "runtime/gbk.h"
#include "runtime/oleobject.h"
#include "runtime/path.h"
#include "runtime/sheet/limits.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/spreadsheet.h"
#include "runtime/xml_guard.h"
#include "tests/runtime/sheet/encrypted_fixtures.h"
#include "tests/runtime/sheet/large_compound.h"
#include "tests/runtime/sheet/workbook_fixtures.h"
#include "tests/runtime/sheet/written_lists.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <minizip/unzip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::FCell;
using fixtures::FSheet;
using fixtures::Kind;

// Where the files are made: the bench scratch folder, or the one
// VELOTRA_BENCH_FILES names, kept and used again.
const char* kept_folder() { return bench::kept_scratch(); }

fs::path folder() { return bench::scratch(); }

// Parts that replace or join the generated workbook's (see write_parts).
std::map<std::string, std::string>& replaced_parts() {
    static std::map<std::string, std::string> parts;
    return parts;
}

const std::string main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string ns = "http://schemas.openxmlformats.org/";

std::string workbook_head() {
    return "<?xml version=\"1.0\"?><workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" + ns +
           "officeDocument/2006/relationships\">";
}
std::string workbook_of(const std::string& sheets) {
    return workbook_head() + "<sheets>" + sheets + "</sheets></workbook>";
}

// A workbook of one sheet "Data" whose sheet data, shared strings and any
// other parts are given; the parts are deflated as office programs store them.
void write_parts(const fs::path& file, const std::string& data, const std::string& shared = "",
                 std::map<std::string, std::string> parts = {}) {
    replaced_parts() = std::move(parts);
    fixtures::write_generated_xlsx(file, data, shared, [](std::map<std::string, std::string>& p) {
        for (auto& [name, text] : replaced_parts()) p[name] = text;
    });
}

std::string repeat(const std::string& s, std::size_t n);

// A part too large to hold, written a piece at a time: its head, `count`
// pieces (`piece` itself, or what `nth` makes of each index) and its tail.
struct Streamed {
    std::string name, head, piece;
    std::size_t count;
    std::string tail;
    std::function<std::string(std::size_t)> nth = nullptr;
};

// The generated workbook with `streamed` parts in place of its own, and
// `parts` as write_parts takes them.
void write_streamed(const fs::path& file, const std::vector<Streamed>& streamed,
                    std::map<std::string, std::string> parts = {}) {
    static std::vector<std::string> left_out;
    left_out.clear();
    for (const Streamed& s : streamed) left_out.push_back(s.name);
    replaced_parts() = std::move(parts);
    fixtures::write_generated_xlsx(file, "<row r=\"1\"><c><v>1</v></c></row>", "",
                                   [](std::map<std::string, std::string>& p) {
                                       for (auto& [name, text] : replaced_parts()) p[name] = text;
                                       for (const std::string& name : left_out) p.erase(name);
                                   });
    zipFile z = zipOpen64(file.c_str(), APPEND_STATUS_ADDINZIP);
    for (const Streamed& s : streamed) {
        zipOpenNewFileInZip(z, s.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED);
        const auto put = [z](const std::string& bytes) {
            zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size()));
        };
        put(s.head);
        std::string block;
        if (s.nth) {
            for (std::size_t i = 0; i < s.count; ++i) {
                block += s.nth(i);
                if (block.size() >= (1u << 20)) put(block), block.clear();
            }
            put(block);
        } else {
            const std::size_t per_block = std::max<std::size_t>(1, (1u << 20) / s.piece.size());
            block = repeat(s.piece, per_block);
            for (std::size_t left = s.count; left > 0;) {
                const std::size_t n = std::min(left, per_block);
                put(n == per_block ? block : repeat(s.piece, n));
                left -= n;
            }
        }
        put(s.tail);
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

std::string styles(const std::string& numfmts, const std::string& xfs) {
    return "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + main_ns + "\"><numFmts>" + numfmts + "</numFmts><cellXfs>" +
           xfs + "</cellXfs></styleSheet>";
}

std::string row(std::int32_t r, const std::string& cells) {
    return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}

std::string column_name(int c) { // from 0
    std::string s;
    for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// Each of the six parts an open and a read walk holding `filler` `count`
// times inside its root, beside a sound two-row sheet: what is no element
// costs the parser as much as one.
void write_filled_parts(const fs::path& file, const std::string& filler, std::size_t count,
                        const std::vector<std::string>& only = {}) {
    const std::string package = "<Relationships xmlns=\"" + ns + "package/2006/relationships\">";
    const std::string rels = "<Relationship Id=\"rId7\" Type=\"" + ns +
                             "officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
                             "<Relationship Id=\"rId8\" Type=\"" +
                             ns +
                             "officeDocument/2006/relationships/styles\" Target=\"/xl/styles.xml\"/>"
                             "<Relationship Id=\"rId9\" Type=\"" +
                             ns +
                             "officeDocument/2006/relationships/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
    std::vector<Streamed> parts = {
        {"_rels/.rels",
         package + "<Relationship Id=\"rId1\" Type=\"" + ns +
             "officeDocument/2006/relationships/officeDocument\" Target=\"/xl/workbook.xml\"/>",
         filler, count, "</Relationships>"},
        {"xl/_rels/workbook.xml.rels", package + rels, filler, count, "</Relationships>"},
        {"xl/workbook.xml", workbook_head() + "<sheets><sheet name=\"Data\" r:id=\"rId7\"/></sheets>", filler, count,
         "</workbook>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + main_ns + "\"><cellXfs><xf/></cellXfs>", filler, count,
         "</styleSheet>"},
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\"><si><t>name</t></si>", filler, count, "</sst>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + main_ns +
             "\"><sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c></row>"
             "<row r=\"2\"><c><v>13800138000</v></c></row>",
         filler, count, "</sheetData></worksheet>"},
    };
    if (!only.empty())
        std::erase_if(parts,
                      [&only](const Streamed& s) { return std::find(only.begin(), only.end(), s.name) == only.end(); });
    write_streamed(file, parts);
}

// What a streamed part holds, in bytes.
std::uint64_t size_of(const Streamed& s) {
    std::uint64_t bytes = s.head.size() + s.tail.size();
    if (!s.nth) return bytes + s.piece.size() * s.count;
    for (std::size_t i = 0; i < s.count; ++i) bytes += s.nth(i).size();
    return bytes;
}

// Empty elements: the most events the parser walks for its bytes.
const std::string empty_element = "<x/>";

// A workbook with every kind it declares just under its cap - relationships,
// sheets, number formats, cell styles - and a million shared strings with a
// phonetic run, followed by empty elements out to half what an open and
// a read may walk together;
// and a sheet of 200,000 rows of real cells (a reference, a style and a
// shared string each), each row padded with empty elements out to the
// other half.
void write_every_cap(const fs::path& file) {
    using namespace rt::sheet;
    constexpr std::size_t cells_per_row = 16, rows = 200000, strings = 1000000;
    const std::size_t rels = max_relationships - 3, sheets = max_sheets - 1, formats = max_number_formats,
                      styles = max_styles - 3;
    const std::size_t all_styles = styles + 3;
    std::vector<Streamed> parts = {
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"" + ns +
             "package/2006/relationships\">"
             "<Relationship Id=\"rId7\" Type=\"" +
             ns +
             "officeDocument/2006/relationships/worksheet\" "
             "Target=\"/xl/worksheets/sheet1.xml\"/><Relationship Id=\"rId8\" Type=\"" +
             ns +
             "officeDocument/2006/relationships/styles\" Target=\"/xl/styles.xml\"/><Relationship "
             "Id=\"rId9\" Type=\"" +
             ns + "officeDocument/2006/relationships/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>",
         "", rels, "</Relationships>",
         [](std::size_t i) {
             const std::string n = std::to_string(i);
             return "<Relationship Id=\"r" + n + "\" Type=\"" + ns +
                    "officeDocument/2006/relationships/image\" "
                    "Target=\"/xl/media/image" +
                    n + ".png\"/>";
         }},
        {"xl/workbook.xml", workbook_head() + "<sheets><sheet name=\"Data\" r:id=\"rId7\"/>", "", sheets,
         "</sheets></workbook>",
         [](std::size_t i) { return "<sheet name=\"S" + std::to_string(i) + "\" r:id=\"rId7\"/>"; }},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + main_ns + "\"><numFmts>", "", formats + styles + 1,
         "</cellXfs></styleSheet>",
         [formats](std::size_t i) {
             if (i < formats)
                 return "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"0." + std::to_string(i) +
                        "\"/>";
             if (i == formats) return std::string("</numFmts><cellXfs><xf/><xf/><xf/>");
             return "<xf numFmtId=\"" + std::to_string(164 + (i - formats - 1) % formats) + "\"/>";
         }},
    };
    std::uint64_t small = 1 << 20; // the package's relationships, and a margin
    for (const Streamed& p : parts) small += size_of(p);
    const auto string_item = [](std::size_t i) {
        return "<si><t>" + std::to_string(13800000000 + i) +
               "</t><phoneticPr fontId=\"1\" type=\"noConversion\"/></si>";
    };
    // What the kinds above and the strings walk (four events a relationship,
    // three a sheet or number format, two a style, six a string), and a
    // margin.
    const std::uint64_t walked = 4 * rels + 3 * (sheets + formats) + 2 * styles + 6 * strings + (1 << 16);
    const auto open_filler = static_cast<std::size_t>(max_walk_events / 2 - walked);
    parts.push_back({"xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\">", "", strings + open_filler, "</sst>",
                     [string_item](std::size_t i) { return i < strings ? string_item(i) : empty_element; }});
    // Six events a cell, two a row, and a margin.
    const std::size_t row_filler =
        static_cast<std::size_t>((max_walk_events / 2 - rows * (6 * cells_per_row + 2) - (1 << 16)) / rows);
    parts.push_back({"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main_ns + "\"><sheetData>", "", rows,
                     "</sheetData></worksheet>", [all_styles, row_filler](std::size_t i) {
                         const std::string r = std::to_string(i + 1);
                         std::string row = "<row r=\"" + r + "\">";
                         for (std::size_t c = 0; c < cells_per_row; ++c) {
                             const std::size_t k = i * cells_per_row + c;
                             row += "<c r=\"" + column_name(static_cast<int>(c)) + r + "\" s=\"" +
                                    std::to_string(k % all_styles) + "\" t=\"s\"><v>" + std::to_string(k % strings) +
                                    "</v></c>";
                         }
                         row += repeat(empty_element, row_filler);
                         return row + "</row>";
                     }});
    write_streamed(file, parts);
}

// A cell that is kept (its value 1) hiding 13 empty elements; at `ref`, or
// after the one before it for none.
std::string hiding_cell(const std::string& ref) {
    return "<c" + (ref.empty() ? std::string() : " r=\"" + ref + "\"") + ">" + repeat("<x/>", 13) + "<v>1</v></c>";
}

// The text in UTF-16, little-endian, for text that is ASCII.
std::string utf16le(const std::string& ascii) {
    std::string out;
    out.reserve(2 * ascii.size());
    for (char c : ascii) out += {c, '\0'};
    return out;
}

// Comments of 4 KiB, as many as fill `bytes`.
Streamed comments_in(const std::string& name, const std::string& head, std::size_t bytes, const std::string& tail) {
    const std::string comment = "<!--" + std::string(4089, 'c') + "-->";
    return {name, head, comment, bytes / comment.size(), tail};
}

// The generated workbook with `count` empty entries ahead of its parts.
void write_entries_ahead(const fs::path& file, std::size_t count, const std::string& extra = "") {
    write_parts(file, row(1, "<c><v>1</v></c>"));
    std::map<std::string, std::string> parts;
    {
        unzFile in = unzOpen64(file.c_str());
        for (int rc = unzGoToFirstFile(in); rc == UNZ_OK; rc = unzGoToNextFile(in)) {
            char name[256];
            unz_file_info64 info;
            unzGetCurrentFileInfo64(in, &info, name, sizeof name, nullptr, 0, nullptr, 0);
            std::string data(info.uncompressed_size, '\0');
            unzOpenCurrentFile(in);
            unzReadCurrentFile(in, data.data(), static_cast<unsigned>(data.size()));
            unzCloseCurrentFile(in);
            parts[name] = data;
        }
        unzClose(in);
    }
    zipFile z = zipOpen64(file.c_str(), 0);
    for (std::size_t i = 0; i < count; ++i) {
        zipOpenNewFileInZip(z, ("e/" + std::to_string(i)).c_str(), nullptr, nullptr, 0, extra.data(),
                            static_cast<uInt>(extra.size()), nullptr, 0, 0);
        zipCloseFileInZip(z);
    }
    for (const auto& [name, data] : parts) fixtures::zip_add(z, name.c_str(), data);
    zipClose(z, nullptr);
}

// Lists of the forms and sizes given, one after the other in column A
// (their own columns for the customer list), as one workbook.
void write_list(const fs::path& file, const std::vector<std::pair<fixtures::lists::Form, int>>& forms) {
    std::string data, shared;
    std::size_t strings = 0;
    int next_row = 1;
    for (const auto& [form, rows] : forms) {
        const fixtures::lists::List l = fixtures::lists::list_of(form, rows, next_row, strings);
        data += l.data;
        shared += l.shared;
        strings += l.strings;
        next_row += static_cast<int>(l.rows.size());
    }
    fixtures::write_generated_xlsx(file, data, shared);
}

// ---- work after the parser: rows named again, long number formats, the merge ----

// Row 1 named `times` times, a cell each time, the columns falling from
// XFD and starting over.
std::string row_named_again(int times) {
    std::string data;
    data.reserve(static_cast<std::size_t>(times) * 40);
    for (int i = 0; i < times; ++i) {
        const std::string ref = column_name(rt::sheet::max_columns - 1 - i % rt::sheet::max_columns) + "1";
        data += "<row r=\"1\"><c r=\"" + ref + "\"><v>" + std::to_string(i) + "</v></c></row>";
    }
    return data;
}

// An .xlsx of `cells` cells, ten to a row, each (a number 1, or the shared
// string 李四) of the number format `code` (of no character XML escapes).
void write_coded_cells(const fs::path& f, const std::string& code, int cells, bool text) {
    const std::string cell = text ? "<c s=\"1\" t=\"s\"><v>0</v></c>" : "<c s=\"1\"><v>1</v></c>";
    const std::string ten = "<row>" + repeat(cell, 10) + "</row>";
    std::string data;
    data.reserve(ten.size() * static_cast<std::size_t>(cells / 10));
    for (int r = 0; r < cells / 10; ++r) data += ten;
    write_parts(f, data, "<si><t>" + rt::gbk_to_utf8("李四") + "</t></si>",
                {{"xl/styles.xml", styles("<numFmt numFmtId=\"164\" formatCode=\"" + code + "\"/>",
                                          "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>")}});
}

// An .xls of `cells` number cells showing 1, eight to a row, on a FORMAT
// record of `code` in 8-bit characters, as a writer may give any code of
// Latin letters (the fixture writes UTF-16, at most some 32,000 of them).
void write_coded_xls(const fs::path& f, const std::string& code, int cells) {
    std::string stream = fixtures::biff::workbook_stream({{"Data", {{0, 0, Kind::number, "", 1, "#"}}}}, false);
    // The FORMAT record of "#" (its id, length 1, 16-bit, '#') gives way to
    // the code's, and the sheet's BOF moves by as much.
    const std::string old_format = std::string("\x1E\x04\x07\x00\xA4\x00\x01\x00\x01#\x00", 11);
    std::string format = std::string("\x1E\x04", 2);
    fixtures::biff::u16(format, static_cast<unsigned>(5 + code.size()));
    fixtures::biff::u16(format, 164);
    fixtures::biff::u16(format, static_cast<unsigned>(code.size()));
    format += '\0';
    format += code;
    stream.replace(stream.find(old_format), old_format.size(), format);
    const std::size_t sheet = stream.find(std::string("\x85\x00", 2)) + 4; // BOUNDSHEET's offset
    const std::uint32_t offset = static_cast<std::uint32_t>(
        (static_cast<unsigned char>(stream[sheet]) | static_cast<unsigned char>(stream[sheet + 1]) << 8 |
         static_cast<unsigned char>(stream[sheet + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(stream[sheet + 3])) << 24) +
        format.size() - old_format.size());
    for (int k = 0; k < 4; ++k) stream[sheet + static_cast<std::size_t>(k)] = static_cast<char>(offset >> (8 * k));
    // The one cell, a NUMBER record, copied into every place.
    const std::size_t at = stream.rfind(std::string("\x03\x02\x0E\x00\x00\x00\x00\x00", 8));
    const std::string record = stream.substr(at, 18);
    std::string copies;
    copies.reserve(record.size() * static_cast<std::size_t>(cells));
    for (int i = 1; i < cells; ++i) {
        std::string copy = record;
        copy[4] = static_cast<char>(i / 8 & 0xFF), copy[5] = static_cast<char>(i / 8 >> 8);
        copy[6] = static_cast<char>(i % 8);
        copies += copy;
    }
    stream.insert(at + record.size(), copies);
    fixtures::biff::write_large_compound(f,
                                         {"Workbook", stream.size(), [&stream](std::ostream& out) { out << stream; }});
}

// The mail-merge list whose first `columns` columns each name the next
// column 21,844 times ("[B]" in A, "[C]" in B, ...: 65,532 bytes each, under
// a cell's cap), the last of them a mobile number; merged into "尊敬的[A]"
// (through_merge) the message would grow to gigabytes.
// One sheet of empty tags of `attributes` attributes each, to the byte cap.
void write_wide_tags(const fs::path& f, int attributes) {
    std::string tag = "<x";
    for (int a = 0; a < attributes; ++a) tag += " a" + std::to_string(a) + "=\"\"";
    tag += "/>";
    write_streamed(
        f, {{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main_ns + "\"><sheetData><row r=\"1\"><c><v>1</v></c>",
             tag, (rt::sheet::max_part_bytes - (1 << 20)) / tag.size(), "</row></sheetData></worksheet>"}});
}

void write_list_naming_columns(const fs::path& f, int columns) {
    std::string cells;
    for (int c = 0; c < columns; ++c) {
        const std::string next = "[" + column_name(c + 1) + "]";
        cells += "<c r=\"" + column_name(c) + "1\" t=\"inlineStr\"><is><t>" + repeat(next, 21844) + "</t></is></c>";
    }
    write_parts(f, row(1, cells + "<c r=\"" + column_name(columns) + "1\"><v>13800138000</v></c>"));
}

struct Entry {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* extension;
    rt::sheet::CellText mode = rt::sheet::CellText::value;
};

// The files, one of each hostile kind (the smaller stand-ins named so).
const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = {
        {"baseline_10000_rows",
         [](const fs::path& f) {
             std::string data, shared;
             for (int i = 0; i < 100; ++i) shared += "<si><t>name " + std::to_string(i) + "</t></si>";
             for (int r = 1; r <= 10000; ++r) {
                 const std::string n = std::to_string(r);
                 data += row(r, "<c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(r % 100) + "</v></c><c r=\"B" + n +
                                    "\"><v>" + std::to_string(13800000000LL + r) + "</v></c><c r=\"C" + n +
                                    "\" s=\"1\"><v>45291.4375</v></c><c r=\"D" + n + "\"><v>5000.5</v></c><c r=\"E" +
                                    n + "\" t=\"inlineStr\"><is><t>note</t></is></c>");
             }
             write_parts(f, data, shared);
         },
         "xlsx", rt::sheet::CellText::shown},
        {"shared_10MB_string_60_cells_in_a_row",
         [](const fs::path& f) {
             std::string cells;
             for (int c = 0; c < 60; ++c) cells += "<c r=\"" + column_name(c) + "1\" t=\"s\"><v>0</v></c>";
             write_parts(f, row(1, cells), "<si><t>" + std::string(10 << 20, 'x') + "</t></si>");
         },
         "xlsx"},
        {"shared_10MB_string_once_in_100_rows",
         [](const fs::path& f) {
             std::string data;
             for (int r = 1; r <= 100; ++r) data += row(r, "<c t=\"s\"><v>0</v></c>");
             write_parts(f, data, "<si><t>" + std::string(10 << 20, 'x') + "</t></si>");
         },
         "xlsx"},
        {"xls_sst_32000_chinese_chars_3000_cells",
         [](const fs::path& f) {
             FSheet s{"Data", {}};
             std::string text;
             for (int i = 0; i < 32000; ++i) text += "\xD6\xD0"; // GBK
             for (int r = 0; r < 1000; ++r)
                 for (int c = 0; c < 3; ++c) s.cells.push_back(FCell{r, c, Kind::text, text});
             fixtures::write_xls(f, {s});
         },
         "xls"},
        {"text_section_400_at_on_1M_string",
         [](const fs::path& f) {
             write_parts(
                 f, row(1, "<c t=\"s\" s=\"1\"><v>0</v></c>"), "<si><t>" + std::string(1000000, 'x') + "</t></si>",
                 {{"xl/styles.xml", styles("<numFmt numFmtId=\"164\" formatCode=\"" + std::string(400, '@') + "\"/>",
                                           "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>")}});
         },
         "xlsx", rt::sheet::CellText::shown},
        {"quoted_60KB_literal_on_10000_cells",
         [](const fs::path& f) {
             std::string data;
             for (int r = 1; r <= 10000; ++r) data += row(r, "<c s=\"1\"><v>1</v></c>");
             write_parts(f, data, "",
                         {{"xl/styles.xml", styles("<numFmt numFmtId=\"164\" formatCode=\"&quot;" +
                                                       std::string(60000, 'q') + "&quot;0\"/>",
                                                   "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/>")}});
         },
         "xlsx", rt::sheet::CellText::shown},
        // Work after the parser, each at its hostile size and ten times it:
        // a row named again and again (ordered once, read_rows through the
        // stand-in); a code of 60,000 # places (within the code's bound) on
        // cells showing 1, and a text section of as many after 0;0;0;@ on
        // text cells, through either reader (each cell costs what it shows);
        // the mail-merge list whose cells name other columns over and over
        // (its merge is Merge/, through_merge). The goal: each within 1 s
        // and 1 GiB, ten times over too, past what the parser costs for
        // that many cells (3 million cells shown as @ cost what their
        // 60,000 places do).
        {"row_1_named_20000_times_a_cell_each", [](const fs::path& f) { write_parts(f, row_named_again(20000)); },
         "xlsx"},
        {"row_1_named_150000_times_a_cell_each", [](const fs::path& f) { write_parts(f, row_named_again(150000)); },
         "xlsx"},
        {"row_1_named_1500000_times_a_cell_each", [](const fs::path& f) { write_parts(f, row_named_again(1500000)); },
         "xlsx"},
        {"60000_hash_places_on_30000_cells",
         [](const fs::path& f) { write_coded_cells(f, std::string(60000, '#'), 30000, false); }, "xlsx",
         rt::sheet::CellText::shown},
        {"60000_hash_places_on_300000_cells",
         [](const fs::path& f) { write_coded_cells(f, std::string(60000, '#'), 300000, false); }, "xlsx",
         rt::sheet::CellText::shown},
        {"xls_60000_hash_places_on_30000_cells",
         [](const fs::path& f) { write_coded_xls(f, std::string(60000, '#'), 30000); }, "xls",
         rt::sheet::CellText::shown},
        {"xls_60000_hash_places_on_300000_cells",
         [](const fs::path& f) { write_coded_xls(f, std::string(60000, '#'), 300000); }, "xls",
         rt::sheet::CellText::shown},
        {"text_section_of_60000_places_on_300000_text_cells",
         [](const fs::path& f) { write_coded_cells(f, "0;0;0;@" + std::string(60000, '#'), 300000, true); }, "xlsx",
         rt::sheet::CellText::shown},
        {"text_section_of_60000_places_on_3000000_text_cells",
         [](const fs::path& f) { write_coded_cells(f, "0;0;0;@" + std::string(60000, '#'), 3000000, true); }, "xlsx",
         rt::sheet::CellText::shown},
        {"list_of_2_columns_naming_the_next_21844_times", [](const fs::path& f) { write_list_naming_columns(f, 2); },
         "xlsx"},
        {"list_of_20_columns_naming_the_next_21844_times", [](const fs::path& f) { write_list_naming_columns(f, 20); },
         "xlsx"},
        {"xfd_cell_in_each_of_1048576_rows",
         [](const fs::path& f) {
             std::string data;
             data.reserve(std::size_t{48} * rt::sheet::max_rows);
             for (std::int32_t r = 1; r <= rt::sheet::max_rows; ++r)
                 data += row(r, "<c r=\"XFD" + std::to_string(r) + "\"><v>7</v></c>");
             write_parts(f, data);
         },
         "xlsx"},
        {"start_tag_of_20000_attributes",
         [](const fs::path& f) {
             std::string attributes;
             for (int i = 0; i < 20000; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
             write_parts(f, "<row r=\"1\"" + attributes + "><c><v>1</v></c></row>");
         },
         "xlsx"},
        {"four_unnamed_codes_of_1M_digits",
         [](const fs::path& f) {
             std::string numfmts;
             for (int i = 0; i < 4; ++i)
                 numfmts += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"" +
                            std::string(1000000, '0') + "\"/>";
             write_parts(f, row(1, "<c><v>1</v></c>"), "",
                         {{"xl/styles.xml", styles(numfmts, "<xf numFmtId=\"0\"/>")}});
         },
         "xlsx", rt::sheet::CellText::shown},
        {"rows_3_1_2_and_cells_C_A_B",
         [](const fs::path& f) {
             write_parts(f, row(3, "<c r=\"A3\"><v>3</v></c>") + row(1, "<c r=\"A1\"><v>1</v></c>") +
                                row(2, "<c r=\"C2\"><v>3</v></c><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c>"));
         },
         "xlsx"},
        {"20_sheet_names_of_9MB",
         [](const fs::path& f) {
             std::string sheets;
             for (int i = 0; i < 20; ++i)
                 sheets += "<sheet name=\"" + std::string(9 << 20, static_cast<char>('a' + i)) + "\" sheetId=\"" +
                           std::to_string(i + 1) + "\" r:id=\"rId7\"/>";
             write_parts(f, row(1, "<c><v>1</v></c>"), "",
                         {{"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + main_ns + "\" xmlns:r=\"" +
                                                  ns + "officeDocument/2006/relationships\"><sheets>" + sheets +
                                                  "</sheets></workbook>"}});
         },
         "xlsx"},
        {"2M_cellXfs",
         [](const fs::path& f) {
             write_parts(f, row(1, "<c s=\"1999999\"><v>1</v></c>"), "",
                         {{"xl/styles.xml", styles("", repeat("<xf numFmtId=\"14\"/>", 2000000))}});
         },
         "xlsx", rt::sheet::CellText::shown},
        {"10MB_inline_strings_on_60_cells",
         [](const fs::path& f) {
             const std::string cell = "<c t=\"inlineStr\"><is><t>" + std::string(10 << 20, 'i') + "</t></is></c>";
             write_parts(f, row(1, repeat(cell, 60)));
         },
         "xlsx"},
        {"sheet_of_100MB_of_empty_elements",
         [](const fs::path& f) { write_parts(f, row(1, "<c><v>1</v></c>" + repeat("<x/>", 25 << 20))); }, "xlsx"},
        // The workbook's structure, each kind at the size that took the
        // reader's memory or time before it was counted.
        {"one_9.9MB_target_named_by_1000_sheets",
         [](const fs::path& f) {
             write_streamed(f,
                            {{"xl/_rels/workbook.xml.rels",
                              "<Relationships xmlns=\"" + ns +
                                  "package/2006/relationships\"><Relationship Id=\"rId7\" "
                                  "Type=\"" +
                                  ns + "officeDocument/2006/relationships/worksheet\" Target=\"/xl/",
                              std::string(1 << 20, 'p'), 9, std::string(900000, 'p') + ".xml\"/></Relationships>"}},
                            {{"xl/workbook.xml", workbook_of(repeat("<sheet name=\"S\" r:id=\"rId7\"/>", 1000))}});
         },
         "xlsx"},
        {"60M_sheets_in_workbook",
         [](const fs::path& f) {
             write_streamed(
                 f, {{"xl/workbook.xml", workbook_head() + "<sheets>", "<sheet/>", 60000000, "</sheets></workbook>"}});
         },
         "xlsx"},
        {"10M_distinct_relationships",
         [](const fs::path& f) {
             write_streamed(
                 f, {{"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + ns + "package/2006/relationships\">",
                      "", 10000000, "</Relationships>", [](std::size_t i) {
                          const std::string n = std::to_string(i);
                          return "<Relationship Id=\"r" + n + "\" Type=\"t\" Target=\"p" + n + "\"/>";
                      }}});
         },
         "xlsx"},
        {"10M_unnamed_numFmts",
         [](const fs::path& f) {
             write_streamed(f, {{"xl/styles.xml", "<styleSheet xmlns=\"" + main_ns + "\"><numFmts>", "", 10000000,
                                 "</numFmts><cellXfs><xf/></cellXfs></styleSheet>", [](std::size_t i) {
                                     const std::string n = std::to_string(i);
                                     return "<numFmt numFmtId=\"" + n + "\" formatCode=\"0." + n + "\"/>";
                                 }}});
         },
         "xlsx"},
        {"60M_empty_shared_strings",
         [](const fs::path& f) {
             write_streamed(f,
                            {{"xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\">", "<si/>", 60000000, "</sst>"}});
         },
         "xlsx"},
        {"styles_of_67M_empty_elements",
         [](const fs::path& f) {
             write_streamed(
                 f, {{"xl/styles.xml", "<styleSheet xmlns=\"" + main_ns + "\">", "<x/>", 67000000, "</styleSheet>"}});
         },
         "xlsx"},
        {"67M_empty_elements_in_each_of_five_parts",
         [](const fs::path& f) {
             const std::string rels =
                 "<Relationship Id=\"rId7\" Type=\"" + ns +
                 "officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet1.xml\"/>"
                 "<Relationship Id=\"rId8\" Type=\"" +
                 ns +
                 "officeDocument/2006/relationships/styles\" Target=\"/xl/styles.xml\"/>"
                 "<Relationship Id=\"rId9\" Type=\"" +
                 ns + "officeDocument/2006/relationships/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
             const std::string package = "<Relationships xmlns=\"" + ns + "package/2006/relationships\">";
             write_streamed(
                 f, {
                        {"_rels/.rels",
                         package + "<Relationship Id=\"rId1\" Type=\"" + ns +
                             "officeDocument/2006/relationships/officeDocument\" Target=\"/xl/workbook.xml\"/>",
                         "<x/>", 67000000, "</Relationships>"},
                        {"xl/_rels/workbook.xml.rels", package + rels, "<x/>", 67000000, "</Relationships>"},
                        {"xl/workbook.xml", workbook_head() + "<sheets><sheet name=\"Data\" r:id=\"rId7\"/></sheets>",
                         "<x/>", 67000000, "</workbook>"},
                        {"xl/styles.xml", "<styleSheet xmlns=\"" + main_ns + "\">", "<x/>", 67000000, "</styleSheet>"},
                        {"xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\">", "<x/>", 67000000, "</sst>"},
                    });
         },
         "xlsx"},
        // What is no element, which the parser walks as it walks elements.
        {"760MiB_of_processing_instructions_in_each_of_six_parts",
         [](const fs::path& f) { write_filled_parts(f, "<?a?>", (std::size_t{760} << 20) / 5); }, "xlsx"},
        {"760MiB_of_comments_in_each_of_six_parts",
         [](const fs::path& f) { write_filled_parts(f, "<!---->", (std::size_t{760} << 20) / 7); }, "xlsx"},
        {"styles_of_760MiB_of_processing_instructions",
         [](const fs::path& f) { write_filled_parts(f, "<?a?>", (std::size_t{760} << 20) / 5, {"xl/styles.xml"}); },
         "xlsx"},
        {"every_kind_at_its_cap_and_a_sheet_at_the_read_cap", write_every_cap, "xlsx"},
        // Empty elements out to what an open and a read may walk together.
        {"a_sheet_of_empty_elements_to_the_read_cap",
         [](const fs::path& f) {
             write_streamed(
                 f, {{"xl/worksheets/sheet1.xml",
                      "<worksheet xmlns=\"" + main_ns + "\"><sheetData><row r=\"1\"><c><v>1</v></c>", empty_element,
                      rt::sheet::max_walk_events - (1 << 16), "</row></sheetData></worksheet>"}});
         },
         "xlsx"},
        // ---- What costs the parser more than its events, and the lists it
        // must read beside them. Comments and instructions with text
        // between, as no writer puts them in a part: answered at once. Names
        // the parser has not met (8 bytes an event), each a walk of its
        // name table: 700,000 elements' in a sheet, 1,000,000 attributes'
        // in tags of 100, 1,000,000 in the shared strings, 700,000
        // prefixes. Tags of 256 attributes out to the byte cap, whose pairs
        // the parser checks for doubles, beside tags of 16.
        {"comments_and_instructions_with_text_between_in_each_of_six_parts",
         [](const fs::path& f) { write_filled_parts(f, "<!---->x<?a?>x", (std::size_t{500} << 20) / 14); }, "xlsx"},
        {"a_sheet_of_700000_distinct_element_names",
         [](const fs::path& f) {
             write_streamed(f, {{"xl/worksheets/sheet1.xml",
                                 "<worksheet xmlns=\"" + main_ns + "\"><sheetData><row r=\"1\"><c><v>1</v></c>", "",
                                 700000, "</row></sheetData></worksheet>",
                                 [](std::size_t i) { return "<a" + column_name(static_cast<int>(i)) + "/>"; }}});
         },
         "xlsx"},
        {"a_sheet_of_1000000_attribute_names_100_a_tag",
         [](const fs::path& f) {
             write_streamed(f, {{"xl/worksheets/sheet1.xml",
                                 "<worksheet xmlns=\"" + main_ns + "\"><sheetData><row r=\"1\"><c><v>1</v></c>", "",
                                 10000, "</row></sheetData></worksheet>", [](std::size_t i) {
                                     std::string tag = "<x";
                                     for (std::size_t a = 0; a < 100; ++a)
                                         tag += " a" + column_name(static_cast<int>(100 * i + a)) + "=\"\"";
                                     return tag + "/>";
                                 }}});
         },
         "xlsx"},
        {"shared_strings_of_1000000_distinct_names",
         [](const fs::path& f) {
             write_streamed(
                 f,
                 {{"xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\"><si><t>n</t>", "", 1000000, "</si></sst>",
                   [](std::size_t i) { return "<a" + column_name(static_cast<int>(i)) + "/>"; }}},
                 {{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main_ns +
                                                   "\"><sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c>"
                                                   "</row></sheetData></worksheet>"}});
         },
         "xlsx"},
        {"a_sheet_of_700000_distinct_prefixes",
         [](const fs::path& f) {
             write_streamed(f, {{"xl/worksheets/sheet1.xml",
                                 "<worksheet xmlns=\"" + main_ns + "\"><sheetData><row r=\"1\"><c><v>1</v></c>", "",
                                 700000, "</row></sheetData></worksheet>", [](std::size_t i) {
                                     const std::string p = "p" + column_name(static_cast<int>(i));
                                     return "<" + p + ":x xmlns:" + p + "=\"u\"/>";
                                 }}});
         },
         "xlsx"},
        {"a_sheet_of_tags_of_256_attributes_to_the_byte_cap", [](const fs::path& f) { write_wide_tags(f, 256); },
         "xlsx"},
        {"a_sheet_of_tags_of_16_attributes_to_the_byte_cap", [](const fs::path& f) { write_wide_tags(f, 16); }, "xlsx"},
        // No hostile file: a list as large as LibreOffice's of 500,000 rows
        // (467 MB of shared strings in runs per script, some 9 bytes an
        // event), the largest the program promises to read; a message list
        // of 100,000 rows saved by openpyxl, each Chinese character a
        // reference; 400,000 orders with a JSON column saved by ExcelJS.
        {"a_LibreOffice_list_of_500000_rows_and_467MB_of_shared_strings_in_runs",
         [](const fs::path& f) {
             // The generated customers' texts hold more runs than LibreOffice's
             // list: those of 278,000 rows are its 467 MB, named by 500,000.
             const fixtures::lists::List l =
                 fixtures::lists::list_of(fixtures::lists::Form::libreoffice_customers, 278000);
             std::string data;
             for (std::size_t i = 0; i < 500000; ++i) {
                 const std::string r = std::to_string(i + 1);
                 data += "<row r=\"" + r + "\">";
                 for (int c = 0; c < 8; ++c)
                     data += c == 0 || c == 2 || c == 5
                                 ? fixtures::lists::number_cell(column_name(c) + r, std::to_string(13800138000 + i))
                                 : fixtures::lists::string_cell(column_name(c) + r, (5 * i + c) % l.strings);
                 data += "</row>";
             }
             fixtures::write_generated_xlsx(f, data, l.shared);
         },
         "xlsx"},
        {"an_openpyxl_message_list_of_100000_rows",
         [](const fs::path& f) {
             write_list(f, {{fixtures::lists::Form::openpyxl_messages, 100000}});
         },
         "xlsx"},
        {"400000_ExcelJS_orders_with_a_JSON_column",
         [](const fs::path& f) {
             write_list(f, {{fixtures::lists::Form::exceljs_orders, 400000}});
         },
         "xlsx"},
        // ---- end of that block.
        // Filler hidden in what a read or an open keeps: 7 million cells, all
        // in column A of one row; 259,260 rows of 27 cells; 3.88 million
        // shared strings; each hiding 13 empty elements.
        {"7M_cells_in_A1_each_hiding_13_empty_elements",
         [](const fs::path& f) {
             write_streamed(
                 f, {{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main_ns + "\"><sheetData><row r=\"1\">",
                      hiding_cell("A1"), 7000000, "</row></sheetData></worksheet>"}});
         },
         "xlsx"},
        {"259260_rows_of_27_cells_each_hiding_13_empty_elements",
         [](const fs::path& f) {
             write_streamed(f, {{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main_ns + "\"><sheetData>", "",
                                 259260, "</sheetData></worksheet>", [](std::size_t i) {
                                     return "<row r=\"" + std::to_string(i + 1) + "\">" + repeat(hiding_cell(""), 27) +
                                            "</row>";
                                 }}});
         },
         "xlsx"},
        {"3880000_shared_strings_each_hiding_13_empty_elements",
         [](const fs::path& f) {
             write_streamed(f,
                            {{"xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\">",
                              "<si><t>n</t>" + repeat("<x/>", 13) + "</si>", 3880000, "</sst>"}},
                            {{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main_ns +
                                                              "\"><sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c>"
                                                              "</row></sheetData></worksheet>"}});
         },
         "xlsx"},
        // No hostile file: lists as LibreOffice, an office program and its
        // Chinese build write them, which every bound above must still read:
        // a customer list of 105,000 rows, its texts that mix scripts in
        // runs; 410,000 names partly formatted in two runs and 240,000 in
        // three; 100,000 addresses with a phonetic guide on each character.
        {"a_LibreOffice_list_of_105000_rows_with_runs_per_script",
         [](const fs::path& f) {
             write_list(f, {{fixtures::lists::Form::libreoffice_customers, 105000}});
         },
         "xlsx"},
        {"a_column_of_410000_two_run_and_240000_three_run_names",
         [](const fs::path& f) {
             write_list(f, {{fixtures::lists::Form::two_runs, 410000}, {fixtures::lists::Form::three_runs, 240000}});
         },
         "xlsx"},
        {"100000_addresses_with_a_phonetic_guide_on_each_character",
         [](const fs::path& f) {
             write_list(f, {{fixtures::lists::Form::phonetic_guides, 100000}});
         },
         "xlsx"},
        // No hostile file: a clerk's list as an office program writes it,
        // 540,000 rows of 8 numbers bordered by formatted empty cells out to
        // column Z, which every walk cap above must still read.
        {"a_list_of_540000_rows_of_8_numbers_bordered_out_to_Z",
         [](const fs::path& f) {
             write_streamed(f, {{"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main_ns + "\"><sheetData>", "",
                                 540000, "</sheetData></worksheet>", [](std::size_t i) {
                                     const std::string r = std::to_string(i + 1);
                                     std::string row = "<row r=\"" + r + "\" spans=\"1:26\">";
                                     for (int c = 0; c < 26; ++c) {
                                         row += "<c r=\"" + column_name(c) + r + "\" s=\"2\"";
                                         row += c < 8 ? "><v>" + std::to_string(13800000000 + i * 8 + c) + "</v></c>"
                                                      : std::string("/>");
                                     }
                                     return row + "</row>";
                                 }}});
         },
         "xlsx"},
        // Bytes that make no event: namespaces in scope, a declaration held
        // whole, entries the package is looked up through, and parts the
        // parser converts.
        {"styles_of_250_elements_of_250_namespaces_then_3M_elements",
         [](const fs::path& f) {
             std::string open, close;
             for (int e = 0; e < 250; ++e) {
                 open += "<n";
                 for (int n = 0; n < 250; ++n)
                     open += " xmlns:p" + std::to_string(n) + "=\"http://e/" + std::to_string(e) + "\"";
                 open += ">";
                 close += "</n>";
             }
             write_streamed(f, {{"xl/styles.xml", "<styleSheet xmlns=\"" + main_ns + "\">" + open, "<x/>", 3000000,
                                 close + "</styleSheet>"}});
         },
         "xlsx"},
        {"sheet_of_100MB_of_empty_elements_under_64_namespaces",
         [](const fs::path& f) {
             std::string declarations;
             for (int n = 1; n < rt::xml_max_namespaces; ++n)
                 declarations += " xmlns:p" + std::to_string(n) + "=\"http://e/" + std::to_string(n) + "\"";
             write_streamed(f, {{"xl/worksheets/sheet1.xml",
                                 "<worksheet xmlns=\"" + main_ns + "\"" + declarations +
                                     "><sheetData><row r=\"1\"><c><v>1</v></c>",
                                 "<x/>", 25 << 20, "</row></sheetData></worksheet>"}});
         },
         "xlsx"},
        {"sheet_declaring_a_500MiB_version",
         [](const fs::path& f) {
             write_streamed(f, {{"xl/worksheets/sheet1.xml", "<?xml version=\"1.", std::string(1 << 20, '0'), 500,
                                 "\"?><worksheet xmlns=\"" + main_ns + "\"><sheetData/></worksheet>"}});
         },
         "xlsx"},
        {"sheet_declaring_a_500MiB_encoding_name",
         [](const fs::path& f) {
             write_streamed(
                 f, {{"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\" encoding=\"A", std::string(1 << 20, 'a'), 500,
                      "\"?><worksheet xmlns=\"" + main_ns + "\"><sheetData/></worksheet>"}});
         },
         "xlsx"},
        // A start tag of 300,000 attributes in a sheet in EBCDIC, which a
        // count over its bytes cannot see, and 1,000 entries whose extra
        // fields are 64 KiB of empty records, which minizip's own walk reads
        // four bytes at a time.
        {"sheet_of_300000_attributes_in_EBCDIC",
         [](const fs::path& f) {
             std::string tag = "<row r=\"1\"";
             for (int i = 0; i < 300000; ++i) tag += " a" + std::to_string(i) + "=\"1\"";
             write_parts(
                 f, "", "",
                 {{"xl/worksheets/sheet1.xml",
                   fixtures::encoded("<?xml version=\"1.0\" encoding=\"IBM037\"?><worksheet xmlns=\"" + main_ns +
                                         "\"><sheetData>" + tag + "><c><v>1</v></c></row></sheetData></worksheet>",
                                     "IBM037")}});
         },
         "xlsx"},
        {"1000_entries_of_64KiB_extra_fields_ahead_of_the_parts",
         [](const fs::path& f) {
             std::string extra;
             for (int i = 0; i < 65532 / 4; ++i) extra += std::string("\x99\x99\0\0", 4);
             write_entries_ahead(f, 1000, extra);
         },
         "xlsx"},
        {"2M_entries_ahead_of_the_parts", [](const fs::path& f) { write_entries_ahead(f, 2000000); }, "xlsx"},
        {"60000_entries_ahead_of_the_parts", [](const fs::path& f) { write_entries_ahead(f, 60000); }, "xlsx"},
        // The caps on the bytes of an open and of a read, each filled to the
        // full, in UTF-8 and in UTF-16.
        {"every_byte_cap_filled_with_comments",
         [](const fs::path& f) {
             write_streamed(f,
                            {comments_in("xl/sharedStrings.xml", "<sst xmlns=\"" + main_ns + "\"><si><t>name</t></si>",
                                         rt::sheet::max_open_bytes - (4 << 20), "</sst>"),
                             comments_in("xl/worksheets/sheet1.xml",
                                         "<worksheet xmlns=\"" + main_ns +
                                             "\"><sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c></row>",
                                         rt::sheet::max_part_bytes - (4 << 20), "</sheetData></worksheet>")});
         },
         "xlsx"},
        {"every_byte_cap_filled_with_comments_in_UTF-16",
         [](const fs::path& f) {
             const std::string comment = utf16le("<!--" + std::string(4089, 'c') + "-->");
             const std::string bom = "\xFF\xFE";
             write_streamed(
                 f, {{"xl/sharedStrings.xml", bom + utf16le("<sst xmlns=\"" + main_ns + "\"><si><t>name</t></si>"),
                      comment, (rt::sheet::max_open_bytes - (4 << 20)) / comment.size(), utf16le("</sst>")},
                     {"xl/worksheets/sheet1.xml",
                      bom + utf16le("<worksheet xmlns=\"" + main_ns +
                                    "\"><sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c></row>"),
                      comment, (rt::sheet::max_part_bytes - (4 << 20)) / comment.size(),
                      utf16le("</sheetData></worksheet>")}});
         },
         "xlsx"},
    };
    return list;
}

// ---- .xls and encrypted packages: files read whole, FILEPASS, password rounds ----

// A zip of `size` bytes or a little more: the salary sheet and a picture of
// bytes that do not compress, stored, as a workbook with a large photo is;
// and `shared` as its shared strings.
void write_large_zip(const fs::path& f, std::size_t size, const std::string& shared = "") {
    static std::string picture;
    picture.resize(size);
    std::uint64_t x = 88172645463325252ull;
    for (std::size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (std::size_t b = 0; b < 8 && i + b < size; ++b) picture[i + b] = static_cast<char>(x >> (8 * b));
    }
    fixtures::write_generated_xlsx(
        f, row(1, "<c r=\"A1\"><v>13800138000</v></c>"), shared,
        [](std::map<std::string, std::string>& p) { p["xl/media/image1.png"] = std::move(picture); }, true);
    picture = std::string();
}

// That zip as an agile package (SHA-512, the default password), encrypted
// a segment at a time as the file is written.
void write_large_package(const fs::path& f, std::size_t size, const std::string& shared = "") {
    const fs::path zip = f.string() + ".zip";
    write_large_zip(zip, size, shared);
    const fixtures::crypt::AgileKeys keys = fixtures::crypt::agile_keys({});
    const std::uint64_t zip_size = fs::file_size(zip);
    fixtures::biff::LargeStream package;
    package.name = "EncryptedPackage";
    package.size = 8 + (zip_size + 15) / 16 * 16;
    package.write = [&](std::ostream& out) {
        out << fixtures::crypt::le32(static_cast<std::uint32_t>(zip_size))
            << fixtures::crypt::le32(static_cast<std::uint32_t>(zip_size >> 32));
        std::ifstream in(zip, std::ios::binary);
        std::string segment(4096, '\0');
        for (std::uint32_t n = 0; in.read(segment.data(), 4096) || in.gcount() > 0; ++n)
            out << fixtures::crypt::agile_segment(keys, n, segment.substr(0, static_cast<std::size_t>(in.gcount())));
    };
    fixtures::biff::write_large_compound(f, package, "EncryptionInfo", keys.info);
    fs::remove(zip);
}

// The kinds of the table that an .xls or an encrypted package brings: an
// honest workbook of 600 MB (past the budget) and one of 200 MB, an
// encrypted package of 370 MB and one of 518 MB whose shared strings would
// fill the budget beside it, encryption that starts inside a sheet, and
// a package whose password takes the ten million rounds the cap allows,
// and sparse compound documents of a directory over every sector.
const std::vector<Entry>& whole_file_entries() {
    static const std::vector<Entry> list = {
        {"xls_600MB_of_text_cells",
         [](const fs::path& f) {
             fixtures::biff::write_large_compound(f, fixtures::biff::large_workbook_stream(600'000'000));
         },
         "xls"},
        {"xls_200MB_of_text_cells",
         [](const fs::path& f) {
             fixtures::biff::write_large_compound(f, fixtures::biff::large_workbook_stream(200'000'000));
         },
         "xls"},
        {"encrypted_package_370MB", [](const fs::path& f) { write_large_package(f, 370'000'000); }, "xlsx"},
        {"encrypted_package_518MB_of_250MB_shared_strings",
         [](const fs::path& f) {
             // 2.5 million distinct items of 100 bytes, and a picture that
             // brings the package to 518 MB, under the file cap.
             std::string shared;
             shared.reserve(260'000'000);
             for (std::size_t i = 0; i < 2'500'000; ++i)
                 shared += "<si><t>" + std::to_string(10'000'000 + i) + std::string(92, 'x') + "</t></si>";
             write_large_package(f, 518'000'000 - shared.size(), shared);
         },
         "xlsx"},
        {"xls_filepass_inside_a_sheet",
         [](const fs::path& f) {
             std::ofstream(f, std::ios::binary) << fixtures::biff::compound(fixtures::crypt::with_sheet_filepass(
                 fixtures::biff::workbook_stream({fixtures::salary_sheet()}, false), true));
         },
         "xls"},
        {"agile_sha512_10M_rounds_wrong_password",
         [](const fs::path& f) {
             const fs::path zip = f.string() + ".zip";
             fixtures::write_xlsx(zip, {fixtures::salary_sheet()});
             std::ifstream in(zip, std::ios::binary);
             const std::string bytes{std::istreambuf_iterator<char>(in), {}};
             fixtures::crypt::PackageOptions o;
             o.password = "not the default";
             o.spin_count = "10000000";
             std::ofstream(f, std::ios::binary) << fixtures::crypt::agile_package(bytes, o);
             fs::remove(zip);
         },
         "xlsx"},
        // Sparse compound documents (2 MB and 20 MB on disk) whose directory
        // chain runs over every sector: weighed by their size before the
        // directory is read; and one within the budget, whose directory of
        // 2.4 million entries passes the directory's bound.
        {"xls_sparse_2GiB_directory_over_every_sector",
         [](const fs::path& f) { fixtures::biff::write_directory_over_every_sector(f, std::uint64_t{2} << 30); },
         "xls"},
        {"xls_sparse_20GiB_directory_over_every_sector",
         [](const fs::path& f) { fixtures::biff::write_directory_over_every_sector(f, std::uint64_t{20} << 30); },
         "xls"},
        {"xls_sparse_300MiB_directory_over_every_sector",
         [](const fs::path& f) { fixtures::biff::write_directory_over_every_sector(f, std::uint64_t{300} << 20); },
         "xls"},
    };
    return list;
}

const fs::path& file_of(const Entry& e) {
    static std::map<std::string, fs::path> made;
    auto it = made.find(e.name);
    if (it == made.end()) {
        const fs::path f = folder() / (std::string(e.name) + "." + e.extension);
        if (!kept_folder() || !fs::exists(f)) e.make(f);
        it = made.emplace(e.name, f).first;
    }
    return it->second;
}

// The reason in words a bench label can hold (the reasons themselves are GBK).
std::string label(const std::string& error) {
    using rt::sheet::Reason;
    const std::pair<Reason, const char*> names[] = {
        {Reason::cannot_open, "cannot open"}, {Reason::not_workbook, "not a workbook"}, {Reason::damaged, "damaged"},
        {Reason::protected_, "protected"},    {Reason::no_sheet, "no sheet"},           {Reason::too_slow, "too slow"},
        {Reason::too_large, "too large"},
    };
    for (const auto& [r, name] : names)
        if (error == rt::sheet::reason(r)) return std::string("refused: ") + name;
    return "refused: " + error;
}

void through_workbook(benchmark::State& state, const Entry& e) {
    const std::string native = file_of(e).string();
    std::string answer;
    std::size_t cells = 0, bytes = 0;
    for (auto _ : state) {
        cells = bytes = 0;
        std::string error;
        auto book = rt::sheet::Workbook::open(native, error, e.mode);
        bool ok = book != nullptr;
        if (ok)
            ok = book->read(
                book->active_sheet(),
                [&](std::int32_t, const std::vector<rt::sheet::CellView>& row) {
                    for (const auto& c : row) bytes += c.text.size();
                    cells += row.size();
                    return true;
                },
                error);
        answer = ok ? "read" : label(error);
    }
    state.SetLabel(answer);
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["bytes"] = static_cast<double>(bytes);
}

void through_stand_in(benchmark::State& state, const Entry& e) {
    const std::string program = rt::program_path(file_of(e).string());
    std::string answer;
    std::size_t copied = 0;
    for (auto _ : state) {
        copied = 0;
        rt::OleObject ole;
        ole.ConnectToNewObject("excel.application");
        rt::ExcelApplication& app = ole.application();
        try {
            app.workbooks().open(program);
            const auto used = app.activesheet().usedrange();
            const std::int32_t last = used.row() + used.rows().count() - 1;
            app.activesheet().range("1:" + std::to_string(last)).cells().copy();
            copied = app.clipboard().size();
            answer = "read";
        } catch (const rt::OleError& error) {
            answer = label(error.what());
        }
        app.quit();
    }
    state.SetLabel(answer);
    state.counters["copied"] = static_cast<double>(copied);
}

// The mail-merge's road for a list: its rows kept as the grid gets them,
// each merged into "尊敬的[A]" as the merge window merges it (the one pass,
// else column by column), its message bounded by four times what the
// preview's column holds (65,534 bytes).
void through_merge(benchmark::State& state, const Entry& e) {
    const std::string native = file_of(e).string();
    std::vector<std::string> placeholders(1);
    for (int c = 0; c < 26; ++c) placeholders.push_back("[" + column_name(c) + "]");
    placeholders.push_back("[]");
    const std::string templ = "尊敬的[A]";
    const merge_template one_pass(templ, placeholders);
    const std::size_t most = 4 * 65534;
    std::string answer;
    for (auto _ : state) {
        std::string error;
        auto book = rt::sheet::Workbook::open(native, error);
        rt::sheet::SheetRows rows;
        if (!book || !rt::sheet::read_rows(*book, book->active_sheet(), rows, error)) {
            answer = label(error);
            continue;
        }
        answer = "merged";
        for (const auto& r : rows.rows) {
            std::vector<std::string_view> cells(placeholders.size());
            for (const auto& c : r.cells)
                if (static_cast<std::size_t>(c.column) < cells.size())
                    cells[static_cast<std::size_t>(c.column)] = c.text;
            std::string message;
            if (one_pass.build(cells, message, most)) continue;
            if (!merge_template::replace_column_by_column(templ, placeholders, cells, most)) {
                answer = "too long";
                break;
            }
        }
    }
    state.SetLabel(answer);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the conversions stand on Qt Core
    for (const auto* list : {&entries(), &whole_file_entries()})
        for (const Entry& e : *list) {
            benchmark::RegisterBenchmark((std::string("Workbook/") + e.name).c_str(),
                                         [&e](benchmark::State& s) { through_workbook(s, e); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
            benchmark::RegisterBenchmark((std::string("StandIn/") + e.name).c_str(),
                                         [&e](benchmark::State& s) { through_stand_in(s, e); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
        }
    for (const Entry& e : entries())
        if (std::string(e.name).rfind("list_of_", 0) == 0)
            benchmark::RegisterBenchmark((std::string("Merge/") + e.name).c_str(),
                                         [&e](benchmark::State& s) { through_merge(s, e); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
