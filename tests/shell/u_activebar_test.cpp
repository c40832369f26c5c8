// The command-bar wrapper and its test window.
#include "account/sys_w_login.h"
#include "shell/u_activebar.h"
#include "shell/w_outlook.h"

#include "tests/shell/shell_fixture.h"
#include "tests/support/screenshot.h"

#include <QLabel>
#include <QToolBox>
#include <QToolButton>

namespace {

// A bare window whose only member is the command-bar wrapper, parented to the window itself, so
// each test can build one without a shell or manager.
struct Holder : rt::Window {
    u_activebar uo{this, {500, 400, 2000, 1200}};
};

} // namespace

// Each row is start flags, add or remove, the flag and the expected value. For example, 84
// (4+16+64) with 64 removed gives 20; 20 with 0 removed stays 20, since 20 & ~0 is 20. The last
// two rows use 16384, the highest of the bits used here.
TEST(UActivebar, FlagsChangeOneBitIn16Bits) {
    Holder w;
    rt::CommandBand* band = w.uo.ole_1.bands().add("B");
    struct {
        int flags;
        bool add;
        int flag;
        int result;
    } cases[] = {
        {4 + 16 + 64, false, 64, 20}, // the Part's example
        {20, false, 64, 20},          // a flag it does not have
        {20, true, 4, 20},            // one it has
        {20, true, 64, 84},
        {20, false, 0, 20}, // the complement of 0 keeps every bit
        {16384 + 1, false, 1, 16384},
        {0, true, 16384, 16384},
    };
    // The band's flags are reset before each row, so no row depends on the ones before it.
    for (const auto& c : cases) {
        band->set_flags(c.flags);
        if (c.add) w.uo.uf_addflag(band, c.flag);
        else w.uo.uf_removeflag(band, c.flag);
        EXPECT_EQ(band->flags(), c.result) << c.flags << (c.add ? " | " : " & ~") << c.flag;
    }
    // The flags left by the last row (16384) are replaced, not combined, so the result is 8 and
    // not 16392.
    w.uo.uf_setbandflag(band, 8);
    EXPECT_EQ(band->flags(), 8);
    // A null band must be ignored, not dereferenced.
    w.uo.uf_addflag(nullptr, 1); // nothing to change, no crash
}

TEST(UActivebar, ResizeFactors) {
    // These numbers fit one pattern: x and width are scaled by 0.306 (1000→306, 10000→3060), and y
    // and height by 0.268 (1000→268, 5000→1340).
    const rt::Rect r = u_activebar::fit_rule(1000, 1000, 10000, 5000);
    EXPECT_EQ(r.x, 306);
    EXPECT_EQ(r.y, 268);
    EXPECT_EQ(r.width, 3060);
    EXPECT_EQ(r.height, 1340);

    Holder w;
    rt::MdiClient mdi{&w};
    rt::CommandBand* band = w.uo.uf_addband("Top", "顶", w.uo.dddatop, w.uo.ddgsnone);
    // Tool 99 is not defined, so the child band stays empty; only the absence of a crash is relied
    // on.
    w.uo.uf_inserttool(w.uo.uf_addchildband(band, "c", "c"), 99); // no such tool: nothing inserted
    w.uo.uf_resize(3600, 2400, &mdi);
    EXPECT_EQ(w.uo.width(), 3600);
    EXPECT_EQ(w.uo.ole_1.width(), 3600);
    // The MDI client must match fit_rule applied to the bar's client area, so uf_resize has to
    // apply that same rule. A positive y shows that the top band takes up height.
    const rt::Rect e = u_activebar::fit_rule(w.uo.ole_1.clientarealeft(), w.uo.ole_1.clientareatop(),
                                             w.uo.ole_1.clientareawidth(), w.uo.ole_1.clientareaheight());
    EXPECT_GT(e.y, 0);
    EXPECT_EQ(mdi.x(), e.x);
    EXPECT_EQ(mdi.y(), e.y);
    EXPECT_EQ(mdi.width(), e.width);
    EXPECT_EQ(mdi.height(), e.height);
    w.uo.uf_resize(1800, 1200, nullptr); // sizes set, nothing to fit
    EXPECT_EQ(w.uo.width(), 1800);
}

// Opening the window as a main window runs the wrapper's constructor. The wrapper ends up at 0,0
// with its label and second control hidden, and the bar filling its width.
TEST(UActivebar, ConstructorPutsItTopLeftAndHidesItsLabel) {
    Holder w;
    w.set_window_type(rt::WindowType::main);
    rt::Open(w);
    EXPECT_EQ(w.uo.x(), 0);
    EXPECT_EQ(w.uo.y(), 0);
    EXPECT_FALSE(w.uo.st_1.visible());
    EXPECT_FALSE(w.uo.ole_2.visible());
    EXPECT_EQ(w.uo.ole_1.width(), w.uo.width());
    rt::Close(w);
}

// Bar events reach the ue_ callbacks in the order they happen. A double-click is reported as a
// click, so the tool is heard twice.
TEST(UActivebar, EventsBecomeUserEvents) {
    Holder w;
    rt::CommandBand* band = w.uo.uf_addband("Side", "侧", w.uo.dddaleft, w.uo.ddgsnone);
    // A band docked on the left gets sliding tabs as its child style.
    EXPECT_EQ(band->childbandstyle, w.uo.ddcbsslidingtabs);
    rt::CommandTool* tool =
        w.uo.uf_addtool(3, "t", "T", w.uo.ddcpbelow, "cat", w.uo.ddttbutton, "", w.uo.ddsicontext, "tag");
    EXPECT_EQ(tool->category, "cat");
    EXPECT_EQ(tool->tagvariant, "tag");
    // An empty picture argument leaves the tool without an icon.
    EXPECT_TRUE(tool->picture().icon.isNull());
    std::vector<std::string> heard;
    w.uo.ue_toolclick = [&](rt::CommandTool& t) { heard.push_back("click " + t.name); };
    w.uo.ue_bandclose = [&](rt::CommandBand& b) { heard.push_back("close " + b.name); };
    w.uo.ue_bandmove = [&](rt::CommandBand& b) { heard.push_back("move " + b.name); };
    w.uo.ole_1.click(*tool);
    w.uo.ole_1.dblclick(*tool);
    band->move_to(rt::DockingArea::right);
    band->close();
    EXPECT_EQ(heard, (std::vector<std::string>{"click t", "click t", "move Side", "close Side"}));
}

// layout_path is shared static state, so it points at a copy of frame.tb2 in the temporary folder.
// TearDown resets it to the relative name before the base teardown runs.
struct Outlook : ShellTest {
    void SetUp() override {
        ShellTest::SetUp();
        dir.write("frame.tb2", source_file("tests/shell/frame.tb2"));
        w_outlook::layout_path() = dir.program() + "\\frame.tb2";
    }
    void TearDown() override {
        w_outlook::layout_path() = "frame.tb2";
        ShellTest::TearDown();
    }
};

// With a default id the call stores and returns 0; with 5 it stores and returns 6.
TEST(WOutlook, UniqueIds) {
    w_outlook w;
    rt::nint id;
    EXPECT_EQ(w.wf_getuniqueid(id), 0);
    EXPECT_EQ(id, rt::nint(0));
    id = 5;
    EXPECT_EQ(w.wf_getuniqueid(id), 6);
    EXPECT_EQ(id, rt::nint(6));
}

TEST_F(Outlook, SideBarOfThreePagesAndTagBoxes) {
    // Two windows in one process must build the same ids from 0 both times, so no count is carried
    // over between them. Only the first round saves a screenshot.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::string> ids;
        w_outlook w;
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened != &w) return;
            rt::CommandBar& bar = w.uo_1.ole_1;
            ASSERT_NE(bar.bands("Status"), nullptr);
            EXPECT_NE(bar.bands("Status")->tools("designer")->caption(), "");
            rt::CommandBand* side = bar.bands("Outlook");
            ASSERT_NE(side, nullptr);
            EXPECT_EQ(side->caption(), "工具栏");
            EXPECT_EQ(side->dockingarea(), rt::DockingArea::left);
            // The side band must have bit 4 set and bits 1, 2, 8, 16, 32 and 64 clear.
            EXPECT_EQ(side->flags() & (1 | 2 | 8 | 16 | 32 | 64), 0);
            EXPECT_EQ(side->flags() & 4, 4);
            ASSERT_EQ(side->childbands().count(), 3u);
            for (std::size_t i = 0; i < 3; ++i)
                for (rt::CommandTool* t : side->childbands().at(i)->tools().items()) {
                    ids.push_back(std::to_string(t->id) + t->name);
                    EXPECT_EQ(t->category, side->childbands().at(i)->name);
                }
            // Nine tools take ids 0 through 8, so the counter is left at the last id given out.
            EXPECT_EQ(*w.ii_uniqueid, 8);
            EXPECT_EQ(w.uo_1.width(), w.WorkSpaceWidth());
            // Hello is clicked through its own button widget, 哈哈 and 关于 through the bar, and 嘻嘻 by
            // double-click. The expected boxes show that 哈哈 brings none up.
            bar.widget()->findChild<QToolButton*>("Hello")->click();
            bar.click(*bar.tools()(std::string("哈哈")));
            bar.click(*bar.tools()(std::string("关于")));
            bar.dblclick(*bar.tools()(std::string("嘻嘻")));
            if (round == 0) {
                EXPECT_TRUE(testing_support::save_png(w, testing_support::screenshot_path("w_outlook")));
            }
            rt::Close(w);
        });
        rt::Open(w);
        EXPECT_EQ(ids, (std::vector<std::string>{"0恭喜发财", "1万事如意", "2心想事成", "3Hello", "4World", "5My God",
                                                 "6嘻嘻", "7哈哈", "8关于"}));
        std::vector<std::string> texts;
        for (const auto& b : boxes.shown()) {
            texts.push_back(b.text);
            EXPECT_EQ(b.title, "");
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"Hello", "关于", "嘻嘻"}));
        // The recorded boxes are cleared so the second round's list starts empty.
        boxes.clear();
    }
}

TEST_F(Outlook, WithoutItsLayoutTheWindowStopsBuilding) {
    // With no layout file the side band is never added; the fixture's TearDown still restores the
    // path.
    w_outlook::layout_path() = dir.program() + "\\missing.tb2";
    w_outlook w;
    rt::OnWindowOpened hook([&](rt::Window& opened) {
        if (&opened != &w) return;
        EXPECT_EQ(w.uo_1.ole_1.bands("Outlook"), nullptr);
        rt::Close(w);
    });
    rt::Open(w);
}

// The login window's button is hidden yet still answers a raised click. The window it opens must
// have built its side band from the fixture's layout.
TEST_F(Outlook, TheLoginWindowsHiddenButtonOpensIt) {
    sys_w_login login;
    bool outlook_opened = false;
    rt::OnWindowOpened hook([&](rt::Window& w) {
        if (&w == &login) {
            EXPECT_FALSE(login.cb_1.visible());
            login.cb_1.raise_clicked();
            rt::Close(login);
        } else if (dynamic_cast<w_outlook*>(&w)) {
            outlook_opened = true;
            EXPECT_NE(static_cast<w_outlook&>(w).uo_1.ole_1.bands("Outlook"), nullptr);
            rt::Close(w);
        }
    });
    rt::Open(login);
    EXPECT_TRUE(outlook_opened);
}
