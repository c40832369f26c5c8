// Tab and Shift+Tab in every window that holds a list or a grid: pressed
// from the control that has the focus at opening, both walk one cycle over
// the same controls, Shift+Tab in the reverse order of Tab. The walks run
// again on a 1024x768 desktop at scale 2, where windows scroll their work
// space.
#include "account/w_log.h"
#include "account/w_reg.h"
#include "account/w_set.h"
#include "mailmerge/w_message_excel.h"
#include "runtime/datastore.h"
#include "runtime/ui/freeform_view.h"
#include "sending/dw_msg_preview.h"
#include "sending/w_message_preview.h"
#include "sending/w_sms_new.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/scaled_desktop.h"

#include <QApplication>
#include <QLineEdit>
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

// The focus after each of `n` presses of `key`.
std::vector<QWidget*> presses(Qt::Key key, int n) {
    std::vector<QWidget*> seen;
    for (int i = 0; i < n; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        seen.push_back(QApplication::focusWidget());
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

// The widget that takes the focus for `w`.
QWidget* target(QWidget* w) {
    while (w->focusProxy()) w = w->focusProxy();
    return w;
}

// The sign-up window's form is a free-form grid of seven fields. Tab from the
// field that has the caret at opening walks the fields, 注册 and 取消, and
// comes back into the form at its first field; Shift+Tab walks the same
// stops the other way, into the form at its last field. Whichever field had
// the caret before, the form is entered at its edge.
TEST_F(TabChain, SignUpFormIsEnteredAtItsEdgeBothWays) {
    w_reg& w = rt::make_window<w_reg>();
    bool seen = false;
    rt::OnWindowOpened hook([&](rt::Window& opened) {
        if (&opened != &w) return;
        seen = true;
        QApplication::setActiveWindow(w.widget()->window());
        std::vector<QWidget*> stops;
        for (QObject* child : w.dw_reg.widget()->children())
            if (auto* form = dynamic_cast<rt::FreeFormView*>(child))
                for (int column = 1; QLineEdit* field = form->edit(column); ++column) stops.push_back(field);
        stops.push_back(target(w.cb_reg.widget()));
        stops.push_back(target(w.cb_cancel.widget()));
        const std::size_t n = stops.size();
        ASSERT_EQ(n, 9u);
        ASSERT_EQ(QApplication::focusWidget(), stops.front());

        // Twice round each way from the first field.
        std::vector<QWidget*> forward, back;
        for (std::size_t i = 1; i <= 2 * n; ++i) {
            forward.push_back(stops[i % n]);
            back.push_back(stops[(2 * n - i) % n]);
        }
        // The same widgets; their places move as a scrolled window scrolls.
        const std::vector<QWidget*> went = presses(Qt::Key_Tab, static_cast<int>(2 * n));
        EXPECT_EQ(went, forward) << listed(went);
        const std::vector<QWidget*> came = presses(Qt::Key_Backtab, static_cast<int>(2 * n));
        EXPECT_EQ(came, back) << listed(came);

        // The caret left in a middle field (联系人), then a button taken.
        stops[3]->setFocus(Qt::MouseFocusReason);
        stops[n - 2]->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(presses(Qt::Key_Backtab, 1), std::vector<QWidget*>{stops[n - 3]});
        stops[3]->setFocus(Qt::MouseFocusReason);
        stops[n - 1]->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(presses(Qt::Key_Tab, 1), std::vector<QWidget*>{stops[0]});
        rt::Close(w);
    });
    rt::Open(w);
    EXPECT_TRUE(seen);
}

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

// The same walks in a program of their own on a 1024x768 desktop at a scale
// (the scale is fixed when the application starts).
class TabChainScaled : public ::testing::TestWithParam<const char*> {};

TEST_P(TabChainScaled, SameStopsBothWays) {
    const auto run = testing_support::run_on_scaled_desktop(GetParam(), "TabChain.*");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 2 tests."), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Scales, TabChainScaled, ::testing::Values("2"), [](const auto&) { return std::string("x2"); });

} // namespace
