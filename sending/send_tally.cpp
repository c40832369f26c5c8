#include "sending/send_tally.h"

#include "runtime/inet.h"
#include "runtime/strings.h"

#include <algorithm>

namespace {

using range = std::pair<std::int32_t, std::int32_t>;

std::string bracket(std::int32_t n) { return "[" + rt::String(n) + "]"; }

// " (N)" or " (N1-N2)": the numbers of the first and, when `to_last`, the
// last row of the range that have one; nothing when none has.
std::string bounds(range r, const send_tally::numbers& number, bool to_last) {
    std::string first, last;
    std::int32_t at = r.first;
    for (; at <= r.second && rt::IsBlank(first); ++at) first = number(at);
    if (rt::IsBlank(first)) return "";
    for (std::int32_t back = r.second; to_last && back >= at && rt::IsBlank(last); --back) last = number(back);
    return " (" + first + (rt::IsBlank(last) ? "" : "-" + last) + ")";
}

// " 第[a]-[b]行 (N1-N2) 第[c]行 (N) ..." for the runs of one fate, at most
// max_listed of them.
std::string ranges(const std::vector<range>& list, std::size_t max_listed, const send_tally::numbers& number) {
    std::string out;
    for (std::size_t i = 0; i < list.size() && i < max_listed; ++i) {
        const auto [first, last] = list[i];
        out +=
            " 第" + bracket(first) + (first == last ? "" : "-" + bracket(last)) + "行" + bounds(list[i], number, true);
    }
    if (list.size() > max_listed) out += " 等共" + bracket(static_cast<std::int32_t>(list.size())) + "段";
    return out;
}

} // namespace

void send_tally::begin(std::int32_t rows) {
    rows_ = std::max(rows, 0);
    told_ = posted_ = 0;
    runs_.clear();
}

void send_tally::add(std::vector<run>& runs, std::int32_t last, fate f) {
    const std::int32_t first = runs.empty() ? 1 : runs.back().last + 1;
    if (last < first) return;
    if (!runs.empty() && runs.back().what == f) runs.back().last = last;
    else runs.push_back({first, last, f});
}

void send_tally::pass(std::int32_t last, fate f) {
    settle(fate::unknown);
    last = std::min(last, rows_);
    if (last <= told_) return;
    add(runs_, last, f);
    told_ = posted_ = last;
}

void send_tally::post(std::int32_t last) {
    settle(fate::unknown);
    posted_ = std::clamp(last, told_, rows_);
}

void send_tally::heard(int result) {
    if (result == rt::inet_success) return;
    // Only a request that could not be sent at all is known not to have
    // reached the gateway; one that timed out or broke may have been read.
    const bool never_left = result == rt::inet_cannot_connect || result == rt::inet_invalid_url;
    settle(never_left ? fate::not_sent : fate::unknown);
}

void send_tally::settle(fate f) {
    if (posted_ <= told_) return;
    add(runs_, posted_, f);
    told_ = posted_;
}

send_tally::fate send_tally::of_status(const std::string& returnstatus) {
    const std::string status = rt::Lower(returnstatus);
    if (status == "success") return fate::sent;
    if (status == "faild") return fate::not_sent;
    return fate::unknown;
}

std::vector<send_tally::run> send_tally::all_runs() const {
    std::vector<run> runs = runs_;
    add(runs, posted_, fate::unknown);
    add(runs, rows_, fate::not_sent);
    return runs;
}

bool send_tally::all_sent() const {
    const std::vector<run> runs = all_runs();
    return std::all_of(runs.begin(), runs.end(), [](const run& r) { return r.what == fate::sent; });
}

std::string send_tally::text(const numbers& number) const {
    std::int32_t counts[3] = {0, 0, 0};
    std::vector<range> unsent, unknown;
    for (const run& r : all_runs()) {
        counts[static_cast<int>(r.what)] += r.last - r.first + 1;
        if (r.what == fate::not_sent) unsent.emplace_back(r.first, r.last);
        if (r.what == fate::unknown) unknown.emplace_back(r.first, r.last);
    }
    std::string out = "已发送" + bracket(counts[static_cast<int>(fate::sent)]) + " 未发送" +
                      bracket(counts[static_cast<int>(fate::not_sent)]);
    // The tail alone keeps the line a reader already knows, send again from
    // row K, as long as it means that every row before K went: with unknown
    // rows before it, a reader who stops there would pass over them.
    if (unsent.size() == 1 && unsent.front().second == rows_ && unknown.empty())
        out += " 自第" + bracket(unsent.front().first) + "行起" + bounds(unsent.front(), number, false);
    else out += ranges(unsent, max_listed, number);
    if (!unknown.empty())
        out += " 未知" + bracket(counts[static_cast<int>(fate::unknown)]) + ranges(unknown, max_listed, number) +
               " 重发可能重复";
    return out;
}
