// Tab and Shift+Tab in every window that holds a list or a grid: pressed
// from the control that has the focus at opening, both walk one cycle over
// the same controls, Shift+Tab in the reverse order of Tab.
#include "account/w_log.h"
#include "account/w_set.h"
#include "mailmerge/w_message_excel.h"
#include "runtime/datastore.h"
#include "sending/dw_msg_preview.h"
#include "sending/w_message_preview.h"
#include "sending/w_sms_new.h"
#include "tests/shell/shell_fixture.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string named(const QWidget* w) {
    if (!w) return "nothing";
    std::string s = w->metaObject()->className();
    if (!w->objectName().isEmpty()) s += " " + w->objectName().toStdString();
    return s + "@" + std::to_string(w->mapTo(w->window(), QPoint(0, 0)).x()) + "," +
           std::to_string(w->mapTo(w->window(), QPoint(0, 0)).y());
}

// The focus widgets that pressing `key` reaches from the focus, until the
// focus comes back; at most `limit` presses. A grid keeps the focus while
// Tab moves it from cell to cell.
std::vector<QWidget*> walk(Qt::Key key, int limit = 60) {
    QWidget* start = QApplication::focusWidget();
    std::vector<QWidget*> seen{start};
    for (int i = 0; i < limit; ++i) {
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(before, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget* now = QApplication::focusWidget();
        if (now == start) break;
        if (now != before) seen.push_back(now);
    }
    return seen;
}

std::string listed(const std::vector<QWidget*>& v) {
    std::string s;
    for (const QWidget* w : v) s += "\n    " + named(w);
    return s;
}

struct TabChain : ShellTest {
    void check(const char* name, rt::Window& w, const std::function<int(rt::Window&)>& open, std::size_t at_least) {
        bool seen = false;
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened != &w) return;
            seen = true;
            QApplication::setActiveWindow(w.widget()->window());
            QWidget* first = QApplication::focusWidget();
            ASSERT_NE(first, nullptr) << name;
            const std::vector<QWidget*> forward = walk(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), first) << name << ": Tab does not come back" << listed(forward);
            std::vector<QWidget*> back = walk(Qt::Key_Backtab);
            // Backwards from the first: the first, then the last of Tab's ...
            std::reverse(back.begin() + 1, back.end());
            EXPECT_EQ(listed(back), listed(forward)) << name;
            EXPECT_GE(forward.size(), at_least) << name << listed(forward);
            rt::Close(w);
        });
        open(w);
        EXPECT_TRUE(seen) << name;
    }
};

TEST_F(TabChain, ShiftTabWalksBackTheControlsTabWalks) {
    check(
        "w_sms_new", rt::make_window<w_sms_new>(), [](rt::Window& w) { return rt::Open(w); }, 8);
    check(
        "w_set", rt::make_window<w_set>(), [](rt::Window& w) { return rt::Open(w); }, 4);
    check(
        "w_log", rt::make_window<w_log>(), [](rt::Window& w) { return rt::Open(w); }, 3);
    rt::DataStore rows{dw_msg_preview()};
    rows.InsertRow(0);
    check(
        "w_message_preview", rt::make_window<w_message_preview>(),
        [&rows](rt::Window& w) { return rt::OpenWithParm(w, &rows); }, 3);
    // The mail-merge sheet, in its frame.
    w_mdi& frame = open_frame();
    frame.wf_open_module("Tool_excel");
    rt::Yield();
    w_message_excel* sheet = w_message_excel::current();
    ASSERT_NE(sheet, nullptr);
    sheet->dw_list.SetFocus();
    QApplication::setActiveWindow(frame.widget()->window());
    QWidget* first = QApplication::focusWidget();
    const std::vector<QWidget*> forward = walk(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), first) << "w_message_excel: Tab does not come back" << listed(forward);
    std::vector<QWidget*> back = walk(Qt::Key_Backtab);
    std::reverse(back.begin() + 1, back.end());
    EXPECT_EQ(listed(back), listed(forward)) << "w_message_excel";
    EXPECT_GE(forward.size(), 8u) << listed(forward);
}

} // namespace
