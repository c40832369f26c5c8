/*
 * Resolves the references libxml2 leaves in attribute values, runs a part's parse and settles what
 * it spent, and answers name and namespace questions for the states.
 */
#include "runtime/sheet/xlsx/xlsx_sax.h"

#include "runtime/sheet/xlsx/xlsx_value_text.h"

#include <cstring>

namespace rt::sheet::xlsx {

namespace {

// The reference at the start of s ("&#38;", "&#x26;", "&amp;" ...): the
// character it stands for and its length; false when none stands there.
bool reference_at(std::string_view s, unsigned& u, std::size_t& length) {
    // The search starts past the '&'. The longest reference meant, "&#1114111;", has its ';' at 9.
    const std::size_t semi = s.find(';', 1);
    if (semi == std::string_view::npos || semi > 10) return false;
    const std::string_view name = s.substr(1, semi - 1);
    length = semi + 1;
    static constexpr std::pair<std::string_view, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [n, c] : named)
        if (name == n) {
            u = static_cast<unsigned char>(c);
            return true;
        }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    u = 0;
    for (char c : digits) {
        const int d = c >= '0' && c <= '9'          ? c - '0'
                      : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                    : -1;
        if (d < 0) return false;
        u = u * (hex ? 16 : 10) + static_cast<unsigned>(d);
        // Checked after each digit, so u never grows past a few digits beyond the limit.
        if (u > 0x10FFFF) return false;
    }
    // Zero and the surrogates are refused and stay as written.
    return u != 0 && (u < 0xD800 || u > 0xDFFF);
}

} // namespace

std::string_view resolved(std::string_view raw, std::size_t amp, std::string& scratch) {
    // amp is the first '&', so everything before it is copied as is.
    scratch.assign(raw.substr(0, amp));
    while (amp < raw.size()) {
        unsigned u;
        std::size_t length;
        // An '&' that starts no reference is kept literally, so "&#;" stays "&#;".
        if (raw[amp] == '&' && reference_at(raw.substr(amp), u, length)) {
            char utf8[4];
            scratch.append(utf8, utf8_of(u, utf8));
            amp += length;
        } else {
            scratch += raw[amp++];
        }
    }
    return scratch;
}

bool SaxParser::run() {
    xmlParseDocument(context());
    // What this part walked is taken from what the whole open or read has left.
    guard_.events_left -= walked();
    // The input asks the name table between pieces; the last piece's names
    // are asked here.
    if (!names_within_input() || failed() || input_.failed()) return false;
    return input_.finish();
}

bool is(const xmlChar* local, const char* name) { return std::strcmp(reinterpret_cast<const char*>(local), name) == 0; }

std::string_view attr_named(const xmlChar** attributes, int nb_attributes, const char* local, std::string& scratch,
                            bool prefixed) {
    for (int i = 0; i < nb_attributes; ++i)
        if (is(attributes[5 * i], local) && (!prefixed || attributes[5 * i + 2]))
            return attr_value(attributes, i, scratch);
    return {};
}

bool in_main_namespace(const xmlChar* uri) {
    // A null URI means no namespace, which is accepted.
    return !uri || is(uri, "http://schemas.openxmlformats.org/spreadsheetml/2006/main") ||
           is(uri, "http://purl.oclc.org/ooxml/spreadsheetml/main");
}

} // namespace rt::sheet::xlsx
