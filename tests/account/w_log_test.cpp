// The log viewer on a log folder of its own with a fixed clock: the list,
// today's file, picked files, and files read in more than one piece.
#include "account/w_log.h"

#include "runtime/strings.h"
#include "tests/account/account_fixture.h"
#include "tests/support/screenshot.h"

namespace {

struct LogViewer : AccountWindow {
    void SetUp() override {
        AccountWindow::SetUp();
        clock.set({2017, 6, 1, 9, 30, 0, 0});
    }
    std::vector<std::string> entries(const w_log& w) const {
        std::vector<std::string> v;
        for (int i = 1; i <= w.ddplb_log.TotalItems(); ++i) v.push_back(w.ddplb_log.Text(i));
        return v;
    }
    void pick(w_log& w, int index) {
        w.ddplb_log.SelectItem(index);
        w.ddplb_log.TriggerEvent(rt::Event::selectionchanged);
    }
};

// GBK text of exactly `bytes` bytes in CR LF lines of double-byte
// characters, after one ASCII byte when `odd_start` is set: that decides
// which piece boundaries (at 32765 and 65530 bytes) cut a character.
std::string gbk_text(std::size_t bytes, bool odd_start) {
    std::string s = odd_start && bytes > 0 ? "x" : "";
    const std::string line = "张三李四发送成功\r\n"; // 18 bytes
    while (s.size() + line.size() <= bytes) s += line;
    while (s.size() + 2 <= bytes) s += "汇";
    if (s.size() < bytes) s += "z";
    return s;
}

// Whether the piece that starts at 0-based `boundary` begins on a trail byte.
bool cut_at(const std::string& s, std::size_t boundary) {
    return boundary < s.size() && rt::IsTrailAt(s, static_cast<std::int32_t>(boundary + 1));
}

} // namespace

TEST_F(LogViewer, ListsTheDailyFilesInOrderAndShowsToday) {
    dir.write("log/2017-06-01.txt", "today\r\n第二行\r\n");
    dir.write("log/2017-05-31.txt", "yesterday\r\n");
    dir.write("log/notes.txt", "notes");
    dir.write("log/2017-06-01.log", "request");
    w_log w;
    drive<w_log>(w, [&](w_log& lw) {
        EXPECT_EQ(lw.title(), "发送日志");
        EXPECT_EQ(entries(lw), (std::vector<std::string>{"2017-05-31.txt", "2017-06-01.txt", "notes.txt"}));
        EXPECT_EQ(lw.ddplb_log.SelectedIndex(), 2);
        EXPECT_EQ(lw.ddplb_log.text(), "2017-06-01.txt");
        EXPECT_EQ(lw.mle_log.text(), "today\r\n第二行\r\n");

        // Each pick replaces the whole text, whatever was typed into it.
        lw.mle_log.set_text("typed");
        pick(lw, 1);
        EXPECT_EQ(lw.mle_log.text(), "yesterday\r\n");
        pick(lw, 3);
        EXPECT_EQ(lw.mle_log.text(), "notes");
        // A file gone since the list was made leaves the edit empty.
        std::filesystem::remove(dir.native() / "log" / "2017-05-31.txt");
        pick(lw, 1);
        EXPECT_EQ(lw.mle_log.text(), "");
        EXPECT_EQ(entries(lw).size(), 3u);
        lw.cb_close.TriggerEvent(rt::Event::clicked);
        EXPECT_FALSE(lw.is_open());
    });
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(dir.read("log/2017-06-01.txt"), "today\r\n第二行\r\n");
}

TEST_F(LogViewer, FilesOfMorePiecesAreShownByteForByte) {
    struct {
        const char* name;
        std::size_t bytes;
        bool odd_start, cut_first, cut_second;
    } cases[] = {
        {"exactly one piece", 32765, false, false, false},
        {"one byte into the second piece, a character cut", 32766, false, true, false},
        {"three pieces, a character cut at the first boundary", 32765 * 2 + 1000, false, true, false},
        {"three pieces, a character cut at the second boundary", 32765 * 2 + 1000, true, false, true},
        {"empty", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = gbk_text(c.bytes, c.odd_start);
        ASSERT_EQ(text.size(), c.bytes);
        ASSERT_EQ(cut_at(text, 32765), c.cut_first);
        ASSERT_EQ(cut_at(text, 65530), c.cut_second);
        dir.write("log/2017-05-01.txt", text);
        dir.write("log/2017-06-01.txt", text);
        w_log w;
        drive<w_log>(w, [&](w_log& lw) {
            EXPECT_TRUE(lw.mle_log.text() == text) << lw.mle_log.text().size() << " bytes shown";
            pick(lw, 1);
            EXPECT_TRUE(lw.mle_log.text() == text) << lw.mle_log.text().size() << " bytes shown";
        });
    }
}

// A day's log past shown_bytes: its last part only, from the start of an
// entry (or, inside one long entry, of a whole character), after a line
// that says the rest is in the file. Lines past shown_line_bytes are shown
// in lines of that length, each ending on a whole character.
TEST_F(LogViewer, ALongLogShowsItsLastPartInLinesOfBoundedLength) {
    const std::size_t cap = static_cast<std::size_t>(w_log::shown_bytes);
    const std::size_t line_cap = static_cast<std::size_t>(w_log::shown_line_bytes);
    std::string entries;
    for (int i = 0; entries.size() <= cap * 3 / 2; ++i)
        entries += "发送短信\tstaus[Success] message[提交成功]\t合计[" + std::to_string(i) + "]\r\n";
    // One entry longer than the cap, of double-byte characters (whose
    // second bytes may be letters) but for a single letter far apart.
    std::string line = "发送短信\t";
    while (line.size() < cap * 2) line += "汉字" + std::string(30000, '\xBA') + "a";
    line += "\r\n";
    struct {
        const char* name;
        std::string text;
        bool whole; // shown from its start, without the first line
    } cases[] = {
        {"at the cap", std::string(cap - 2, 'x') + "\r\n", true},
        {"under the cap, an entry of 40 KiB after an odd byte", "x" + std::string(40000, '\xBA') + "\r\nend\r\n", true},
        {"entries past the cap", entries, false},
        {"one entry twice the cap", line, false},
        {"a byte past the cap, no entry starting in it", "x" + std::string(cap - 2, 'y') + "\r\n", false},
    };
    const std::string first =
        "……此前的日志未显示，请在日志文件中查看: " + (dir.native() / "log" / "2017-06-01.txt").string() + "\r\n";
    auto unbroken = [](std::string s) {
        std::erase(s, '\r');
        std::erase(s, '\n');
        return s;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("log/2017-06-01.txt", c.text);
        w_log w;
        drive<w_log>(w, [&](w_log& lw) {
            const std::string shown = lw.mle_log.text();
            std::string tail = shown;
            if (!c.whole) {
                ASSERT_EQ(shown.substr(0, first.size()), first);
                tail = shown.substr(first.size());
            }
            EXPECT_LE(tail.size(), cap + cap / line_cap * 2);
            if (!c.whole) {
                EXPECT_GT(tail.size(), cap / 2);
            }
            // Every line of the edit within its bound; the text with the
            // lines joined again is the file's (a character cut between two
            // lines would not come back whole).
            for (std::size_t at = 0; at < tail.size();) {
                std::size_t end = tail.find("\r\n", at);
                if (end == std::string::npos) end = tail.size();
                EXPECT_LE(end - at, line_cap);
                at = end + 2;
            }
            const std::string text = unbroken(c.text), seen = unbroken(tail);
            if (c.whole) {
                EXPECT_TRUE(seen == text);
                return;
            }
            ASSERT_TRUE(text.ends_with(seen));
            const std::size_t from = text.size() - seen.size();
            EXPECT_FALSE(rt::IsTrailAt(text, static_cast<std::int32_t>(from + 1)));
        });
    }
}

// A day's log of entries as the client writes them, of several lines each,
// past shown_bytes: the part shown starts with the first entry that starts
// in the last shown_bytes, its stamp lines first, wherever the cut falls.
TEST_F(LogViewer, ALongLogShowsItsLastPartFromAnEntry) {
    const std::size_t cap = static_cast<std::size_t>(w_log::shown_bytes);
    const std::filesystem::path file = dir.native() / "log" / "2017-06-01.txt";
    std::filesystem::create_directories(file.parent_path());
    const std::string first_line = "发送短信\tstatus[Success]\r\n";
    auto message = [&](std::size_t i) {
        return first_line + "第" + std::to_string(i) + "批\r\n" + std::string(3000 + i % 7 * 100, 'x');
    };
    struct {
        const char* name;
        std::size_t into; // bytes from an entry's start to the cut
    } cuts[] = {
        {"at an entry's start", 0},
        {"one byte into an entry", 1},
        {"in an entry's stamp line", 50},
        {"at a line of an entry's message", 0}, // set below: the message's second line
        {"inside an entry's message", 0},       // set below: within that line
    };
    for (auto& c : cuts) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        std::vector<std::size_t> starts; // where each entry starts
        std::size_t size = 0, head = 0;  // head: an entry's bytes besides its message
        for (std::size_t i = 0; size < cap + 40000; ++i) {
            starts.push_back(size);
            gnv_app->uf_file_log(message(i), true);
            size = std::filesystem::file_size(file);
            if (i == 0) head = size - message(0).size();
        }
        if (&c == &cuts[3]) c.into = head - 4 + first_line.size();
        if (&c == &cuts[4]) c.into = head - 4 + first_line.size() + 5;
        // The last entry's length puts the cut `into` bytes past the start
        // of the first entry that leaves it room.
        std::size_t k = 0;
        while (starts[k] + c.into + cap < size + head + 10) ++k;
        starts.push_back(size);
        gnv_app->uf_file_log(std::string(starts[k] + c.into + cap - size - head, 'y'), true);
        const std::string text = dir.read("log/2017-06-01.txt");
        ASSERT_EQ(text.size() - cap, starts[k] + c.into);
        const std::string shown = text.substr(c.into == 0 ? starts[k] : starts[k + 1]);
        ASSERT_TRUE(shown.starts_with(std::string(39, '*') + "\r\n******* 2017-06-01 09:30:00.000 *******\r\n"));
        w_log w;
        drive<w_log>(w, [&](w_log& lw) {
            const std::string edit = lw.mle_log.text();
            const std::size_t line = edit.find("\r\n");
            ASSERT_NE(line, std::string::npos);
            EXPECT_TRUE(edit.substr(line + 2) == shown)
                << edit.size() - line - 2 << " bytes shown from " << edit.substr(line + 2, 120);
        });
    }
}

TEST_F(LogViewer, NoFileForTodayOrNoFolder) {
    w_log none;
    drive<w_log>(none, [&](w_log& lw) {
        EXPECT_EQ(lw.ddplb_log.TotalItems(), 0);
        EXPECT_EQ(lw.mle_log.text(), "");
        EXPECT_EQ(lw.ddplb_log.SelectedIndex(), -1);
    });

    dir.write("log/2017-05-30.txt", "a");
    dir.write("log/2017-05-31.txt", "b");
    w_log w;
    drive<w_log>(w, [&](w_log& lw) {
        EXPECT_EQ(entries(lw), (std::vector<std::string>{"2017-05-30.txt", "2017-05-31.txt"}));
        EXPECT_EQ(lw.mle_log.text(), "");
        EXPECT_EQ(lw.ddplb_log.SelectedIndex(), -1);
        EXPECT_EQ(lw.ddplb_log.text(), "");
    });
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(LogViewer, Screenshot) {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += log_entry("发送短信\treturnstatus[Success] message[操作成功] remainpoint[" + std::to_string(990 - i) +
                          "] taskID[1708" + std::to_string(i) + "] successCounts[1]\t");
    dir.write("log/2017-06-01.txt", text);
    dir.write("log/2017-05-31.txt", "x");
    w_log w;
    drive<w_log>(
        w, [&](w_log& lw) { EXPECT_TRUE(testing_support::save_png(lw, testing_support::screenshot_path("w_log"))); });
}
