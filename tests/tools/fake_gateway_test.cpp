#include "runtime/inet.h"
#include "runtime/pbdom_builder.h"
#include "runtime/xml.h"
#include "tools/fake_gateway/fake_gateway.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

namespace {

// Keeps the data of the latest internetdata call; each call overwrites the one before.
struct Answer final : rt::InternetResult {
    rt::blob data;
    int internetdata(const rt::blob& d) override {
        data = d;
        return 1;
    }
};

Answer post(const FakeGateway& gateway, const std::string& page, const rt::blob& body) {
    Answer a;
    // A non-fatal check: on a failed post the test goes on with whatever the answer holds.
    EXPECT_EQ(rt::inet_success, rt::Inet().PostURL(gateway.url() + page, body, "User-Agent: sms\n", 80, a));
    return a;
}

// The root's children by lower-cased name, as the client reads them.
std::map<std::string, std::string> fields(const rt::blob& xml) {
    // Streams the whole body into the failure message, so a malformed answer shows what came back.
    EXPECT_EQ(rt::xml_well_formed, rt::XMLParseString(xml)) << xml;
    pbdom_builder builder;
    std::vector<pbdom_object> content;
    builder.BuildFromString(xml).GetRootElement().GetContent(content);
    std::map<std::string, std::string> out;
    for (const auto& o : content) {
        std::string name = o.GetName();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Skips the text nodes between elements; only element children become fields.
        if (name != "#text") out[name] = o.GetText();
    }
    return out;
}

// Starts with "&" so it joins straight onto a body such as "action=send".
const std::string credentials = "&userid=1&account=a&password=p";

} // namespace

TEST(FakeGateway, FormIsSplitByteForByteWithoutDecoding) {
    FakeGateway::Request r;
    // Split at each "&" and the first "=", with nothing decoded: "%26" and "+" stay as they are,
    // "=x" gives an empty name, "flag" gives an empty value, and so does "mobile=".
    r.body = "action=send&content=短信a%26b+c&=x&flag&mobile=";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"action", "send"}, {"content", "短信a%26b+c"}, {"", "x"}, {"flag", ""}, {"mobile", ""}};
    EXPECT_EQ(expected, r.form());
    EXPECT_EQ("短信a%26b+c", r.field("content"));
    // A name not in the form tests false; "mobile" above is present with an empty value.
    EXPECT_FALSE(r.field("userid"));
}

TEST(FakeGateway, ScriptedAnswerGoesOutAsGivenAndActionsLiveAtTheirPage) {
    FakeGateway gateway;
    const rt::blob scripted = "<r><returnvalue>failed</returnvalue><returnmessage>密码错误</returnmessage></r>";
    // The script is keyed by the action, and its answer goes out byte for byte at that action's
    // page.
    gateway.script("user_chks_ones", scripted);
    EXPECT_EQ(scripted, post(gateway, "api/com_api_thro.aspx", "action=user_chks_ones&chks_userid=1").data);
    EXPECT_EQ("Success", fields(post(gateway, "sms.aspx", "action=send" + credentials).data)["returnstatus"]);
    // "send" answers "Success" and "overage" answers "Sucess"; the test pins each spelling as the
    // gateway sends it.
    EXPECT_EQ("Sucess", fields(post(gateway, "sms.aspx", "action=overage" + credentials).data)["returnstatus"]);

    struct Case {
        std::string page, body;
    } misplaced[] = {{"sms.aspx", "action=user_chks_ones"},
                     {"api/com_api_thro.aspx", "action=send"},
                     {"sms.aspx", "action="},
                     {"other.aspx", "action=send"}};
    // An action at the other action's page, an empty action and an unknown page all give 404.
    // PostURL's result goes unchecked because only the status matters here.
    for (const auto& c : misplaced) {
        Answer a;
        rt::Inet().PostURL(gateway.url() + c.page, c.body, "", 80, a);
        EXPECT_EQ(404, a.http_status()) << c.page << " " << c.body;
    }
    // Three posts above plus the four misplaced ones: the 404s count as requests too.
    EXPECT_EQ(3u + 4u, gateway.request_count());
}

TEST(FakeGateway, FailuresOnRequest) {
    FakeGateway gateway;
    gateway.script("send", FakeGateway::send_answer("Success", "发送成功", "9", "T1", "1"));

    // The injected failure overrides the answer scripted for "send".
    gateway.fail(FakeGateway::Failure::malformed_xml);
    EXPECT_EQ(rt::xml_not_well_formed, rt::XMLParseString(post(gateway, "sms.aspx", "action=send").data));

    // The declaration says UTF-8 while the body stays GBK; the parse still reads the message with
    // its GBK bytes unchanged.
    gateway.fail(FakeGateway::Failure::wrong_declaration);
    const rt::blob lying = post(gateway, "sms.aspx", "action=send").data;
    EXPECT_EQ(0u, lying.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_EQ("发送成功", fields(lying)["message"]); // still GBK bytes

    // Both failures reach a GET download and a POST alike. GetURL still reports inet_success,
    // because the transfer completes and only the status carries the error.
    for (auto [failure, status] :
         {std::pair{FakeGateway::Failure::not_found, 404}, std::pair{FakeGateway::Failure::server_error, 500}}) {
        gateway.fail(failure);
        Answer a;
        EXPECT_EQ(rt::inet_success, rt::Inet().GetURL(gateway.url() + "sms/update/update.txt", a));
        EXPECT_EQ(status, a.http_status());
        rt::Inet().PostURL(gateway.url() + "sms.aspx", "action=send", "", 80, a);
        EXPECT_EQ(status, a.http_status());
    }
}

TEST(FakeGateway, BadBodiesOnEveryPath) {
    FakeGateway gateway;
    // Each of these failures keeps status 200 and spoils only the body.
    auto get = [&] {
        Answer a;
        EXPECT_EQ(rt::inet_success, rt::Inet().GetURL(gateway.url() + "sms/update/update.txt", a));
        EXPECT_EQ(200, a.http_status());
        return a.data;
    };
    gateway.fail(FakeGateway::Failure::empty_body);
    EXPECT_EQ("", get());
    EXPECT_EQ("", post(gateway, "sms.aspx", "action=send").data);
    gateway.fail(FakeGateway::Failure::malformed_xml);
    EXPECT_EQ("[update]\r\nFile=velotra.z", get()); // a download is cut in half
    // Both are refused at the DOCTYPE by the parser, on a download and on an answer alike.
    for (auto failure : {FakeGateway::Failure::doctype, FakeGateway::Failure::entity_bomb}) {
        gateway.fail(failure);
        EXPECT_EQ(rt::xml_doctype, rt::XMLParseString(get()));
        EXPECT_EQ(rt::xml_doctype, rt::XMLParseString(post(gateway, "sms.aspx", "action=overage").data));
    }
    gateway.fail(FakeGateway::Failure::junk);
    const rt::blob junk = get();
    // The same fixed junk goes out on every path, GET or POST.
    EXPECT_EQ(FakeGateway::junk_bytes, junk.size());
    EXPECT_EQ(junk, post(gateway, "api/com_api_thro.aspx", "action=reg_thr_ones").data);
}

TEST(FakeGateway, ADripOutlastsTheTimeOutAndEndsWhenLifted) {
    FakeGateway gateway;
    gateway.fail(FakeGateway::Failure::slow_drip);
    Answer a;
    const rt::InetTimeouts quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(1500)};
    // The drip keeps sending for longer than either short time-out allows, so the read ends with
    // inet_timeout.
    EXPECT_EQ(rt::inet_timeout, rt::Inet(quick).GetURL(gateway.url() + "sms/update/update.txt", a));
    // Lifted while a client is still reading: the rest goes at once. The
    // client's own time-out leaves the lift all the time a busy machine takes.
    std::thread lift([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gateway.fail(FakeGateway::Failure::none);
    });
    // A client with the default time-outs, already reading when the lift comes 300 ms in.
    EXPECT_EQ(rt::inet_success, rt::Inet().GetURL(gateway.url() + "sms/update/update.txt", a));
    // Joined before the data is checked, so the thread never outlives the gateway it uses.
    lift.join();
    EXPECT_EQ("[update]\r\nFile=velotra.zip\r\nExecute=velotra.exe\r\n", a.data);
}

TEST(FakeGateway, ServesDownloadsReplaceably) {
    FakeGateway gateway;
    Answer a;
    ASSERT_EQ(rt::inet_success, rt::Inet().GetURL(gateway.url() + "sms/update/update.txt", a));
    EXPECT_EQ("[update]\r\nFile=velotra.zip\r\nExecute=velotra.exe\r\n", a.data);
    ASSERT_EQ(rt::inet_success, rt::Inet().GetURL(gateway.url() + "sms/poster/poster.jpg", a));
    EXPECT_EQ(0u, a.data.find("\xFF\xD8\xFF")); // a JPEG
    ASSERT_EQ(rt::inet_success, rt::Inet().GetURL(gateway.url() + "sms/update/velotra.zip", a));
    EXPECT_EQ(0u, a.data.find("PK\x03\x04"));
    EXPECT_NE(std::string::npos, a.data.find("velotra.exe"));

    // serve replaces the bytes at a path, and the path is given with its leading "/".
    gateway.serve("/sms/update/update.txt", "[update]\r\nFile=v2.zip\r\n");
    rt::Inet().GetURL(gateway.url() + "sms/update/update.txt", a);
    EXPECT_EQ("[update]\r\nFile=v2.zip\r\n", a.data);
    EXPECT_EQ("GET", gateway.last_request().method);
    EXPECT_EQ("/sms/update/update.txt", gateway.last_request().path);
}

// The demo's answers carry the hostile texts asked for, escaped in the XML
// and read back whole: a refused login, the balance, the send's counts.
TEST(FakeGateway, DemoFieldsCarryHostileTexts) {
    const std::string tables = FakeGateway::hostile_text(FakeGateway::Hostile::tables);
    const std::string image = FakeGateway::hostile_text(FakeGateway::Hostile::zero_image);
    const std::string text = FakeGateway::hostile_text(FakeGateway::Hostile::long_text);
    EXPECT_EQ(tables.size(), 1500u);
    EXPECT_EQ(text.size(), 680000u);
    // Each entry of fields overrides the field of that name in the demo's answers.
    FakeGateway gateway(FakeGateway::Options{
        .demo = true,
        .fields = {{"returnmessage", text}, {"overage", tables}, {"remainpoint", image}, {"successCounts", tables}}});
    // With these fields the demo refuses the login and carries the long text as its message.
    auto login = fields(post(gateway, "api/com_api_thro.aspx", "action=user_chks_ones&chks_userid=x").data);
    EXPECT_EQ(login["returnvalue"], "failed");
    EXPECT_EQ(login["returnmessage"], text);
    EXPECT_EQ(fields(post(gateway, "sms.aspx", "action=overage" + credentials).data)["overage"], tables);
    auto sent = fields(post(gateway, "sms.aspx", "action=send" + credentials + "&mobile=1380&content=hi").data);
    EXPECT_EQ(sent["returnstatus"], "Success");
    EXPECT_EQ(sent["remainpoint"], image);
    EXPECT_EQ(sent["successcounts"], tables);
    // hostile_kind maps a name to its kind, and an unknown name gives nullopt.
    EXPECT_EQ(FakeGateway::hostile_kind("file-image"), FakeGateway::Hostile::file_image);
    EXPECT_EQ(FakeGateway::hostile_kind("nothing"), std::nullopt);
}

TEST(FakeGateway, DemoAcceptsAnyLoginAndKeepsTheBalance) {
    // With no fields given, the demo accepts any login, even one whose password holds "%26".
    FakeGateway gateway(FakeGateway::Options{.demo = true, .demo_balance = 5});
    EXPECT_EQ("success", fields(post(gateway, "api/com_api_thro.aspx",
                                     "action=user_chks_ones&chks_userid=x&chks_account=y&chks_password=%26z")
                                    .data)["returnvalue"]);
    EXPECT_FALSE(
        fields(post(gateway, "api/com_api_thro.aspx", "action=reg_thr_ones&a=1").data)["returnmessage"].empty());

    auto sent =
        fields(post(gateway, "sms.aspx", "action=send" + credentials + "&mobile=1380,1390,,1391&content=hi").data);
    EXPECT_EQ("Success", sent["returnstatus"]);
    // The empty item between the two commas is skipped: 3 numbers, so the balance goes from 5 to
    // 2.
    EXPECT_EQ("3", sent["successcounts"]);
    EXPECT_EQ("2", sent["remainpoint"]);
    EXPECT_EQ(2, gateway.balance());

    struct Case {
        std::string fields, status;
        long balance_after;
    } cases[] = {
        {"&mobile=1,2,3&content=hi", "Faild", 2}, // more numbers than the balance
        {"&content=hi", "Faild", 2},              // no numbers
        {"&mobile=1&content=%20", "Success", 1},  // only %25, %26 and %2B are escapes: "%20" is text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status,
                  fields(post(gateway, "sms.aspx", "action=send" + credentials + c.fields).data)["returnstatus"])
            << c.fields;
        // A failed send leaves the balance as it was; the last case charges one number, from 2 to
        // 1.
        EXPECT_EQ(c.balance_after, gateway.balance()) << c.fields;
    }

    auto balance = fields(post(gateway, "sms.aspx", "action=overage" + credentials).data);
    EXPECT_EQ("Sucess", balance["returnstatus"]);
    EXPECT_EQ("1", balance["overage"]);
    // sendtotal counts the numbers of the successful sends: 3 + 1 = 4.
    EXPECT_EQ("4", balance["sendtotal"]);
}
