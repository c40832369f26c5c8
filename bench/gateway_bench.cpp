// 1000 sequential "send" posts of one number to the local fake gateway
// through the runtime's internet service, next to the same loop run with the
// curl command line in the same run. Goal: at least 500 requests a second on
// loopback.
#include "bench/bench_support.h"
#include "runtime/inet.h"
#include "tools/fake_gateway/fake_gateway.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// The spawned curl processes get this process's environment through it, PATH included, which
// posix_spawnp searches for "curl".
extern char** environ;

namespace {

using bench::gateway;

// The content's last bytes go out as they stand, not percent-encoded; the header below names GBK
// as their charset.
const std::string body = "action=send&userid=1001&account=acc&password=pw&mobile=13800000000&content=\xC4\xE3\xBA\xC3";
const std::string content_type = "Content-Type: application/x-www-form-urlencoded;charset=GBK";

// Keeps only a running count of the answer's bytes, so no iteration holds the gateway's reply.
struct Discard final : rt::InternetResult {
    std::size_t bytes = 0;
    int internetdata(const rt::blob& d) override {
        bytes += d.size();
        return 1;
    }
};

// kIsRate divides the total by the elapsed time: 1000 iterations of one post in 1.6 s give 625
// requests/s, and 3 iterations of 1000 in 6 s give 500.
void per_request_rate(benchmark::State& state, double requests_per_iteration) {
    state.counters["requests/s"] = benchmark::Counter(requests_per_iteration * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_PostURL_send(benchmark::State& state) {
    const std::string url = gateway().url() + "sms.aspx";
    // Content-Length is taken from the body's size, so a change to the body keeps the header true.
    const std::string header =
        content_type + "\nContent-Length: " + std::to_string(body.size()) + "\nAccept: */*\nUser-Agent: sms\n\n\n";
    // One Inet serves all 1000 posts; only the answer sink is made anew each iteration.
    rt::Inet inet;
    for (auto _ : state) {
        Discard answer;
        if (inet.PostURL(url, body, header, 80, answer) != rt::inet_success) state.SkipWithError("post failed");
        benchmark::DoNotOptimize(answer.bytes);
    }
    per_request_rate(state, 1);
}
// Real time, not CPU time: most of a post is spent waiting on the loopback socket and the gateway,
// which this thread's CPU time would not count.
BENCHMARK(BM_PostURL_send)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Runs args as a child process and waits for it: its exit code, or -1 when the spawn fails or the
// child ends without exiting, as on a signal.
int run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp needs argv ended by a null pointer; the pointers stay valid only while args
    // lives.
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One curl process a request, as a shell loop would run it.
void BM_curl_command_line_send(benchmark::State& state) {
    // --data-binary sends the body's bytes unchanged as a POST, and -o /dev/null drops the answer
    // as Discard does.
    const std::vector<std::string> args = {"curl",
                                           "-s",
                                           "-o",
                                           "/dev/null",
                                           "-H",
                                           content_type,
                                           "-H",
                                           "User-Agent: sms",
                                           "--data-binary",
                                           body,
                                           gateway().url() + "sms.aspx"};
    for (auto _ : state)
        if (run(args) != 0) state.SkipWithError("curl failed");
    per_request_rate(state, 1);
}
BENCHMARK(BM_curl_command_line_send)->Iterations(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The 1000 posts in one curl run, its connection reused: curl's HTTP cost
// without a process start per request.
void BM_curl_one_process_1000_sends(benchmark::State& state) {
    const std::string config = (bench::scratch() / "curl.cfg").string();
    {
        std::ofstream cfg(config, std::ios::binary);
        // Each "next" starts a fresh set of options, so each of the 1000 blocks repeats its URL,
        // headers and body.
        for (int i = 0; i < 1000; ++i)
            cfg << (i ? "next\n" : "") << "url = \"" << gateway().url() << "sms.aspx\"\n"
                << "header = \"" << content_type << "\"\nheader = \"User-Agent: sms\"\n"
                << "data-binary = \"" << body << "\"\noutput = /dev/null\nsilent\n";
    }
    for (auto _ : state)
        if (run({"curl", "-K", config}) != 0) state.SkipWithError("curl failed");
    std::remove(config.c_str());
    per_request_rate(state, 1000);
}
BENCHMARK(BM_curl_one_process_1000_sends)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The floor's iterations each carry 1000 posts, where the measured bench's carry one.
    return bench::run_with_goals(argc, argv,
                                 {{.measured = "BM_PostURL_send",
                                   .floor = "BM_curl_one_process_1000_sends",
                                   .per_second = 500,
                                   .floor_units = 1000}});
}
