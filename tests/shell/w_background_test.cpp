// The background sheet in its frame against the fake gateway: the poster
// fetched, shown and deleted with the sheet, its failures, and the balance
// line.
#include "shell/w_background.h"

#include "core/velotra.h"
#include "runtime/datastore.h"
#include "runtime/files.h"
#include "runtime/inet.h"
#include "runtime/ui/qt_text.h"
#include "runtime/ui/ui_services.h"
#include "runtime/work_under_way.h"
#include "runtime/xml.h"
#include "sending/dw_msg_preview.h"
#include "sending/w_message_preview.h"
#include "sending/w_sms_new.h"
#include "shell/w_mdi.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <filesystem>

#include <gtest/gtest.h>

using testing_support::ScriptedRandom;

namespace {

struct Background : ShellTest {
    ScriptedRandom random{{815}};

    w_background& open_sheet() {
        w_mdi& frame = rt::make_window<w_mdi>();
        rt::Open(frame);
        settle();
        w_background* sheet = w_background::current();
        EXPECT_NE(sheet, nullptr);
        return *sheet;
    }
    std::size_t requests(const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : gateway.requests())
            if (r.path == path) ++n;
        return n;
    }
};

} // namespace

TEST_F(Background, PosterIsShownAndGoesWithTheSheet) {
    dir.write("update/update.ini", "[x]\r\n");
    dir.write("update/update.txt", "[update]\r\n");
    w_background& sheet = open_sheet();
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(requests("/sms/poster/poster.jpg"), 1u);
    EXPECT_EQ(sheet.imagefile, dir.program() + "\\815.jpg");
    EXPECT_TRUE(dir.exists("815.jpg"));
    EXPECT_TRUE(sheet.p_poster.visible());
    EXPECT_TRUE(sheet.p_poster.loaded());
    EXPECT_EQ(sheet.p_poster.picturename(), sheet.imagefile);
    // The sheet takes no input, yet the poster keeps its colours: the fake
    // poster's top left is a deep blue, not the grey of a disabled picture.
    EXPECT_FALSE(sheet.enabled());
    const QColor corner = sheet.p_poster.widget()->grab().toImage().pixelColor(3, 3);
    EXPECT_GT(corner.blue() - corner.red(), 60) << corner.name().toStdString();
    // No credentials stored: no balance query until a login.
    EXPECT_EQ(requests("/sms.aspx"), 0u);
    EXPECT_EQ(sheet.st_tips.text(), "");
    // After a login: the balance line over the poster.
    gnv_app->userid = "1001";
    gnv_app->account = "a";
    gnv_app->password = "p";
    sheet.wf_overage();
    EXPECT_EQ(sheet.st_tips.text(), "当前剩余条数[1000]");
    EXPECT_TRUE(testing_support::save_png(sheet, testing_support::screenshot_path("w_background_poster")));

    rt::Close(*w_mdi::current());
    EXPECT_FALSE(dir.exists("815.jpg"));
    EXPECT_FALSE(dir.exists("update/update.ini"));
    EXPECT_TRUE(dir.exists("update/update.txt"));
}

// Asked to end by the desktop (a signal, the session's end), the client
// closes as its frame's close does, a modal window in front or not: no
// poster is left in the program folder. A sheet that refuses to close (a
// send running) keeps it all open.
TEST_F(Background, PosterGoesWhenTheDesktopEndsTheClient) {
    {
        SCOPED_TRACE("a modal window in front");
        open_sheet();
        ASSERT_TRUE(dir.exists("815.jpg"));
        w_mdi* frame = w_mdi::current();
        int opened = 0;
        rt::OnWindowOpened hook([&](rt::Window&) {
            ++opened;
            velotra::end();
        });
        frame->wf_open_module("Tool_about");
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(w_mdi::current(), nullptr);
        EXPECT_TRUE(rt::open_windows().empty());
        EXPECT_FALSE(dir.exists("815.jpg"));
    }
    {
        SCOPED_TRACE("a sheet that stays");
        random.script({816});
        open_sheet();
        ASSERT_TRUE(dir.exists("816.jpg"));
        struct Sending : rt::Window {
            int sending = 1;
            int closequery() override { return sending; }
        };
        Sending& sheet = rt::make_window<Sending>();
        rt::OpenSheet(sheet, *w_mdi::current());
        velotra::end();
        ASSERT_NE(w_mdi::current(), nullptr);
        EXPECT_TRUE(dir.exists("816.jpg"));
        sheet.sending = 0;
        velotra::end();
        EXPECT_EQ(w_mdi::current(), nullptr);
        EXPECT_FALSE(dir.exists("816.jpg"));
    }
}

// Asked to end while a send goes out (a signal between two batches, again
// while one of its boxes is up), the client lets the send finish: every
// request goes out, each box stays up until the clerk answers it, the
// answers reach the log; then it ends as the frame's close does.
TEST_F(Background, AnEndAskedForDuringASendComesWhenTheSendIsOver) {
    gnv_app->userid = "1001";
    gnv_app->account = "a";
    gnv_app->password = "p";
    gnv_app->auto_signature = false;
    std::unique_ptr<rt::MessageBoxPresenter> recorded = rt::set_message_boxes(std::make_unique<rt::QtMessageBoxes>());
    const std::string confirm = "确定要执行发送操作吗？";
    auto logged = [&] {
        int n = 0;
        for (const auto& f : std::filesystem::directory_iterator(dir.native() / "log")) {
            const std::string text = dir.read("log/" + f.path().filename().string());
            for (std::size_t at = text.find("发送短信"); at != std::string::npos; at = text.find("发送短信", at + 1))
                ++n;
        }
        return n;
    };
    rt::DataStore rows{dw_msg_preview()};
    for (int i = 1; i <= 3; ++i) {
        rows.InsertRow(0);
        rows.SetItem(i, "mobile", rt::Any("1380000000" + std::to_string(i)));
        rows.SetItem(i, "msg", rt::Any(std::string("hi")));
    }
    struct {
        const char* name;
        std::function<void(rt::Window&)> open_and_send; // opens the window and presses its send button
        std::function<void()> at_first_box;             // what the gateway does from the confirmation on
        std::vector<std::string> boxes;
        std::size_t requests;
        int log_entries;
    } cases[] = {
        {"the send window in batches",
         [](rt::Window& w) {
             auto& sms = dynamic_cast<w_sms_new&>(w);
             std::string list;
             for (int i = 0; i < 8001; ++i) list += std::to_string(13800000000LL + i) + "\r\n";
             sms.dw_list.ImportString(list);
             sms.mle_msg.set_text("hi");
             sms.cb_snd.TriggerEvent(rt::Event::clicked);
         },
         [] {},
         {confirm, "短信发送完成,请核实!"},
         3,
         3},
        {"the preview, a row refused by the gateway",
         [](rt::Window& w) { dynamic_cast<w_message_preview&>(w).pb_send.TriggerEvent(rt::Event::clicked); },
         [&] { gateway.fail(FakeGateway::Failure::refuse); },
         {confirm, "与服务器数据交互失败,错误代码[" + std::to_string(rt::inet_cannot_connect) + "]",
          "无效返回数据,错误代码[-1]", "存在发送失败的消息,请核实!!"},
         2,
         2},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(c.name);
        random.script({900 + static_cast<int>(k)});
        open_sheet();
        gnv_app->overage = "100000"; // after the sheet's own balance query
        const std::string poster = std::to_string(900 + k) + ".jpg";
        ASSERT_TRUE(dir.exists(poster));
        const std::size_t requests_before = gateway.requests().size();
        const int log_before = logged();
        std::vector<std::string> seen;
        QPointer<QMessageBox> answered; // a box's successor may take its address
        QTimer signal;                  // the signal, heard once the send has started
        QObject::connect(&signal, &QTimer::timeout, [&] {
            if (!rt::WorkUnderWay::any()) return;
            signal.stop();
            velotra::end();
        });
        QTimer clerk;
        QObject::connect(&clerk, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == answered) return;
            answered = box;
            seen.push_back(rt::gbk(box->text()));
            if (seen.back() == confirm) {
                c.at_first_box();
                signal.start(1);
            } else {
                // And again while the send's box is up: it stays for the clerk.
                velotra::end();
                EXPECT_EQ(QApplication::activeModalWidget(), box) << seen.back();
                EXPECT_NE(w_mdi::current(), nullptr);
                if (seen.size() == 2) gateway.fail(FakeGateway::Failure::none);
            }
            QAbstractButton* answer = box->defaultButton();
            for (QAbstractButton* b : box->buttons())
                if (rt::gbk(b->text()) == "是(&Y)") answer = b;
            answer->click();
        });
        clerk.start(10);
        rt::Window& w = k == 0 ? static_cast<rt::Window&>(rt::make_window<w_sms_new>())
                               : static_cast<rt::Window&>(rt::make_window<w_message_preview>());
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened == &w) c.open_and_send(w);
        });
        if (k == 0) rt::Open(w);
        else rt::OpenWithParm(w, &rows);
        clerk.stop();
        EXPECT_EQ(seen, c.boxes);
        EXPECT_EQ(gateway.requests().size() - requests_before, c.requests);
        EXPECT_EQ(logged() - log_before, c.log_entries);
        // The end came once the send was over: the window and the frame closed.
        settle();
        EXPECT_EQ(w_mdi::current(), nullptr);
        EXPECT_TRUE(rt::open_windows().empty());
        EXPECT_FALSE(dir.exists(poster));
        gateway.fail(FakeGateway::Failure::none);
    }
    rt::set_message_boxes(std::move(recorded));
}

TEST_F(Background, PosterFailuresLeaveItHidden) {
    w_background& sheet = open_sheet();
    ASSERT_TRUE(box_texts().empty());
    sheet.imagefile.clear();
    sheet.p_poster.Hide();
    const std::string appdir = gnv_app->appdir;
    struct {
        const char* name;
        std::function<void()> arrange;
        std::string box;
        rt::Icon icon;
    } cases[] = {
        {"refused connection", [&] { gateway.fail(FakeGateway::Failure::refuse); },
         "访问地址失败，错误代码[" + std::to_string(rt::inet_cannot_connect) + "]", rt::Icon::Exclamation},
        {"a file that cannot be written", [&] { gnv_app->appdir = appdir + "\\no such folder"; }, "图片保存到本地失败",
         rt::Icon::Information},
        // From here on the poster is missing.
        {"HTTP 404", [&] { gateway.serve("/sms/poster/poster.jpg", "Not Found", 404); }, "访问服务器资源失败",
         rt::Icon::Information},
        {"HTTP 500", [&] { gateway.fail(FakeGateway::Failure::server_error); }, "访问服务器资源失败",
         rt::Icon::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        sheet.wf_poster();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.box);
        EXPECT_EQ(boxes.shown()[0].icon, c.icon);
        EXPECT_EQ(boxes.shown()[0].title, "澄渊达通讯平台");
        boxes.clear();
        EXPECT_EQ(sheet.imagefile, "");
        EXPECT_FALSE(sheet.p_poster.visible());
        gateway.fail(FakeGateway::Failure::none);
        gnv_app->appdir = appdir;
    }
    // Closing without a poster still takes update.ini away.
    dir.write("update/update.ini", "");
    rt::Close(*w_mdi::current());
    EXPECT_FALSE(dir.exists("update/update.ini"));
}

// A disk that takes only part of the poster: the box tells it, and the part
// written goes, so that no start leaves one more file in the program folder.
TEST_F(Background, APosterTheDiskCannotHoldLeavesNothingBehind) {
    w_background& sheet = open_sheet();
    ASSERT_EQ(rt::DirList(dir.program() + "\\*.jpg"), std::vector<std::string>{"815.jpg"});
    box_texts();
    gateway.serve("/sms/poster/poster.jpg", rt::blob(std::string(300000, 'P')));
    ASSERT_TRUE(testing_support::with_file_size_limit(100000, [&] { sheet.wf_poster(); }));
    EXPECT_EQ(box_texts(), std::vector<std::string>{"图片保存到本地失败"});
    EXPECT_EQ(rt::DirList(dir.program() + "\\*.jpg"), std::vector<std::string>{"815.jpg"});
    EXPECT_EQ(sheet.imagefile, dir.program() + "\\815.jpg");
}

TEST_F(Background, APictureHolding404IsShown) {
    gateway.serve("/sms/poster/poster.jpg", rt::blob("\xFF\xD8\xFF\xE0 404 \0 404", 12));
    w_background& sheet = open_sheet();
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(sheet.imagefile, dir.program() + "\\815.jpg");
    EXPECT_EQ(dir.read("815.jpg"), std::string("\xFF\xD8\xFF\xE0 404 \0 404", 12));
}

TEST_F(Background, ATakenNameIsDrawnAgain) {
    dir.write("815.jpg", "the user's own picture");
    dir.write("816.jpg", "another");
    random.script({815, 816, 817});
    w_background& sheet = open_sheet();
    EXPECT_EQ(sheet.imagefile, dir.program() + "\\817.jpg");
    rt::Close(*w_mdi::current());
    EXPECT_EQ(dir.read("815.jpg"), "the user's own picture");
    EXPECT_EQ(dir.read("816.jpg"), "another");
    EXPECT_FALSE(dir.exists("817.jpg"));
    // The sheet draws; it never seeds.
    EXPECT_TRUE(random.seeds().empty());

    // Draws that keep meeting a taken name (the script now answers 1 for
    // ever) still end on a free one while there is one.
    dir.write("1.jpg", "kept");
    box_texts();
    w_background& again = open_sheet();
    EXPECT_TRUE(box_texts().empty());
    EXPECT_NE(again.imagefile, "");
    EXPECT_NE(again.imagefile, dir.program() + "\\1.jpg");
    EXPECT_EQ(dir.read("1.jpg"), "kept");
}

TEST_F(Background, StoredCredentialsAskForTheBalanceAtOpen) {
    struct {
        const char* name;
        std::string userid, account, password;
        std::size_t queries;
    } cases[] = {
        {"all three", "1001", "张三", "pw", 1},
        {"a blank account", "1001", "  ", "pw", 0},
        {"no password", "1001", "张三", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gateway.clear_requests();
        gnv_app->userid = c.userid;
        gnv_app->account = c.account;
        gnv_app->password = c.password;
        w_background& sheet = open_sheet();
        EXPECT_EQ(requests("/sms.aspx"), c.queries);
        EXPECT_EQ(sheet.st_tips.text(), c.queries ? "当前剩余条数[1000]" : "");
        // The poster was asked for first.
        ASSERT_FALSE(gateway.requests().empty());
        EXPECT_EQ(gateway.requests()[0].path, "/sms/poster/poster.jpg");
        rt::Close(*w_mdi::current());
    }
}

TEST_F(Background, BalanceLine) {
    gnv_app->userid = "1001";
    gnv_app->account = "a";
    gnv_app->password = "p";
    w_background& sheet = open_sheet();
    const std::string cut = "<r><returnstatus>sucess</returnstatus>";
    const std::string tables = FakeGateway::hostile_text(FakeGateway::Hostile::tables);
    struct {
        const char* name;
        rt::blob answer;
        std::string tips;
        std::vector<std::string> boxes;
        std::string overage;
    } cases[] = {
        {"sucess", FakeGateway::balance_answer("sucess", "m", "p", "120", "8"), "当前剩余条数[120]", {}, "120"},
        {"SUCESS, no overage element",
         FakeGateway::balance_answer("SUCESS", "m", "p", rt::null, "8"),
         "当前剩余条数[120]",
         {},
         "120"},
        {"another status",
         FakeGateway::balance_answer("success", "余额查询失败", "p", "5", "8"),
         "当前剩余条数[120]",
         {"余额查询失败"},
         "5"},
        {"not XML", cut, "无效返回数据,错误代码[" + std::to_string(rt::XMLParseString(cut)) + "]", {}, "5"},
        // Markup in the balance is its characters on the line.
        {"nested tables",
         FakeGateway::balance_answer("sucess", "m", "p", tables, "8"),
         "当前剩余条数[" + tables + "]",
         {},
         tables},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        gateway.script("overage", c.answer);
        sheet.wf_overage();
        EXPECT_EQ(sheet.st_tips.text(), c.tips);
        EXPECT_EQ(box_texts(), c.boxes);
        EXPECT_EQ(gnv_app->overage, c.overage);
        EXPECT_EQ(sheet.st_tips.label()->textFormat(), Qt::PlainText);
    }
}

TEST(Startup, SeedsTheRandomGeneratorOnce) {
    testing_support::TempProgramFolder dir;
    testing_support::RecordedBoxes boxes;
    testing_support::RecordedTray tray;
    ScriptedRandom random{{42}};
    FakeGateway gateway;
    setenv("VELOTRA_URL", gateway.url().c_str(), 1);
    setenv("VELOTRA_WEBURL", gateway.url().c_str(), 1);
    velotra::reset_halt();
    rt::OnWindowOpened login([](rt::Window& w) {
        if (w.title() == "系统登录") rt::CloseWithReturn(w, "ok");
    });
    {
        velotra app;
        app.open("");
        ASSERT_NE(w_background::current(), nullptr);
        EXPECT_EQ(random.seeds(), std::vector<std::uint32_t>{0});
        EXPECT_EQ(w_background::current()->imagefile, dir.program() + "\\42.jpg");
        rt::Close(*w_mdi::current());
        app.close();
    }
    velotra::reset_halt();
    unsetenv("VELOTRA_URL");
    unsetenv("VELOTRA_WEBURL");
}

// Shrunk below the poster's room, the sheet draws the poster smaller, inside
// the sheet and under the balance line; grown back, the poster has its own
// size and its designed distances to the right and bottom edges again.
TEST_F(Background, APosterWithoutRoomIsDrawnSmallerAndGrowsBack) {
    w_background& sheet = open_sheet();
    const int right = sheet.WorkSpaceWidth() - (sheet.p_poster.x() + sheet.p_poster.width());
    const int bottom = sheet.WorkSpaceHeight() - (sheet.p_poster.y() + sheet.p_poster.height());
    const int width = sheet.p_poster.width(), height = sheet.p_poster.height();
    ASSERT_EQ(width, 2743);

    sheet.Resize(1800, 1000);
    EXPECT_GE(sheet.p_poster.x(), 0);
    EXPECT_GE(sheet.p_poster.y(), sheet.st_tips.y() + sheet.st_tips.height());
    EXPECT_LE(sheet.p_poster.x() + sheet.p_poster.width(), sheet.WorkSpaceWidth());
    EXPECT_LT(sheet.p_poster.width(), width);
    EXPECT_NEAR(sheet.p_poster.width() * height, sheet.p_poster.height() * width, width);

    sheet.Resize(4400, 2200);
    EXPECT_EQ(sheet.p_poster.width(), width);
    EXPECT_EQ(sheet.p_poster.height(), height);
    EXPECT_NEAR(sheet.WorkSpaceWidth() - (sheet.p_poster.x() + sheet.p_poster.width()), right, 5);
    EXPECT_NEAR(sheet.WorkSpaceHeight() - (sheet.p_poster.y() + sheet.p_poster.height()), bottom, 4);
}
