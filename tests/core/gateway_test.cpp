// The gateway request byte for byte against the fake gateway, the answer
// rule and the update-descriptor download.
#include "core/n_cst_manager.h"
#include "runtime/inet.h"
#include "runtime/pbdom_builder.h"
#include "runtime/xml.h"
#include "tests/support/scripted.h"
#include "tools/fake_gateway/fake_gateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using testing_support::FixedClock;
using testing_support::RecordedBoxes;
using testing_support::TempProgramFolder;

namespace {

// Each test gets a fresh program folder, a gateway that records each request it receives, and a
// manager bound to both; TearDown removes the two environment variables so that later tests do not
// inherit this gateway's address.
struct Gateway : ::testing::Test {
    TempProgramFolder dir;
    // The message boxes the manager raises during a test are read back from here, so the failure
    // tests can check their count, text, icon and title.
    RecordedBoxes boxes;
    // The debug files checked below take their names from this fixed time, to the second:
    // 20240309070504Rq.log and 20240309070504Rs.log.
    FixedClock clock{{2024, 3, 9, 7, 5, 4, 42}};
    FakeGateway gateway;
    n_cst_manager m;

    void SetUp() override {
        // Both variables are set before pub_app_init runs, and the tests then expect each post and
        // each update download to arrive at this gateway; m.url later yields paths such as
        // /api/com_api_thro.aspx on it.
        setenv("VELOTRA_URL", gateway.url().c_str(), 1);
        setenv("VELOTRA_WEBURL", gateway.url().c_str(), 1);
        dir.write("velotra.ini", "");
        m.appdir = dir.program();
        m.of_setappinifile(dir.program() + "\\velotra.ini");
        // An empty ini is written first, so any setting the tests see comes from the ini a test
        // writes itself.
        m.pub_app_init();
        m.userid = "1001";
        m.account = "张三";
        m.password = "pw";
        // With the automatic signature off, the content field carries the text unchanged;
        // SignatureRule turns it on case by case.
        m.auto_signature = false;
    }
    void TearDown() override {
        unsetenv("VELOTRA_URL");
        unsetenv("VELOTRA_WEBURL");
    }

    // Posts and answers the body that reached the gateway.
    std::string post(const std::string& action, const std::string& mobile, std::string text,
                     const std::string& url = "") {
        // Clearing the record first makes request_count() report only this post, so a second
        // request for one call would fail the check.
        gateway.clear_requests();
        EXPECT_EQ(m.of_http_post_sms(url, action, mobile, text), 1);
        EXPECT_EQ(gateway.request_count(), 1u);
        return gateway.last_request().body;
    }
    std::string content_of(const std::string& text) {
        std::string body = post("send", "139", text);
        auto p = body.find("&content=");
        return p == std::string::npos ? "<none>" : body.substr(p + 9);
    }
};

} // namespace

TEST_F(Gateway, SendBodyAndHeadersAreExact) {
    std::string answer = "x";
    gateway.script("send", "<r><returnstatus>success</returnstatus></r>");
    std::string text = "你好 world";
    // The text argument is both input and output: it goes in as the message and comes back holding
    // the gateway's answer.
    ASSERT_EQ(m.of_http_post_sms("send", "13800000000,13900000000", text), 1);
    EXPECT_EQ(text, "<r><returnstatus>success</returnstatus></r>");

    const auto r = gateway.last_request();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/sms.aspx");
    const std::string body =
        "action=send&userid=1001&account=张三&password=pw&mobile=13800000000,13900000000&content=你好 world";
    // No field here carries '%', '+' or '&', so the body arrives byte for byte as given, including
    // the raw space in the content.
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded;charset=GBK");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(r.header("Accept"), "*/*");
    EXPECT_EQ(r.header("User-Agent"), "sms");
    // Each of the four headers must arrive exactly once, and no Expect header may be sent.
    for (const char* h : {"Content-Type", "Content-Length", "Accept", "User-Agent"})
        EXPECT_EQ(r.header_count(h), 1u) << h;
    EXPECT_EQ(r.header_count("Expect"), 0u);
}

TEST_F(Gateway, GbkLengthCountsBytes) {
    // 10 ASCII characters and 3 Chinese ones: 16 bytes.
    m.userid = m.account = m.password = "";
    std::string body = post("中文字", "", "", "");
    EXPECT_EQ(body, "action=中文字&userid=&account=&password=");
    EXPECT_EQ(gateway.last_request().header("Content-Length"), std::to_string(body.size()));
    // Sixteen holds only with two bytes per Chinese character, which is how the declared GBK
    // charset stores them; Content-Length therefore counts bytes, not characters.
    EXPECT_EQ(std::string("abcdefghij中文字").size(), 16u);
}

TEST_F(Gateway, BlankNumbersAndTextLeaveTheirFieldOut) {
    // A mobile or text that is empty or only spaces leaves out its whole field, not just the
    // value; an empty action still gives "action=".
    EXPECT_EQ(post("overage", "", ""), "action=overage&userid=1001&account=张三&password=pw");
    EXPECT_EQ(post("overage", "   ", "  "), "action=overage&userid=1001&account=张三&password=pw");
    EXPECT_EQ(post("", "", ""), "action=&userid=1001&account=张三&password=pw");
}

TEST_F(Gateway, AccountActionsAddNothingOfTheirOwn) {
    gateway.script("reg_thr_ones", "<r><returnvalue>success</returnvalue></r>");
    // For this action the mobile "139" and the credentials are dropped, and the text goes in
    // unencoded: its "&" stays raw, whereas in the send content of
    // ThreeBytesAreEncodedInFieldValues it becomes %26.
    EXPECT_EQ(post("reg_thr_ones", "139", "a=1&b=2", m.url + "api/com_api_thro.aspx"), "action=reg_thr_ones&a=1&b=2");
    EXPECT_EQ(gateway.last_request().path, "/api/com_api_thro.aspx");
    EXPECT_EQ(post("user_chks_ones", "", "chks_userid=1", m.url + "api/com_api_thro.aspx"),
              "action=user_chks_ones&chks_userid=1");
    // Only the exact spelling is an account action.
    EXPECT_EQ(post("User_chks_ones", "", "", m.url + "api/com_api_thro.aspx"),
              "action=User_chks_ones&userid=1001&account=张三&password=pw");
}

// A URL of blanks counts as none, so the post goes to /sms.aspx just as with an empty URL.
TEST_F(Gateway, UrlOfBlanksPostsToSendUrl) {
    post("overage", "", "", "   ");
    EXPECT_EQ(gateway.last_request().path, "/sms.aspx");
}

TEST_F(Gateway, SignatureRule) {
    struct {
        bool on;
        const char* prev;
        const char* text;
        const char* content;
    } cases[] = {
        {false, "X", "【Y】hello", "【Y】hello"},
        {true, "X", "hello", "【X】hello"},
        {true, "X", "【X】hello", "【X】hello"},
        {true, "【X】", "hello", "【X】hello"},
        {true, "【X】", "【X】hello", "【X】hello"}, // the signature once, not twice
        {true, "", "hello", "【】hello"},
        {true, "岚舟汇", "【岚舟汇】你好", "【岚舟汇】你好"},
        {true, "【", "hi", "【【】hi"},
    };
    // Traced from the cases: with the signature on, prev gets 【 】 added unless it already has
    // both, and nothing is added when the text already starts with the bracketed signature. A lone
    // "【" is not a whole pair, so it is wrapped again and gives "【【】hi".
    for (const auto& c : cases) {
        m.auto_signature = c.on;
        m.signature_prev = c.prev;
        EXPECT_EQ(content_of(c.text), c.content) << c.prev << " " << c.text;
    }
}

TEST_F(Gateway, ThreeBytesAreEncodedInFieldValues) {
    m.userid = "a%b";
    m.account = "x+y";
    m.password = "p&w=1";
    // Only '%', '+' and '&' become %25, %2B and %26 in each field value; '=' and spaces pass
    // through as they are.
    EXPECT_EQ(post("send", "1&2", "50% + 1 = a&b"),
              "action=send&userid=a%25b&account=x%2By&password=p%26w=1&mobile=1%262&content=50%25 %2B 1 = a%26b");
    const auto form = gateway.last_request().form();
    // action, userid, account, password, mobile and content make six fields; a raw "&" in any
    // value would make more.
    EXPECT_EQ(form.size(), 6u); // no field split at a value's "&"
}

TEST_F(Gateway, DebugFiles) {
    struct {
        bool dev;
        const char* debug;
        bool files;
    } cases[] = {
        {false, nullptr, false}, {false, "0", false}, {false, "true", false}, {false, "yes", false},
        {false, "1", true},      {true, "0", true},   {false, " 1", false}}; // the value counts as stored, untrimmed
    // Debug files are written when ib_dev is set or when [App_Env] debug is exactly "1". The log
    // folder is created in every case, whether files are written or not.
    gateway.script("overage", "<r><overage>5</overage></r>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.debug ? c.debug : "missing");
        // Removing the folder before each case makes the is_directory check prove that this post
        // created it.
        std::filesystem::remove_all(dir.native() / "log");
        // The ini is rewritten between posts and the results follow it ("1" then " 1" flips the
        // outcome), so the debug value is read for each post rather than kept from an earlier one.
        dir.write("velotra.ini", c.debug ? std::string("[App_Env]\r\ndebug=") + c.debug + "\r\n" : "");
        m.ib_dev = c.dev;
        std::string body = post("overage", "", "");
        EXPECT_TRUE(std::filesystem::is_directory(dir.native() / "log"));
        EXPECT_EQ(dir.exists("log/20240309070504Rq.log"), c.files);
        EXPECT_EQ(dir.exists("log/20240309070504Rs.log"), c.files);
        if (c.files) {
            EXPECT_EQ(dir.read("log/20240309070504Rq.log"), body);
            EXPECT_EQ(dir.read("log/20240309070504Rs.log"), "<r><overage>5</overage></r>");
        }
    }
}

// An answer longer than the XML check takes is not read to its end: the
// caller gets its first bytes, which the check refuses as too large.
TEST_F(Gateway, AnOversizedAnswerIsCutJustPastWhatTheXmlCheckTakes) {
    gateway.fail(FakeGateway::Failure::junk);
    std::string text = "hello";
    EXPECT_EQ(m.of_http_post_sms("send", "139", text), 1);
    // The junk answer is cut one byte past the largest size the XML check accepts, enough for the
    // check to refuse it.
    EXPECT_EQ(text.size(), rt::xml_max_bytes + 1);
    EXPECT_EQ(rt::XMLParseString(text), rt::xml_too_large);
    // A cut answer is not a post failure: no message box appears, and the call still returns 1.
    EXPECT_TRUE(boxes.shown().empty());
    // An answer of the largest size the check takes still arrives whole.
    const std::string largest = "<r>" + std::string(rt::xml_max_bytes - 7, 'x') + "</r>";
    gateway.fail(FakeGateway::Failure::none);
    gateway.script("overage", largest);
    text.clear();
    EXPECT_EQ(m.of_http_post_sms("overage", "", text), 1);
    EXPECT_EQ(text, largest);
    EXPECT_EQ(rt::XMLParseString(text), rt::xml_well_formed);
}

TEST_F(Gateway, FailedPostShowsCodeAndEmptiesTheText) {
    m.ib_dev = true;
    // ib_dev makes the Rq and Rs files exist to be checked; the 500 ms timeouts keep the hanging
    // case short.
    m.inet_timeouts = {std::chrono::milliseconds(500), std::chrono::milliseconds(500)};
    struct {
        const char* name;
        FakeGateway::Failure failure;
        std::string url;
        int code;
    } cases[] = {
        {"refused", FakeGateway::Failure::refuse, "", rt::inet_cannot_connect},
        {"timed out", FakeGateway::Failure::hang, "", rt::inet_timeout},
        {"invalid url", FakeGateway::Failure::none, "nowhere:/x", rt::inet_invalid_url},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        gateway.fail(c.failure);
        std::string text = "hello";
        // Each failure returns its rt::inet code instead of 1, and the text, which would otherwise
        // hold the answer, is emptied.
        EXPECT_EQ(m.of_http_post_sms(c.url, "send", "139", text), c.code);
        EXPECT_EQ(text, "");
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "与服务器数据交互失败,错误代码[" + std::to_string(c.code) + "]");
        EXPECT_EQ(boxes.shown()[0].icon, rt::Icon::StopSign);
        EXPECT_EQ(boxes.shown()[0].title, "澄渊达通讯平台");
        // Nothing was received, and the answer file says so.
        EXPECT_NE(dir.read("log/20240309070504Rq.log"), "");
        EXPECT_EQ(dir.read("log/20240309070504Rs.log"), "");
        // Resetting the failure ends each case, so the next one starts from a gateway that answers
        // normally.
        gateway.fail(FakeGateway::Failure::none);
    }
}

// ---- the answer rule ----------------------------------------------------------

namespace {

struct Answers : ::testing::Test {
    n_cst_manager m;
    // The answer must first pass rt::XMLParseString with 0; only then is it parsed and its root
    // element handed to of_explain_overage.
    int read(const std::string& answer) {
        EXPECT_EQ(rt::XMLParseString(answer), 0) << answer;
        pbdom_builder builder;
        return m.of_explain_overage(builder.BuildFromString(answer).GetRootElement());
    }
    std::vector<std::string> vars() const { return {m.status, m.mess, m.payinfo, m.overage, m.sendtotal}; }
    // Clearing all five values between reads makes each comparison show only what the latest
    // answer set.
    void forget() { m.status = m.mess = m.payinfo = m.overage = m.sendtotal = ""; }
};

} // namespace

// Element names are matched without regard to case, the root's name does not matter, whitespace
// between elements is skipped, and values are kept untrimmed, as " 950 " shows.
TEST_F(Answers, PrettyAndCompactReadAlikeWithAnyCase) {
    const std::string compact = "<?xml version=\"1.0\" encoding=\"gb2312\"?><returnsms><returnstatus>Sucess"
                                "</returnstatus><message>查询成功</message><payinfo>p</payinfo><overage> 950 "
                                "</overage><sendtotal>12</sendtotal></returnsms>";
    const std::string pretty = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Answer>\r\n  <RETURNSTATUS>Sucess"
                               "</RETURNSTATUS>\r\n  <Message>查询成功</Message>\r\n  <PayInfo>p</PayInfo>\r\n"
                               "  <OverAge> 950 </OverAge>\r\n  <sendTotal>12</sendTotal>\r\n</Answer>\r\n";
    const std::vector<std::string> expected{"Sucess", "查询成功", "p", " 950 ", "12"};
    EXPECT_EQ(read(compact), 1);
    EXPECT_EQ(vars(), expected);
    forget();
    EXPECT_EQ(read(pretty), 1);
    EXPECT_EQ(vars(), expected);
    forget();
    EXPECT_EQ(read("<r><overage>7</overage><!-- c --><message>余额不足</message></r>"), 1); // GBK without a declaration
    EXPECT_EQ(m.overage, "7");
    EXPECT_EQ(m.mess, "余额不足");
}

TEST_F(Answers, EmptyElementsKeepTheEarlierValue) {
    read("<r><overage>10</overage><message>m</message></r>");
    // Blank or empty elements leave the earlier overage and message in place, while sendtotal,
    // present, takes 3.
    read("<r><overage>   </overage><message/><sendtotal>3</sendtotal></r>");
    EXPECT_EQ(m.overage, "10");
    EXPECT_EQ(m.mess, "m");
    EXPECT_EQ(m.sendtotal, "3");
    // Of two direct overage children the later one wins ("2"); the nested one inside <x> is not
    // read, or the result would be "9".
    read("<r><overage>1</overage><overage>2</overage><x><overage>9</overage></x></r>");
    EXPECT_EQ(m.overage, "2");
}

TEST_F(Answers, RootWithoutChildren) {
    m.overage = "5";
    // With no child nodes the result is -1 and earlier values stay untouched; a whitespace-only
    // text node counts as a child and gives 1.
    EXPECT_EQ(read("<r/>"), -1);
    EXPECT_EQ(read("<r></r>"), -1);
    EXPECT_EQ(m.overage, "5");
    EXPECT_EQ(read("<r> </r>"), 1); // a text node is a child
}

TEST_F(Answers, MalformedAndHostileAnswersAreRejected) {
    const std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
                             "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                             "<r><overage>&c;</overage></r>";
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<r><overage>&x;</overage></r>";
    // Empty input, an unclosed root, mismatched tags, non-XML text, nested entities that expand
    // tenfold at each level, and an entity naming a system file all give a nonzero result.
    for (const std::string& text : {std::string(), std::string("<r><overage>1</overage>"), std::string("<r><a></r>"),
                                    std::string("not xml"), bomb, external})
        EXPECT_NE(rt::XMLParseString(text), 0) << text;
}

// ---- update descriptor ---------------------------------------------------------

TEST_F(Gateway, UpdateDescriptorIsSavedAndReplaced) {
    // The file served at /sms/update/update.txt is saved as update/update.txt under the program
    // folder, and each later download replaces it whole.
    gateway.serve("/sms/update/update.txt", "[update]\r\nFile=velotra.zip\r\nExecute=velotra.exe\r\n");
    ASSERT_TRUE(m.wf_update_ini());
    EXPECT_EQ(dir.read("update/update.txt"), "[update]\r\nFile=velotra.zip\r\nExecute=velotra.exe\r\n");
    // A checksum or a name holding 404 is a descriptor like any other.
    gateway.serve("/sms/update/update.txt", "[update]\r\nFile=v404.zip\r\n");
    ASSERT_TRUE(m.wf_update_ini());
    EXPECT_EQ(dir.read("update/update.txt"), "[update]\r\nFile=v404.zip\r\n");
    // Up to 1 MiB is a descriptor still.
    const std::string longest = "[update]\r\n" + std::string((1u << 20) - 10, '\n');
    gateway.serve("/sms/update/update.txt", longest);
    ASSERT_TRUE(m.wf_update_ini());
    EXPECT_EQ(dir.read("update/update.txt"), longest);
    EXPECT_TRUE(boxes.shown().empty());
}

// Every failure returns false, shows exactly one box whose text and icon depend on the cause, and
// leaves no update/update.txt behind.
TEST_F(Gateway, UpdateDescriptorFailures) {
    struct {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        rt::Icon icon;
    } cases[] = {
        {"refused", [&] { gateway.fail(FakeGateway::Failure::refuse); },
         "访问地址失败，错误代码[" + std::to_string(rt::inet_cannot_connect) + "]", rt::Icon::Exclamation},
        {"not found", [&] { gateway.serve("/sms/update/update.txt", "gone", 404); }, "访问服务器资源失败",
         rt::Icon::Information},
        {"server error", [&] { gateway.fail(FakeGateway::Failure::server_error); }, "访问服务器资源失败",
         rt::Icon::Information},
        {"past 1 MiB", [&] { gateway.serve("/sms/update/update.txt", "[update]\r\n" + std::string(1u << 20, '\n')); },
         "访问地址失败，错误代码[" + std::to_string(rt::inet_failed) + "]", rt::Icon::Exclamation},
        {"cannot be written",
         [&] {
             gateway.serve("/sms/update/update.txt", "[update]\r\n");
             // A plain file named "update" takes the folder's place, so the descriptor cannot be
             // saved there.
             dir.write("update", "a file where the folder should be");
         },
         "下载更新文件失败!!", rt::Icon::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        c.arrange();
        EXPECT_FALSE(m.wf_update_ini());
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, c.message);
        EXPECT_EQ(boxes.shown()[0].icon, c.icon);
        EXPECT_FALSE(std::filesystem::is_regular_file(dir.native() / "update" / "update.txt"));
        // The failure setting is reset after each case; the served 404 file and the "update" file
        // from earlier cases stay for the later ones.
        gateway.fail(FakeGateway::Failure::none);
    }
}
