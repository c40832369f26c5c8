/*
 * Reads a BIFF8 shared-string table from its SST record and the CONTINUE records after it,
 * decoding each string and adding it to the table until the unique count or the bytes run out.
 */
#include "runtime/sheet/xls/xls_shared_strings.h"

#include "runtime/sheet/sheet_reason.h"
#include "runtime/sheet/xls/xls_text.h"

#include <cstdint>

namespace rt::sheet::xls {

bool read_shared_strings(const Record& sst, Records& in, SharedStrings& strings, const ReadDeadline& deadline,
                         std::string& error) {
    Pieces p = with_continues(sst, in);
    std::uint32_t total, unique;
    if (!p.u32(total) || !p.u32(unique)) {
        error = reason(Reason::damaged);
        return false;
    }
    for (std::uint32_t i = 0; i < unique; ++i) {
        // The deadline is looked at every deadline_step strings, the first included, so a huge
        // table cannot run unchecked.
        if (i % deadline_step == 0 && deadline.passed()) {
            error = reason(Reason::too_slow);
            return false;
        }
        p.pass_slivers();
        // A table whose bytes end before its unique count is reached stops here and still
        // succeeds.
        if (p.at_end()) break;
        std::string s;
        if (!read_unicode(p, s)) {
            error = reason(Reason::damaged);
            return false;
        }
        if (!strings.add(s)) {
            error = reason(Reason::too_large);
            return false;
        }
    }
    return true;
}

} // namespace rt::sheet::xls
