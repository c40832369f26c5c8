// The record of a send the program's end cut short: with the display gone
// (a logout, a dropped remote session) the program ends from inside the
// send's loop, and the rows it had not got to would go unsent without a
// word. Both send windows write it from their close event, which runs during
// a send only then (their close query refuses every other close): in the
// middle of a request, with a box up or between two requests alike, so the
// record is what the gateway's answers told by then, never the loop's place.
#pragma once

#include "sending/send_tally.h"

#include <string>

// Appends to the day's log, after the send's own entries, which begin with
// as_entry: that the send stopped, which of its rows the gateway took, which
// went unsent (to send again) and which are unknown (sent again, they may
// arrive twice), as send_tally::text says with the numbers of the send's
// list, then the total and whose send it was (企业ID[…] 帐号[…]): clerks who
// share a program folder share its day logs. Nothing when every row was sent.
void f_log_unsent(const std::string& as_entry, const send_tally& tally, const send_tally::numbers& number);
