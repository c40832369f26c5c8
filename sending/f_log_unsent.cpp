#include "sending/f_log_unsent.h"

#include "core/n_cst_manager.h"
#include "runtime/strings.h"

void f_log_unsent(const std::string& as_entry, std::int32_t al_rows, std::int32_t al_done) {
    if (!gnv_app || al_done >= al_rows) return;
    gnv_app->uf_file_log(as_entry + "\t发送中止[显示已断开]\t已发送[" + rt::String(al_done) + "] 未发送[" +
                             rt::String(al_rows - al_done) + "] 自第[" + rt::String(al_done + 1) + "]行起\t合计[" +
                             rt::String(al_rows) + "]",
                         true);
}
