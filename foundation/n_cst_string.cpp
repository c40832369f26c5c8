/*
 * String helpers over nullable texts. Most methods answer null as soon as any argument is null,
 * before any other check. parse_to_array splits on a delimiter into a 1-based array, without
 * regard to case; join measures the result, then writes it in place. The class tests run a
 * byte-range predicate over every byte. The trims can also drop non-printable bytes. Global
 * replace, counting and the key/value list helpers walk rt::PosScanner matches over lower-cased
 * copies, then cut the pieces from the original text.
 */
#include "foundation/n_cst_string.h"

#include "runtime/strings.h"

#include <algorithm>

namespace {

using rt::nbool;
using rt::nlong;
using rt::nstring;

bool any_null() { return false; }
template <class First, class... Rest>
bool any_null(const First& first, const Rest&... rest) {
    // Checks has_value on each argument in turn. The empty overload ends the recursion with "none
    // null".
    return !first.has_value() || any_null(rest...);
}

// Element n (from 1) of an array, lengthening it as the runtime does.
template <class T>
void set_element(std::vector<T>& array, std::int32_t n, const std::string& value) {
    // The array only grows. Elements past n keep their old values, so a reused array can hold
    // leftovers past the returned count.
    if (array.size() < static_cast<std::size_t>(n)) array.resize(static_cast<std::size_t>(n));
    array[static_cast<std::size_t>(n) - 1] = value;
}

template <class T>
nlong parse_to_array(const nstring& as_source, const nstring& as_delimiter, std::vector<T>& as_array) {
    // A null argument gives null. A source that rt::Trim leaves empty gives 0 and leaves the array
    // untouched.
    if (any_null(as_source, as_delimiter)) return rt::null;
    const std::string& source = *as_source;
    if (rt::Trim(source).empty()) return 0;
    // An empty delimiter is found nowhere: the text is one element.
    std::string upper_source = rt::Upper(source), upper_delimiter = rt::Upper(*as_delimiter);
    rt::PosScanner scan(upper_source, upper_delimiter);
    std::int32_t ll_dellen = rt::Len(*as_delimiter);
    std::int32_t p = scan.next(1);
    // No delimiter found: the whole source is element 1, and the count is 1.
    if (p == 0) {
        set_element(as_array, 1, source);
        return 1;
    }
    std::int32_t ll_count = 0, ll_start = 1;
    // Source "a;b;;c;" with ";" finds 2, 4, 5 and 7, giving "a", "b", "" and "c". ll_start ends at
    // 8, past the length 7, so no empty last element is added and the count is 4.
    for (; p > 0; p = scan.next(ll_start)) {
        set_element(as_array, ++ll_count, rt::Mid(source, ll_start, p - ll_start));
        ll_start = p + ll_dellen;
    }
    if (ll_start <= rt::Len(source)) set_element(as_array, ++ll_count, rt::Mid(source, ll_start));
    return ll_count;
}

// Joins texts (null for a null element); the long forms hand their decimal
// texts in.
std::int32_t join(const std::vector<nstring>& elements, const nstring& as_delimiter, const nbool& ab_processempty,
                  nstring& as_ref_string) {
    // A null delimiter or an empty array gives -1 and leaves as_ref_string untouched. A null
    // ab_processempty counts as true.
    if (!as_delimiter || elements.empty()) return -1;
    const bool process_empty = ab_processempty.value_or(true);
    const std::string& delimiter = *as_delimiter;
    // When empties are not processed, null and "" elements are skipped along with their delimiter.
    // With ",", {"a", "", "b"} gives "a,b"; with them processed it gives "a,,b". If every element
    // is skipped, the result is "" with return 1.
    const auto taken = [&](const nstring& e) { return process_empty || !rt::or_empty(e).empty(); };
    // Measured first and written in place: the send window joins 4000
    // numbers at a time.
    std::size_t length = 0, count = 0;
    for (const nstring& e : elements) {
        if (!taken(e)) continue;
        length += rt::or_empty(e).size();
        ++count;
    }
    // Only taken elements get delimiters: three of them with a 2-byte delimiter add 4 bytes.
    if (count > 1) length += (count - 1) * delimiter.size();
    // The buffer is sized exactly, so both loops must use the same taken test, or out writes past
    // the end or leaves NULs.
    std::string joined(length, '\0');
    char* out = joined.data();
    bool first = true;
    for (const nstring& e : elements) {
        if (!taken(e)) continue;
        if (!first) {
            // A one-byte delimiter is written directly, without a copy call.
            if (delimiter.size() == 1) *out++ = delimiter[0];
            else out = std::copy(delimiter.begin(), delimiter.end(), out);
        }
        const std::string& text = rt::or_empty(e);
        out = std::copy(text.begin(), text.end(), out);
        first = false;
    }
    as_ref_string = std::move(joined);
    return 1;
}

template <class T>
std::vector<nstring> texts_of(const std::vector<T>& elements) {
    std::vector<nstring> texts;
    texts.reserve(elements.size());
    for (const T& e : elements) {
        // A null long becomes a null text, which join treats as empty. An int32 becomes its
        // decimal text, and a string is copied as it is.
        if constexpr (std::is_same_v<T, rt::nlong>) texts.push_back(e ? nstring(rt::String(*e)) : rt::null);
        else if constexpr (std::is_same_v<T, std::int32_t>) texts.push_back(rt::String(e));
        else texts.push_back(e);
    }
    return texts;
}

std::int32_t join_into(const std::vector<nstring>& texts, const nstring& as_delimiter, const nbool& ab_processempty,
                       std::string& as_ref_string) {
    nstring joined;
    std::int32_t rc = join(texts, as_delimiter, ab_processempty, joined);
    // The plain-string output changes only on success; on 1, join has always stored a text.
    if (rc == 1) as_ref_string = *joined;
    return rc;
}

// The class tests: every byte of a non-empty text in the class.
template <class InClass>
nbool all_bytes(const nstring& as_source, InClass in_class) {
    // Null gives null, and an empty text gives false, not an empty "all".
    if (!as_source) return rt::null;
    if (as_source->empty()) return false;
    return std::all_of(as_source->begin(), as_source->end(),
                       [&](char c) { return in_class(static_cast<unsigned char>(c)); });
}

// Bytes 8 to 13 are backspace, tab, line feed, vertical tab, form feed and carriage return.
bool is_whitespace(unsigned char c) { return (c >= 8 && c <= 13) || c == 32; }
bool is_alpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_printable(unsigned char c) { return c >= 32 && c <= 126; }
bool is_visible(unsigned char c) { return c >= 33 && c <= 126; } // printable, not a space

// The bytes a trim removes at an end: those outside 33-126 when both
// flags are set, outside 32-126 with only ab_remove_nonprint.
bool trimmed_away(unsigned char c, bool spaces) { return spaces ? !is_visible(c) : !is_printable(c); }

// The offset of the first byte at or after `at` that is no space (LeftTrim's
// rule); the text's length when there is none.
std::size_t skip_blanks(const std::string& s, std::size_t at) {
    // An offset at or past the end gives the length, so callers can test it against size().
    const std::size_t i = at < s.size() ? s.find_first_not_of(' ', at) : std::string::npos;
    return i == std::string::npos ? s.size() : i;
}

} // namespace

// Both overloads share parse_to_array and differ only in the array's element type.
rt::nlong n_cst_string::of_parsetoarray(const rt::nstring& as_source, const rt::nstring& as_delimiter,
                                        std::vector<rt::nstring>& as_array) const {
    return parse_to_array(as_source, as_delimiter, as_array);
}

rt::nlong n_cst_string::of_parsetoarray(const rt::nstring& as_source, const rt::nstring& as_delimiter,
                                        std::vector<std::string>& as_array) const {
    return parse_to_array(as_source, as_delimiter, as_array);
}

// "ab::cd" with "::" finds p = 3, so as_source becomes Right(source, 6 - 3 - 2 + 1) = "cd" and the
// result is "ab". The search is case-sensitive.
rt::nstring n_cst_string::of_gettoken(rt::nstring& as_source, const rt::nstring& as_separator) const {
    if (any_null(as_source, as_separator)) return rt::null;
    std::string source = *as_source;
    std::int32_t p = rt::Pos(source, *as_separator);
    // No separator: the whole text is returned and as_source is emptied.
    if (p == 0) {
        as_source = "";
        return source;
    }
    as_source = rt::Right(source, rt::Len(source) - p - rt::Len(*as_separator) + 1);
    return rt::Left(source, p - 1);
}

rt::nstring n_cst_string::of_padleft(const rt::nstring& as_source, const rt::nlong& al_length) const {
    if (any_null(as_source, al_length)) return rt::null;
    // A text already at or over the length is returned unchanged, never cut. "7" padded to 3 gives
    // "  7".
    if (rt::Len(*as_source) >= *al_length) return as_source;
    return rt::Space(*al_length - rt::Len(*as_source)) + *as_source;
}

rt::nstring n_cst_string::of_padright(const rt::nstring& as_source, const rt::nlong& al_length) const {
    if (any_null(as_source, al_length)) return rt::null;
    if (rt::Len(*as_source) >= *al_length) return as_source;
    return *as_source + rt::Space(*al_length - rt::Len(*as_source));
}

rt::nbool n_cst_string::of_islower(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    // True when lowering changes nothing, so "" or "123" counts as lower. of_isupper follows the
    // same rule.
    return *as_source == rt::Lower(*as_source);
}

rt::nbool n_cst_string::of_isupper(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    return *as_source == rt::Upper(*as_source);
}

rt::nbool n_cst_string::of_iswhitespace(const rt::nstring& as_source) const {
    return all_bytes(as_source, is_whitespace);
}

rt::nbool n_cst_string::of_isalpha(const rt::nstring& as_source) const { return all_bytes(as_source, is_alpha); }

rt::nbool n_cst_string::of_isalphanum(const rt::nstring& as_source) const {
    return all_bytes(as_source, [](unsigned char c) { return is_alpha(c) || is_digit(c); });
}

rt::nstring n_cst_string::of_quote(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    return "\"" + *as_source + "\"";
}

rt::nbool n_cst_string::of_isspace(const rt::nstring& as_source) const {
    // Only byte 32 counts here, unlike of_iswhitespace.
    return all_bytes(as_source, [](unsigned char c) { return c == ' '; });
}

rt::nbool n_cst_string::of_ispunctuation(const rt::nstring& as_source) const {
    return all_bytes(as_source, [](unsigned char c) {
        // Exactly these eight marks; a hyphen or parenthesis fails the test.
        return c == '!' || c == '"' || c == '\'' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
    });
}

rt::nlong n_cst_string::of_lastpos(const rt::nstring& as_source, const rt::nstring& as_target,
                                   const rt::nlong& al_start) const {
    if (any_null(as_source, as_target, al_start)) return rt::null;
    // An empty source or a negative start gives 0 without searching.
    if (as_source->empty() || *al_start < 0) return 0;
    return rt::LastPos(*as_source, *as_target, *al_start);
}

rt::nlong n_cst_string::of_lastpos(const rt::nstring& as_source, const rt::nstring& as_target) const {
    if (any_null(as_source, as_target)) return rt::null;
    // The search starts at the text's length, covering the whole text.
    return of_lastpos(as_source, as_target, rt::nlong(rt::Len(*as_source)));
}

rt::nstring n_cst_string::of_globalreplace(const rt::nstring& as_source, const rt::nstring& as_old,
                                           const rt::nstring& as_new, const rt::nbool& ab_ignorecase) const {
    if (any_null(as_source, as_old, as_new, ab_ignorecase)) return rt::null;
    const std::string& source = *as_source;
    // An empty search text returns the source unchanged.
    if (as_old->empty()) return source;
    // One pass over the source: the search resumes after each inserted text,
    // so the inserted texts are never searched and the text around them is
    // the source's own. The search text is folded once, not after every
    // replacement; folding keeps every byte position.
    std::string folded_source, folded_old;
    if (*ab_ignorecase) {
        folded_source = rt::Lower(source);
        folded_old = rt::Lower(*as_old);
    }
    // Without ignore-case, the scan runs on the source itself and no copy is made.
    std::string_view search = *ab_ignorecase ? std::string_view(folded_source) : std::string_view(source);
    std::string_view old = *ab_ignorecase ? std::string_view(folded_old) : std::string_view(*as_old);
    rt::PosScanner scan(search, old);
    std::int32_t ll_oldlen = rt::Len(old);
    std::string out;
    std::int32_t copied = 1; // first byte of the source not yet in out
    // "aXbxc" with "x" to "--", ignoring case, matches at 2 and 4 and gives "a--b--c".
    for (std::int32_t p = scan.next(1); p > 0; p = scan.next(copied)) {
        // Bytes between matches come from the original source, so text outside the matches keeps
        // its case.
        out.append(source, static_cast<std::size_t>(copied - 1), static_cast<std::size_t>(p - copied));
        out += *as_new;
        copied = p + ll_oldlen;
    }
    // copied only moves past 1 after a match, so 1 here means no match, and the source returns as
    // it is.
    if (copied == 1) return source;
    if (copied <= rt::Len(source)) out.append(source, static_cast<std::size_t>(copied - 1), std::string::npos);
    return out;
}

rt::nstring n_cst_string::of_globalreplace(const rt::nstring& as_source, const rt::nstring& as_old,
                                           const rt::nstring& as_new) const {
    if (any_null(as_source, as_old, as_new)) return rt::null;
    // The three-argument form ignores case.
    return of_globalreplace(as_source, as_old, as_new, rt::nbool(true));
}

rt::nlong n_cst_string::of_countoccurrences(const rt::nstring& as_source, const rt::nstring& as_target,
                                            const rt::nbool& ab_ignorecase) const {
    if (any_null(as_source, as_target, ab_ignorecase)) return rt::null;
    // An empty target counts 0.
    if (as_target->empty()) return 0;
    std::string source = *ab_ignorecase ? rt::Lower(*as_source) : *as_source;
    std::string target = *ab_ignorecase ? rt::Lower(*as_target) : *as_target;
    rt::PosScanner scan(source, target);
    std::int32_t ll_count = 0, ll_len = rt::Len(target);
    // The search resumes after each match, so matches never overlap: "aaaa" holds "aa" twice, not
    // three times.
    for (std::int32_t p = scan.next(1); p > 0; p = scan.next(p + ll_len)) ++ll_count;
    return ll_count;
}

rt::nstring n_cst_string::of_righttrim(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    // The default trims spaces only, through rt::RightTrim.
    return of_righttrim(as_source, rt::nbool(true), rt::nbool(false));
}

rt::nstring n_cst_string::of_lefttrim(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    return of_lefttrim(as_source, rt::nbool(true), rt::nbool(false));
}

rt::nstring n_cst_string::of_lefttrim(const rt::nstring& as_source, const rt::nbool& ab_remove_spaces) const {
    if (any_null(as_source, ab_remove_spaces)) return rt::null;
    return of_lefttrim(as_source, ab_remove_spaces, rt::nbool(false));
}

rt::nstring n_cst_string::of_lefttrim(const rt::nstring& as_source, const rt::nbool& ab_remove_spaces,
                                      const rt::nbool& ab_remove_nonprint) const {
    if (any_null(as_source, ab_remove_spaces, ab_remove_nonprint)) return rt::null;
    const std::string& s = *as_source;
    // Without non-print removal this is rt::LeftTrim or no change at all.
    if (!*ab_remove_nonprint) return *ab_remove_spaces ? rt::LeftTrim(s) : s;
    std::size_t i = 0;
    while (i < s.size() && trimmed_away(static_cast<unsigned char>(s[i]), *ab_remove_spaces)) ++i;
    return s.substr(i);
}

rt::nstring n_cst_string::of_righttrim(const rt::nstring& as_source, const rt::nbool& ab_remove_spaces) const {
    if (any_null(as_source, ab_remove_spaces)) return rt::null;
    return of_righttrim(as_source, ab_remove_spaces, rt::nbool(false));
}

rt::nstring n_cst_string::of_righttrim(const rt::nstring& as_source, const rt::nbool& ab_remove_spaces,
                                       const rt::nbool& ab_remove_nonprint) const {
    if (any_null(as_source, ab_remove_spaces, ab_remove_nonprint)) return rt::null;
    const std::string& s = *as_source;
    // The same choice as of_lefttrim, applied at the right end.
    if (!*ab_remove_nonprint) return *ab_remove_spaces ? rt::RightTrim(s) : s;
    std::size_t n = s.size();
    while (n > 0 && trimmed_away(static_cast<unsigned char>(s[n - 1]), *ab_remove_spaces)) --n;
    return s.substr(0, n);
}

rt::nstring n_cst_string::of_trim(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    return of_trim(as_source, rt::nbool(true), rt::nbool(false));
}

rt::nstring n_cst_string::of_trim(const rt::nstring& as_source, const rt::nbool& ab_remove_spaces) const {
    if (any_null(as_source, ab_remove_spaces)) return rt::null;
    return of_trim(as_source, ab_remove_spaces, rt::nbool(false));
}

rt::nstring n_cst_string::of_trim(const rt::nstring& as_source, const rt::nbool& ab_remove_spaces,
                                  const rt::nbool& ab_remove_nonprint) const {
    if (any_null(as_source, ab_remove_spaces, ab_remove_nonprint)) return rt::null;
    // Trims the left end, then the right end of the result, with the same flags.
    if (*ab_remove_nonprint)
        return of_righttrim(of_lefttrim(as_source, ab_remove_spaces, ab_remove_nonprint), ab_remove_spaces,
                            ab_remove_nonprint);
    return *ab_remove_spaces ? rt::Trim(*as_source) : *as_source;
}

rt::nstring n_cst_string::of_getkeyvalue(const rt::nstring& as_source, const rt::nstring& as_keyword,
                                         const rt::nstring& as_separator) const {
    if (any_null(as_source, as_keyword, as_separator)) return rt::null;
    std::string ls_keyvalue;
    // An empty keyword or separator gives "", not null.
    if (as_keyword->empty() || as_separator->empty()) return ls_keyvalue;
    const std::string& source = *as_source;
    const std::string& separator = *as_separator;
    const std::string keyword = rt::Lower(*as_keyword);
    const std::size_t keylen = keyword.size(), seplen = separator.size();
    // The list is lower-cased once and walked by offset: a rejected match
    // costs no copy, so a long list is read in linear time.
    const std::string lowered = rt::Lower(source);
    // The keyword is found without regard to case, while blanks, the separator check and the value
    // come from the original list.
    rt::PosScanner keys(lowered, keyword);
    std::size_t from = 0; // where the text still to search begins
    for (;;) {
        const std::int32_t found = keys.next(static_cast<std::int32_t>(from) + 1);
        if (found == 0) return ls_keyvalue;
        const std::size_t at = static_cast<std::size_t>(found) - 1;
        // The previous search start. A match fewer than seplen bytes past it is not checked for a
        // separator, which lets a key at the start of the list match.
        const std::size_t before = from;
        // A rejected match moves the search to just past the key and its blanks.
        from = skip_blanks(source, at + keylen);
        // The tail of a longer key: no separator right before it.
        if (at - before >= seplen && source.compare(at - seplen, seplen, separator) != 0) continue;
        // The key, after blanks, must be followed by "=", or the search goes on.
        if (from >= source.size() || source[from] != '=') continue;
        const std::string_view rest = std::string_view(source).substr(from);
        // The separator is searched from byte 2 of rest, past the "=".
        const std::int32_t li_separator = rt::Pos(rest, separator, 2);
        // "a=1;b= 2 ;c=3", key "B", separator ";": the match is at offset 4 after ";", rest is "=
        // 2 ;c=3", the separator is at 5 and the value " 2 " trims to "2".
        ls_keyvalue =
            rt::Trim(li_separator > 0 ? rest.substr(1, static_cast<std::size_t>(li_separator) - 2) : rest.substr(1));
        return ls_keyvalue;
    }
}

rt::nint n_cst_string::of_setkeyvalue(rt::nstring& as_source, const rt::nstring& as_keyword,
                                      const rt::nstring& as_keyvalue, const rt::nstring& as_separator) const {
    if (any_null(as_source, as_keyword, as_keyvalue, as_separator)) return rt::null;
    // 1 if any entry was set, -1 if none; an empty keyword or separator also gives -1.
    std::int16_t li_found = -1;
    if (as_keyword->empty() || as_separator->empty()) return li_found;
    const std::string& source = *as_source;
    const std::string keyword = rt::Lower(*as_keyword);
    const std::size_t keylen = keyword.size();
    // One pass over the list as it was: what lies before a replaced value
    // is copied once, and the search resumes at the separator after the new
    // value, so a value holding the key and "=" is not set again.
    const std::string lowered = rt::Lower(source);
    rt::PosScanner keys(lowered, keyword), equals(source, "="), separators(source, *as_separator);
    std::string result;
    std::size_t copied = 0, from = 0;
    for (;;) {
        const std::int32_t found = keys.next(static_cast<std::int32_t>(from) + 1);
        if (found == 0) break;
        const std::size_t at = static_cast<std::size_t>(found) - 1;
        const std::size_t after = skip_blanks(source, at + keylen);
        // The key must be followed, after blanks, by "="; if not, the search resumes one byte
        // after the match.
        if (after >= source.size() || source[after] != '=') {
            from = at + 1;
            continue;
        }
        const std::int32_t li_equal = equals.next(found + 1);
        const std::int32_t li_separator = separators.next(li_equal + 1);
        // li_equal is 1-based, so this copies up to and including the "=". The old value, blanks
        // included, is dropped.
        result.append(source, copied, static_cast<std::size_t>(li_equal) - copied);
        // "a=1;b= 2 ;c=3", key "b", value "9": "=" at 6 and ";" at 10 give "a=1;b=" + "9", then
        // ";c=3" is appended.
        result += *as_keyvalue;
        li_found = 1;
        // Without a separator after it, the value ran to the end of the list.
        if (li_separator == 0) {
            copied = source.size();
            break;
        }
        // The loop goes on, so every matching entry is set, not only the first.
        copied = from = static_cast<std::size_t>(li_separator) - 1;
    }
    // as_source changes only when some entry was set.
    if (li_found == 1) {
        result.append(source, copied, std::string::npos);
        as_source = std::move(result);
    }
    return li_found;
}

rt::nstring n_cst_string::of_removenonprint(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    std::string out;
    for (char c : *as_source)
        if (is_printable(static_cast<unsigned char>(c))) out += c;
    return out;
}

// Null and "" are both empty, so the answer is never null.
bool n_cst_string::of_isempty(const rt::nstring& as_source) const { return !as_source || as_source->empty(); }

rt::nbool n_cst_string::of_isprintable(const rt::nstring& as_source) const {
    return all_bytes(as_source, is_printable);
}

rt::nbool n_cst_string::of_isformat(const rt::nstring& as_source) const {
    // "-/." is true, and "a-" false.
    return all_bytes(as_source, [](unsigned char c) { return is_visible(c) && !is_alpha(c) && !is_digit(c); });
}

rt::nstring n_cst_string::of_removewhitespace(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    std::string out;
    for (char c : *as_source)
        if (!is_whitespace(static_cast<unsigned char>(c))) out += c;
    return out;
}

rt::nbool n_cst_string::of_iscomparisonoperator(const rt::nstring& as_source) const {
    return all_bytes(as_source, [](unsigned char c) { return c == '<' || c == '=' || c == '>'; });
}

rt::nbool n_cst_string::of_isarithmeticoperator(const rt::nstring& as_source) const {
    return all_bytes(as_source, [](unsigned char c) {
        return c == '(' || c == ')' || c == '*' || c == '+' || c == '-' || c == '/' || c == '^';
    });
}

rt::nlong n_cst_string::of_countoccurrences(const rt::nstring& as_source, const rt::nstring& as_target) const {
    if (any_null(as_source, as_target)) return rt::null;
    return of_countoccurrences(as_source, as_target, rt::nbool(true));
}

// Empty and null elements are skipped here, unlike join's default of true for a null flag.
std::int32_t n_cst_string::of_arraytostring(const std::vector<rt::nstring>& as_source, const rt::nstring& as_delimiter,
                                            rt::nstring& as_ref_string) const {
    return join(as_source, as_delimiter, false, as_ref_string);
}

std::int32_t n_cst_string::of_arraytostring(const std::vector<rt::nstring>& as_source, const rt::nstring& as_delimiter,
                                            const rt::nbool& ab_processempty, rt::nstring& as_ref_string) const {
    return join(as_source, as_delimiter, ab_processempty, as_ref_string);
}

std::int32_t n_cst_string::of_arraytostring(const std::vector<std::string>& as_source, const rt::nstring& as_delimiter,
                                            std::string& as_ref_string) const {
    return join_into(texts_of(as_source), as_delimiter, false, as_ref_string);
}

std::int32_t n_cst_string::of_arraytostring(const std::vector<std::string>& as_source, const rt::nstring& as_delimiter,
                                            const rt::nbool& ab_processempty, std::string& as_ref_string) const {
    return join_into(texts_of(as_source), as_delimiter, ab_processempty, as_ref_string);
}

rt::nstring n_cst_string::of_wordcap(const rt::nstring& as_source) const {
    if (!as_source) return rt::null;
    return rt::WordCap(*as_source);
}

std::string n_cst_string::pub_f_str_xor(const rt::nstring& as_source) const {
    // Each byte becomes the key byte minus the source byte, mod 256, with the key repeating by
    // position. Applying it twice gives back the text, since k - (k - s) = s. A null source gives
    // "".
    static const std::string as_key = "*rindu*";
    std::string ls_text;
    if (!as_source) return ls_text;
    ls_text.reserve(as_source->size());
    for (std::size_t i = 0; i < as_source->size(); ++i) {
        auto s = static_cast<unsigned char>((*as_source)[i]);
        auto k = static_cast<unsigned char>(as_key[i % as_key.size()]);
        // Key byte 100 and source byte 30 give 70, and 100 - 70 gives back 30. Source 120 gives
        // 236, which maps back to 120.
        auto b = static_cast<unsigned char>((k - s + 256) % 256);
        // A text holds no NUL: the byte that equals its key byte stays, which
        // keeps the transformation its own inverse.
        ls_text += static_cast<char>(b == 0 ? s : b);
    }
    return ls_text;
}

std::int32_t n_cst_string::of_arraytostring(const std::vector<rt::nlong>& al_source, const rt::nstring& as_delimiter,
                                            rt::nstring& as_ref_string) const {
    // Null longs become null texts, which are skipped here, since empties are not processed.
    return join(texts_of(al_source), as_delimiter, false, as_ref_string);
}

std::int32_t n_cst_string::of_arraytostring(const std::vector<rt::nlong>& al_source, const rt::nstring& as_delimiter,
                                            const rt::nbool& ab_processempty, rt::nstring& as_ref_string) const {
    return join(texts_of(al_source), as_delimiter, ab_processempty, as_ref_string);
}

std::int32_t n_cst_string::of_arraytostring(const std::vector<std::int32_t>& al_source, const rt::nstring& as_delimiter,
                                            std::string& as_ref_string) const {
    // Each int32 becomes its decimal text; the output changes only when the join succeeds.
    return join_into(texts_of(al_source), as_delimiter, false, as_ref_string);
}

std::int32_t n_cst_string::of_arraytostring(const std::vector<std::int32_t>& al_source, const rt::nstring& as_delimiter,
                                            const rt::nbool& ab_processempty, std::string& as_ref_string) const {
    return join_into(texts_of(al_source), as_delimiter, ab_processempty, as_ref_string);
}
