// The head of an XML text, weighed before libxml2 sees it: the form its
// bytes take and its XML declaration.
//
// The parser holds a declaration's version number and encoding name whole,
// however long they are, and reports nothing until the declaration ends:
// a version of 500 MiB holds it for seconds and some 2 GB. Neither may hold
// a ">", so a declaration whose first ">" comes within
// xml_max_declaration_chars characters holds no more; past that the text
// is refused. Real declarations are under a hundred characters.
//
// The encoding is told too, for a reader that takes UTF-8 and UTF-16 alone
// (and ASCII, which is UTF-8 to the count):
// a text in any other (told by its first bytes to be UCS-4 or EBCDIC, or
// declared in another, or whose declaration names another byte order than
// its form) goes through a converter before the parser reads it, so that
// a count run over its bytes sees another text than the parser.
//
// The form is told from the first bytes as the parser tells it: a
// byte-order mark, or "<" and "?" in 16 or 32-bit units, or EBCDIC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rt {

inline constexpr std::size_t xml_max_declaration_chars = 1024;

class XmlDeclaration {
public:
    // The next bytes of the text; false once the declaration has run past
    // its bound, and from then on.
    bool feed(std::string_view bytes);
    bool refused() const { return state_ == State::refused; }
    // Whether the head has told the text to be neither UTF-8 nor UTF-16, or
    // to be in one form and declared in another; from then on.
    bool other_encoding() const { return other_; }

private:
    enum class State : std::uint8_t { reading, done, refused };

    void decide(bool full);
    // The character at unit `i` past the byte-order mark, as ASCII; 0x80
    // for anything else.
    char at(std::size_t i) const;
    std::size_t units() const;
    void judge_encoding(std::size_t end);

    std::string head_; // the first bytes, up to what the bound needs
    State state_ = State::reading;
    bool other_ = false;
    bool ebcdic_ = false;
    std::size_t skip_ = 0;  // bytes of the byte-order mark
    std::size_t width_ = 1; // bytes of one unit
    std::size_t low_ = 0;   // where in a unit its ASCII byte lies
};

} // namespace rt
