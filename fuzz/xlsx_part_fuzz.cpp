// One part of an .xlsx from anyone, in a workbook whose other parts are
// sound: the first byte chooses the part (the sheet, the shared strings,
// the styles, the workbook, or the workbook's relationships), the rest is
// its XML. The workbook is opened and its sheet read in both cell modes, so
// every byte reaches the attribute count, the SAX2 handlers and the cell
// texts, and its first sheet is kept as the mail-merge keeps it, so that
// rows and cells out of order are sorted. Rows come within bounds, each
// row's cells in column order, none empty; what is kept is in row order or
// nothing at all; a refusal always says why.
#include "fuzz/fuzz_support.h"
#include "fuzz/sheet_checks.h"
#include "runtime/sheet/spreadsheet.h"

#include <minizip/zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string ns = "http://schemas.openxmlformats.org/";

std::map<std::string, std::string> sound_parts() {
    std::map<std::string, std::string> p;
    p["[Content_Types].xml"] = "<Types xmlns=\"" + ns + "package/2006/content-types\"/>";
    p["_rels/.rels"] =
        "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
        "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    p["xl/_rels/workbook.xml.rels"] = "<Relationships xmlns=\"" + ns +
                                      "package/2006/relationships\">"
                                      "<Relationship Id=\"rId1\" Type=\"" +
                                      ns +
                                      "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                      "<Relationship Id=\"rId2\" Type=\"" +
                                      ns +
                                      "officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                                      "<Relationship Id=\"rId3\" Type=\"" +
                                      ns +
                                      "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                      "</Relationships>";
    p["xl/workbook.xml"] = "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + ns +
                           "officeDocument/2006/relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
                           "</sheets></workbook>";
    p["xl/styles.xml"] =
        "<styleSheet xmlns=\"" + ns +
        "spreadsheetml/2006/main\"><numFmts><numFmt numFmtId=\"164\" "
        "formatCode=\"0.00;[Red]-0.00;&quot;zero&quot;;@&quot;!&quot;\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
        "<xf numFmtId=\"164\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    p["xl/sharedStrings.xml"] =
        "<sst xmlns=\"" + ns + "spreadsheetml/2006/main\"><si><t>a</t></si><si><t>b</t></si></sst>";
    p["xl/worksheets/sheet1.xml"] = "<worksheet xmlns=\"" + ns +
                                    "spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
                                    "<c t=\"s\"><v>1</v></c><c s=\"1\"><v>-2.5</v></c><c s=\"2\"><v>45292</v></c></row>"
                                    "</sheetData></worksheet>";
    return p;
}

void write_zip(const std::string& file, const std::map<std::string, std::string>& parts) {
    zipFile z = zipOpen64(file.c_str(), 0);
    if (!z) std::abort();
    for (const auto& [name, data] : parts) {
        zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
                            0); // stored: no time spent deflating
        zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

void read_all(const std::string& file, rt::sheet::CellText mode) {
    std::string error;
    std::unique_ptr<rt::sheet::Workbook> book = rt::sheet::Workbook::open(file, error, mode);
    if (!book) {
        if (error.empty()) std::abort();
        return;
    }
    const int sheets = static_cast<int>(book->sheet_names().size());
    if (sheets > 0 && (book->active_sheet() < 0 || book->active_sheet() >= sheets)) std::abort();
    for (int s = 0; s < sheets && s < 4; ++s) {
        const bool ok = book->read(
            s,
            [&](std::int32_t row, const std::vector<rt::sheet::CellView>& cells) {
                fuzzing::check_row(row, cells);
                return true;
            },
            error);
        if (!ok && error.empty()) std::abort();
    }
    if (sheets == 0) return;
    rt::sheet::SheetRows kept;
    const bool ok = rt::sheet::read_rows(*book, 0, kept, error);
    fuzzing::check_kept(ok, kept, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const names[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                        "xl/workbook.xml", "xl/_rels/workbook.xml.rels"};
    static const std::string file = (fuzzing::scratch() / "part.xlsx").string();
    std::map<std::string, std::string> parts = sound_parts();
    parts[names[data[0] % 5]] = std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    write_zip(file, parts);
    read_all(file, rt::sheet::CellText::value);
    read_all(file, rt::sheet::CellText::shown);
    return 0;
}
