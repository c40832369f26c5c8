// The record stream of a BIFF workbook: records one after another, and a
// record read on across the CONTINUE records after it. Both are walked for
// every record and string of a sheet, so they stay in this header.
#pragma once

#include "runtime/sheet/biff_records.h"
#include "runtime/sheet/xls/xls_utf16_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rt::sheet::xls {

// Records between two looks at the clock: coarse enough that asking it
// costs nothing next to the records. The first record or row is one of
// them, so a small workbook is timed as well as a large one.
inline constexpr unsigned deadline_step = 4096;

inline double le_double(const unsigned char* p) {
    std::uint64_t bits = le32(p) | (std::uint64_t{le32(p + 4)} << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A record of the stream; `body` points into the stream.
struct Record {
    unsigned type = 0;
    const unsigned char* body = nullptr;
    std::size_t size = 0;
};

class Records {
public:
    Records(const std::string& stream, std::size_t at) : s_(stream), at_(at) {}

    // The next record; false at the stream's end, damaged() when a record
    // claims more bytes than are left.
    bool next(Record& r) {
        if (at_ >= s_.size()) return false;
        if (s_.size() - at_ < 4) {
            damaged_ = true;
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(s_.data()) + at_;
        r.type = le16(p);
        r.size = le16(p + 2);
        if (s_.size() - at_ - 4 < r.size) {
            damaged_ = true;
            return false;
        }
        r.body = p + 4;
        at_ += 4 + r.size;
        return true;
    }
    // The type of the record that follows, 0 at the end.
    unsigned peek() const {
        if (at_ >= s_.size() || s_.size() - at_ < 4) return 0;
        return le16(reinterpret_cast<const unsigned char*>(s_.data()) + at_);
    }
    bool damaged() const { return damaged_; }
    // Where the next record starts.
    std::size_t at() const { return at_; }

private:
    const std::string& s_;
    std::size_t at_;
    bool damaged_ = false;
};

// The bodies of a record and the CONTINUE records after it, read as one:
// plain bytes run on across the pieces, while the characters of a string
// that reach into the next piece start there with a new option byte
// telling whether they are one or two bytes wide.
class Pieces {
public:
    explicit Pieces(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}

    bool u8(unsigned& v) {
        const unsigned char* p;
        if (!plain(1, p)) return false;
        v = p[0];
        return true;
    }
    bool u16(unsigned& v) {
        unsigned lo, hi;
        if (!u8(lo) || !u8(hi)) return false;
        v = lo | (hi << 8);
        return true;
    }
    bool u32(std::uint32_t& v) {
        unsigned lo, hi;
        if (!u16(lo) || !u16(hi)) return false;
        v = lo | (std::uint32_t{hi} << 16);
        return true;
    }
    bool skip(std::uint64_t n) {
        while (n > 0) {
            if (!next_byte()) return false;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, left()));
            at_ += take;
            n -= take;
        }
        return true;
    }
    bool chars(std::size_t count, bool wide, Utf16Text& out) {
        while (count > 0) {
            if (at_ == parts_[part_].size()) {
                // The characters go on in the next piece, after its option
                // byte. A CONTINUE some writers leave empty carries nothing,
                // not even that byte: the characters are in the one after it.
                std::size_t next = part_ + 1;
                while (next < parts_.size() && parts_[next].empty()) ++next;
                if (next == parts_.size()) return false;
                part_ = next;
                at_ = 0;
                wide = (static_cast<unsigned char>(parts_[part_][at_++]) & 1) != 0;
                continue;
            }
            const std::size_t width = wide ? 2 : 1;
            const std::size_t take = std::min(count, left() / width);
            if (take == 0) {
                // Half a character at a piece's end: a stray byte some
                // writers leave when they cut a string across records. Other
                // readers pass it over and go on in the next piece, whose
                // option byte starts the character again; with no piece
                // after it the string is cut off.
                at_ = parts_[part_].size();
                continue;
            }
            const auto* p = reinterpret_cast<const unsigned char*>(parts_[part_].data()) + at_;
            if (wide) out.wide(p, take);
            else out.narrow(p, take);
            at_ += take * width;
            count -= take;
        }
        return true;
    }
    // 8-bit characters that run on across the pieces with no option byte,
    // as BIFF5 continues a text.
    bool bytes(std::size_t count, std::string& out) {
        while (count > 0) {
            if (!next_byte()) return false;
            const std::size_t take = std::min(count, left());
            out.append(parts_[part_].data() + at_, take);
            at_ += take;
            count -= take;
        }
        return true;
    }
    bool at_end() { return !next_byte(); }
    // At a string's start: a piece too short to hold a string's header (3
    // bytes) holds no string, since office programs never split a header
    // across records. Writers leave such slivers behind a table, a lone
    // option byte for characters that never came, or nothing at all; they
    // are passed over.
    void pass_slivers() {
        while (next_byte() && at_ == 0 && parts_[part_].size() < 3) at_ = parts_[part_].size();
    }

private:
    std::size_t left() const { return parts_[part_].size() - at_; }
    // Moves past exhausted pieces; false when none is left.
    bool next_byte() {
        while (part_ < parts_.size() && at_ == parts_[part_].size()) {
            if (part_ + 1 == parts_.size()) return false;
            ++part_;
            at_ = 0;
        }
        return part_ < parts_.size();
    }
    bool plain(std::size_t n, const unsigned char*& p) {
        if (!next_byte() || left() < n) return false;
        p = reinterpret_cast<const unsigned char*>(parts_[part_].data()) + at_;
        at_ += n;
        return true;
    }

    std::vector<std::string_view> parts_;
    std::size_t part_ = 0, at_ = 0;
};

// The record and the CONTINUE records right after it, as pieces.
inline Pieces with_continues(const Record& first, Records& in) {
    std::vector<std::string_view> parts{{reinterpret_cast<const char*>(first.body), first.size}};
    Record r;
    while (in.peek() == rec_continue && in.next(r)) parts.emplace_back(reinterpret_cast<const char*>(r.body), r.size);
    return Pieces(std::move(parts));
}

} // namespace rt::sheet::xls
