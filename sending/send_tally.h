// What became of each row of a send, as far as the gateway's answers tell,
// for the record of a send the program's end cut short
// (sending/f_log_unsent.h). A row counts as sent only when the gateway
// answered "success" to the request that carried it, and as not sent when
// no request carried it, the request could not reach the gateway or the
// gateway refused it. A request that went out without an answer to read
// (timed out, dropped, answered with no verdict, or still under way) leaves
// its rows unknown: the gateway may hold them, and sending them again may
// deliver them twice. The rows are told of in order, from the first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class send_tally {
public:
    enum class fate : std::uint8_t { not_sent, sent, unknown };

    // A new send of `rows` rows, none of them gone yet.
    void begin(std::int32_t rows);
    // The rows after those told of so far, up to `last`, met this fate
    // without a request of their own (the preview passes over blank rows
    // and those the gateway took in an earlier send).
    void pass(std::int32_t last, fate f);
    // A request for the rows after those told of so far, up to `last`, is
    // about to go out: they count as unknown until it is settled.
    void post(std::int32_t last);
    // The post's result (rt::inet_*), heard before any box about it: a
    // failed post is settled by it; an answer that came is settled by what
    // it says (settle).
    void heard(int result);
    // The request under way met this fate; nothing when none is.
    void settle(fate f);

    // The fate of a well-formed answer, by its status.
    static fate of_status(const std::string& returnstatus);

    std::int32_t rows() const { return rows_; }
    // True when every row was sent (a send of no rows too).
    bool all_sent() const;
    // The number of row r (1-based) of the send's list as the clerk's file
    // holds it; empty or blank for a row without one.
    using numbers = std::function<std::string(std::int32_t r)>;

    // The counts and the rows to send again, in the log's bracket style:
    // "已发送[S] 未发送[N] 自第[K]行起" when the rows not sent are the tail
    // alone and every row before it was sent; otherwise their ranges
    // ("第[a]-[b]行", "第[a]行"); then, when there are any, "未知[U]", their
    // ranges and "重发可能重复". At most max_listed ranges of each kind are
    // listed, then "等共[R]段". The row numbers are the send list's, which
    // need not be the clerk's file's (headings, blank lines and rows without
    // a number are not in the list), so each is followed by what she can
    // find there: "自第[K]行起 (N)" by the first number from row K on, a
    // range by the numbers of its first and last rows that have one,
    // "第[a]-[b]行 (N1-N2)", "第[a]行 (N)".
    std::string text(const numbers& number) const;

    static constexpr std::size_t max_listed = 100;

private:
    struct run {
        std::int32_t first, last;
        fate what;
    };
    std::int32_t rows_ = 0;
    std::int32_t told_ = 0;   // the last row whose fate is settled
    std::int32_t posted_ = 0; // the last row of the request under way; told_ when none
    std::vector<run> runs_;   // rows 1..told_, neighbours of one fate merged

    static void add(std::vector<run>& runs, std::int32_t last, fate f);
    // Every row's fate: the settled ones, the request under way as
    // unknown and the rest as not sent.
    std::vector<run> all_runs() const;
};
