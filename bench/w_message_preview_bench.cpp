// 10,000 prepared rows sent by the preview window (wf_send_msg, the
// confirmation answered Yes) to the local fake gateway, next to the same
// 10,000 bodies posted with rt::Inet::PostURL alone in the same run: the
// floor, as nothing sends faster than the posts themselves.
//
// The goal is what the window adds to that floor: the work each row asks of
// the client (reading its answer, its log line, its mark, the progress bar
// and the repaint after it; one number a row, so no join), and posts that
// run slower between the client's own work than back to back. The ceiling
// is 1.6 times the floor: room for the machine's load, and a regression
// still shows. BM_send_parts_10000 times each part for all 10,000 rows on an
// open window (answer_ms, log_ms, repaint_ms), so that a miss says where.
//
// The machine is shared, and its load moves both figures by more than the
// goal's margin within a minute. So each benchmark runs seven times, the
// runs of the three in random order (unless the command line says
// otherwise), and the end of the report gives the window's time over the
// bare posts' time, median to median and fastest to fastest, beside the goal.
#include "bench/bench_support.h"
#include "core/n_cst_manager.h"
#include "runtime/inet.h"
#include "runtime/path.h"
#include "runtime/services.h"
#include "runtime/xml.h"
#include "sending/dw_msg_preview.h"
#include "sending/w_message_preview.h"
#include "tools/fake_gateway/fake_gateway.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int rows = 10000;

using bench::gateway;

std::string mobile(int i) { return "139" + std::to_string(10000000 + i); }
std::string message(int i) { return "【澄渊达】尊敬的客户，您的第" + std::to_string(i) + "号订单已发货。"; }

// Every box answers its first button (Yes to the confirmation) and shows nothing.
struct Silent final : rt::MessageBoxPresenter {
    int show(const std::string&, const std::string&, rt::Icon, rt::Buttons, int) override { return 1; }
};

struct Discard final : rt::InternetResult {
    std::size_t bytes = 0;
    int internetdata(const rt::blob& d) override {
        bytes += d.size();
        return 1;
    }
};

void rate(benchmark::State& state) {
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_wf_send_msg_10000(benchmark::State& state) {
    const std::string folder = bench::scratch_folder();
    if (folder.empty()) return state.SkipWithError("no temporary folder");
    auto previous = rt::set_message_boxes(std::make_unique<Silent>());
    gnv_app = new n_cst_manager;
    bench::sign_in(*gnv_app, folder, gateway().url(), true);
    gnv_app->signature_prev = "澄渊达";
    gnv_app->overage = std::to_string(rows);
    gateway().script("send", FakeGateway::send_answer("success", "ok", "990", "T1", "1"));

    u_dw list{nullptr, dw_msg_preview()};
    for (auto _ : state) {
        state.PauseTiming();
        list.Reset();
        for (int i = 1; i <= rows; ++i) {
            list.InsertRow(0);
            list.SetItem(i, "mobile", rt::Any(mobile(i)));
            list.SetItem(i, "msg", rt::Any(message(i)));
        }
        gateway().clear_requests();
        state.ResumeTiming();

        w_message_preview w;
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened == &w) w.pb_send.TriggerEvent(rt::Event::clicked);
        });
        rt::OpenWithParm(w, &list);
        if (gateway().request_count() != static_cast<std::size_t>(rows)) state.SkipWithError("rows not sent");
    }
    rate(state);
    delete gnv_app;
    gnv_app = nullptr;
    rt::set_message_boxes(std::move(previous));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_wf_send_msg_10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// What the window cannot do without, for the record: the manager's request
// of every row followed by its daily-log entry, without the window.
void BM_manager_post_and_log_10000(benchmark::State& state) {
    const std::string folder = bench::scratch_folder();
    if (folder.empty()) return state.SkipWithError("no temporary folder");
    n_cst_manager m;
    bench::sign_in(m, folder, gateway().url(), true);
    m.signature_prev = "澄渊达";
    for (auto _ : state) {
        for (int i = 1; i <= rows; ++i) {
            std::string text = message(i);
            if (m.of_http_post_sms("send", mobile(i), text) != 1) return state.SkipWithError("post failed");
            m.uf_file_log("发送短信\t接收号码\t[" + mobile(i) + "]staus[success] message[ok]", true);
        }
    }
    rate(state);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_manager_post_and_log_10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The window's own work for every row, part by part, on an open window
// without posts: reading the gateway's answer, the log line, and the mark,
// the progress bar, the status text and the Yield that shows them.
void BM_send_parts_10000(benchmark::State& state) {
    const std::string folder = bench::scratch_folder();
    if (folder.empty()) return state.SkipWithError("no temporary folder");
    gnv_app = new n_cst_manager;
    bench::sign_in(*gnv_app, folder, gateway().url(), true);
    const std::string answer = FakeGateway::send_answer("success", "ok", "990", "T1", "1");
    u_dw list{nullptr, dw_msg_preview()};
    for (int i = 1; i <= rows; ++i) {
        list.InsertRow(0);
        list.SetItem(i, "mobile", rt::Any(mobile(i)));
        list.SetItem(i, "msg", rt::Any(message(i)));
    }
    using clock = std::chrono::steady_clock;
    const auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        w_message_preview w;
        clock::duration read{}, log{}, repaint{};
        rt::OnWindowOpened hook([&](rt::Window& opened) {
            if (&opened != &w) return;
            for (int i = 1; i <= rows; ++i) {
                auto t0 = clock::now();
                if (w.of_read_answer(answer) != rt::xml_well_formed) {
                    state.SkipWithError("answer not read");
                    break;
                }
                auto t1 = clock::now();
                gnv_app->uf_file_log("发送短信\t接收号码\t[" + mobile(i) + "]staus[" + w.returnstatus + "] message[" +
                                         w.mess + "]",
                                     true);
                auto t2 = clock::now();
                w.dw_list.of_setvalue(i, rt::nstring("flag"), rt::Any(std::string("1")));
                w.hpb_1.set_position(static_cast<int>(static_cast<double>(i) / rows * 100));
                w.uo_statebar.of_settext(3, "正在发送第[" + std::to_string(i) + "]条!");
                rt::Yield();
                auto t3 = clock::now();
                read += t1 - t0;
                log += t2 - t1;
                repaint += t3 - t2;
            }
            rt::Close(w);
        });
        rt::OpenWithParm(w, &list);
        state.counters["answer_ms"] = ms(read);
        state.counters["log_ms"] = ms(log);
        state.counters["repaint_ms"] = ms(repaint);
    }
    rate(state);
    delete gnv_app;
    gnv_app = nullptr;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_send_parts_10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bodies and headers, posted one after the other with nothing else.
void BM_bare_PostURL_10000(benchmark::State& state) {
    const std::string url = gateway().url() + "sms.aspx";
    for (auto _ : state) {
        for (int i = 1; i <= rows; ++i) {
            const std::string body =
                "action=send&userid=1001&account=acc&password=pw&mobile=" + mobile(i) + "&content=" + message(i);
            const std::string header = n_cst_manager::of_http_header(body.size());
            rt::Inet inet;
            Discard d;
            if (inet.PostURL(url, body, header, 80, d) != 1) return state.SkipWithError("post failed");
            benchmark::DoNotOptimize(d.bytes);
        }
    }
    rate(state);
}
BENCHMARK(BM_bare_PostURL_10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Seven runs of each benchmark, interleaved, so that a change of the
    // machine's load falls on all of them alike; the command line may say
    // otherwise.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=7";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    for (char* flag : {repetitions, interleave}) {
        const std::string name(flag, std::strchr(flag, '='));
        if (std::none_of(args.begin(), args.end(), [&](const char* a) { return std::strstr(a, name.c_str()); }))
            args.push_back(flag);
    }
    return bench::run_with_goals(
        static_cast<int>(args.size()), args.data(),
        {{.measured = "BM_wf_send_msg_10000", .floor = "BM_bare_PostURL_10000", .at_most = 1.6}});
}
