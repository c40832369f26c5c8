// Offscreen pictures of a sample window that holds every kind of control,
// written to <build>/screenshots/ so that the rendering can be looked at.
#include "runtime/ui/controls.h"
#include "runtime/ui/window.h"
#include "tests/support/screenshot.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace {

class Sample : public rt::Window {
public:
    // Members are built before this body runs, so every control below already exists, with its
    // parent and rectangle, when these setters reach it.
    Sample() {
        set_title("控件样例");
        set_design_size(3000, 2000);
        set_window_type(rt::WindowType::response);
        st_1.set_font({"宋体", 9});
        st_red.set_textcolor(rt::RGB(255, 0, 0));
        st_red.set_font({"MS Sans Serif", 8, 700});
        sle_pw.set_password(true);
        mle.set_vscrollbar(true);
        cbx.set_checked(true);
        for (const char* s : {"澄渊达", "岚舟汇", "默认签名"}) ddlb.AddItem(s);
        ddlb.SelectItem(1);
        for (const char* s : {"2024-01-01.txt", "2024-01-02.txt"}) lb.AddItem(s);
        hpb.set_position(60);
        tab.SelectTab(1);
    }

    // Rectangles are x, y, width and height in design units; st_1's {60, 320, 400, 64} is the area
    // the pixel scan below reads.
    rt::Picture p_1{this, "res\\login.jpg", {0, 0, 2990, 272}};
    rt::StaticText st_1{this, "企业  ID：", {60, 320, 400, 64}};
    rt::SingleLineEdit sle{this, "10086", {480, 310, 800, 84}};
    rt::StaticText st_red{this, "5、请使用CTRL+V粘贴短信内容。", {60, 420, 1300, 64}};
    rt::SingleLineEdit sle_pw{this, "secret", {480, 500, 800, 84}};
    rt::MultiLineEdit mle{this, "短信内容\r\n第二行", {60, 620, 1220, 400}};
    rt::CheckBox cbx{this, "切换为手工输入模式", {60, 1060, 1000, 72}};
    rt::RadioButton rb{this, "自动签名", {60, 1150, 800, 72}};
    rt::DropDownListBox ddlb{this, {60, 1250, 800, 324}};
    rt::GroupBox gb{this, "签名设置", {1400, 300, 1500, 760}};
    rt::ListBox lb{this, {1450, 380, 1400, 300}};
    rt::CommandButton cb_ok{this, "确定&E", {1450, 760, 352, 92}};
    rt::PictureButton pb{this, "发送&S", {1900, 740, 462, 128}};
    rt::Tab tab{this, {1400, 1100, 1500, 500}};
    rt::TabPage page1{&tab, "帐号设置"};
    rt::TabPage page2{&tab, "签名设置"};
    rt::StaticText st_page{&page1, "用 户 名：", {40, 60, 400, 64}};
    rt::HProgressBar hpb{this, {60, 1700, 2800, 64}};
    rt::Line ln{this, 60, 1640, 2860, 1640, 8421504, 4};
};

TEST(UiScreenshot, SampleWindowWithEveryControlKind) {
    Sample w;
    // The picture is set before Open, so the button shows it when the shot is taken.
    w.pb.set_picturename("res\\BtnDefault.jpg");
    std::string path;
    // The hook saves and closes the window as soon as it opens; path is set only there, so it
    // stays empty if the window never opened and the existence check then fails.
    rt::OnWindowOpened hook([&](rt::Window& win) {
        path = testing_support::screenshot_path("runtime_sample");
        EXPECT_TRUE(testing_support::save_png(win, path));
        rt::Close(win);
    });
    rt::Open(w);
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    const QImage img(QString::fromStdString(path));
    // The saved image must have the widget's own pixel size, unscaled.
    EXPECT_EQ(img.size(), w.widget()->size());
    // The static text's Chinese characters left dark pixels in its area.
    int dark = 0;
    // The scan covers st_1's rows, 320 up to 384 design units (its top plus its height of 64), and
    // x from 60 to 300, converted to pixels; lightness below 100 counts as dark.
    for (int y = rt::units_to_px_y(320); y < rt::units_to_px_y(384); ++y)
        for (int x = rt::units_to_px_x(60); x < rt::units_to_px_x(300); ++x)
            if (img.pixelColor(x, y).lightness() < 100) ++dark;
    // More than 20 dark pixels shows that glyphs were drawn, not just background.
    EXPECT_GT(dark, 20);
}

} // namespace
