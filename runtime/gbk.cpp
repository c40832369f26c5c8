#include "runtime/gbk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <memory>
#include <string>

namespace rt {
namespace {

enum class Input { gbk, single, utf8, utf16le, utf16be };

// Bytes to pass over at an unusable character at the start of `s`: the whole
// character, and never a byte that starts the next one, so that a tab or a
// line break after a broken character survives.
std::size_t unusable_length(std::string_view s, Input kind) {
    switch (kind) {
    case Input::gbk: return char_len_at(s, 0); // a lead byte takes its trail byte, never an ASCII byte
    case Input::single: return 1;
    case Input::utf8: {
        const unsigned char c = static_cast<unsigned char>(s[0]);
        const std::size_t want = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        std::size_t n = 1;
        while (n < want && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) ++n;
        return n;
    }
    case Input::utf16le:
    case Input::utf16be: {
        if (s.size() < 2) return s.size();
        const auto unit = [&](std::size_t i) {
            const auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
            return kind == Input::utf16le ? (b << 8 | a) : (a << 8 | b);
        };
        const int u = unit(0);
        if (u >= 0xD800 && u <= 0xDBFF && s.size() >= 4) {
            const int low = unit(2);
            if (low >= 0xDC00 && low <= 0xDFFF) return 4; // a pair: one character
        }
        return 2;
    }
    }
    return 1;
}

// Every byte below 0x80: ASCII, which the 8-bit encodings here all write
// alike, is its own conversion. It is the common case (numbers, keys, XML
// names), and needs no converter.
bool plain_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// iconv descriptors are not thread-safe; one per thread and direction.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input; an unconvertible character, or a sequence
    // that is no character of the input encoding, is skipped and
    // `replacement` written in its place.
    std::string run(std::string_view in, std::string_view replacement, Input kind) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 8);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[4096];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one unusable character and mark it.
            const std::size_t skip = unusable_length(std::string_view(src, left), kind);
            src += skip;
            left -= skip;
            out.append(replacement);
        }
        return out;
    }

    // One character alone into `out`, which has room for four bytes; its
    // length, or 0 when the converter refuses it.
    std::size_t one(std::string_view in, char* out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size(), room = 4;
        char* dst = out;
        if (iconv(cd_, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) || left != 0) return 0;
        return static_cast<std::size_t>(dst - out);
    }

private:
    iconv_t cd_;
};

// UTF-8 into GBK through a table of what the converter gives each character
// of the Basic Multilingual Plane, filled a page of 256 characters at a time
// as text needs them. iconv takes tens of nanoseconds a character, which a
// workbook's shared strings feel (bench/mailmerge_bench BM_SheetReaderOnly);
// a look-up takes a few. Whatever the table does not hold (a broken
// sequence, a character GBK lacks, one outside the plane) goes to the
// converter, which marks it as it always has.
class Utf8ToGbk {
public:
    explicit Utf8ToGbk(Converter& converter) : converter_(converter) {}

    // Converts `in` from its start while each character is ASCII or in the
    // table, writing at `w`, which has room for as many bytes as `in` holds
    // (GBK is never longer than UTF-8); the bytes taken.
    std::size_t convert(std::string_view in, char*& w) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
        const auto follows = [&](std::size_t i) { return i < in.size() && (byte(i) & 0xC0) == 0x80; };
        std::size_t i = 0;
        while (i < in.size()) {
            const unsigned char c = byte(i);
            if (c < 0x80) {
                *w++ = static_cast<char>(c);
                ++i;
                continue;
            }
            unsigned u;
            std::size_t n;
            if (c >= 0xC2 && c <= 0xDF && follows(i + 1)) {
                u = (c & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
                n = 2;
            } else if (c >= 0xE0 && c <= 0xEF && follows(i + 1) && follows(i + 2)) {
                u = (c & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
                n = 3;
                if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF)) break; // overlong, or a surrogate
            } else {
                break;
            }
            const std::uint16_t code = page_of(u >> 8)[u & 0xFF];
            if (code == 0) break;
            if (code > 0xFF) *w++ = static_cast<char>(code >> 8);
            *w++ = static_cast<char>(code & 0xFF);
            i += n;
        }
        return i;
    }

private:
    // Each character's GBK bytes (the first in the high byte when there are
    // two), or 0 for the converter to answer.
    using Page = std::array<std::uint16_t, 256>;

    const Page& page_of(unsigned high) {
        std::unique_ptr<Page>& page = pages_[high];
        if (!page) {
            page = std::make_unique<Page>();
            for (unsigned low = 0; low < 256; ++low) (*page)[low] = code_of(high << 8 | low);
        }
        return *page;
    }

    std::uint16_t code_of(unsigned u) {
        if (u < 0x80 || (u >= 0xD800 && u <= 0xDFFF)) return 0;
        char utf8[3];
        std::size_t n;
        if (u < 0x800) {
            utf8[0] = static_cast<char>(0xC0 | u >> 6);
            utf8[1] = static_cast<char>(0x80 | (u & 0x3F));
            n = 2;
        } else {
            utf8[0] = static_cast<char>(0xE0 | u >> 12);
            utf8[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
            utf8[2] = static_cast<char>(0x80 | (u & 0x3F));
            n = 3;
        }
        char gbk[4];
        const std::size_t m = converter_.one(std::string_view(utf8, n), gbk);
        const auto b = [&](int i) { return static_cast<std::uint16_t>(static_cast<unsigned char>(gbk[i])); };
        if (m == 1 && b(0) != 0) return b(0);
        if (m == 2 && b(0) != 0) return static_cast<std::uint16_t>(b(0) << 8 | b(1));
        return 0;
    }

    Converter& converter_;
    std::array<std::unique_ptr<Page>, 256> pages_;
};

} // namespace

std::string gbk_to_utf8(std::string_view gbk) {
    if (plain_ascii(gbk)) return std::string(gbk);
    thread_local Converter c("UTF-8", "CP936");
    return c.run(gbk, "\xEF\xBF\xBD", Input::gbk);
}

std::string utf8_to_gbk(std::string_view utf8) { return utf8_to_gbk(utf8, "?"); }

std::string utf8_to_gbk(std::string_view utf8, std::string_view unheld) {
    if (plain_ascii(utf8)) return std::string(utf8);
    thread_local Converter c("CP936", "UTF-8");
    thread_local Utf8ToGbk table(c);
    // Written in place, the room made once: GBK is never longer than UTF-8,
    // and only what the converter answers for a refused character (the mark
    // `unheld`) can be longer than the character.
    std::string out(utf8.size(), '\0');
    char* w = out.data();
    std::size_t at = 0;
    while ((at += table.convert(utf8.substr(at), w)) < utf8.size()) {
        // What the table lacks goes to the converter one character at a
        // time: handed the rest of the text, glibc's converter goes over
        // all of it again for every character it refuses.
        const std::size_t n = unusable_length(utf8.substr(at), Input::utf8);
        const std::string answer = c.run(utf8.substr(at, n), unheld, Input::utf8);
        at += n;
        const std::size_t used = static_cast<std::size_t>(w - out.data());
        out.resize(std::max(out.size(), used + answer.size() + (utf8.size() - at)));
        w = std::copy(answer.begin(), answer.end(), out.data() + used);
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
    return out;
}

std::string utf16_to_gbk(std::string_view utf16, ByteOrder order, std::string_view unheld) {
    if (order == ByteOrder::little) {
        thread_local Converter c("CP936", "UTF-16LE");
        return c.run(utf16, unheld, Input::utf16le);
    }
    thread_local Converter c("CP936", "UTF-16BE");
    return c.run(utf16, unheld, Input::utf16be);
}

std::string utf16_to_utf8(std::string_view utf16, ByteOrder order, std::string_view unheld) {
    if (order == ByteOrder::little) {
        thread_local Converter c("UTF-8", "UTF-16LE");
        return c.run(utf16, unheld, Input::utf16le);
    }
    thread_local Converter c("UTF-8", "UTF-16BE");
    return c.run(utf16, unheld, Input::utf16be);
}

namespace {

// The converter's name of a Windows code page: most are "CP" and the number.
std::string codepage_name(unsigned codepage) {
    switch (codepage) {
    case 367: return "ASCII";
    case 1200: return "CP1252"; // UTF-16, which no 8-bit text is
    case 10000:
    case 32768: return "MACINTOSH";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: return "CP" + std::to_string(codepage);
    }
}

} // namespace

std::string codepage_to_utf8(std::string_view bytes, unsigned codepage, std::string_view unheld) {
    if (plain_ascii(bytes)) return std::string(bytes);
    // The converter of the last code page asked for is kept: a workbook's
    // texts share one, and a run of workbooks holds no more than one.
    thread_local unsigned kept = 0;
    thread_local std::unique_ptr<Converter> c;
    if (!c || kept != codepage) {
        c = std::make_unique<Converter>("UTF-8", codepage_name(codepage).c_str());
        if (!c->usable()) c = std::make_unique<Converter>("UTF-8", "CP1252");
        kept = codepage;
    }
    // Where an unusable character ends: the double-byte code pages pair a
    // lead and a trail byte as GBK does.
    const bool double_byte =
        codepage == 932 || codepage == 936 || codepage == 949 || codepage == 950 || codepage == 1361;
    return c->run(bytes, unheld, codepage == 65001 ? Input::utf8 : double_byte ? Input::gbk : Input::single);
}

std::string gb18030_to_utf8(std::string_view gb) {
    if (plain_ascii(gb)) return std::string(gb);
    thread_local Converter c("UTF-8", "GB18030");
    return c.run(gb, "\xEF\xBF\xBD", Input::gbk);
}

std::string utf8_to_gb18030(std::string_view utf8) {
    if (plain_ascii(utf8)) return std::string(utf8);
    thread_local Converter c("GB18030", "UTF-8");
    return c.run(utf8, "?", Input::utf8);
}

} // namespace rt
