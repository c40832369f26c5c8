#include "sending/f_log_unsent.h"

#include "core/n_cst_manager.h"
#include "runtime/strings.h"
#include "sending/send_tally.h"

void f_log_unsent(const std::string& as_entry, const send_tally& tally) {
    if (!gnv_app || tally.all_sent()) return;
    gnv_app->uf_file_log(
        as_entry + "\t发送中止[显示已断开]\t" + tally.text() + "\t合计[" + rt::String(tally.rows()) + "]", true);
}
