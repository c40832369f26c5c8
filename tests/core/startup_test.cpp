// The start-up in a temporary program folder: velotra.ini, the defaults and
// scrambled values, and the login loop with a scripted login window.
#include "core/n_cst_manager.h"
#include "core/velotra.h"
#include "runtime/inet.h"
#include "runtime/ui/window.h"
#include "runtime/xml.h"
#include "shell/w_background.h"
#include "shell/w_mdi.h"
#include "tests/support/scripted.h"
#include "tools/fake_gateway/fake_gateway.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>

using testing_support::RecordedBoxes;
using testing_support::TempProgramFolder;

namespace {

// Title the hook compares against to pick out the login window; every other window opened during
// start-up is passed over untouched.
const char* const login_title = "系统登录";

// Each test gets a fresh temporary program folder, a recorder of message boxes, a local gateway
// and an application object; members are built in declaration order, so folder and gateway exist
// before the application.
struct Startup : ::testing::Test {
    TempProgramFolder dir;
    RecordedBoxes boxes;
    FakeGateway gateway;
    velotra app;

    // Points both gateway URLs at the local gateway through the environment, so the manager's url
    // and sendurl come from it; clears the development flag so ib_dev starts false; and clears any
    // halt left by an earlier open.
    void SetUp() override {
        setenv("VELOTRA_URL", gateway.url().c_str(), 1);
        setenv("VELOTRA_WEBURL", gateway.url().c_str(), 1);
        unsetenv("VELOTRA_DEV");
        velotra::reset_halt();
    }
    // Closes an open frame first, then the application, then resets the halt flag and the
    // environment; looping tests call this and SetUp by hand between cases to get a first start
    // again.
    void TearDown() override {
        if (w_mdi* frame = w_mdi::current()) rt::Close(*frame);
        app.close();
        velotra::reset_halt();
        unsetenv("VELOTRA_URL");
        unsetenv("VELOTRA_WEBURL");
    }

    // Counts the gateway's recorded requests whose action field equals the given name; for
    // example, one balance query after login gives requests("overage") == 1.
    std::size_t requests(const std::string& action) {
        std::size_t count = 0;
        for (const auto& r : gateway.requests())
            if (r.field("action") == action) ++count;
        return count;
    }
};

// Answers each opening of the login window with the next scripted step.
struct ScriptedLogin {
    // Consumed front first, one step per opening of the login window; when the queue is empty each
    // further opening is simply closed, which ends the login loop with no answer.
    std::deque<std::function<void(rt::Window&)>> steps;
    // Counts only login windows; frame_title holds the frame's title at the moment the login
    // window appears, showing that the frame was already open behind it.
    int opened = 0;
    std::string frame_title;
    // Runs on each window opening. The step is taken off the queue before it runs, so a step that
    // leads to a new login window sees the following step.
    rt::OnWindowOpened hook{[this](rt::Window& w) {
        if (w.title() != login_title) return;
        ++opened;
        if (w_mdi* frame = w_mdi::current()) frame_title = frame->title();
        auto step = steps.empty() ? [](rt::Window& lw) { rt::Close(lw); } : steps.front();
        if (!steps.empty()) steps.pop_front();
        step(w);
    }};
};

// The login window reports its outcome as the return text of CloseWithReturn; cancel below closes
// without any return value.
std::function<void(rt::Window&)> answer(const std::string& a) {
    return [a](rt::Window& w) { rt::CloseWithReturn(w, a); };
}
std::function<void(rt::Window&)> cancel() {
    return [](rt::Window& w) { rt::Close(w); };
}

} // namespace

// No velotra.ini exists yet. Open creates it empty and fills the manager from built-in defaults
// and the environment; sendurl is the gateway URL with "sms.aspx" appended. The single login
// window is closed without an answer, so the program halts.
TEST_F(Startup, FirstStartCreatesEmptyIniAndRunsOnDefaults) {
    ScriptedLogin login;
    app.open("");
    ASSERT_NE(gnv_app, nullptr);
    EXPECT_TRUE(velotra::halted());
    EXPECT_TRUE(dir.exists("velotra.ini"));
    EXPECT_EQ(dir.read("velotra.ini"), "");
    EXPECT_EQ(gnv_app->appdir, dir.program());
    EXPECT_EQ(gnv_app->of_getappinifile(), dir.program() + "\\velotra.ini");
    EXPECT_EQ(gnv_app->appname, "澄渊达通讯平台");
    EXPECT_EQ(gnv_app->apptitle, "澄渊达通讯平台");
    EXPECT_EQ(gnv_app->signature_default, "澄渊达");
    EXPECT_EQ(gnv_app->signature, "澄渊达");
    EXPECT_EQ(gnv_app->appico, "res\\澄渊达.ico");
    EXPECT_TRUE(gnv_app->auto_signature);
    EXPECT_EQ(gnv_app->userid + gnv_app->account + gnv_app->password, "");
    EXPECT_EQ(gnv_app->url, gateway.url());
    EXPECT_EQ(gnv_app->sendurl, gateway.url() + "sms.aspx");
    EXPECT_EQ(gnv_app->of_getlogo(), "res\\pfcmsg.bmp");
    EXPECT_FALSE(gnv_app->ib_dev);
    // The frame stood open behind the login window and was closed with it.
    EXPECT_EQ(login.opened, 1);
    EXPECT_EQ(login.frame_title, "澄渊达通讯平台");
    EXPECT_EQ(w_mdi::current(), nullptr);
    EXPECT_TRUE(boxes.shown().empty());
    // No balance query is sent, because no login succeeded.
    EXPECT_EQ(requests("overage"), 0u);
}

// Per the table, "ok" is accepted in any letter case, "retry" in any case reopens the login
// window, and anything else halts with no frame left. Traced: "RETRY", "retry", then cancel opens
// three windows and halts.
TEST_F(Startup, LoginLoopOutcomes) {
    struct {
        const char* name;
        std::vector<std::function<void(rt::Window&)>> steps;
        int opened;
        bool runs;
    } cases[] = {
        {"ok", {answer("ok")}, 1, true},
        {"OK in capitals", {answer("OK")}, 1, true},
        {"retry, then Ok", {answer("retry"), answer("Ok")}, 2, true},
        {"RETRY twice, then cancel", {answer("RETRY"), answer("retry"), cancel()}, 3, false},
        {"empty answer", {answer("")}, 1, false},
        {"other answer", {answer("cancel")}, 1, false},
        {"closed without an answer", {cancel()}, 1, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so the overage count below covers only this case's open.
        gateway.clear_requests();
        ScriptedLogin login;
        login.steps.assign(c.steps.begin(), c.steps.end());
        app.open("");
        EXPECT_EQ(login.opened, c.opened);
        EXPECT_EQ(velotra::halted(), !c.runs);
        EXPECT_EQ(w_mdi::current() != nullptr, c.runs);
        // The balance is asked once after a successful login, never before.
        EXPECT_EQ(requests("overage"), c.runs ? 1u : 0u);
        // Rebuilds the environment and halt flag so the next case starts as a first start; the
        // framework still runs TearDown once more after the loop.
        TearDown();
        SetUp();
    }
}

// The step opens the sign-up window, which signup_hook answers with "ok", and then closes the
// login window with no return; the halt shows only the login window's own return decides the loop.
TEST_F(Startup, SignUpAnswerDoesNotCountForTheLogin) {
    // Another modal window answers "ok" from inside the login window; the
    // login window itself is then cancelled.
    struct signup final : rt::Window {
        // Given its own title, so ScriptedLogin's hook ignores it and only signup_hook answers it.
        signup() {
            set_window_type(rt::WindowType::response);
            set_title("注册");
        }
    };
    rt::OnWindowOpened signup_hook([](rt::Window& w) {
        if (w.title() == "注册") rt::CloseWithReturn(w, "ok");
    });
    ScriptedLogin login;
    login.steps.push_back([](rt::Window& w) {
        signup s;
        rt::Open(s);
        rt::Close(w);
    });
    app.open("");
    EXPECT_TRUE(velotra::halted());
    EXPECT_EQ(w_mdi::current(), nullptr);
}

TEST_F(Startup, OkReadsStoredCredentialsBackAndShowsTheBalance) {
    // The reply carries 77 as the balance and 5 as the sent total; both are read back below from
    // the sheet line and from the manager.
    gateway.script("overage", FakeGateway::balance_answer("Sucess", "ok", "", "77", "5"));
    ScriptedLogin login;
    // Writes the three credentials into the cfg section, scrambled with the manager's e and n;
    // after "ok", open reads them back and unscrambles them into userid, account and password.
    login.steps.push_back([](rt::Window& w) {
        // What the login window does after a successful check.
        for (auto [key, value] : {std::pair{"userid", "1001"}, {"account", "张三"}, {"password", "p&w"}})
            gnv_app->pub_f_set_sysvar("cfg", key, gnv_app->of_encrypt(value, gnv_app->e, gnv_app->n));
        rt::CloseWithReturn(w, "ok");
    });
    app.open("");
    ASSERT_FALSE(velotra::halted());
    EXPECT_EQ(gnv_app->userid, "1001");
    EXPECT_EQ(gnv_app->account, "张三");
    EXPECT_EQ(gnv_app->password, "p&w");
    ASSERT_EQ(requests("overage"), 1u);
    EXPECT_EQ(gateway.last_request().field("account"), "张三");
    // The password goes out URL-encoded: "&" becomes "%26".
    EXPECT_EQ(gateway.last_request().field("password"), "p%26w");
    ASSERT_NE(w_background::current(), nullptr);
    EXPECT_EQ(w_background::current()->st_tips.text(), "当前剩余条数[77]");
    EXPECT_EQ(gnv_app->overage, "77");
    EXPECT_EQ(gnv_app->sendtotal, "5");

    // The frame's close box closes its sheet too, and the program hears
    // that its last window has gone, so it can end.
    int last_closed = 0;
    // Reset to nullptr right after the close, because the callback refers to a local counter that
    // ends with this test.
    rt::set_on_last_window_closed([&] { ++last_closed; });
    w_mdi::current()->widget()->close();
    rt::set_on_last_window_closed(nullptr);
    EXPECT_TRUE(rt::open_windows().empty());
    EXPECT_EQ(last_closed, 1);
}

// One successful login, then each case arranges the gateway and calls wf_overage directly on the
// same sheet. Cases run in order and build on each other: a value a case does not replace carries
// over, so "not XML" still expects overage "3" from the refused case.
TEST_F(Startup, BalanceLineAndItsFailures) {
    ScriptedLogin login;
    login.steps.push_back(answer("ok"));
    app.open("");
    w_background* sheet = w_background::current();
    ASSERT_NE(sheet, nullptr);
    // A reply cut off before its closing tag. The expected error code is computed by parsing the
    // same text with rt::XMLParseString, not written as a fixed number.
    const std::string cut = "<r><returnstatus>sucess</returnstatus><overage>1</overage>";
    struct {
        const char* name;
        std::function<void()> arrange;
        std::string tips;
        std::vector<std::string> boxes;
        std::string overage, sendtotal;
    } cases[] = {
        {"success",
         [&] { gateway.script("overage", FakeGateway::balance_answer("SUCESS", "m", "p", "120", "8")); },
         "当前剩余条数[120]",
         {},
         "120",
         "8"},
        // A refused query keeps the line, shows the message with the stop
        // icon, and still hands the balance it carries to the manager.
        {"refused by the gateway",
         [&] {
             gateway.script("overage", FakeGateway::balance_answer("faild", "余额查询失败", rt::null, "3", rt::null));
         },
         "当前剩余条数[120]",
         {"余额查询失败"},
         "3",
         "8"},
        {"not XML",
         [&] { gateway.script("overage", cut); },
         "无效返回数据,错误代码[" + std::to_string(rt::XMLParseString(cut)) + "]",
         {},
         "3",
         "8"},
        {"no gateway",
         [&] { gateway.fail(FakeGateway::Failure::refuse); },
         "无效返回数据,错误代码[" + std::to_string(rt::XMLParseString("")) + "]",
         {"与服务器数据交互失败,错误代码[" + std::to_string(rt::inet_cannot_connect) + "]"},
         "3",
         "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so each case sees only its own boxes; every box shown must carry the stop icon
        // and the program title.
        boxes.clear();
        c.arrange();
        sheet->wf_overage();
        EXPECT_EQ(sheet->st_tips.text(), c.tips);
        std::vector<std::string> shown;
        for (const auto& b : boxes.shown()) {
            shown.push_back(b.text);
            EXPECT_EQ(b.icon, rt::Icon::StopSign);
            EXPECT_EQ(b.title, "澄渊达通讯平台");
        }
        EXPECT_EQ(shown, c.boxes);
        EXPECT_EQ(gnv_app->overage, c.overage);
        EXPECT_EQ(gnv_app->sendtotal, c.sendtotal);
        // The sheet reads with its own copies: the manager's status stays.
        EXPECT_EQ(gnv_app->status, "");
    }
    // Restores a reachable gateway for TearDown and any later requests.
    gateway.fail(FakeGateway::Failure::none);
}

// Only the value "1" turns development mode on; "yes" leaves ib_dev false. The command line given
// to open is stored verbatim, blank included.
TEST_F(Startup, DevelopmentModeOnlyFromTheEnvironment) {
    ScriptedLogin login;
    setenv("VELOTRA_DEV", "yes", 1);
    app.open("");
    EXPECT_FALSE(gnv_app->ib_dev);
    TearDown();
    SetUp();
    ScriptedLogin again;
    setenv("VELOTRA_DEV", "1", 1);
    app.open("a b");
    EXPECT_TRUE(gnv_app->ib_dev);
    EXPECT_EQ(gnv_app->commandline, "a b");
    unsetenv("VELOTRA_DEV");
}

// ---- pub_app_init on a prepared velotra.ini ---------------------------------

namespace {

// Works on a bare n_cst_manager instead of the whole application, pointed at a velotra.ini the
// test writes.
struct Init : ::testing::Test {
    TempProgramFolder dir;
    n_cst_manager m;
    // Runs pub_app_init first so that e and n hold their values before of_encrypt uses them; it is
    // called while the ini text is being built, before ini() points the manager at the file.
    std::string scrambled(const std::string& plain) {
        m.pub_app_init();
        return m.of_encrypt(plain, m.e, m.n);
    }
    void ini(const std::string& text) {
        dir.write("velotra.ini", text);
        m.of_setappinifile(dir.program() + "\\velotra.ini");
    }
};

} // namespace

// Values are unscrambled and trimmed: the account, written with blanks around it, reads "acc", and
// the all-blank password reads "". appico and signature follow signature_default, and apptitle
// follows appname.
TEST_F(Init, ScrambledValuesAreRead) {
    ini("[cfg]\r\nsignature_default=" + scrambled("岚舟汇") + "\r\nappname=" + scrambled("测试平台") +
        "\r\nuserid=" + scrambled("1001") + "\r\naccount=  " + scrambled("acc") + "  \r\npassword=   \r\n");
    ASSERT_EQ(m.pub_app_init(), 1);
    EXPECT_EQ(m.signature_default, "岚舟汇");
    EXPECT_EQ(m.appico, "res\\岚舟汇.ico");
    EXPECT_EQ(m.signature, "岚舟汇");
    EXPECT_EQ(m.appname, "测试平台");
    EXPECT_EQ(m.apptitle, "测试平台");
    EXPECT_EQ(m.userid, "1001");
    EXPECT_EQ(m.account, "acc");
    EXPECT_EQ(m.password, "");
}

// velotra.ini as clients in use hold it: these values are what the login
// window stores for these credentials. Another key or block form would
// pass every round trip, while every stored login read back empty.
TEST_F(Init, StoredLoginsOfClientsInUseAreRead) {
    // The stored strings are kept as opaque text; only reading them back and scrambling the clear
    // values again are checked against them.
    const struct {
        const char* key;
        std::string clear;
        const char* stored;
    } values[] = {
        {"userid", "1001", "14315468803793718037937114315468"},
        {"account", "张三acc", "60776848857955143105052375542534500017024939157649391576"},
        {"password", "p@ss 9", "045573572457325181703983817039835740692007610897"},
    };
    std::string text = "[cfg]\r\n";
    for (const auto& v : values) text += std::string(v.key) + "=" + v.stored + "\r\n";
    ini(text);
    ASSERT_EQ(m.pub_app_init(), 1);
    EXPECT_EQ(m.userid, values[0].clear);
    EXPECT_EQ(m.account, values[1].clear);
    EXPECT_EQ(m.password, values[2].clear);
    // The scramble is the same every time: a login saved now is stored so.
    for (const auto& v : values) EXPECT_EQ(m.of_encrypt(v.clear, m.e, m.n), v.stored) << v.key;
}

// On for a missing key (empty file) or a value that trims to "1"; "0", "2" and "yes" all turn it
// off.
TEST_F(Init, AutoSignatureOnlyForOne) {
    struct {
        const char* text;
        bool on;
    } cases[] = {{"", true},
                 {"[cfg]\r\nauto_signature=1\r\n", true},
                 {"[cfg]\r\nauto_signature= 1 \r\n", true},
                 {"[cfg]\r\nauto_signature=0\r\n", false},
                 {"[cfg]\r\nauto_signature=2\r\n", false},
                 {"[cfg]\r\nauto_signature=yes\r\n", false}};
    for (const auto& c : cases) {
        ini(c.text);
        m.pub_app_init();
        EXPECT_EQ(m.auto_signature, c.on) << c.text;
    }
}

// A second init rereads the ini but keeps signature_prev, overage and ib_dev as they were set
// after the first.
TEST_F(Init, SecondInitKeepsSendStateAndBalance) {
    ini("");
    m.pub_app_init();
    m.signature_prev = "X";
    m.overage = "9";
    m.ib_dev = true;
    m.pub_app_init();
    EXPECT_EQ(m.signature_prev, "X");
    EXPECT_EQ(m.overage, "9");
    EXPECT_TRUE(m.ib_dev);
}

// Section and key are trimmed before lookup. An empty value gives the trimmed default ("d" from "
// d "), while an all-blank value gives "" rather than the default. The setter writes the value
// untrimmed and returns 1; reading it back trims it to "0".
TEST_F(Init, SysvarReadTrimsAndDefaults) {
    ini("[mobile]\r\nsignature=  a;b  \r\nempty=\r\nspaces=   \r\n");
    EXPECT_EQ(m.pub_f_get_sysvar(" mobile ", " signature ", "d"), "a;b");
    EXPECT_EQ(m.pub_f_get_sysvar("mobile", "empty", " d "), "d");
    EXPECT_EQ(m.pub_f_get_sysvar("mobile", "spaces", "d"), "");
    EXPECT_EQ(m.pub_f_get_sysvar("mobile", "missing", rt::null), "");
    EXPECT_EQ(m.pub_f_set_sysvar(" cfg ", "windowpos", "  0 "), 1);
    EXPECT_NE(dir.read("velotra.ini").find("windowpos=  0 "), std::string::npos);
    EXPECT_EQ(m.pub_f_get_sysvar("cfg", "windowpos", "1"), "0");
}
