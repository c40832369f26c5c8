#include "sending/f_log_unsent.h"

#include "core/n_cst_manager.h"
#include "runtime/strings.h"

#include <algorithm>

namespace {

// A text from outside (a number of the clerk's file, a login) as one piece
// of the entry's line: a tab or a line break in it would make fields or
// lines of their own. GBK's second bytes are never control characters.
std::string one_line(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, ' ');
    return text;
}

} // namespace

void f_log_unsent(const std::string& as_entry, const send_tally& tally, const send_tally::numbers& number) {
    if (!gnv_app || tally.all_sent()) return;
    const std::string counts = tally.text([&](std::int32_t r) { return one_line(number(r)); });
    const std::string who = "企业ID[" + one_line(gnv_app->userid) + "] 帐号[" + one_line(gnv_app->account) + "]";
    gnv_app->uf_file_log(
        as_entry + "\t发送中止[显示已断开]\t" + counts + "\t合计[" + rt::String(tally.rows()) + "]\t" + who, true);
}
