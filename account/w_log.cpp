#include "account/w_log.h"

#include "core/n_cst_manager.h"
#include "runtime/datetime.h"
#include "runtime/files.h"
#include "runtime/path.h"
#include "runtime/strings.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

w_log::w_log() {
    set_title("发送日志");
    set_design_size(2578, 2164);

    st_1.set_alignment(rt::Alignment::right);
    ddplb_log.set_sorted(true);
    ddplb_log.set_font({"Arial", 12, 400});
    mle_log.set_font({"Arial", 12, 400});
    mle_log.set_hscrollbar(true);
    mle_log.set_vscrollbar(true);

    ddplb_log.set_taborder(10);
    mle_log.set_taborder(10);
    cb_close.set_taborder(20);

    ddplb_log.on_constructor = [this] { ddplb_log_constructor(); };
    ddplb_log.on_selectionchanged = [this](int index) { ddplb_log_selectionchanged(index); };
    cb_close.on_clicked = [this] { cb_close_clicked(); };
}

void w_log::ddplb_log_constructor() { ddplb_log.DirList(gnv_app->appdir + "\\log\\*.txt", 0); }

namespace {

// The last `bytes` bytes of a file, from the first entry that starts in
// them; inside an entry longer than that, from its first whole line; empty
// when the file cannot be read.
std::string tail_of(const std::string& path, std::int64_t bytes) {
    // Only a regular file, never waited for; its length is the open file's.
    const rt::RegularFile file = rt::OpenRegular(rt::native_path(path));
    if (file.as != rt::Opened::regular) return {};
    const auto length = static_cast<std::int64_t>(file.size);
    bytes = std::min(bytes, length);
    // The byte before the part shown is read with it: a line feed there
    // means the part starts a line, maybe an entry. The file's start is one.
    const std::int64_t before = length > bytes ? 1 : 0;
    std::string text(static_cast<std::size_t>(bytes + before), '\0');
    const ssize_t got = ::pread(file.fd, text.data(), text.size(), length - bytes - before);
    ::close(file.fd);
    if (got <= before) return {};
    text.resize(static_cast<std::size_t>(got));
    if (before == 0) text.insert(0, 1, '\n');
    if (const std::size_t entry = n_cst_manager::of_log_entry_after(text); entry != std::string::npos)
        return text.substr(entry);
    const std::size_t line = text.find('\n');
    if (line != std::string::npos && line + 1 < text.size()) return text.substr(line + 1);
    // One line longer than the part shown: the byte after one below 0x80
    // starts a character, being a character of its own or the second byte
    // of one, never a first byte.
    text.erase(0, 1);
    const auto single =
        std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return single == text.end() ? text : std::string(single + 1, text.end());
}

// The edit lays out a line whole whenever it is on screen: a line of a
// megabyte takes a second, one of four several. A line longer than
// shown_line_bytes is shown in lines of that length, each ending on a whole
// character; the file keeps it as it is.
std::string shown_lines(std::string text) {
    const std::size_t limit = static_cast<std::size_t>(w_log::shown_line_bytes);
    std::size_t line = 0; // bytes since the last line feed
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (text[i] == '\n') line = 0;
        else if (++line > limit) break;
    }
    if (i == text.size()) return text;
    std::string out;
    out.reserve(text.size() + text.size() / limit * 2);
    line = 0;
    for (i = 0; i < text.size();) {
        const bool lead = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size();
        const std::size_t n = lead ? 2 : 1;
        if (line + n > limit && text[i] != '\r' && text[i] != '\n') {
            out += "\r\n";
            line = 0;
        }
        out.append(text, i, n);
        line = text[i] == '\n' ? 0 : line + n;
        i += n;
    }
    return out;
}

} // namespace

std::string w_log::wf_read(const std::string& as_name) {
    const std::string path = gnv_app->appdir + "\\log\\" + as_name;
    const std::int64_t length = rt::FileLength(path);
    if (length > shown_bytes)
        return "……此前的日志未显示，请在日志文件中查看: " + rt::shown_path(path) + "\r\n" + tail_of(path, shown_bytes);
    std::vector<std::string> ls_pieces;
    gnv_app->of_fileread(path, ls_pieces);
    // Joined before the edit sees them: a double-byte character cut between
    // two pieces is only whole again in the joined text.
    std::string ls_text;
    for (const std::string& piece : ls_pieces) ls_text += piece;
    return ls_text;
}

void w_log::open() {
    w_response::open();
    mle_log.set_text(shown_lines(wf_read(rt::String(rt::Today(), "yyyy-mm-dd") + ".txt")));
    ddplb_log.SelectItem(ddplb_log.FindItem(rt::String(rt::Today(), "yyyy-mm-dd") + ".txt", 0));
    // The reader starts in the text, at its start. On a screen too small for
    // the window (1024x768 at scale 2) the list in the top right corner,
    // first in the tab order, would scroll the window to it and the start
    // of every line out of view.
    mle_log.SetFocus();
}

void w_log::ddplb_log_selectionchanged(int) { mle_log.set_text(shown_lines(wf_read(ddplb_log.text()))); }

void w_log::cb_close_clicked() { rt::Close(*this); }
