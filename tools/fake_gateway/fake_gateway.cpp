#include "tools/fake_gateway/fake_gateway.h"

#include <httplib.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <strings.h>
#include <thread>

namespace {

// The two POST endpoints; any other path, or an action posted to the wrong one of them, gets a 404
// in handle.
const char* const sms_path = "/sms.aspx";
const char* const api_path = "/api/com_api_thro.aspx";
// Every built answer declares gb2312, matching the GBK bytes that field values carry.
const char* const xml_decl = "<?xml version=\"1.0\" encoding=\"gb2312\"?>";

// Only these three characters are escaped; quotes pass through, as answer() writes element text
// and never attributes.
std::string xml_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// A pretty-printed answer, as the real gateway writes them.
rt::blob answer(const char* root, std::initializer_list<std::pair<const char*, const rt::nstring*>> fields) {
    // Each element goes on its own CRLF-terminated line with two spaces of indent, in the order
    // given, and a null field is skipped entirely.
    rt::blob xml = std::string(xml_decl) + "\r\n<" + root + ">\r\n";
    for (const auto& [name, value] : fields)
        if (*value) xml += std::string("  <") + name + ">" + xml_escape(**value) + "</" + name + ">\r\n";
    return xml + "</" + root + ">\r\n";
}

// Splits at every '&' and at the first '=' of each part, with no decoding: "a=1&&b=x=y" gives
// (a,1), ("",""), (b,x=y); a trailing '&' adds one empty pair, and an empty body gives no pairs.
std::vector<std::pair<std::string, std::string>> split_form(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (body.empty()) return fields;
    std::size_t start = 0;
    while (true) {
        // find returns npos for the last part, which the min turns into the body's end, so the
        // final part is taken whole.
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string part = body.substr(start, end - start);
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) fields.emplace_back(part, "");
        else fields.emplace_back(part.substr(0, eq), part.substr(eq + 1));
        if (end == body.size()) break;
        start = end + 1;
    }
    return fields;
}

// The client escapes exactly these three bytes in field values; every other
// byte, "%" sequences of any other kind included, is taken as it is.
std::string demo_decode(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Two characters must follow the '%', so a trailing "%2" is copied unchanged.
        if (raw[i] == '%' && i + 2 < raw.size()) {
            const std::string code = raw.substr(i + 1, 2);
            // c stays 0 for any other pair, so the '%' falls through and is copied like any other
            // byte.
            const char c = code == "25" ? '%' : code == "26" ? '&' : (code == "2B" || code == "2b") ? '+' : 0;
            if (c) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += raw[i];
    }
    return out;
}

// The answer cut off inside its last tag.
rt::blob malformed(const rt::blob& xml) {
    // For "<r><a>1</a>\r\n</r>\r\n" the last '<' opens "</r>", so the result ends "...</a>\r\n</";
    // text with no '<' just gets one appended.
    const std::size_t last = xml.rfind('<');
    return last == std::string::npos ? xml + "<" : xml.substr(0, last) + "</";
}

// The answer's bytes unchanged, under a declaration that lies about them.
rt::blob wrongly_declared(const rt::blob& xml) {
    std::size_t body = 0;
    // Only a declaration at byte 0 is removed, through its closing "?>"; the CRLF after it stays.
    // Without a complete declaration every byte is kept after the new one.
    if (xml.compare(0, 5, "<?xml") == 0) body = xml.find("?>") == std::string::npos ? 0 : xml.find("?>") + 2;
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + xml.substr(body);
}

// Declares an external entity naming a local file and uses it in both fields the client reads, so
// a parser that resolves external entities would put that file's text into the status and message.
const char* const doctype_answer = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n"
                                   "<!DOCTYPE returnsms [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\r\n"
                                   "<returnsms><returnstatus>&x;</returnstatus><message>&x;</message></returnsms>\r\n";

std::string entity_bomb_answer() {
    // e0 is three bytes and each of e1 to e9 holds ten references to the one below, so &e9;
    // expands to 10^9 copies of "lol", about 3 GB, from a few hundred bytes of DTD.
    std::string dtd = "<!ENTITY e0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) dtd += "&e" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    return "<?xml version=\"1.0\"?>\r\n<!DOCTYPE returnsms [" + dtd +
           "]>\r\n<returnsms><returnstatus>&e9;</returnstatus><message>&e9;</message></returnsms>\r\n";
}

// Bytes of every value, the same on every run.
std::string junk_answer() {
    // Fills junk_bytes (10 MiB) with xorshift32 output from a fixed seed, keeping the low byte of
    // each state.
    std::string s(FakeGateway::junk_bytes, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return s;
}

// Little-endian, as the zip format stores its integers; put32 is two put16 calls, low half first.
void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, unsigned long v) {
    put16(s, v & 0xFFFF);
    put16(s, (v >> 16) & 0xFFFF);
}

// A banner of the poster control's own shape (610 by 154 pixels).
rt::blob poster_jpeg() {
    // Red runs from 30 to 182 across and green from 80 to 131 down, with blue fixed at 160, so
    // every channel stays within 0..255.
    QImage image(610, 154, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(30 + x / 4, 80 + y / 3, 160));
    QByteArray bytes;
    // QBuffer writes into bytes, so the JPEG is built without touching the file system.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

} // namespace

// ---- Request ---------------------------------------------------------------

rt::nstring FakeGateway::Request::header(const std::string& name) const {
    // Linear scan by case-insensitive name; when a header repeats, the first one wins, and
    // header_count tells how many there were.
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return rt::null;
}

std::size_t FakeGateway::Request::header_count(const std::string& name) const {
    return std::count_if(headers.begin(), headers.end(),
                         [&](const auto& h) { return strcasecmp(h.first.c_str(), name.c_str()) == 0; });
}

// Reparses the body on every call; field() calls this too, so each lookup splits the whole body
// again.
std::vector<std::pair<std::string, std::string>> FakeGateway::Request::form() const { return split_form(body); }

rt::nstring FakeGateway::Request::field(const std::string& name) const {
    // Names compare case-sensitively and values stay undecoded, so "%26" remains three bytes here.
    for (const auto& [n, v] : form())
        if (n == name) return v;
    return rt::null;
}

// ---- the server --------------------------------------------------------------

struct FakeGateway::Impl {
    // options and port are set by the constructor before start(); port 0 binds any free port and
    // start() stores the one it got, so a restart after refuse binds the same port.
    Options options;
    std::uint16_t port = 0;

    // m guards every field from here to echo; handlers, the drip provider and every public
    // accessor take it.
    mutable std::mutex m;
    // Handlers wait on it while failure is hang, and the drip provider between bytes; fail() and
    // the destructor wake them.
    std::condition_variable released;
    std::vector<Request> log;
    // scripts maps an action to its fixed answer; files maps a GET path to its bytes and HTTP
    // status.
    std::map<std::string, rt::blob> scripts;
    std::map<std::string, std::pair<rt::blob, int>> files;
    Failure failure = Failure::none;
    bool stopping = false;
    // Demo state: balance falls by one per number sent, sendtotal counts numbers sent, tasks
    // numbers task IDs from 1 and signups numbers new accounts from 100001.
    long balance = 0, sendtotal = 0, tasks = 0, signups = 0;

    // Called under m for each request, so while it runs every other request and accessor waits on
    // the lock.
    std::function<void(const Request&)> echo;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;

    // Builds a fresh server on each call, so fail() can stop one and start another; returns false
    // if binding fails or the listen loop ends before it is running.
    bool start() {
        auto s = std::make_unique<httplib::Server>();
        // One handler for every path and method.
        auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
        s->Get(".*", handler);
        // The headers and the body go out in two writes; without this a
        // reused connection waits for the peer's delayed acknowledgement.
        s->set_tcp_nodelay(true);
        // A post's body is read here rather than by the server, which
        // refuses form bodies above 8 KiB (413): a send of 4000 numbers
        // carries some 48 KiB, as the real gateway takes it.
        s->Post(".*",
                [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
                    // The reader appends every chunk to a copy of the request, so handle sees the
                    // whole body however large it is.
                    httplib::Request whole = req;
                    content([&whole](const char* data, std::size_t length) {
                        whole.body.append(data, length);
                        return true;
                    });
                    handle(whole, res);
                });
        // A nonzero port, from Options or kept from an earlier start, must be free, or start fails
        // with a message.
        if (port == 0) {
            const int p = s->bind_to_any_port("127.0.0.1");
            if (p <= 0) return false;
            port = static_cast<std::uint16_t>(p);
        } else if (!s->bind_to_port("127.0.0.1", port)) {
            std::fprintf(stderr, "fake gateway: cannot listen on 127.0.0.1:%u\n", port);
            return false;
        }
        // The thread gets a raw pointer; stop_server resets the unique_ptr only after joining the
        // thread, so the pointer outlives its use.
        httplib::Server* raw = s.get();
        server = std::move(s);
        // ended lets the wait below tell a listen loop that failed at once from one still
        // starting.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        thread = std::thread([raw, ended] {
            raw->listen_after_bind();
            *ended = true;
        });
        // stop() only stops a server that runs already; until then it would
        // be lost and the join would wait for ever.
        while (!raw->is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // True only if the server reached running before the listen loop returned.
        return !*ended;
    }

    void stop_server() {
        // A second call, or one after refuse already stopped the server, returns here; the reset
        // lets start() build a fresh one.
        if (!server) return;
        server->stop();
        // The thread must be joined before start() assigns a new one to it.
        if (thread.joinable()) thread.join();
        server.reset();
    }

    Request record(const httplib::Request& req) {
        Request r;
        r.method = req.method;
        // The target splits at the first '?': "/sms.aspx?a=1" gives path "/sms.aspx" and query
        // "a=1"; with no '?' substr(0, npos) keeps the whole target.
        const std::size_t q = req.target.find('?');
        r.path = req.target.substr(0, q);
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        // cpp-httplib files the peer's addresses among the headers.
        static const std::set<std::string> pseudo = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
        for (const auto& [name, value] : req.headers)
            if (!pseudo.count(name)) r.headers.emplace_back(name, value);
        r.body = req.body;
        // The request is logged before handle looks at the failure, so requests that then get a
        // 404, a 500 or a hang are logged too.
        std::lock_guard lock(m);
        if (echo) echo(r);
        log.push_back(r);
        return r;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        // record takes and releases m itself; the lock below is taken only afterwards and held
        // until the answer is set.
        const Request r = record(req);
        std::unique_lock lock(m);
        // Under hang the handler parks here until fail() sets another failure or the destructor
        // sets stopping, then goes on under whatever failure is current.
        released.wait(lock, [this] { return stopping || failure != Failure::hang; });
        // 404 and 500 apply to every path and method, before files or actions are looked at.
        if (failure == Failure::not_found) return plain(res, 404, "404 Not Found");
        if (failure == Failure::server_error) return plain(res, 500, "500 Internal Server Error");
        if (r.method == "GET") return get(r, res);
        // Only POSTs to the two endpoints are actions; a PUT, or a POST elsewhere, gets 404.
        if (r.method != "POST" || (r.path != sms_path && r.path != api_path)) return plain(res, 404, "404 Not Found");
        const std::string action = r.field("action").value_or("");
        const bool account_action = action == "user_chks_ones" || action == "reg_thr_ones";
        const bool sms_action = action == "send" || action == "overage";
        // Each action belongs to one endpoint: "send" posted to the api path, or an empty action,
        // is a 404.
        if ((r.path == sms_path && !sms_action) || (r.path == api_path && !account_action))
            return plain(res, 404, "404 Not Found");
        // A script for the action wins even in demo mode, replacing the demo's answer for that
        // action only; demo runs under m, so balance changes never interleave.
        rt::blob xml = options.demo && !scripts.count(action) ? demo(action, r) : scripted(action);
        // These two reshape the XML before deliver; the other failures replace or stream it there.
        if (failure == Failure::malformed_xml) xml = malformed(xml);
        if (failure == Failure::wrong_declaration) xml = wrongly_declared(xml);
        res.status = 200;
        deliver(res, xml, "text/xml");
    }

    static void plain(httplib::Response& res, int status, const std::string& text) {
        res.status = status;
        res.set_content(text, "text/html");
    }

    void get(const Request& r, httplib::Response& res) {
        const auto file = files.find(r.path);
        if (file == files.end()) return plain(res, 404, "404 Not Found");
        res.status = file->second.second;
        rt::blob bytes = file->second.first;
        // Downloads are halved rather than cut at a tag: the default 135-byte archive goes out as
        // 67 bytes.
        if (failure == Failure::malformed_xml) bytes.resize(bytes.size() / 2);
        // Only a path ending in ".jpg" is labelled image/jpeg; the update text and zip both go as
        // octet-stream.
        const bool jpeg = r.path.size() > 4 && r.path.compare(r.path.size() - 4, 4, ".jpg") == 0;
        deliver(res, bytes, jpeg ? "image/jpeg" : "application/octet-stream");
    }

    // The answer as the failure asked for it goes out (with the lock held).
    void deliver(httplib::Response& res, const rt::blob& answer, const char* type) {
        // doctype and entity_bomb go out as text/xml even for a download, while empty_body and
        // junk keep the caller's type; every other failure sends the answer unchanged.
        switch (failure) {
        case Failure::empty_body: return res.set_content("", type);
        case Failure::doctype: return res.set_content(doctype_answer, "text/xml");
        case Failure::entity_bomb: return res.set_content(entity_bomb_answer(), "text/xml");
        case Failure::junk: return res.set_content(junk_answer(), type);
        case Failure::slow_drip: return drip(res, answer, type);
        default: return res.set_content(answer, type);
        }
    }

    // One byte a second, until the client hangs up, the gateway stops, the
    // failure is lifted (the rest then goes at once) or drip_limit passes.
    void drip(httplib::Response& res, const rt::blob& answer, const char* type) {
        // The bytes go into a shared_ptr because the provider runs after handle has returned.
        auto bytes = std::make_shared<rt::blob>(answer);
        res.set_content_provider(bytes->size(), type,
                                 [this, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     std::unique_lock lock(m);
                                     // Rechecked on every call, so lifting the failure
                                     // mid-response sends the rest in one write.
                                     const bool dripping = failure == Failure::slow_drip && !stopping;
                                     // At one byte a second, offset reaches drip_limit (120) after
                                     // about two minutes, and returning false ends the response
                                     // there.
                                     if (dripping && offset >= static_cast<std::size_t>(drip_limit)) return false;
                                     const std::size_t n = dripping ? 1 : bytes->size() - offset;
                                     // m is dropped around the socket write, so a slow peer does
                                     // not block fail(), the accessors or other handlers.
                                     lock.unlock();
                                     // A failed write, as when the client has hung up, ends the
                                     // response.
                                     if (!sink.write(bytes->data() + offset, n)) return false;
                                     lock.lock();
                                     // Waits a second between bytes, but wakes at once when fail()
                                     // or the destructor changes the state.
                                     released.wait_for(lock, std::chrono::seconds(1),
                                                       [this] { return stopping || failure != Failure::slow_drip; });
                                     return true;
                                 });
    }

    rt::blob scripted(const std::string& action) {
        const auto s = scripts.find(action);
        // A script for the action always wins; the rest are default answers of each action's
        // shape.
        if (s != scripts.end()) return s->second;
        if (action == "send") return send_answer("Success", "提交成功", "1000", "1", "1");
        if (action == "overage") return balance_answer("Sucess", "查询成功", "预付费", "1000", "0");
        if (action == "user_chks_ones") return account_answer("user_chks_ones", "0", "success", "登录成功");
        // Only reg_thr_ones reaches here, as handle lets no other action through.
        return account_answer("reg_thr_ones", "0", "success", "100001");
    }

    // The demo's value of a field, unless the options give it another.
    std::string field(const char* name, std::string value) const {
        // Options::fields overrides by element name, so only the reported text changes and the
        // demo's bookkeeping goes on.
        const auto it = options.fields.find(name);
        return it == options.fields.end() ? value : it->second;
    }

    rt::blob demo(const std::string& action, const Request& r) {
        if (action == "user_chks_ones") {
            // Any returnmessage option makes every login fail with that text; without it every
            // login succeeds.
            if (options.fields.count("returnmessage"))
                return account_answer("user_chks_ones", "1", "failed", field("returnmessage", ""));
            return account_answer("user_chks_ones", "0", "success", "登录成功");
        }
        // Each registration gets the next account number: the first 100001, the second 100002.
        if (action == "reg_thr_ones")
            return account_answer("reg_thr_ones", "0", "success", std::to_string(100000 + ++signups));
        if (action == "overage")
            return balance_answer("Sucess", "查询成功", "预付费", field("overage", std::to_string(balance)),
                                  std::to_string(sendtotal));
        return demo_send(r);
    }

    rt::blob demo_send(const Request& r) {
        // content and mobile are decoded with the client's three escapes before being checked.
        const std::string content = demo_decode(r.field("content").value_or(""));
        long numbers = 0;
        const std::string mobile = demo_decode(r.field("mobile").value_or(""));
        std::size_t start = 0;
        // <= size lets the loop visit the part after a trailing comma: "138, ,139," gives "138", "
        // ", "139" and "", two of them non-blank, so numbers is 2; an empty mobile gives one empty
        // part and 0.
        while (start <= mobile.size()) {
            std::size_t end = std::min(mobile.find(',', start), mobile.size());
            // A part counts if it has any character other than a space; its digits are not
            // checked.
            if (mobile.substr(start, end - start).find_first_not_of(' ') != std::string::npos) ++numbers;
            start = end + 1;
        }
        auto refuse = [&](const char* why) {
            // A refusal leaves out taskID and reports the unchanged balance with zero successes.
            return send_answer("Faild", why, std::to_string(balance), rt::null, "0");
        };
        // Checked in this order, so a send with no numbers and blank content reports the missing
        // numbers; no refusal charges anything.
        if (numbers == 0) return refuse("手机号码为空");
        if (content.find_first_not_of(' ') == std::string::npos) return refuse("短信内容为空");
        if (numbers > balance) return refuse("余额不足");
        // With a balance of 1000 and 3 numbers the balance becomes 997, sendtotal grows by 3, and
        // the first send gets task ID 1.
        balance -= numbers;
        sendtotal += numbers;
        return send_answer("Success", "提交成功", field("remainpoint", std::to_string(balance)),
                           std::to_string(++tasks), field("successCounts", std::to_string(numbers)));
    }
};

FakeGateway::FakeGateway() : FakeGateway(Options{}) {}

// The default downloads are registered before the server starts, so the first request already
// finds them; serve() may replace each later.
FakeGateway::FakeGateway(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->port = options.port;
    impl_->balance = options.demo_balance;
    serve("/sms/update/update.txt", "[update]\r\nFile=velotra.zip\r\nExecute=velotra.exe\r\n");
    serve("/sms/update/velotra.zip", zip_archive("velotra.exe", "velotra update\n"));
    serve("/sms/poster/poster.jpg", poster_jpeg());
    if (!impl_->start()) impl_->port = 0; // port() == 0 tells the caller
}

FakeGateway::~FakeGateway() {
    {
        std::lock_guard lock(impl_->m);
        impl_->stopping = true;
    }
    // Waking after stopping is set lets handlers parked by hang or slow_drip finish, so the server
    // can stop and its thread be joined.
    impl_->released.notify_all();
    impl_->stop_server();
}

std::uint16_t FakeGateway::port() const { return impl_->port; }

// The same URL serves the SMS endpoints and the downloads; after a failed start it names port 0.
std::string FakeGateway::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

void FakeGateway::script(const std::string& action, rt::blob answer) {
    std::lock_guard lock(impl_->m);
    // Replaces any earlier script for the action, from the next request handled on.
    impl_->scripts[action] = std::move(answer);
}

void FakeGateway::on_request(std::function<void(const Request&)> fn) {
    std::lock_guard lock(impl_->m);
    // fn runs with m held, so it must not call this gateway's public methods, which take the same
    // non-recursive mutex.
    impl_->echo = std::move(fn);
}

void FakeGateway::serve(const std::string& path, rt::blob bytes, int status) {
    std::lock_guard lock(impl_->m);
    // A later serve of the same path replaces both bytes and status.
    impl_->files[path] = {std::move(bytes), status};
}

void FakeGateway::fail(Failure failure) {
    // before is read under the lock, so the stop and restart below happen only on a change into or
    // out of refuse.
    Failure before;
    {
        std::lock_guard lock(impl_->m);
        before = impl_->failure;
        impl_->failure = failure;
    }
    impl_->released.notify_all();
    // stop_server and start run after m is released, since stopping joins the listen thread, whose
    // handlers take m.
    if (failure == Failure::refuse && before != Failure::refuse) impl_->stop_server();
    // Leaving refuse rebinds the port kept in port, so clients reconnect to the same URL.
    if (failure != Failure::refuse && before == Failure::refuse) impl_->start();
}

std::vector<FakeGateway::Request> FakeGateway::requests() const {
    std::lock_guard lock(impl_->m);
    // Returns a copy, which the caller may read while requests keep arriving.
    return impl_->log;
}

std::size_t FakeGateway::request_count() const {
    std::lock_guard lock(impl_->m);
    return impl_->log.size();
}

FakeGateway::Request FakeGateway::last_request() const {
    std::lock_guard lock(impl_->m);
    return impl_->log.empty() ? Request{} : impl_->log.back();
}

void FakeGateway::clear_requests() {
    std::lock_guard lock(impl_->m);
    impl_->log.clear();
}

long FakeGateway::balance() const {
    std::lock_guard lock(impl_->m);
    return impl_->balance;
}

rt::blob FakeGateway::send_answer(const rt::nstring& returnstatus, const rt::nstring& message,
                                  const rt::nstring& remainpoint, const rt::nstring& taskid,
                                  const rt::nstring& successcounts) {
    // Elements appear in this order; a null argument drops its element, as taskID in a demo
    // refusal.
    return answer("returnsms", {{"returnstatus", &returnstatus},
                                {"message", &message},
                                {"remainpoint", &remainpoint},
                                {"taskID", &taskid},
                                {"successCounts", &successcounts}});
}

rt::blob FakeGateway::balance_answer(const rt::nstring& returnstatus, const rt::nstring& message,
                                     const rt::nstring& payinfo, const rt::nstring& overage,
                                     const rt::nstring& sendtotal) {
    return answer("returnsms", {{"returnstatus", &returnstatus},
                                {"message", &message},
                                {"payinfo", &payinfo},
                                {"overage", &overage},
                                {"sendtotal", &sendtotal}});
}

rt::blob FakeGateway::account_answer(const rt::nstring& returntypes, const rt::nstring& returncode,
                                     const rt::nstring& returnvalue, const rt::nstring& returnmessage) {
    // Account actions answer under a returnapi root, unlike the returnsms root of sends and
    // balance queries.
    return answer("returnapi", {{"returntypes", &returntypes},
                                {"returncode", &returncode},
                                {"returnvalue", &returnvalue},
                                {"returnmessage", &returnmessage}});
}

std::string FakeGateway::hostile_text(Hostile kind) {
    switch (kind) {
    case Hostile::tables: {
        std::string s;
        for (int i = 0; i < 100; ++i) s += "<table><tr><td>";
        return s;
    }
    case Hostile::zero_image: return "<img src=\"/dev/zero\">";
    case Hostile::file_image: return "<img src=\"/etc/hostname\">";
    case Hostile::long_text: {
        std::string s;
        s.reserve(680000);
        for (int i = 0; i < 340000; ++i) s += "中";
        return s;
    }
    }
    // Reached only for a value outside the enumerators, which gets an empty text.
    return {};
}

std::optional<FakeGateway::Hostile> FakeGateway::hostile_kind(const std::string& name) {
    // Names use hyphens as on the command line; an unknown name gives nullopt, which main turns
    // into its usage message.
    if (name == "tables") return Hostile::tables;
    if (name == "zero-image") return Hostile::zero_image;
    if (name == "file-image") return Hostile::file_image;
    if (name == "long") return Hostile::long_text;
    return std::nullopt;
}

rt::blob FakeGateway::zip_archive(const std::string& entry_name, const rt::blob& entry_bytes) {
    // The CRC and both sizes are the entry's own, since the entry is stored uncompressed.
    const unsigned long crc =
        crc32(0, reinterpret_cast<const Bytef*>(entry_bytes.data()), static_cast<uInt>(entry_bytes.size()));
    const unsigned long size = entry_bytes.size();
    auto common = [&](std::string& s) { // version, flags, stored, time, date 1980-01-01, crc, sizes, name
        put16(s, 20), put16(s, 0), put16(s, 0), put16(s, 0), put16(s, 0x21);
        put32(s, crc), put32(s, size), put32(s, size), put16(s, entry_name.size()), put16(s, 0);
    };
    std::string zip;
    // Local file header signature, then the shared fields, the name and the data; this header is
    // 30 bytes long.
    put32(zip, 0x04034b50);
    common(zip);
    zip += entry_name + entry_bytes;
    // The central directory starts where the data ends: for "velotra.exe" (11 bytes) with 15 bytes
    // of data that is 30 + 11 + 15 = 56.
    const unsigned long directory = zip.size();
    put32(zip, 0x02014b50);
    // The central entry carries a version-made-by field before the shared ones.
    put16(zip, 20);
    common(zip);
    // The local header offset is 0 because the single entry starts the archive.
    put16(zip, 0), put16(zip, 0), put16(zip, 0), put32(zip, 0), put32(zip, 0); // comment, disk, attributes, offset
    zip += entry_name;
    const unsigned long directory_size = zip.size() - directory;
    put32(zip, 0x06054b50);
    // In the example above the directory is 46 + 11 = 57 bytes and, with this 22-byte end record,
    // the archive is 56 + 57 + 22 = 135.
    put16(zip, 0), put16(zip, 0), put16(zip, 1), put16(zip, 1);
    put32(zip, directory_size), put32(zip, directory), put16(zip, 0);
    return zip;
}
