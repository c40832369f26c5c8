// The log viewer: the daily log files of log\ under the program folder in a
// sorted drop-down list, today's shown and selected at opening, any other
// shown when picked. It only reads; nothing typed into the edit is saved.
#pragma once

#include "foundation/pfc_u_cb.h"
#include "foundation/pfc_u_st.h"
#include "foundation/w_response.h"
#include "runtime/ui/controls.h"

#include <cstdint>
#include <string>

class w_log final : public w_response {
public:
    w_log();

    pfc_u_st st_1{this, "日志", {1690, 24, 160, 64}};
    rt::DropDownListBox ddplb_log{this, {1870, 12, 663, 452}};
    // Starts below the closed list, whose 12-point line is taller than designed.
    rt::MultiLineEdit mle_log{this, "", {14, 124, 2519, 1788}};
    pfc_u_cb cb_close{this, "关闭&C", {2181, 1936, 352, 88}};

    void open() override;
    void ddplb_log_constructor();
    void ddplb_log_selectionchanged(int index);
    void cb_close_clicked();

    // A day's log may grow to gigabytes (the gateway's messages are logged
    // whole): past this size only its last part is shown, read from the end,
    // after a first line that says where the rest is.
    static constexpr std::int64_t shown_bytes = 4 << 20;
    // A line longer than this (a gateway's message may hold a megabyte) is
    // shown in lines of this length.
    static constexpr std::int64_t shown_line_bytes = 16 << 10;

private:
    // The file, or its last shown_bytes from the start of an entry.
    static std::string wf_read(const std::string& as_name);
};
