// Every window of the client on a 1024x768 desktop at the scales an office
// desktop offers (1, 1.25, 1.5, 2): no window larger than the available
// screen, no visible control outside its window or under a sibling, and a
// sheet smaller than the frame's client only where the client scrolls to it.
//
// The scale is fixed when the application starts, so each scale runs this
// program again, offscreen on a screen of that size, with only
// LayoutOnThisScreen selected: the table's rows are the windows, one
// expectation each, and its columns the scales.
#include "account/sys_w_login.h"
#include "account/w_about.h"
#include "account/w_log.h"
#include "account/w_reg.h"
#include "account/w_set.h"
#include "mailmerge/w_message_excel.h"
#include "runtime/datastore.h"
#include "runtime/datetime.h"
#include "runtime/gbk.h"
#include "runtime/strings.h"
#include "runtime/ui/commandbar.h"
#include "runtime/ui/controls.h"
#include "runtime/ui/ui_services.h"
#include "sending/dw_msg_preview.h"
#include "sending/w_message_preview.h"
#include "sending/w_signature.h"
#include "sending/w_sms_new.h"
#include "shell/w_background.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/scaled_desktop.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* child_marker = "VELOTRA_LAYOUT_SCALE";

std::string describe(const rt::Control& c) {
    std::string text;
    if (auto* a = dynamic_cast<const rt::StaticText*>(&c)) text = a->text();
    else if (auto* b = dynamic_cast<const rt::CommandButton*>(&c)) text = b->text();
    else if (auto* d = dynamic_cast<const rt::PictureButton*>(&c)) text = d->text();
    else if (auto* e = dynamic_cast<const rt::CheckBox*>(&c)) text = e->text();
    const QRect g = c.widget()->geometry();
    std::ostringstream s;
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
    s << (name ? name : typeid(c).name());
    std::free(name);
    if (!text.empty()) s << " \"" << rt::gbk_to_utf8(text) << "\"";
    s << " at " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    return s.str();
}

bool shown(const rt::Control& c) {
    const QWidget* w = c.widget();
    return w && w->parentWidget() && w->isVisibleTo(w->parentWidget()) && !w->geometry().isEmpty();
}

// A group box frames the controls inside it, and the frame's command bar
// holds the MDI client in the room its bars leave: both lie under others by
// design.
bool frames_others(const rt::Control& c) {
    return dynamic_cast<const rt::GroupBox*>(&c) != nullptr || dynamic_cast<const rt::CommandBar*>(&c) != nullptr;
}

// The controls of one container (window, tab page, user object) against
// their parent widget and each other, then the containers inside.
void check_controls(const rt::Container& container, std::vector<std::string>& faults) {
    std::vector<const rt::Control*> list;
    for (const rt::Control* c : container.controls())
        if (shown(*c)) list.push_back(c);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QWidget* w = list[i]->widget();
        if (!w->parentWidget()->rect().contains(w->geometry()))
            faults.push_back(describe(*list[i]) + " outside its window (" + std::to_string(w->parentWidget()->width()) +
                             "x" + std::to_string(w->parentWidget()->height()) + ")");
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            if (frames_others(*list[i]) || frames_others(*list[j])) continue;
            if (list[i]->widget()->parentWidget() != list[j]->widget()->parentWidget()) continue;
            if (w->geometry().intersects(list[j]->widget()->geometry()))
                faults.push_back(describe(*list[i]) + " overlaps " + describe(*list[j]));
        }
        if (auto* inner = dynamic_cast<const rt::Container*>(list[i])) check_controls(*inner, faults);
    }
}

// What is wrong with an open window on this screen; empty when nothing is.
std::vector<std::string> layout_faults(rt::Window& w) {
    std::vector<std::string> faults;
    check_controls(w, faults);
    const QWidget* top = w.widget()->window();
    if (w.is_sheet()) {
        // A sheet past the client's edge must be reachable by its scroll bars.
        auto* sub = qobject_cast<QMdiSubWindow*>(w.widget()->parentWidget());
        QMdiArea* area = sub ? sub->mdiArea() : nullptr;
        if (!area) return faults;
        if (!sub->rect().contains(w.widget()->geometry()))
            faults.push_back("work space " + std::to_string(w.widget()->width()) + "x" +
                             std::to_string(w.widget()->height()) + " larger than its sheet " +
                             std::to_string(sub->width()) + "x" + std::to_string(sub->height()));
        const QRect g = sub->geometry();
        const QSize view = area->viewport()->size();
        const int reach_x =
            view.width() + area->horizontalScrollBar()->maximum() - area->horizontalScrollBar()->value();
        const int reach_y = view.height() + area->verticalScrollBar()->maximum() - area->verticalScrollBar()->value();
        if (g.right() >= reach_x || g.bottom() >= reach_y)
            faults.push_back("sheet " + std::to_string(g.width()) + "x" + std::to_string(g.height()) +
                             " cut off by its client " + std::to_string(view.width()) + "x" +
                             std::to_string(view.height()));
    } else {
        // A scale that does not divide the screen rounds its logical size
        // down, and a maximised window's up: one pixel is rounding.
        const QRect avail = top->screen()->availableGeometry().adjusted(0, 0, 1, 1);
        const QRect g = top->frameGeometry();
        if (!avail.contains(g))
            faults.push_back("window " + std::to_string(g.width()) + "x" + std::to_string(g.height()) + " at " +
                             std::to_string(g.x()) + "," + std::to_string(g.y()) + " past the screen " +
                             std::to_string(avail.width()) + "x" + std::to_string(avail.height()));
    }
    return faults;
}

std::string joined(const std::vector<std::string>& faults) {
    std::string s;
    for (const std::string& f : faults) s += "\n    " + f;
    return s;
}

struct LayoutOnThisScreen : ShellTest {
    std::string scale = qEnvironmentVariable(child_marker).toStdString();

    // Opens a modal window, looks at it once it is up, and closes it.
    void check_modal(const char* name, rt::Window& w, const std::function<int(rt::Window&)>& open) {
        bool seen = false;
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened != &w) return;
            seen = true;
            EXPECT_EQ(joined(layout_faults(w)), "") << name << " at scale " << scale;
            testing_support::save_png(w, testing_support::screenshot_path("layout_" + std::string(name) + "_" + scale));
            rt::Close(w);
        });
        open(w);
        EXPECT_TRUE(seen) << name;
    }
};

// The child's one test. It is registered only in a run the parent started
// (the marker set), so the list of tests ctest reads from this program holds
// the parent's alone and no run counts the child's as skipped.
struct EveryWindowFitsAndNoControlHidesAnother : LayoutOnThisScreen {
    void TestBody() override;
};

const bool child_registered = [] {
    if (qEnvironmentVariableIsEmpty(child_marker)) return false;
    ::testing::RegisterTest("LayoutOnThisScreen", "EveryWindowFitsAndNoControlHidesAnother", nullptr, nullptr, __FILE__,
                            __LINE__,
                            []() -> LayoutOnThisScreen* { return new EveryWindowFitsAndNoControlHidesAnother; });
    return true;
}();

void EveryWindowFitsAndNoControlHidesAnother::TestBody() {
    // The desktop asked for: 1024x768 device pixels at this scale.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_DOUBLE_EQ(screen->devicePixelRatio(), std::stod(scale));
    ASSERT_NEAR(screen->geometry().width() * screen->devicePixelRatio(), 1024, 2);
    ASSERT_NEAR(screen->geometry().height() * screen->devicePixelRatio(), 768, 2);
    check_modal("sys_w_login", rt::make_window<sys_w_login>(),
                [](rt::Window& w) { return rt::OpenWithParm(w, "one"); });
    check_modal("w_reg", rt::make_window<w_reg>(), [](rt::Window& w) { return rt::Open(w); });
    check_modal("w_set", rt::make_window<w_set>(), [](rt::Window& w) { return rt::Open(w); });
    {
        // The log viewer opens with the start of its text in view: the top
        // left corner of the edit inside the window, and the edit scrolled
        // to its first column.
        dir.write("log/" + rt::String(rt::Today(), "yyyy-mm-dd") + ".txt",
                  "发送短信\tstaus[Success] message[" + std::string(400, 'm') + "]\t合计[1]\r\n");
        w_log& w = rt::make_window<w_log>();
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened != &w) return;
            QWidget* top = w.widget()->window();
            const QPoint corner = w.mle_log.widget()->mapTo(top, QPoint(2, 2));
            EXPECT_TRUE(top->rect().contains(corner)) << "the edit's corner at " << corner.x() << "," << corner.y();
            EXPECT_EQ(w.mle_log.edit()->horizontalScrollBar()->value(), 0);
        });
        check_modal("w_log", w, [](rt::Window& w) { return rt::Open(w); });
    }
    check_modal("w_about", rt::make_window<w_about>(), [](rt::Window& w) { return rt::Open(w); });
    check_modal("w_sms_new", rt::make_window<w_sms_new>(), [](rt::Window& w) { return rt::Open(w); });
    check_modal("w_signature", rt::make_window<w_signature>(), [](rt::Window& w) { return rt::Open(w); });
    rt::DataStore rows{dw_msg_preview()};
    rows.InsertRow(0);
    check_modal("w_message_preview", rt::make_window<w_message_preview>(),
                [&rows](rt::Window& w) { return rt::OpenWithParm(w, &rows); });

    {
        // Qt's file dialog, as 导入号码 and 导入Excel open it: within the
        // available screen, its buttons inside it.
        rt::QtFileDialog files;
        bool seen = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            look.stop();
            seen = true;
            const QRect avail = dialog->screen()->availableGeometry().adjusted(0, 0, 1, 1);
            const QRect g = dialog->frameGeometry();
            EXPECT_TRUE(avail.contains(g))
                << "file dialog " << g.width() << "x" << g.height() << " at " << g.x() << "," << g.y()
                << " past the screen " << avail.width() << "x" << avail.height() << " at scale " << scale;
            for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
                if (b->isVisible()) {
                    EXPECT_TRUE(dialog->rect().contains(QRect(b->mapTo(dialog, QPoint(0, 0)), b->size())))
                        << b->text().toStdString() << " outside the file dialog at scale " << scale;
                }
            }
            testing_support::save_png(*dialog, testing_support::screenshot_path("layout_file_dialog_" + scale));
            dialog->reject();
        });
        look.start(10);
        std::string path, name;
        files.get_file_open_name("文件选择", path, name, "txt", "txt Files (*.txt;),*.txt,All Files (*.*), *.*",
                                 dir.program());
        EXPECT_TRUE(seen);
    }

    // The frame, maximised, with its background sheet, then the mail-merge
    // sheet opened by its command.
    w_mdi& frame = open_frame();
    EXPECT_EQ(joined(layout_faults(frame)), "") << "w_mdi at scale " << scale;
    w_background* backdrop = w_background::current();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(joined(layout_faults(*backdrop)), "") << "w_background at scale " << scale;
    frame.wf_open_module("Tool_excel");
    rt::Yield();
    w_message_excel* sheet = w_message_excel::current();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(joined(layout_faults(*sheet)), "") << "w_message_excel at scale " << scale;
    testing_support::save_png(frame, testing_support::screenshot_path("layout_w_mdi_" + scale));
    testing_support::save_png(*sheet, testing_support::screenshot_path("layout_w_message_excel_" + scale));
    rt::Close(*sheet);
    rt::Yield();
    EXPECT_EQ(joined(layout_faults(*backdrop)), "") << "w_background at scale " << scale;
}

// The parent: the program once more for each scale.
class WindowLayout : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowLayout, At1024x768) {
    const auto run =
        testing_support::run_on_scaled_desktop(GetParam(), "LayoutOnThisScreen.*", {{child_marker, GetParam()}});
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowLayout, ::testing::Values("1", "1.25", "1.5", "2"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = std::string("x") + info.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

} // namespace
