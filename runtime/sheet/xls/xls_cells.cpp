#include "runtime/sheet/xls/xls_cells.h"

#include "runtime/sheet/biff_records.h"
#include "runtime/sheet/xls/xls_records.h"

#include <cstring>
#include <utility>

namespace rt::sheet::xls {

namespace {

// An RK number: a 30-bit integer or the upper 30 bits of a double, either
// perhaps hundredfold.
double rk_value(std::uint32_t rk) {
    double d;
    if (rk & 2) {
        d = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = std::uint64_t{rk & 0xFFFFFFFCu} << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 1) ? d / 100 : d;
}

std::string error_text(unsigned code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#N/A";
    }
}

// Where the sheet a BOUNDSHEET places at `offset` starts: its BOF is
// there, or some writers point a few bytes past it, into the BOF record
// or right after it. The records are walked from the stream's start to
// find the BOF whose bytes reach that far (the globals' own is no
// sheet's); the offset is kept when none does, and the sheet is refused
// as damaged there.
std::size_t sheet_start(const std::string& stream, std::uint32_t offset) {
    if (stream.size() - offset >= 4 && le16(reinterpret_cast<const unsigned char*>(stream.data()) + offset) == rec_bof)
        return offset;
    Records in(stream, 0);
    Record r;
    for (std::size_t at = 0; at < offset && in.next(r); at = in.at())
        if (r.type == rec_bof && at > 0 && offset <= in.at()) return at;
    return offset;
}

} // namespace

bool read_cells(const WorkbookStream& stream, std::uint32_t offset, const TextCoding& coding,
                std::size_t shared_strings, ReadBudget& budget, const ReadDeadline& deadline, SheetCells& out,
                Reason& why) {
    why = Reason::damaged;
    Records in(stream.bytes, sheet_start(stream.bytes, offset));
    Record r;
    if (!in.next(r) || r.type != rec_bof) return false;
    std::size_t text_bytes = 0, charged = 0;
    const auto charge = [&]() {
        const std::size_t held = out.cells.size() * sizeof(RawCell) + text_bytes;
        if (held > charged && !budget.take(held - charged)) return false;
        charged = held;
        return true;
    };
    unsigned records = 0;
    int depth = 1;
    // A formula whose text result is in the STRING record that follows.
    bool pending = false;
    std::uint32_t pending_key = 0;
    std::vector<RawCell>& cells = out.cells;
    const auto add_number = [&cells, &pending](std::uint32_t key, double value, unsigned xf) {
        pending = false;
        cells.push_back({key, RawCell::number, 0, xf, value});
    };
    std::uint16_t pending_xf = 0;
    const auto xf_of = [](const unsigned char* body) { return static_cast<std::uint16_t>(le16(body + 4)); };
    const auto add = [&out, &pending, &text_bytes](std::uint32_t key, std::string text,
                                                   std::uint16_t xf = RawCell::no_style) {
        pending = false;
        text_bytes += text.size();
        out.cells.push_back({key, RawCell::own, xf, static_cast<std::uint32_t>(out.texts.size()), 0});
        out.texts.push_back(std::move(text));
    };
    while (depth > 0 && in.next(r)) {
        if (records++ % deadline_step == 0 && deadline.passed()) {
            why = Reason::too_slow;
            return false;
        }
        if (!charge()) {
            why = Reason::too_large;
            return false;
        }
        // Encryption that starts inside a sheet leaves the rest of it
        // unreadable: no cell of it is told.
        if (r.type == rec_filepass) {
            why = stream.stray_filepass();
            return false;
        }
        if (r.type == rec_bof) {
            ++depth;
            continue;
        }
        if (r.type == rec_eof) {
            --depth;
            continue;
        }
        if (depth > 1) continue;
        const unsigned char* b = r.body;
        const std::uint32_t key = r.size >= 4 ? (le16(b) << 16 | le16(b + 2)) : 0;
        switch (r.type) {
        case rec_number:
            if (r.size < 14) return false;
            add_number(key, le_double(b + 6), le16(b + 4));
            break;
        case rec_rk:
            if (r.size < 10) return false;
            add_number(key, rk_value(le32(b + 6)), le16(b + 4));
            break;
        case rec_mulrk: {
            // The numbers, six bytes each, after the row and first
            // column; the last column that closes the record is not
            // needed, and writers leave it out or a byte short or long.
            // Anything longer left after the last whole number is part
            // of a number cut off.
            if (r.size < 4 || (r.size - 4) % 6 > 3) return false;
            const std::uint32_t row = le16(b);
            const std::uint32_t first = le16(b + 2);
            const std::size_t count = (r.size - 4) / 6;
            if (first + count > 0x10000) return false;
            for (std::size_t i = 0; i < count; ++i) {
                const unsigned char* item = b + 4 + 6 * i;
                add_number(row << 16 | static_cast<std::uint32_t>(first + i), rk_value(le32(item + 2)), le16(item));
            }
            break;
        }
        case rec_labelsst:
            if (r.size < 10) return false;
            pending = false;
            if (le32(b + 6) < shared_strings) cells.push_back({key, RawCell::shared, xf_of(b), le32(b + 6), 0});
            break;
        case rec_label:
        case rec_rstring: {
            std::string text;
            if (r.size < 6 || !coding.record_text(r, 6, in, text)) return false;
            add(key, std::move(text), xf_of(b));
            break;
        }
        case rec_boolerr:
            if (r.size < 8) return false;
            add(key, b[7] ? error_text(b[6]) : b[6] ? "TRUE" : "FALSE");
            break;
        case rec_formula:
        case rec_formula_old:
            if (r.size < 20) return false;
            if (le16(b + 12) != 0xFFFF) {
                add_number(key, le_double(b + 6), le16(b + 4));
            } else if (b[6] == 0) {
                pending = true;
                pending_key = key;
                pending_xf = xf_of(b);
            } else if (b[6] == 1) {
                add(key, b[8] ? "TRUE" : "FALSE");
            } else if (b[6] == 2) {
                add(key, error_text(b[8]));
            } else {
                pending = false; // an empty text
            }
            break;
        case rec_string: {
            if (!pending) break;
            std::string text;
            if (!coding.record_text(r, 0, in, text)) return false;
            add(pending_key, std::move(text), pending_xf);
            break;
        }
        default: break;
        }
    }
    if (depth != 0 || in.damaged()) return false;
    if (!charge()) {
        why = Reason::too_large;
        return false;
    }
    return true;
}

} // namespace rt::sheet::xls
