// The login window against the fake gateway: the request byte for byte, the
// checks and where they put the focus, the answers, the stored credentials,
// the key walk, and the start-up going on after a login.
#include "account/sys_w_login.h"
#include "account/w_reg.h"
#include "core/velotra.h"
#include "runtime/inet.h"
#include "runtime/strings.h"
#include "shell/w_mdi.h"
#include "tests/account/account_fixture.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <filesystem>

namespace {

using Login = AccountWindow;

// A login answer from the fake gateway. The code defaults to "0", so the log shows returncode[0]
// unless a case passes another, such as the success case's 200.
rt::blob answer(const rt::nstring& value, const rt::nstring& message, const rt::nstring& code = "0") {
    return FakeGateway::account_answer("login", code, value, message);
}

// Sets the three edits' texts directly, with no key events, so only the click or key under test
// drives the window.
void type(sys_w_login& w, const std::string& userid, const std::string& account, const std::string& password) {
    w.sle_userid.set_text(userid);
    w.sle_account.set_text(account);
    w.user_password.set_text(password);
}

// A key press as the user makes it: sent to the widget that has the focus.
void press(int qt_key) {
    // Sends the event to whatever holds the focus, so the window's own key handling decides what
    // happens. It fails the test when no widget has the focus.
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent down(QEvent::KeyPress, qt_key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, qt_key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
}

} // namespace

TEST_F(Login, SuccessSendsExactBodyAndStoresTheCredentials) {
    struct {
        const char* name;
        std::string userid, account, password;
        std::string sent_userid, sent_account, sent_password; // as they appear in the body
        std::string userid_kept, account_kept, password_kept; // the values stored and taken
    } cases[] = {
        {"eight digits: the last four", "12345678", " zhang ", "  pw ", "5678", "zhang", "pw", "5678", "zhang", "pw"},
        {"short id with a trailing space", "12 ", "a", "p", "12 ", "a", "p", "12 ", "a", "p"},
        {"id of spaces", "      ", "a", "p", "    ", "a", "p", "    ", "a", "p"},
        // "张三4": the cut falls inside 张, so its trail byte leads the four.
        {"cut inside a double-byte character", "张三4", "张三", "密码", std::string("\xC5") + "三4", "张三", "密码",
         std::string("\xC5") + "三4", "张三", "密码"},
        {"form syntax bytes are encoded", "a&b+%", "x=y&z", "50%+1", "%26b%2B%25", "x=y%26z", "50%25%2B1", "&b+%",
         "x=y&z", "50%+1"},
    };
    // The double-byte case's expected bytes depend on the source being encoded so that 张 is the
    // two bytes D5 C5. This check fails first if that encoding changes.
    ASSERT_EQ(std::string("张"), "\xD5\xC5");
    // Each case gets a fresh window and a cleared request list. Account and password go out
    // trimmed. The id keeps its spaces but is cut to its last four bytes: 12345678 gives 5678, six
    // spaces give four, "12 " stays whole, and the five bytes of "a&b+%" give "&b+%". Form syntax
    // bytes are percent-encoded only in the body; the stored values are raw.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gateway.clear_requests();
        // Rearmed per case with code 200, which appears in each log entry below.
        gateway.script("user_chks_ones", answer("Success", "welcome", "200"));
        sys_w_login w;
        const rt::nstring result = drive<sys_w_login>(
            w,
            [&](sys_w_login& lw) {
                type(lw, c.userid, c.account, c.password);
                lw.cb_ok.TriggerEvent(rt::Event::clicked);
            },
            "one");
        EXPECT_EQ(result, "ok");
        ASSERT_EQ(gateway.request_count(), 1u);
        const auto r = gateway.last_request();
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.path, "/api/com_api_thro.aspx");
        EXPECT_EQ(r.body, "action=user_chks_ones&chks_userid=" + c.sent_userid + "&chks_account=" + c.sent_account +
                              "&chks_password=" + c.sent_password + "&chks_valicode=");
        // Keys are stored scrambled with the manager's own e and n. Comparing against scrambled()
        // keeps the cipher text itself out of the test.
        EXPECT_EQ(gnv_app->pub_f_get_sysvar("cfg", "userid", ""), scrambled(c.userid_kept));
        EXPECT_EQ(gnv_app->pub_f_get_sysvar("cfg", "account", ""), scrambled(c.account_kept));
        EXPECT_EQ(gnv_app->pub_f_get_sysvar("cfg", "password", ""), scrambled(c.password_kept));
        EXPECT_EQ(gnv_app->userid, c.userid_kept);
        EXPECT_EQ(gnv_app->account, c.account_kept);
        EXPECT_EQ(gnv_app->password, c.password_kept);
        // of_getuserid answers the account, not the enterprise id.
        EXPECT_EQ(gnv_app->of_getuserid(), c.account_kept);
        EXPECT_TRUE(box_texts().empty());
    }
    // One entry per successful login.
    std::string entries;
    // Five cases give five identical entries, all stamped with the fixed clock. The tabs,
    // including the trailing one, are part of each entry.
    for (int i = 0; i < 5; ++i) entries += log_entry("系统登录\treturncode[200] returnmessage[welcome]\t");
    EXPECT_EQ(today_log(), entries);
}

// The fields are checked in order id, account, password, and the first empty one wins. Text of
// only spaces counts as empty. Focus is put on cancel before the click so the test can prove the
// check moves it to the offending field.
TEST_F(Login, ChecksStopBeforeTheRequestAndFocusTheField) {
    struct {
        const char* name;
        std::string userid, account, password;
        std::string message;
        rt::SingleLineEdit sys_w_login::*focused;
    } cases[] = {
        {"everything empty", "", "", "", "企业  ID不能为空!", &sys_w_login::sle_userid},
        {"only the id empty", "", "a", "p", "企业  ID不能为空!", &sys_w_login::sle_userid},
        {"account of spaces", "1001", "   ", "p", "用 户 名不能为空!", &sys_w_login::sle_account},
        {"password of spaces", "1001", "a", "    ", "密    码不能为空!", &sys_w_login::user_password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sys_w_login w;
        const rt::nstring result = drive<sys_w_login>(w, [&](sys_w_login& lw) {
            type(lw, c.userid, c.account, c.password);
            lw.cb_cancel.SetFocus();
            lw.cb_ok.TriggerEvent(rt::Event::clicked);
            EXPECT_TRUE(lw.is_open());
            EXPECT_TRUE((lw.*c.focused).has_focus());
            // Everything typed stays.
            EXPECT_EQ(lw.sle_account.text(), c.account);
        });
        // drive closed the window without an answer, so it answers null.
        EXPECT_EQ(result, rt::null);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        EXPECT_EQ(boxes.shown()[0].icon, rt::Icon::Exclamation);
        EXPECT_EQ(boxes.shown()[0].title, gnv_app->apptitle);
        boxes.clear();
    }
    // No failed check reached the gateway.
    EXPECT_EQ(gateway.request_count(), 0u);
}

TEST_F(Login, RefusedAndUnrecognisedAnswersKeepTheWindowOpen) {
    // One window, attempt after attempt: the answer variables carry over,
    // except the verdict, which must come from each answer itself.
    struct {
        const char* name;
        rt::blob answer;
        std::string message;
    } steps[] = {
        {"refused", answer("failed", "密码错误"), "登录失败!密码错误"},
        {"refused in capitals, blank message", answer("FAILED", "  "), "登录失败!密码错误"},
        {"success with a space around", answer(" success", "busy"), "无法识别返回代码,登录失败![busy]"},
        {"another word", answer("ok", rt::null), "无法识别返回代码,登录失败![busy]"},
        {"root without children", "<answer/>", "无法识别返回代码,登录失败![busy]"},
        {"no returnvalue after a refusal", answer("failed", "x"), "登录失败!x"},
        {"returnvalue missing", answer(rt::null, "y"), "无法识别返回代码,登录失败![y]"},
    };
    // One window for every step, so the message of an earlier answer carries over. For example,
    // "another word" has a null message yet shows [busy] from step three. The verdict matches in
    // any case ("FAILED") but not with a space around it. A missing returnvalue after a refusal is
    // unrecognised, not refused.
    sys_w_login w;
    drive<sys_w_login>(w, [&](sys_w_login& lw) {
        type(lw, "1001", "acc", "pw");
        for (const auto& s : steps) {
            SCOPED_TRACE(s.name);
            gateway.script("user_chks_ones", s.answer);
            lw.cb_ok.TriggerEvent(rt::Event::clicked);
            ASSERT_TRUE(lw.is_open());
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].text, s.message);
            EXPECT_EQ(boxes.shown()[0].icon, rt::Icon::Information);
            boxes.clear();
        }
    });
    EXPECT_EQ(w.answer(), rt::null);
    // Every fake answer here carries the returntype "login".
    EXPECT_EQ(w.returntypes, "login");
    EXPECT_EQ(gateway.request_count(), std::size(steps));
    // Neither refusals nor unrecognised answers touch the settings file, the manager's credentials
    // or the log.
    EXPECT_EQ(dir.read("velotra.ini"), "");
    EXPECT_EQ(gnv_app->userid + gnv_app->account + gnv_app->password, "");
    EXPECT_EQ(today_log(), "");
}

// Text that is not XML and a malformed XML failure both give code -3. A refused connection shows
// only the manager's stop-sign box with the connection code.
TEST_F(Login, AnswerThatIsNotXmlAndFailedPost) {
    sys_w_login w;
    drive<sys_w_login>(w, [&](sys_w_login& lw) {
        type(lw, "1001", "acc", "pw");
        gateway.script("user_chks_ones", "login ok");
        lw.cb_ok.TriggerEvent(rt::Event::clicked);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"无效返回数据,错误代码[-3]"});

        gateway.script("user_chks_ones", answer("success", "1"));
        gateway.fail(FakeGateway::Failure::malformed_xml);
        lw.cb_ok.TriggerEvent(rt::Event::clicked);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"无效返回数据,错误代码[-3]"});

        // Only the manager's box: the empty text it leaves is not read.
        gateway.fail(FakeGateway::Failure::refuse);
        lw.cb_ok.TriggerEvent(rt::Event::clicked);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text,
                  "与服务器数据交互失败,错误代码[" + std::to_string(rt::inet_cannot_connect) + "]");
        EXPECT_EQ(boxes.shown()[0].icon, rt::Icon::StopSign);
        EXPECT_TRUE(lw.is_open());
    });
    EXPECT_EQ(w.answer(), rt::null);
    EXPECT_EQ(dir.read("velotra.ini"), "");
    EXPECT_EQ(today_log(), "");
}

TEST_F(Login, CredentialsThatCannotBeStored) {
    // A folder where velotra.ini should be: no key can be written.
    std::filesystem::create_directory(dir.native() / "ro.ini");
    // The ini path names a directory, so every key write fails. The id is written first, so its
    // message is the one shown.
    gnv_app->of_setappinifile(dir.program() + "\\ro.ini");
    gnv_app->userid = "old";
    sys_w_login w;
    drive<sys_w_login>(w, [&](sys_w_login& lw) {
        type(lw, "1001", "acc", "pw");
        gateway.script("user_chks_ones", answer("success", "m"));
        lw.cb_ok.TriggerEvent(rt::Event::clicked);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"保存企业ID失败!"});
        EXPECT_TRUE(lw.is_open());
        // An answer without a verdict is not taken for the earlier success.
        gateway.script("user_chks_ones", "<r><returnmessage>again</returnmessage></r>");
        lw.cb_ok.TriggerEvent(rt::Event::clicked);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"无法识别返回代码,登录失败![again]"});
    });
    EXPECT_EQ(w.answer(), rt::null);
    // A failed store changes none of the manager's credentials: the old id stays and the account
    // stays empty.
    EXPECT_EQ(gnv_app->userid, "old");
    EXPECT_EQ(gnv_app->account, "");
    // The entry is written before the keys.
    EXPECT_EQ(today_log(), log_entry("系统登录\treturncode[0] returnmessage[m]\t"));
}

// The password gets the focus only when both stored values are non-blank after trimming; otherwise
// the id does. Values of only spaces are shown empty, others as stored (" 56 " stays " 56 "). The
// stored password is never shown.
TEST_F(Login, OpensWithStoredIdAndAccount) {
    struct {
        std::string userid, account;
        bool password_focused;
    } cases[] = {{"5678", "zhang", true}, {" 56 ", "  ", false}, {"", "zhang", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userid + "|" + c.account);
        gnv_app->userid = c.userid;
        gnv_app->account = c.account;
        gnv_app->password = "secret";
        sys_w_login w;
        drive<sys_w_login>(
            w,
            [&](sys_w_login& lw) {
                EXPECT_EQ(lw.sle_userid.text(), rt::Trim(c.userid).empty() ? "" : c.userid);
                EXPECT_EQ(lw.sle_account.text(), rt::Trim(c.account).empty() ? "" : c.account);
                EXPECT_EQ(lw.user_password.text(), "");
                EXPECT_TRUE(lw.user_password.password());
                EXPECT_EQ(lw.user_password.has_focus(), c.password_focused);
                EXPECT_EQ(lw.sle_userid.has_focus(), !c.password_focused);
                EXPECT_FALSE(lw.cb_1.visible());
            },
            "one");
    }
}

// Enter moves forward. Up also moves forward, cycling id, account, password and back to id, while
// Down cycles backwards. A letter keeps the focus where it is.
TEST_F(Login, EnterAndArrowsWalkTheFields) {
    using E = rt::SingleLineEdit sys_w_login::*;
    struct {
        E from;
        int key;
        E to;
    } cases[] = {
        {&sys_w_login::sle_userid, Qt::Key_Return, &sys_w_login::sle_account},
        {&sys_w_login::sle_account, Qt::Key_Return, &sys_w_login::user_password},
        {&sys_w_login::sle_userid, Qt::Key_Up, &sys_w_login::sle_account},
        {&sys_w_login::sle_account, Qt::Key_Up, &sys_w_login::user_password},
        {&sys_w_login::user_password, Qt::Key_Up, &sys_w_login::sle_userid},
        {&sys_w_login::sle_userid, Qt::Key_Down, &sys_w_login::user_password},
        {&sys_w_login::sle_account, Qt::Key_Down, &sys_w_login::sle_userid},
        {&sys_w_login::user_password, Qt::Key_Down, &sys_w_login::sle_account},
        {&sys_w_login::sle_account, Qt::Key_A, &sys_w_login::sle_account},
        // No button is the cancel button: Esc leaves the window as it is.
        {&sys_w_login::user_password, Qt::Key_Escape, &sys_w_login::user_password},
    };
    sys_w_login w;
    drive<sys_w_login>(w, [&](sys_w_login& lw) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.key);
            (lw.*c.from).SetFocus();
            press(c.key);
            ASSERT_TRUE(lw.is_open());
            EXPECT_TRUE((lw.*c.to).has_focus());
        }
        // The last edit decides, not the control that has the focus: Enter on
        // a button after the password edit runs the login.
        gateway.script("user_chks_ones", answer("failed", "no"));
        // The edits are filled after the key walk, since the walk cases only check focus.
        type(lw, "1001", "acc", "pw");
        lw.user_password.SetFocus();
        lw.cb_cancel.SetFocus();
        press(Qt::Key_Return);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"登录失败!no"});
        EXPECT_TRUE(lw.is_open());
    });
    // Only the final Enter reached the gateway; the walk itself sent nothing.
    EXPECT_EQ(gateway.request_count(), 1u);
}

// Alt letters are never part of the masked password that goes out; the
// buttons' own letters still press them.
TEST_F(Login, AltLettersAreNeverPartOfThePassword) {
    // Alt+S, Alt+X and Alt+Shift+S typed into the password leave it as "pw". Alt+E is expected to
    // start the login, and the wait allows the request to come after the key event returns.
    gateway.script("user_chks_ones", answer("failed", "no"));
    sys_w_login w;
    drive<sys_w_login>(w, [&](sys_w_login& lw) {
        type(lw, "1001", "acc", "");
        lw.user_password.SetFocus();
        QWidget* edit = QApplication::focusWidget();
        QTest::keyClicks(edit, "pw");
        for (Qt::Key k : {Qt::Key_S, Qt::Key_X}) QTest::keyClick(edit, k, Qt::AltModifier);
        QTest::keyClick(edit, Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(lw.user_password.text(), "pw");
        QTest::keyClick(edit, Qt::Key_E, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return gateway.request_count() == 1; }));
    });
    ASSERT_EQ(gateway.request_count(), 1u);
    EXPECT_EQ(gateway.last_request().body,
              "action=user_chks_ones&chks_userid=1001&chks_account=acc&chks_password=pw&chks_valicode=");
    EXPECT_EQ(box_texts(), std::vector<std::string>{"登录失败!no"});
}

TEST_F(Login, TabSkipsTheSignUpButton) {
    sys_w_login w;
    drive<sys_w_login>(
        w,
        [&](sys_w_login& lw) {
            // Tab from the id visits account, password, ok and cancel, then wraps to the id;
            // cb_set never receives the focus this way.
            const rt::Control* order[] = {&lw.sle_account, &lw.user_password, &lw.cb_ok, &lw.cb_cancel, &lw.sle_userid};
            lw.sle_userid.SetFocus();
            for (const rt::Control* next : order) {
                press(Qt::Key_Tab);
                EXPECT_TRUE(next->has_focus());
            }
        },
        "one");
}

// Focusing an edit selects at most its first 28 bytes: 30 'a' select 28, and "1001" is selected
// whole. igo follows the last edit that got the focus.
TEST_F(Login, FocusSelectsTheFirst28Bytes) {
    sys_w_login w;
    drive<sys_w_login>(w, [&](sys_w_login& lw) {
        lw.sle_account.set_text(std::string(30, 'a'));
        lw.sle_userid.set_text("1001");
        lw.sle_account.SetFocus();
        EXPECT_EQ(lw.sle_account.SelectedText(), std::string(28, 'a'));
        lw.sle_userid.SetFocus();
        EXPECT_EQ(lw.sle_userid.SelectedText(), "1001");
        EXPECT_TRUE(lw.igo.is(&lw.sle_userid));
    });
}

TEST_F(Login, SignUpAnswerIsNotTheLoginAnswer) {
    // Any sign-up window answers "ok" at once. The login window must neither take that answer nor
    // change its fields or send a request.
    rt::OnWindowOpened signup([](rt::Window& w) {
        if (w.title() == "帐号注册") rt::CloseWithReturn(w, "ok");
    });
    sys_w_login w;
    const rt::nstring result = drive<sys_w_login>(w, [&](sys_w_login& lw) {
        lw.sle_userid.set_text("12");
        lw.cb_set.TriggerEvent(rt::Event::clicked);
        EXPECT_TRUE(lw.is_open());
        EXPECT_EQ(lw.sle_userid.text(), "12");
        EXPECT_EQ(lw.sle_account.text(), "");
    });
    EXPECT_EQ(result, rt::null);
    EXPECT_EQ(gateway.request_count(), 0u);
}

TEST_F(Login, Screenshot) {
    // The background image is copied into the temporary program folder so p_1 can load it before
    // the screenshot is saved.
    dir.write("res/login.jpg", source_file("res/login.jpg"));
    gnv_app->userid = "1001";
    gnv_app->account = "张三";
    sys_w_login w;
    drive<sys_w_login>(
        w,
        [&](sys_w_login& lw) {
            EXPECT_TRUE(lw.p_1.loaded());
            EXPECT_TRUE(testing_support::save_png(lw, testing_support::screenshot_path("sys_w_login")));
        },
        "one");
}

// ---- the start-up with the real login window ----------------------------------

TEST_F(Login, StartUpLogsInAndGoesOnToTheBalance) {
    // The start-up builds its own manager, so the fixture's is deleted first. Halting is reset so
    // no earlier test's halt stops this start-up.
    delete gnv_app; // the application object makes its own
    gnv_app = nullptr;
    gateway.script("user_chks_ones", answer("success", "hi"));
    gateway.script("overage", FakeGateway::balance_answer("sucess", "ok", "", "321", "4"));
    velotra::reset_halt();
    int logins = 0;
    // Logs in with an eight-digit id whenever a login window opens; the count proves it opens
    // exactly once.
    rt::OnWindowOpened hook([&](rt::Window& w) {
        auto* lw = dynamic_cast<sys_w_login*>(&w);
        if (!lw) return;
        ++logins;
        type(*lw, "88881001", "acc", "pw");
        lw->cb_ok.TriggerEvent(rt::Event::clicked);
    });
    velotra app;
    app.open("");
    EXPECT_FALSE(velotra::halted());
    EXPECT_EQ(logins, 1);
    std::vector<FakeGateway::Request> requests;
    // Only POSTs are counted. The login comes first, then the balance request, which already sends
    // the id cut to its last four, 1001.
    for (const auto& r : gateway.requests())
        if (r.method == "POST") requests.push_back(r);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].field("action"), "user_chks_ones");
    EXPECT_EQ(requests[1].field("action"), "overage");
    EXPECT_EQ(requests[1].field("userid"), "1001");
    EXPECT_EQ(gnv_app->userid, "1001");
    EXPECT_EQ(gnv_app->overage, "321");
    const std::string ini = dir.read("velotra.ini");
    EXPECT_NE(ini.find("userid=" + gnv_app->of_encrypt("1001", gnv_app->e, gnv_app->n)), std::string::npos) << ini;
    // Closes the frame if start-up opened one, then the application. Halting is reset again so
    // later tests start clean.
    if (w_mdi* frame = w_mdi::current()) rt::Close(*frame);
    app.close();
    velotra::reset_halt();
}
