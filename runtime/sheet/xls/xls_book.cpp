#include "runtime/sheet/xls/xls_book.h"

#include "runtime/sheet/biff_records.h"
#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/workbook_text.h"
#include "runtime/sheet/xls/xls_shared_strings.h"

#include <map>
#include <utility>

namespace rt::sheet::xls {

namespace {

// Sheets are named by 16-bit indexes (the active tab, a formula's sheet
// reference): more marks a damaged workbook.
constexpr std::size_t max_boundsheet_records = 0x10000;

// The code page of a BIFF5 workbook that names none (no CODEPAGE record),
// as its fonts' character sets name it: writers that leave out CODEPAGE
// still give each FONT the charset its texts were typed in. The first font
// of a national set decides, since a Chinese workbook's ASCII fonts stay in
// the Western set; with only Western fonts it is Windows-1252, and with no
// set named at all it is GBK, the code page of the clerk's own system.
class FontCodePage {
public:
    void see(unsigned charset) {
        const unsigned cp = charset_codepage(charset);
        if (cp == 1252) western_ = true;
        else if (cp != 0 && national_ == 0) national_ = cp;
    }
    unsigned codepage() const { return national_ ? national_ : western_ ? 1252 : 936; }

private:
    unsigned national_ = 0;
    bool western_ = false;
};

std::size_t offset_of(const Record& r, const std::string& stream) {
    return static_cast<std::size_t>(r.body - reinterpret_cast<const unsigned char*>(stream.data())) - 4;
}

} // namespace

bool XlsBook::read(const WorkbookStream& stream, const ReadDeadline& deadline, std::string& error) {
    Records in(stream.bytes, 0);
    Record r;
    if (!in.next(r) || r.type != rec_bof || r.size < 4) {
        error = reason(in.damaged() || stream.bytes.empty() ? Reason::damaged : Reason::not_workbook);
        return false;
    }
    coding_.biff8 = le16(r.body) != 0x0500;
    std::vector<RawSheet> raw_sheets;
    std::vector<std::pair<unsigned, std::string>> raw_formats;
    unsigned active_tab = 0;
    bool window_seen = false, ended = false, codepage_named = false;
    FontCodePage fonts;
    for (unsigned records = 0; !ended && in.next(r); ++records) {
        if (records % deadline_step == 0 && deadline.passed()) {
            error = reason(Reason::too_slow);
            return false;
        }
        switch (r.type) {
        case rec_filepass:
            if (stream.decryption_start(offset_of(r, stream.bytes))) break;
            error = reason(stream.stray_filepass());
            return false;
        case rec_codepage:
            if (r.size >= 2) {
                coding_.codepage = le16(r.body);
                codepage_named = true;
            }
            break;
        case rec_font:
            if (!coding_.biff8 && r.size >= 13) fonts.see(r.body[12]);
            break;
        case rec_datemode:
            if (r.size >= 2) styles_.set_date1904(le16(r.body) == 1);
            break;
        case rec_window1:
            if (!window_seen && r.size >= 12) active_tab = le16(r.body + 10);
            window_seen = true;
            break;
        case rec_boundsheet:
            // One without its offset would shift the tabs after it, and
            // WINDOW1 names the active one by its place.
            if (r.size < 6 || raw_sheets.size() == max_boundsheet_records) {
                error = reason(Reason::damaged);
                return false;
            }
            raw_sheets.push_back({le32(r.body), r.body[4] & 3u, r.body[5],
                                  std::string(reinterpret_cast<const char*>(r.body + 6), r.size - 6)});
            break;
        case rec_format:
            if (r.size >= 2)
                raw_formats.emplace_back(le16(r.body),
                                         std::string(reinterpret_cast<const char*>(r.body + 2), r.size - 2));
            break;
        case rec_xf:
            // Cells name an XF by its place: one too short to name a
            // format still takes its place, showing General.
            if (!styles_.add_xf(r.size >= 4 ? le16(r.body + 2) : 0)) {
                error = reason(Reason::damaged);
                return false;
            }
            break;
        case rec_sst:
            if (coding_.biff8 && !read_shared_strings(r, in, strings_, deadline, error)) return false;
            break;
        case rec_eof: ended = true; break;
        default: break;
        }
    }
    if (!ended) {
        error = reason(Reason::damaged);
        return false;
    }

    if (!codepage_named) coding_.codepage = fonts.codepage();
    // Names are decoded last: a BIFF5 code page may come after them.
    std::map<unsigned, std::string> formats;
    for (const auto& [id, bytes] : raw_formats) {
        std::string code;
        if (!coding_.format_code(bytes, code)) continue;
        if (code.size() > max_format_code_bytes) {
            error = reason(Reason::too_large);
            return false;
        }
        formats[id] = std::move(code);
    }
    styles_.resolve(formats);
    return read_sheet_names(raw_sheets, active_tab, stream.bytes.size(), error);
}

// A name's length is stored in one byte, so none is past 255 characters
// (office programs write 31): no further cap is needed.
bool XlsBook::read_sheet_names(const std::vector<RawSheet>& raw_sheets, unsigned active_tab, std::size_t stream_size,
                               std::string& error) {
    int first_visible = -1;
    for (std::size_t tab = 0; tab < raw_sheets.size(); ++tab) {
        const RawSheet& s = raw_sheets[tab];
        if (s.type != 0) continue; // charts, macro and module sheets hold no worksheet cells
        SheetEntry e;
        if (!coding_.short_string(reinterpret_cast<const unsigned char*>(s.name_bytes.data()), s.name_bytes.size(),
                                  e.name) ||
            s.offset >= stream_size) {
            error = reason(Reason::damaged);
            return false;
        }
        e.offset = s.offset;
        e.visible = s.state == 0;
        if (e.visible && first_visible < 0) first_visible = static_cast<int>(sheets_.size());
        if (tab == active_tab && e.visible) active_ = static_cast<int>(sheets_.size());
        sheets_.push_back(std::move(e));
        names_.push_back(sheets_.back().name);
    }
    if (sheets_.empty()) {
        error = reason(Reason::no_sheet);
        return false;
    }
    // The tab named active is hidden, a chart or not there: the clerk
    // sees the first visible worksheet.
    if (active_ < 0) active_ = first_visible < 0 ? 0 : first_visible;
    return true;
}

} // namespace rt::sheet::xls
