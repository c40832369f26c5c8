// Bounds on the zip archives the program reads from outside: a workbook's
// package and the update's archive.
#pragma once

#include <cstddef>

namespace rt {

// A package holds tens to a few thousand entries, an update one; a zip
// without its 64-bit extension holds at most 65,535. An archive of more is
// refused before any of it is read.
inline constexpr std::size_t zip_max_entries = 65536;

} // namespace rt
