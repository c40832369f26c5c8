#include "runtime/xml_attributes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rt {

namespace {

constexpr std::string_view comment_open = "--";    // after "<!"
constexpr std::string_view cdata_open = "[CDATA["; // after "<!"

} // namespace

bool XmlAttributeCount::feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && !exceeded_) {
        if (width_ == Width::bytes) {
            feed_bytes(bytes.substr(i));
            break;
        }
        if (width_ != Width::unknown && pending_ < 0 && bytes.size() - i >= 2) {
            feed_units(bytes.substr(i));
            break;
        }
        step(bytes[i++]);
    }
    return !exceeded_;
}

// 16-bit text, each unit narrowed to the byte the rules read it as (its
// character when ASCII, else 0x80) and the bytes read as byte-wide text
// is: a part of UTF-16 is as large as one of UTF-8
// (bench/hostile_workbooks_bench every_byte_cap_filled_with_comments_in_UTF-16).
// A byte left over waits for the next piece.
void XmlAttributeCount::feed_units(std::string_view bytes) {
    const std::size_t n = bytes.size() / 2;
    narrowed_.resize(n);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t low = width_ == Width::utf16le ? 0 : 1;
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned char lo = p[2 * k + low], hi = p[2 * k + 1 - low];
        narrowed_[k] = hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '\x80';
    }
    feed_bytes(narrowed_);
    if (bytes.size() % 2 != 0) pending_ = static_cast<unsigned char>(bytes.back());
}

// Byte-wide text, most of which is start tags, end tags and character data
// (a .xlsx sheet of many megabytes goes through this before the parser:
// bench/mailmerge_bench BM_SheetReaderOnly). The rules are followed byte by
// byte up to the first "<" that opens markup and from the last "<" on; in
// between, a "<" always opens markup unless a section, instruction or
// declaration begins, so when none begins there and no stretch between two
// "<" holds more "=" than the limit, no start tag there can pass it, and the
// last "<" leaves the count just after a "<". Otherwise the rules read the
// stretch too.
void XmlAttributeCount::feed_bytes(std::string_view bytes) {
    std::size_t i = skim(bytes, 0, true);
    if (i < bytes.size() && !exceeded_ && state_ == State::open) {
        const void* last = memrchr(bytes.data() + i, '<', bytes.size() - i);
        if (last) {
            const std::size_t z = static_cast<std::size_t>(static_cast<const char*>(last) - bytes.data());
            if (plain(bytes.data(), i, z)) i = z + 1; // the state is open, as after the first
        }
    }
    if (i < bytes.size() && !exceeded_) skim(bytes, i, false);
}

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highs = 0x8080808080808080ULL;

// The high bit of each byte of x that equals c, and no other bit.
std::uint64_t bytes_equal(std::uint64_t x, unsigned char c) {
    const std::uint64_t t = x ^ (ones * c);
    return ~(((t & ~highs) + ~highs) | t) & highs;
}

} // namespace

// Whether [from, to), which follows a "<", begins no section, instruction
// or declaration, holds no "&" (a reference in a value is counted byte by
// byte, where the rules know whether it is in one) and has no stretch
// between two "<" of more "=" than the limit. Read in blocks of 64 bytes, sixteen bytes at a time where the
// processor has SSE2 and eight elsewhere: the "=" of the blocks a stretch
// touches bound its own, so the answer errs only towards reading a stretch
// by the rules.
bool XmlAttributeCount::plain(const char* p, std::size_t from, std::size_t to) const {
    std::size_t running = 0;
    std::size_t k = from;
    unsigned after_lt = 1; // whether the byte before k is a "<"; the one before from is
    // One block's "=" and whether it holds a "<": false past the limit.
    const auto block_ends = [&running, this](std::size_t equals, bool opens) {
        running += equals;
        if (running > limit_) return false;
        if (opens) running = equals;
        return true;
    };
#if defined(__SSE2__)
    const __m128i lt_c = _mm_set1_epi8('<'), eq_c = _mm_set1_epi8('='), bang_c = _mm_set1_epi8('!'),
                  question_c = _mm_set1_epi8('?'), amp_c = _mm_set1_epi8('&');
    for (; to - k >= 64; k += 64) {
        __m128i equals = _mm_setzero_si128(); // per byte lane, up to four
        unsigned opens = 0;
        for (std::size_t part = 0; part < 64; part += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + part));
            const auto lt = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lt_c)));
            const auto sign = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, bang_c), _mm_cmpeq_epi8(v, question_c))));
            if ((((lt << 1) | after_lt) & sign) || _mm_movemask_epi8(_mm_cmpeq_epi8(v, amp_c))) return false;
            after_lt = lt >> 15;
            opens |= lt;
            equals = _mm_sub_epi8(equals, _mm_cmpeq_epi8(v, eq_c));
        }
        const __m128i sums = _mm_sad_epu8(equals, _mm_setzero_si128());
        const auto count =
            static_cast<std::size_t>(_mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        if (!block_ends(count, opens != 0)) return false;
    }
#endif
    for (; k < to; k += 64) {
        const std::size_t end = to - k < 64 ? to : k + 64;
        std::size_t count = 0;
        bool opens = false;
        for (std::size_t w = k; w < end; w += 8) {
            std::uint64_t x = 0;
            std::memcpy(&x, p + w, end - w < 8 ? end - w : 8);
            if (end - w < 8) x |= ~std::uint64_t{0} << (8 * (end - w)) & (ones * 0x20); // past the end: blanks
            const std::uint64_t lt = bytes_equal(x, '<');
            if ((lt << 8 | std::uint64_t{after_lt} << 7) & (bytes_equal(x, '!') | bytes_equal(x, '?')) ||
                bytes_equal(x, '&'))
                return false;
            after_lt = static_cast<unsigned>(lt >> 63);
            opens = opens || lt != 0;
            count += static_cast<std::size_t>((bytes_equal(x, '=') >> 7) * ones >> 56); // one per byte that matched
        }
        if (!block_ends(count, opens)) return false;
    }
    return true;
}

// The rules byte by byte from i on; with `to_open`, only up to and with the
// first "<" that opens markup outside a section. Where the text is, the
// states of start tags, quoted values, end tags and character data are read
// in this loop with their place kept in locals; every other state hands its
// byte to unit(). Where it stopped.
std::size_t XmlAttributeCount::skim(std::string_view bytes, std::size_t i, bool to_open) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    State state = state_;
    std::size_t count = count_;
    char quote = quote_;
    for (; i < n; ++i) {
        const char c = p[i];
        bool other_state = false;
        switch (state) {
        case State::text:
            if (c == '<') state = State::open;
            break;
        case State::quoted:
            if (c == quote) state = State::tag;
            else if (c == '<') state = State::open; // shadow_ is none outside sections
            else if (c == '&') ++references_;
            break;
        case State::open:
            if (c == '/') {
                state = State::other;
                quote = '/';
                break;
            }
            if (c == '<' || c == '!' || c == '?') {
                other_state = true;
                break;
            }
            state = State::tag;
            count = 0;
            [[fallthrough]];
        case State::tag:
            if (c == '=') {
                if (++count > limit_) {
                    count_ = count;
                    exceeded_ = true;
                    return i + 1;
                }
            } else if (c == '"' || c == '\'') {
                quote = c;
                state = State::quoted;
            } else if (c == '>') {
                state = State::text;
            } else if (c == '<') {
                state = State::open;
            }
            break;
        case State::other:
            if (quote != '/') {
                if (const std::size_t j = passed_over(p, i, n, state); j > i) {
                    i = j - 1;
                    continue;
                }
                other_state = true;
            } else if (c == '>') {
                state = State::text;
            } else if (c == '<') {
                state = State::open;
            }
            break;
        case State::comment:
        case State::cdata:
        case State::declaration:
            if (const std::size_t j = passed_over(p, i, n, state); j > i) {
                i = j - 1;
                continue;
            }
            other_state = true;
            break;
        default: other_state = true; break;
        }
        if (other_state) {
            state_ = state;
            count_ = count;
            quote_ = quote;
            unit(c);
            state = state_;
            count = count_;
            quote = quote_;
            if (exceeded_) return i + 1;
        }
        if (to_open && c == '<' && state == State::open && shadow_ == Shadow::none) {
            ++i;
            break;
        }
    }
    state_ = state;
    count_ = count;
    quote_ = quote;
    return i;
}

namespace {

// The first byte at or after i that is a or b; n when none is.
std::size_t find_either(const char* p, std::size_t i, std::size_t n, char a, char b) {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        if (hits) return i + static_cast<std::size_t>(__builtin_ctz(hits));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == a || p[i] == b) return i;
    return n;
}

} // namespace

// In a comment, CDATA section, processing instruction or declaration with no
// tag looked for inside it and nothing of its end matched, only "<" and the
// first byte of its end change the count's place: the bytes up to the next
// of them are passed over at once (a part's bytes may all be comments:
// bench/hostile_workbooks_bench every_byte_cap_filled_with_comments). Where
// they end.
std::size_t XmlAttributeCount::passed_over(const char* p, std::size_t i, std::size_t n, State state) const {
    if (shadow_ != Shadow::none || matched_ != 0) return i;
    const char end = state == State::comment       ? '-'
                     : state == State::cdata       ? ']'
                     : state == State::declaration ? '>'
                                                   : '?';
    return find_either(p, i, n, end, '<');
}

// One byte of text whose width is not yet known, or is 16 bits.
void XmlAttributeCount::step(char c) {
    if (width_ == Width::unknown) {
        first_[seen_++] = static_cast<std::uint8_t>(c);
        if (seen_ < 2) return;
        const std::uint8_t a = first_[0], b = first_[1];
        if ((a == 0xFF && b == 0xFE) || (a == '<' && b == 0)) {
            width_ = Width::utf16le;
        } else if ((a == 0xFE && b == 0xFF) || (a == 0 && b == '<')) {
            width_ = Width::utf16be;
        } else {
            width_ = Width::bytes;
        }
        for (const std::uint8_t f : first_) {
            if (width_ == Width::bytes) {
                unit(static_cast<char>(f));
            } else if (pending_ < 0) {
                pending_ = f;
            } else {
                const unsigned u = width_ == Width::utf16le ? (f << 8 | pending_) : (pending_ << 8 | f);
                unit(u < 0x80 ? static_cast<char>(u) : '\x80');
                pending_ = -1;
            }
        }
        return;
    }
    if (pending_ < 0) {
        pending_ = static_cast<std::uint8_t>(c);
        return;
    }
    const unsigned f = static_cast<std::uint8_t>(c);
    const unsigned u = width_ == Width::utf16le ? (f << 8 | unsigned(pending_)) : (unsigned(pending_) << 8 | f);
    // A unit past ASCII is character data to the count, whatever it is.
    unit(u < 0x80 ? static_cast<char>(u) : '\x80');
    pending_ = -1;
}

void XmlAttributeCount::open_markup() {
    state_ = State::open;
    shadow_ = Shadow::none;
}

// A comment or CDATA section has ended: in the tag that a "<" inside it
// began, if one is open, as the parser would be had it left the section
// early; otherwise in character data.
void XmlAttributeCount::section_ends() {
    if (shadow_ == Shadow::none) {
        state_ = State::text;
        return;
    }
    state_ = shadow_ == Shadow::tag ? State::tag : State::quoted;
    count_ = shadow_count_;
    quote_ = shadow_quote_;
    shadow_ = Shadow::none;
}

void XmlAttributeCount::unit(char c) {
    switch (state_) {
    case State::text:
        if (c == '<') state_ = State::open;
        break;
    case State::open:
        if (c == '<') {
        } else if (c == '!') {
            state_ = State::bang;
            matched_ = 0;
        } else if (c == '/') {
            state_ = State::other;
            quote_ = '/';
        } else if (c == '?') {
            state_ = State::other;
            quote_ = '?';
            matched_ = 0;
        } else {
            state_ = State::tag;
            count_ = 0;
            start_tag_char(c);
        }
        break;
    case State::bang: {
        // "<!--" or "<![CDATA[" as far as it has matched; anything else is a
        // declaration (only a DOCTYPE, which every reader refuses).
        const std::string_view target = quote_ == '[' ? cdata_open : comment_open;
        if (c == '<') {
            open_markup();
        } else if (matched_ == 0) {
            if (c == '-' || c == '[') {
                quote_ = c;
                matched_ = 1;
            } else {
                state_ = c == '>' ? State::text : State::declaration;
            }
        } else if (c == target[matched_]) {
            if (++matched_ == target.size()) {
                state_ = quote_ == '[' ? State::cdata : State::comment;
                matched_ = 0;
                shadow_ = Shadow::none;
            }
        } else {
            state_ = c == '>' ? State::text : State::declaration;
        }
        break;
    }
    case State::comment: // ends at "-->"
    case State::cdata:   // ends at "]]>"
        shadow_char(c);
        if (exceeded_) break;
        if (c == (state_ == State::comment ? '-' : ']')) {
            ++matched_;
        } else {
            if (c == '>' && matched_ >= 2) section_ends();
            matched_ = 0;
        }
        break;
    case State::declaration:
        if (c == '<') {
            open_markup();
        } else if (c == '>') {
            state_ = State::text;
        }
        break;
    case State::other:
        // An end tag ends at its ">", a processing instruction only at "?>".
        if (c == '<') {
            open_markup();
        } else if (quote_ == '/') {
            if (c == '>') state_ = State::text;
        } else {
            if (c == '>' && matched_) state_ = State::text;
            matched_ = c == '?';
        }
        break;
    case State::tag: start_tag_char(c); break;
    case State::quoted:
        if (c == quote_) {
            state_ = State::tag;
        } else if (c == '<') {
            open_markup();
        } else if (c == '&') {
            ++references_;
        }
        break;
    }
}

// Every attribute has one "=" outside its quoted value; a malformed tag may
// count more, never fewer.
void XmlAttributeCount::start_tag_char(char c) {
    if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::quoted;
    } else if (c == '=') {
        if (++count_ > limit_) exceeded_ = true;
    } else if (c == '>') {
        state_ = State::text;
    } else if (c == '<') {
        open_markup();
    }
}

// The same rules as a start tag's, for a tag that may begin inside a
// comment or CDATA section.
void XmlAttributeCount::shadow_char(char c) {
    if (c == '<') {
        shadow_ = Shadow::tag;
        shadow_count_ = 0;
        return;
    }
    if (shadow_ == Shadow::tag) {
        if (c == '"' || c == '\'') {
            shadow_quote_ = c;
            shadow_ = Shadow::quoted;
        } else if (c == '=') {
            if (++shadow_count_ > limit_) exceeded_ = true;
        } else if (c == '>') {
            shadow_ = Shadow::none;
        }
    } else if (shadow_ == Shadow::quoted && c == shadow_quote_) {
        shadow_ = Shadow::tag;
    }
}

bool xml_attributes_within(std::string_view text, std::size_t limit) {
    XmlAttributeCount count(limit);
    return count.feed(text);
}

} // namespace rt
