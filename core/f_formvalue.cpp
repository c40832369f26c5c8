#include "core/f_formvalue.h"

#include <algorithm>
#include <cstring>

void f_formvalue_append(std::string& body, std::string_view value) {
    // A request's numbers seldom hold any of the three bytes: each is looked
    // for with memchr, and the runs between them are appended whole.
    static constexpr char special[3] = {'%', '&', '+'};
    static constexpr const char* escaped[3] = {"%25", "%26", "%2B"};
    const char* p = value.data();
    const char* const end = p + value.size();
    const char* next[3];
    const auto find = [&](int i) {
        const void* at = std::memchr(p, special[i], static_cast<std::size_t>(end - p));
        next[i] = at ? static_cast<const char*>(at) : end;
    };
    for (int i = 0; i < 3; ++i) find(i);
    for (;;) {
        const char* const at = std::min({next[0], next[1], next[2]});
        body.append(p, static_cast<std::size_t>(at - p));
        if (at == end) return;
        const int i = at == next[0] ? 0 : at == next[1] ? 1 : 2;
        body += escaped[i];
        p = at + 1;
        find(i);
    }
}

std::string f_formvalue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    f_formvalue_append(out, value);
    return out;
}
