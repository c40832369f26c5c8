#include "runtime/xml_declaration.h"

#include <algorithm>
#include <cstring>

namespace rt {

namespace {

// A byte-order mark and the bound in the widest units.
constexpr std::size_t max_head_bytes = 4 + 4 * xml_max_declaration_chars;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the declared encoding is the one the text's form tells, so that
// the parser reads it as the bytes the counts ran over: UTF-8 as it is,
// ASCII (lxml and ElementTree declare it) through libxml2's own decoder,
// which hands each byte on as it is and fails at the first past 0x7F, and
// UTF-16 in the byte order of its mark (or its first unit) by its own
// decoder, which a name of the other order would replace.
bool agrees(std::string name, std::size_t width, std::size_t low) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (width == 1) return name == "UTF-8" || name == "UTF8" || name == "ASCII" || name == "US-ASCII";
    return name == "UTF-16" || name == "UTF16" || name == (low == 0 ? "UTF-16LE" : "UTF-16BE");
}

} // namespace

bool XmlDeclaration::feed(std::string_view bytes) {
    if (state_ == State::reading) {
        head_.append(bytes.data(), std::min(bytes.size(), max_head_bytes - head_.size()));
        decide(head_.size() == max_head_bytes);
        if (state_ != State::reading) head_ = std::string();
    }
    return state_ != State::refused;
}

std::size_t XmlDeclaration::units() const { return head_.size() < skip_ ? 0 : (head_.size() - skip_) / width_; }

char XmlDeclaration::at(std::size_t i) const {
    const auto* unit = reinterpret_cast<const unsigned char*>(head_.data() + skip_ + i * width_);
    if (ebcdic_) {
        // The few characters a declaration's bounds are told by.
        static constexpr std::pair<unsigned char, char> ebcdic[] = {
            {0x4C, '<'}, {0x6F, '?'}, {0xA7, 'x'},  {0x94, 'm'},  {0x93, 'l'},
            {0x6E, '>'}, {0x40, ' '}, {0x05, '\t'}, {0x25, '\n'}, {0x0D, '\r'}};
        for (const auto& [b, c] : ebcdic)
            if (unit[0] == b) return c;
        return '\x80';
    }
    for (std::size_t k = 0; k < width_; ++k)
        if (k != low_ && unit[k] != 0) return '\x80';
    return unit[low_] < 0x80 ? static_cast<char>(unit[low_]) : '\x80';
}

void XmlDeclaration::decide(bool full) {
    if (head_.size() < 4) return;
    // The form, told from the first four bytes as the parser tells it.
    unsigned char b[4] = {};
    std::memcpy(b, head_.data(), 4);
    const auto is = [&b](std::initializer_list<unsigned char> bytes) {
        return std::equal(bytes.begin(), bytes.end(), b);
    };
    if (is({0, 0, 0, 0x3C})) width_ = 4, low_ = 3;
    else if (is({0x3C, 0, 0, 0})) width_ = 4, low_ = 0;
    else if (is({0, 0, 0x3C, 0})) width_ = 4, low_ = 2;
    else if (is({0, 0x3C, 0, 0})) width_ = 4, low_ = 1;
    else if (is({0x4C, 0x6F, 0xA7, 0x94})) ebcdic_ = true;
    else if (is({0x3C, 0, 0x3F, 0})) width_ = 2, low_ = 0;
    else if (is({0, 0x3C, 0, 0x3F})) width_ = 2, low_ = 1;
    else if (is({0xEF, 0xBB, 0xBF})) skip_ = 3;
    else if (is({0xFE, 0xFF})) width_ = 2, low_ = 1, skip_ = 2;
    else if (is({0xFF, 0xFE})) width_ = 2, low_ = 0, skip_ = 2;
    other_ = width_ == 4 || ebcdic_;

    // "<?xml" and a blank begin a declaration; anything else is none.
    if (units() < 6) {
        if (full) state_ = State::done;
        return;
    }
    constexpr std::string_view opening = "<?xml";
    for (std::size_t i = 0; i < opening.size(); ++i)
        if (at(i) != opening[i]) {
            state_ = State::done;
            return;
        }
    if (!blank(at(5))) {
        state_ = State::done;
        return;
    }
    const std::size_t seen = std::min(units(), xml_max_declaration_chars);
    for (std::size_t i = 6; i < seen; ++i)
        if (at(i) == '>') {
            judge_encoding(i);
            state_ = State::done;
            return;
        }
    if (seen == xml_max_declaration_chars || full) state_ = State::refused;
}

// The encoding the declaration names, if any, up to its end at `end`.
void XmlDeclaration::judge_encoding(std::size_t end) {
    std::string text;
    for (std::size_t i = 0; i < end; ++i) text += at(i);
    constexpr std::string_view keyword = "encoding";
    std::size_t i = text.find(keyword);
    if (i == std::string::npos) return;
    i += keyword.size();
    while (i < end && blank(text[i])) ++i;
    if (i == end || text[i++] != '=') return;
    while (i < end && blank(text[i])) ++i;
    if (i == end || (text[i] != '"' && text[i] != '\'')) return;
    const std::size_t close = text.find(text[i], i + 1);
    if (close == std::string::npos) return;
    if (!agrees(text.substr(i + 1, close - i - 1), width_, low_)) other_ = true;
}

} // namespace rt
