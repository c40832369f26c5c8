// The record a send window writes when the display goes during its send,
// against the fake gateway: batches and rows the gateway refused, could not
// be reached for, or read without answering, with the display lost at every
// moment a send passes through (a failure box up, between two requests, the
// outcome box up). A row counts as sent only when the gateway said so.
#include "sending/f_log_unsent.h"
#include "sending/send_tally.h"
#include "sending/w_message_preview.h"
#include "sending/w_sms_new.h"

#include "runtime/inet.h"
#include "runtime/services.h"
#include "sending/dw_msg_preview.h"
#include "tests/account/account_fixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the gateway does with one request.
enum class Gw { ok, faild, down, hang, garbage };

// When the display goes: while the first box whose text begins with `box`
// is up, or at the loop's Yield after request `after` (box empty).
struct Moment {
    std::string box;
    int after = 0;
};

const std::string failure_box = "与服务器数据交互失败";

// Passes every box on to the recorded ones, and runs `at_box` first.
class BoxWatch final : public rt::MessageBoxPresenter {
public:
    std::function<void(const std::string&)> at_box;
    std::unique_ptr<rt::MessageBoxPresenter> inner;
    int show(const std::string& title, const std::string& text, rt::Icon icon, rt::Buttons buttons,
             int default_button) override {
        if (at_box) at_box(text);
        return inner->show(title, text, icon, buttons, default_button);
    }
};

struct Abort : AccountWindow {
    std::vector<Gw> plan;
    Moment moment;
    rt::InetTimeouts timeouts; // the manager's own, put back after each request
    BoxWatch* watch = nullptr;

    void SetUp() override {
        AccountWindow::SetUp();
        timeouts = gnv_app->inet_timeouts;
        sign_in("1000000", "乙;甲", "乙");
        auto w = std::make_unique<BoxWatch>();
        watch = w.get();
        watch->inner = rt::set_message_boxes(std::move(w));
    }
    void TearDown() override {
        gnv_app->inet_timeouts = timeouts;
        gateway.fail(FakeGateway::Failure::none);
        rt::set_message_boxes(std::move(watch->inner));
        AccountWindow::TearDown();
    }

    // Readies the gateway for request k (1-based) of the plan.
    void ready(std::size_t k) {
        gnv_app->inet_timeouts = timeouts;
        gateway.fail(FakeGateway::Failure::none);
        if (k > plan.size()) return;
        const Gw g = plan[k - 1];
        gateway.script("send", FakeGateway::send_answer(g == Gw::faild ? "Faild" : "Success",
                                                        g == Gw::faild ? "余额不足" : "提交成功", "9", "T1", "1"));
        if (g == Gw::down) gateway.fail(FakeGateway::Failure::refuse);
        if (g == Gw::garbage) gateway.fail(FakeGateway::Failure::malformed_xml);
        if (g == Gw::hang) {
            // Read and never answered: only this request has the short
            // time-out, and it always runs out.
            gateway.fail(FakeGateway::Failure::hang);
            gnv_app->inet_timeouts = {std::chrono::milliseconds(2000), std::chrono::milliseconds(200)};
        }
    }

    // Runs `send` with the gateway following the plan and the display lost
    // at the moment: the window's close event, as the program's end runs it.
    // Answers the abort entries the send added to the day's log.
    std::vector<std::string> run(rt::Window& w, const std::function<void()>& send) {
        const std::size_t before = aborts().size();
        bool lost = false;
        const auto lose = [&] {
            if (lost) return;
            lost = true;
            w.close();
        };
        watch->at_box = [&](const std::string& text) {
            if (!moment.box.empty() && text.rfind(moment.box, 0) == 0) lose();
        };
        ready(1);
        // One call per Yield of the loop, which comes after each request.
        auto alive = std::make_shared<bool>(true);
        auto yields = std::make_shared<std::function<void(int)>>();
        *yields = [&, alive, weak = std::weak_ptr(yields)](int n) {
            rt::PostEvent(nullptr, [&, alive, weak, n] {
                if (!*alive) return;
                ready(static_cast<std::size_t>(n) + 1);
                if (moment.box.empty() && moment.after == n) lose();
                if (auto next = weak.lock()) (*next)(n + 1);
            });
        };
        (*yields)(1);
        send();
        *alive = false;
        watch->at_box = nullptr;
        EXPECT_TRUE(lost) << "the display never went";
        std::vector<std::string> found = aborts();
        found.erase(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(before));
        return found;
    }

    // The abort entries of the day's log, each the line after the stars.
    std::vector<std::string> aborts() const {
        std::vector<std::string> found;
        const std::string log = today_log();
        for (std::size_t at = log.find("发送中止"); at != std::string::npos; at = log.find("发送中止", at + 1)) {
            const std::size_t begin = log.rfind("\r\n", at) + 2;
            found.push_back(log.substr(begin, log.find("\r\n", at) - begin));
        }
        return found;
    }
    // The abort entry of a send of `rows` rows by the clerk `who`, as a
    // list of none or one.
    static std::vector<std::string> entry(const std::string& head, const std::string& counts, int rows,
                                          const std::string& who) {
        if (counts.empty()) return {};
        return {head + "\t发送中止[显示已断开]\t" + counts + "\t合计[" + std::to_string(rows) + "]\t" + who};
    }
};

struct Case {
    const char* name;
    int rows;
    std::vector<Gw> plan;
    Moment moment;
    std::string logged; // the counts of the abort entry; "" for none
};

} // namespace

// Six rows in batches of two, or two rows in one request, from a number
// file with a blank line after its second number: from the third on, the
// list's rows are not the file's lines, and the entry names the numbers.
TEST_F(Abort, TheSendWindowCountsOnlyWhatTheGatewayTook) {
    const std::string second_unknown = "已发送[2] 未发送[2] 第[5]-[6]行 (15000000005-15000000006) 未知[2] 第[3]-[4]行 "
                                       "(15000000003-15000000004) 重发可能重复";
    const Case cases[] = {
        {"refused first, its box up",
         6,
         {Gw::down, Gw::ok, Gw::ok},
         {failure_box},
         "已发送[0] 未发送[6] 自第[1]行起 (15000000001)"},
        {"refused first, lost after the second",
         6,
         {Gw::down, Gw::ok, Gw::ok},
         {"", 2},
         "已发送[2] 未发送[4] 第[1]-[2]行 (15000000001-15000000002) 第[5]-[6]行 (15000000005-15000000006)"},
        {"refused first, outcome box up",
         6,
         {Gw::down, Gw::ok, Gw::ok},
         {"短信发送完成"},
         "已发送[4] 未发送[2] 第[1]-[2]行 (15000000001-15000000002)"},
        {"refused second, lost after it",
         6,
         {Gw::ok, Gw::down, Gw::ok},
         {"", 2},
         "已发送[2] 未发送[4] 自第[3]行起 (15000000003)"},
        {"unanswered second, its box up", 6, {Gw::ok, Gw::hang, Gw::ok}, {failure_box}, second_unknown},
        {"unanswered second, lost after it", 6, {Gw::ok, Gw::hang, Gw::ok}, {"", 2}, second_unknown},
        {"unreadable second, refused third", 6, {Gw::ok, Gw::garbage, Gw::faild}, {"短信发送完成"}, second_unknown},
        // The rows not sent are the tail, but rows before it may never have
        // arrived: "自第[3]行起" would let a reader pass over them.
        {"unanswered first, lost after it",
         6,
         {Gw::hang, Gw::ok, Gw::ok},
         {"", 1},
         "已发送[0] 未发送[4] 第[3]-[6]行 (15000000003-15000000006) 未知[2] 第[1]-[2]行 (15000000001-15000000002) "
         "重发可能重复"},
        {"all taken, outcome box up", 6, {Gw::ok, Gw::ok, Gw::ok}, {"短信发送完成"}, ""},
        {"one request refused by the gateway",
         2,
         {Gw::faild},
         {"短信发送失败"},
         "已发送[0] 未发送[2] 自第[1]行起 (15000000001)"},
        {"one request unanswered",
         2,
         {Gw::hang},
         {failure_box},
         "已发送[0] 未发送[0] 未知[2] 第[1]-[2]行 (15000000001-15000000002) 重发可能重复"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plan = c.plan;
        moment = c.moment;
        std::vector<std::string> logged;
        w_sms_new w;
        drive<w_sms_new>(w, [&](w_sms_new& win) {
            win.rcv_limit = 2;
            std::string numbers;
            for (int i = 1; i <= c.rows; ++i)
                numbers += std::to_string(15000000000 + i) + (i == 2 ? "\r\n\r\n" : "\r\n");
            win.dw_list.ImportString(numbers);
            logged = run(win, [&] {
                win.mle_msg.set_text("hi");
                win.cb_snd.SetFocus();
                win.cb_snd.TriggerEvent(rt::Event::clicked);
            });
        });
        EXPECT_EQ(logged, entry("发送短信", c.logged, c.rows, "企业ID[1001] 帐号[acc]"));
        box_texts();
    }
}

// Five rows, the second without a number: one request for each of the
// others. The first row may have been taken by an earlier send. Another
// clerk than the send window's sends.
TEST_F(Abort, ThePreviewCountsOnlyWhatTheGatewayTook) {
    gnv_app->userid = "2002";
    gnv_app->account = "乙";
    const struct {
        const char* name;
        bool first_taken;
        std::vector<Gw> plan;
        Moment moment;
        std::string logged;
    } cases[] = {
        {"refused second request, lost after the third",
         false,
         {Gw::ok, Gw::down, Gw::ok, Gw::ok},
         {"", 3},
         "已发送[2] 未发送[3] 第[2]-[3]行 (13800000003) 第[5]行 (13800000005)"},
        {"unanswered second, refused last, outcome box up",
         false,
         {Gw::ok, Gw::hang, Gw::ok, Gw::faild},
         {"存在发送失败的消息"},
         "已发送[2] 未发送[2] 第[2]行 第[5]行 (13800000005) 未知[1] 第[3]行 (13800000003) 重发可能重复"},
        {"unreadable second, outcome box up",
         false,
         {Gw::ok, Gw::garbage, Gw::ok, Gw::ok},
         {"存在发送失败的消息"},
         "已发送[3] 未发送[1] 第[2]行 未知[1] 第[3]行 (13800000003) 重发可能重复"},
        {"taken before, refused first request, its box up",
         true,
         {Gw::down},
         {failure_box},
         "已发送[1] 未发送[4] 自第[2]行起 (13800000003)"},
        // Nothing went for the blank row, and the line says so.
        {"all taken, outcome box up",
         false,
         {Gw::ok, Gw::ok, Gw::ok, Gw::ok},
         {"发送完成"},
         "已发送[4] 未发送[1] 第[2]行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plan = c.plan;
        moment = c.moment;
        u_dw opener{nullptr, dw_msg_preview()};
        for (const char* mobile : {"13800000001", " ", "13800000003", "13800000004", "13800000005"}) {
            const std::int32_t i = opener.InsertRow(0);
            opener.SetItem(i, "mobile", rt::Any(std::string(mobile)));
            opener.SetItem(i, "msg", rt::Any(std::string("您好")));
        }
        if (c.first_taken) opener.SetItem(1, "flag", rt::Any(std::int32_t{1}));
        std::vector<std::string> logged;
        w_message_preview w;
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened != &w) return;
            logged = run(w, [&] { w.pb_send.TriggerEvent(rt::Event::clicked); });
            if (w.is_open()) rt::Close(w);
        });
        rt::OpenWithParm(w, &opener);
        EXPECT_EQ(logged, entry("发送短信\t接收号码", c.logged, 5, "企业ID[2002] 帐号[乙]"));
        box_texts();
    }
}

// The rows to send again stay readable when a gateway refuses every other
// one: single rows alone, and a bound on the ranges listed.
TEST(SendTally, ListsSingleRowsAndBoundsTheRanges) {
    send_tally t;
    const std::int32_t rows = 2 * static_cast<std::int32_t>(send_tally::max_listed) + 10;
    t.begin(rows);
    for (std::int32_t i = 1; i <= rows; ++i) {
        t.post(i);
        t.settle(i % 2 ? send_tally::fate::sent : send_tally::fate::not_sent);
    }
    const std::string text = t.text([](std::int32_t r) { return "n" + std::to_string(r); });
    EXPECT_EQ(text.rfind("已发送[105] 未发送[105] 第[2]行 (n2) 第[4]行 (n4) ", 0), 0u) << text;
    EXPECT_NE(text.find(" 第[200]行 (n200) 等共[105]段"), std::string::npos) << text;
    EXPECT_EQ(text.find("第[202]行"), std::string::npos) << text;
}

// A range is bounded by the numbers of its first and last rows that have
// one; the tail by the first number from its row on.
TEST(SendTally, NamesTheNumbersThatBoundEachRange) {
    const struct {
        const char* name;
        std::vector<std::string> numbers; // of rows 1..
        const char* fates;                // of rows 1..: S sent, N not sent
        std::string text;
    } cases[] = {
        {"tail", {"1", "2", "3"}, "SNN", "已发送[1] 未发送[2] 自第[2]行起 (2)"},
        {"tail after blank rows", {"1", "", " ", "4", "5"}, "SNNNN", "已发送[1] 未发送[4] 自第[2]行起 (4)"},
        {"tail of blank rows", {"1", "", " "}, "SNN", "已发送[1] 未发送[2] 自第[2]行起"},
        {"blank at both ends", {"1", "", "3", "4", " ", "6"}, "SNNNNS", "已发送[2] 未发送[4] 第[2]-[5]行 (3-4)"},
        {"one number among blanks", {"1", "", "3", " ", "5"}, "SNNNS", "已发送[2] 未发送[3] 第[2]-[4]行 (3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        send_tally t;
        const auto rows = static_cast<std::int32_t>(c.numbers.size());
        t.begin(rows);
        for (std::int32_t r = 1; r <= rows; ++r)
            t.pass(r, c.fates[r - 1] == 'S' ? send_tally::fate::sent : send_tally::fate::not_sent);
        EXPECT_EQ(t.text([&](std::int32_t r) { return c.numbers[static_cast<std::size_t>(r - 1)]; }), c.text);
    }
}

// Two clerks who share a program folder share its day logs: each entry
// says whose send it was, and what came from outside stays on its line.
TEST_F(Abort, TheEntryNamesWhoseSendItWasOnOneLine) {
    gnv_app->userid = "3003";
    gnv_app->account = "丙\t2";
    // The gateway's request makes the log folder; the entry follows one.
    std::filesystem::create_directory(dir.native() / "log");
    send_tally t;
    t.begin(2);
    t.pass(1, send_tally::fate::sent);
    f_log_unsent("发送短信", t, [](std::int32_t r) { return r == 2 ? "1390000\r\n0002" : "13900000001"; });
    EXPECT_EQ(aborts(),
              entry("发送短信", "已发送[1] 未发送[1] 自第[2]行起 (1390000  0002)", 2, "企业ID[3003] 帐号[丙 2]"));
}
