// The record of a send the program's end cut short: with the display gone
// (a logout, a dropped remote session) the program ends from inside the
// send's loop, and the rows it had not got to would go unsent without a
// word. Both send windows write it from their close event, which runs during
// a send only then (their close query refuses every other close).
#pragma once

#include <cstdint>
#include <string>

// Appends to the day's log, after the send's own entries, which begin with
// as_entry: that the send stopped, how many of its al_rows rows it had got
// through (al_done) and from which row on the rest went unsent. Nothing when
// every row was got through.
void f_log_unsent(const std::string& as_entry, std::int32_t al_rows, std::int32_t al_done);
