// Lists as the writers clerks use write them, for the tests and benches that
// read them: a customer list saved by LibreOffice, which writes every text
// that mixes Chinese with digits or Latin letters as rich-text runs, one for
// each change of script, each with its format; a column of names partly
// formatted in an office program (the surname red and bold, two or three
// runs); addresses with a phonetic guide on each character, as the office
// program's Chinese build writes them; and values padded with blanks, as one
// writer pads a shared string's index. And the forms of the writers
// programs and scripts use, in the bytes each was seen to write: openpyxl
// (and pandas through it) writes every text inline and every character past
// ASCII as a reference ("&#24352;"); ExcelJS writes a JSON column's quotes
// as "&quot;" in its shared strings, SheetJS in string cells (t="str"); a
// Java tool writing back a sheet it filled through its DOM puts a bare line
// break before each element (the JDK's transformer, INDENT=yes); lxml and
// ElementTree declare a part they write in ASCII, each character past it a
// reference. Each list is its sheet data and shared strings for
// fixtures::write_generated_xlsx (with the change `change` names), and what
// a reader gives back of it: each row's texts from column A on, and its
// line "row: column=text ..." (GBK).
#pragma once

#include "tests/runtime/sheet/workbook_fixtures.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fixtures::lists {

enum class Form {
    libreoffice_customers,
    two_runs,
    three_runs,
    phonetic_guides,
    padded_values,
    openpyxl_messages,
    exceljs_orders,
    sheetjs_orders,
    java_indented_numbers,
    ascii_declared,
};

// The parts' declarations as lxml writes them, in ASCII.
inline void declared_ascii(std::map<std::string, std::string>& parts) {
    for (const char* name : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml"}) {
        std::string& xml = parts[name];
        xml = "<?xml version='1.0' encoding='ASCII'?>\n" + xml.substr(xml.find("?>") + 2);
    }
}

struct List {
    std::string data, shared; // UTF-8
    std::size_t strings = 0;  // the items in shared
    std::vector<std::vector<std::string>> texts;
    std::vector<std::string> rows;
    void (*change)(std::map<std::string, std::string>&) = nullptr; // for fixtures::write_generated_xlsx
};

// UTF-8 text with every character past ASCII a decimal character reference,
// and "&", "<" and ">" escaped, as openpyxl and lxml write a text.
inline std::string referenced(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += b == '&' ? "&amp;" : b == '<' ? "&lt;" : b == '>' ? "&gt;" : std::string(1, text[i]);
            ++i;
            continue;
        }
        const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        unsigned u = b & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) u = u << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += "&#" + std::to_string(u) + ";";
        i += n;
    }
    return out;
}

// UTF-8 text with its quotes as "&quot;", as ExcelJS and SheetJS write one.
inline std::string quoted(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
}

// `n` Chinese characters (GBK) from a pool, the `seed`th run of them.
inline std::string chinese(std::size_t n, std::size_t seed) {
    static const std::string pool = "尊敬的客户您好本店新品上市欢迎光临全场八折优惠活动截止本月底详情请咨询"
                                    "门店电话或关注公众号感谢您一直以来的支持与信任祝您生活愉快工作顺利";
    const std::size_t chars = pool.size() / 2;
    std::string out;
    for (std::size_t k = 0; k < n; ++k) out += pool.substr(2 * ((seed * 7 + k * 13) % chars), 2);
    return out;
}

// A GBK text as LibreOffice writes it: one run for each change between
// Chinese and the rest, each with its font, size and family; a text of one
// script is plain.
inline std::string libreoffice_item(const std::string& gbk) {
    std::vector<std::string> runs;
    std::vector<bool> wide;
    for (std::size_t i = 0; i < gbk.size();) {
        const bool w = static_cast<unsigned char>(gbk[i]) >= 0x80;
        std::size_t j = i;
        while (j < gbk.size() && (static_cast<unsigned char>(gbk[j]) >= 0x80) == w) j += w ? 2 : 1;
        runs.push_back(gbk.substr(i, j - i));
        wide.push_back(w);
        i = j;
    }
    if (runs.size() < 2) return "<si><t xml:space=\"preserve\">" + utf8(gbk) + "</t></si>";
    std::string item = "<si>";
    for (std::size_t k = 0; k < runs.size(); ++k)
        item += "<r><rPr><rFont val=\"" + (wide[k] ? utf8("宋体") : std::string("Arial")) +
                "\"/><sz val=\"10\"/><family val=\"2\"/></rPr><t xml:space=\"preserve\">" + utf8(runs[k]) + "</t></r>";
    return item + "</si>";
}

// GBK runs as an office program writes a partly formatted cell: the first
// red and bold, the others in the cell's own font.
inline std::string partly_formatted_item(const std::vector<std::string>& runs) {
    const std::string font = "<sz val=\"11\"/><rFont val=\"" + utf8("宋体") +
                             "\"/><family val=\"3\"/><charset val=\"134\"/><scheme val=\"minor\"/></rPr>";
    std::string item = "<si>";
    for (std::size_t k = 0; k < runs.size(); ++k)
        item += std::string("<r><rPr>") + (k == 0 ? "<b/><color rgb=\"FFFF0000\"/>" : "<color theme=\"1\"/>") + font +
                "<t>" + utf8(runs[k]) + "</t></r>";
    return item + "</si>";
}

// A GBK text of Chinese characters with a phonetic guide on each, as the
// office program's Chinese build writes a guided name.
inline std::string phonetic_item(const std::string& gbk) {
    std::string item = "<si><t>" + utf8(gbk) + "</t>";
    for (std::size_t c = 0; c < gbk.size() / 2; ++c)
        item += "<rPh sb=\"" + std::to_string(c) + "\" eb=\"" + std::to_string(c + 1) + "\"><t>" +
                (c % 2 ? "jing" : "bei") + "</t></rPh>";
    return item + "<phoneticPr fontId=\"1\" type=\"noConversion\"/></si>";
}

// A cell of a shared string, a number (LibreOffice's t="n"), or nothing.
inline std::string string_cell(const std::string& ref, std::size_t index, const std::string& pad = "") {
    return "<c r=\"" + ref + "\" s=\"0\" t=\"s\"><v>" + pad + std::to_string(index) + pad + "</v></c>";
}
inline std::string number_cell(const std::string& ref, const std::string& number, const std::string& pad = "") {
    return "<c r=\"" + ref + "\" s=\"0\" t=\"n\"><v>" + pad + number + pad + "</v></c>";
}

// `rows` rows of a list of the form from `first_row` on, under a row of
// headings for the customer list; its shared strings follow `first_string`
// others, for a list that follows another in the same sheet.
inline List list_of(Form form, int rows, int first_row = 1, std::size_t first_string = 0) {
    List l;
    const auto add = [&](const std::string& item) {
        l.shared += item;
        return first_string + l.strings++;
    };
    const char* surnames[] = {"张", "王", "李", "赵", "欧阳"};
    const char* given[] = {"伟", "芳", "秀英", "建国"};
    if (form == Form::libreoffice_customers) {
        const char* headings[] = {"序号", "姓名", "手机", "身份证号", "地址", "金额", "日期", "备注"};
        std::string cells, line = std::to_string(first_row) + ":";
        for (int c = 0; c < 8; ++c) {
            cells += string_cell(std::string(1, static_cast<char>('A' + c)) + std::to_string(first_row),
                                 add(libreoffice_item(headings[c])));
            line += " " + std::to_string(c + 1) + "=" + headings[c];
        }
        l.data += "<row r=\"" + std::to_string(first_row) + "\">" + cells + "</row>";
        l.texts.push_back(std::vector<std::string>(std::begin(headings), std::end(headings)));
        l.rows.push_back(line);
    }
    for (int i = 0; i < rows; ++i) {
        const int r = first_row + i + (form == Form::libreoffice_customers ? 1 : 0);
        const std::string n = std::to_string(r), k = std::to_string(i);
        const std::string name = std::string(surnames[i % 5]) + given[i % 4];
        std::vector<std::string> texts;
        std::string cells;
        switch (form) {
        case Form::libreoffice_customers: {
            const std::string address = "北京市海淀区中关村大街" + std::to_string(i % 300 + 1) + "号院" +
                                        std::to_string(i % 9 + 1) + "楼" + std::to_string(i % 30 + 1) + "0" +
                                        std::to_string(i % 4 + 1) + "室";
            texts = {std::to_string(i + 1),
                     name,
                     std::to_string(13800138000LL + i),
                     "1101051980" + std::to_string(1000 + i % 9000) + "10" + std::to_string(i % 10) + "X",
                     address,
                     std::to_string(100 + i % 900) + ".5",
                     "2024年" + std::to_string(i % 12 + 1) + "月" + std::to_string(i % 28 + 1) + "日",
                     i % 3 ? "VIP客户" + k : std::string("老客户")};
            for (int c = 0; c < 8; ++c) {
                const std::string ref = std::string(1, static_cast<char>('A' + c)) + n;
                cells += c == 0 || c == 2 || c == 5 ? number_cell(ref, texts[c])
                                                    : string_cell(ref, add(libreoffice_item(texts[c])));
            }
            break;
        }
        case Form::two_runs:
        case Form::three_runs: {
            std::vector<std::string> runs = {surnames[i % 5], given[i % 4]};
            if (form == Form::three_runs) runs.push_back("（" + k + "）");
            texts = {runs[0] + runs[1] + (runs.size() > 2 ? runs[2] : "")};
            cells = string_cell("A" + n, add(partly_formatted_item(runs)));
            break;
        }
        case Form::phonetic_guides: {
            texts = {"北京市海淀区中关村大街南一条东二巷" + std::string(surnames[i % 4]) + given[i % 4] + "家"};
            cells = string_cell("A" + n, add(phonetic_item(texts[0])));
            break;
        }
        case Form::openpyxl_messages:
        case Form::ascii_declared: {
            // 序号 姓名 手机 短信内容 备注: a message of 35 to 70 characters, a remark of 60 to 120.
            texts = {std::to_string(i + 1), name, std::to_string(13800138000LL + i),
                     "尊敬的" + std::string(surnames[i % 5]) + "先生，" +
                         chinese(static_cast<std::size_t>(24 + i % 36), static_cast<std::size_t>(i)) + "。回T退订",
                     chinese(static_cast<std::size_t>(60 + i % 61), static_cast<std::size_t>(i) + 1)};
            const auto inline_cell = [](const std::string& ref, const std::string& gbk) {
                return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + referenced(utf8(gbk)) + "</t></is></c>";
            };
            cells = "<c r=\"A" + n + "\" t=\"n\"><v>" + texts[0] + "</v></c>";
            for (int c = 1; c < 5; ++c) cells += inline_cell(std::string(1, static_cast<char>('A' + c)) + n, texts[c]);
            if (form == Form::ascii_declared) l.change = declared_ascii;
            break;
        }
        case Form::exceljs_orders:
        case Form::sheetjs_orders: {
            // 订单号 客户 明细, the items a JSON text.
            texts = {"SO" + std::to_string(100000 + i), name,
                     "{\"sku\":\"A" + k + "\",\"qty\":" + std::to_string(i % 9 + 1) +
                         ",\"name\":\"\",\"opt\":{\"c\":\"r\",\"s\":\"M\"}}"};
            for (int c = 0; c < 3; ++c) {
                const std::string ref = std::string(1, static_cast<char>('A' + c)) + n;
                cells += form == Form::exceljs_orders
                             ? "<c r=\"" + ref + "\" t=\"s\"><v>" +
                                   std::to_string(add("<si><t>" + quoted(utf8(texts[c])) + "</t></si>")) + "</v></c>"
                             : "<c r=\"" + ref + "\" t=\"str\"><v>" + quoted(utf8(texts[c])) + "</v></c>";
            }
            break;
        }
        case Form::java_indented_numbers:
            // 27 columns of one-digit numbers, a line break before each element.
            for (int c = 0; c < 27; ++c) {
                texts.push_back(std::to_string((i + c) % 10));
                const std::string column = c < 26 ? std::string(1, static_cast<char>('A' + c)) : std::string("AA");
                cells += "\n<c r=\"" + column + n + "\" t=\"n\">\n<v>" + texts.back() + "</v>\n</c>";
            }
            l.data += "\n<row r=\"" + n + "\">" + cells + "\n</row>";
            cells.clear();
            break;
        case Form::padded_values:
            texts = {name + k, std::to_string(13800138000LL + i), "TRUE"};
            cells = string_cell("A" + n, add("<si><t>" + utf8(texts[0]) + "</t></si>"), i % 2 ? " " : "\n") +
                    number_cell("B" + n, texts[1], i % 2 ? " " : "\t") + "<c r=\"C" + n + "\" t=\"b\"><v> 1 </v></c>";
            break;
        }
        if (form != Form::java_indented_numbers) l.data += "<row r=\"" + n + "\">" + cells + "</row>";
        std::string line = n + ":";
        for (std::size_t c = 0; c < texts.size(); ++c) line += " " + std::to_string(c + 1) + "=" + texts[c];
        l.rows.push_back(line);
        l.texts.push_back(texts);
    }
    return l;
}

} // namespace fixtures::lists
