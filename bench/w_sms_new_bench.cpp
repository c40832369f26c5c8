// A list of 200,000 numbers sent through the send window's button (the
// confirmation answered Yes) to the local fake gateway: 50 requests of 4000
// numbers, with the blank-row pass, each batch's numbers joined before its
// request, the answers read and logged and a Yield after each batch. Next to
// it, the same 50 request bodies posted with the internet service alone:
// the floor, as nothing sends faster than the posts themselves.
//
// The goal is what the send adds to that floor: the work each batch asks
// of the client (its join, reading its answer, its log line, the repaint
// after it), the blank-row pass before the loop, and posts that run slower
// between the client's own work than back to back. Together that is less
// than the floor again, so the ceiling is 2.0 times the floor: room for the
// machine's load, and a regression still shows. Each part is timed again on
// the open window after the send (join_ms, answer_ms, log_ms, repaint_ms, for
// all 50 batches), beside the floor (post_ms) and what is left of the send
// (rest_ms: the blank-row pass and the posts' slowdown), so that a miss says
// where. The gateway must receive all 200,000 numbers.
#include "bench/bench_support.h"
#include "bench/window_bench_main.h"
#include "core/n_cst_manager.h"
#include "runtime/inet.h"
#include "runtime/path.h"
#include "runtime/services.h"
#include "runtime/ui/window.h"
#include "sending/w_sms_new.h"
#include "tools/fake_gateway/fake_gateway.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int list_rows = 200000;

// Every box answers its first button (Yes to the confirmation), silently.
class Yes final : public rt::MessageBoxPresenter {
public:
    int show(const std::string&, const std::string&, rt::Icon, rt::Buttons, int) override { return 1; }
};

class Receiver final : public rt::InternetResult {
public:
    int internetdata(const rt::blob& data) override {
        answer = data;
        return 1;
    }
    std::string answer;
};

// The parts of one send, each for all its batches, in seconds.
struct Parts {
    double join = 0, answer = 0, log = 0, repaint = 0;
};

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Setting {
    FakeGateway gateway;
    std::string folder;
    std::string numbers; // the list as a text import, one number a line

    Setting() {
        folder = bench::scratch_folder();
        if (folder.empty()) std::abort();
        rt::set_message_boxes(std::make_unique<Yes>());
        gnv_app = new n_cst_manager;
        bench::sign_in(*gnv_app, folder, gateway.url(), true);
        gnv_app->overage = "1000000";
        gnv_app->signature = "澄渊达";
        gnv_app->pub_f_set_sysvar("cfg", "signature_current", "澄渊达");
        char line[16];
        for (int i = 0; i < list_rows; ++i) {
            std::snprintf(line, sizeof line, "138%08d\r\n", i);
            numbers += line;
        }
    }
    ~Setting() {
        delete gnv_app;
        gnv_app = nullptr;
        std::filesystem::remove_all(folder);
    }

    // The numbers the gateway has received since it last forgot its requests.
    std::size_t numbers_received() const {
        std::size_t n = 0;
        for (const auto& r : gateway.requests()) {
            const rt::nstring mobile = r.field("mobile");
            if (!mobile) continue;
            n += 1;
            for (char c : *mobile) n += c == ',';
        }
        return n;
    }
};

Setting& setting() {
    static Setting s;
    return s;
}

// Each part of the send as the batch loop does it, on the window after its
// send: the batches' joins, reading `answer` and writing the log line once a
// batch, and the Yield after each batch.
Parts time_parts(w_sms_new& w, const std::string& answer) {
    Parts parts;
    const std::int32_t rows = w.dw_list.RowCount();
    std::size_t joined = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (std::int32_t start = 1; start <= rows; start += w.rcv_limit)
        joined += w.wf_message(start, start + w.rcv_limit - 1).size();
    parts.join = since(t0);
    benchmark::DoNotOptimize(joined);
    const std::int32_t batches = (rows + w.rcv_limit - 1) / w.rcv_limit;
    t0 = std::chrono::steady_clock::now();
    for (std::int32_t b = 0; b < batches; ++b) w.of_read_answer(answer);
    parts.answer = since(t0);
    t0 = std::chrono::steady_clock::now();
    for (std::int32_t b = 0; b < batches; ++b)
        gnv_app->uf_file_log("发送短信\tstaus[" + w.returnstatus + "] message[" + w.mess + "]\t合计[" +
                                 std::to_string(w.rcv_limit) + "]",
                             true);
    parts.log = since(t0);
    t0 = std::chrono::steady_clock::now();
    for (std::int32_t b = 0; b < batches; ++b) rt::Yield();
    parts.repaint = since(t0);
    return parts;
}

// The button's path only: the window is open, the list imported and shown.
// With `answer`, the send's parts are timed after it into `parts`.
double send_once(Setting& s, const std::string& list, std::size_t& received, std::vector<rt::blob>& bodies,
                 const std::string* answer = nullptr, Parts* parts = nullptr) {
    s.gateway.clear_requests();
    w_sms_new w;
    double seconds = 0;
    rt::OnWindowOpened hook([&](rt::Window& opened) {
        if (&opened != &w) return;
        w.dw_list.ImportString(list);
        w.mle_msg.set_text("尊敬的客户，您好！本周六上午十点门店开业，凭短信到店领取礼品一份。");
        // The user sees the list before pressing the button: its first
        // layout and paint are not part of the send.
        rt::Yield();
        const auto t0 = std::chrono::steady_clock::now();
        w.cb_snd.TriggerEvent(rt::Event::clicked);
        seconds = since(t0);
        if (answer && parts) *parts = time_parts(w, *answer);
        rt::Close(w);
    });
    rt::Open(w);
    received = s.numbers_received();
    bodies.clear();
    for (const auto& r : s.gateway.requests()) bodies.push_back(r.body);
    return seconds;
}

// The same bodies, with the manager's headers, posted one after another;
// the gateway's last answer into `answer`.
double post_bare(Setting& s, const std::vector<rt::blob>& bodies, std::string& answer) {
    const std::string url = s.gateway.url() + "sms.aspx";
    const auto t0 = std::chrono::steady_clock::now();
    for (const rt::blob& body : bodies) {
        const std::string header = n_cst_manager::of_http_header(body.size());
        rt::Inet inet;
        Receiver ir;
        if (inet.PostURL(url, body, header, 80, ir) != 1) return -1;
        answer = std::move(ir.answer);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The iteration time is the send path's. Each iteration also posts the same
// bodies bare, right after, so that both see the same load on the machine;
// the ratio is taken from the medians, and so is each part.
void BM_send_button_200000_vs_bare_posts(benchmark::State& state) {
    Setting& s = setting();
    std::vector<double> sends, bares, joins, answers, logs, repaints, rests;
    std::size_t received = 0, requests = 0;
    std::vector<rt::blob> bodies;
    std::string answer; // the gateway's answer to a send, from the first bare posts on
    for (auto _ : state) {
        Parts parts;
        const double send = send_once(s, s.numbers, received, bodies, answer.empty() ? nullptr : &answer, &parts);
        state.SetIterationTime(send);
        requests = bodies.size();
        const double bare = post_bare(s, bodies, answer);
        if (bare < 0) return state.SkipWithError("a bare post failed");
        sends.push_back(send);
        bares.push_back(bare);
        if (parts.join == 0) continue; // the first iteration had no answer to read yet
        joins.push_back(parts.join);
        answers.push_back(parts.answer);
        logs.push_back(parts.log);
        repaints.push_back(parts.repaint);
        rests.push_back(send - bare - parts.join - parts.answer - parts.log - parts.repaint);
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["numbers_received"] = static_cast<double>(received);
    state.counters["send_median_ms"] = median(sends) * 1e3;
    state.counters["post_ms"] = median(bares) * 1e3;
    state.counters["join_ms"] = median(joins) * 1e3;
    state.counters["answer_ms"] = median(answers) * 1e3;
    state.counters["log_ms"] = median(logs) * 1e3;
    state.counters["repaint_ms"] = median(repaints) * 1e3;
    state.counters["rest_ms"] = median(rests) * 1e3;
    state.counters["ratio"] = median(sends) / median(bares);
}
BENCHMARK(BM_send_button_200000_vs_bare_posts)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same numbers with a blank line after each, as a file written with
// blank lines between its numbers: the send first deletes 200,000 blank rows.
void BM_send_button_200000_with_blank_lines(benchmark::State& state) {
    Setting& s = setting();
    std::string list;
    list.reserve(s.numbers.size() * 2);
    for (std::size_t at = 0; at < s.numbers.size(); at += 13) list.append(s.numbers, at, 13).append("\r\n");
    std::size_t received = 0;
    std::vector<rt::blob> bodies;
    for (auto _ : state) state.SetIterationTime(send_once(s, list, received, bodies));
    state.counters["requests"] = static_cast<double>(bodies.size());
    state.counters["numbers_received"] = static_cast<double>(received);
}
BENCHMARK(BM_send_button_200000_with_blank_lines)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run_window_benchmarks(argc, argv,
                                        {{.measured = "BM_send_button_200000_vs_bare_posts",
                                          .floor = "(the bare posts of each iteration)",
                                          .at_most = 2.0,
                                          .counter = "ratio"}});
}
