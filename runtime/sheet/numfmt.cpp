// Choosing the section a value is shown in, and the NumberFormat and
// FormatTable around the files that read a code and show a value.
#include "runtime/sheet/numfmt.h"

#include "runtime/sheet/numfmt/numfmt_internal.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace rt::sheet {

namespace {

using namespace numfmt_detail;

bool holds(const Section& s, double v) {
    const std::string_view op(s.op);
    if (op == "<") return v < s.operand;
    if (op == ">") return v > s.operand;
    if (op == "=") return v == s.operand;
    if (op == "<=") return v <= s.operand;
    if (op == ">=") return v >= s.operand;
    if (op == "<>") return v != s.operand;
    return false;
}

// Whether a condition makes a section the one for negative numbers, which
// then shows them without a minus: [<0] and [<=0], not [<-10] or [<>0].
bool for_negatives(const Section& s) {
    const std::string_view op(s.op);
    return s.condition && s.operand == 0 && (op == "<" || op == "<=");
}

// A section's literals alone ("-" for zero in an accounting format).
std::string literals(const Section& s, bool minus) {
    std::string out = minus ? "-" : "";
    for (const Token& t : s.shows) put(out, t.text);
    return out;
}

// A number in a section chosen for it.
std::string show(double value, const Section& s, bool minus, bool date1904) {
    const Shape shape = shape_of(s);
    if (shape == Shape::date) return format_date(value, s, date1904);
    if (shape == Shape::general_text) return general_text(value);
    const int numerals_style = s.foreign ? 0 : s.dbnum;
    std::string out;
    if (shape == Shape::literals) {
        out = literals(s, minus);
    } else if (shape == Shape::general) {
        for (const Token& t : s.shows) {
            if (full(out)) break;
            if (t.kind == Token::general_) {
                const std::string g = general_text(minus || value >= 0 ? value : -value);
                out += numerals_style ? in_numerals(g, numerals_style) : g;
            } else {
                put(out, t.text);
            }
        }
        return out;
    } else if (shape == Shape::fraction) {
        out = format_fraction(value, s, minus);
    } else {
        out = format_plain(value, s, minus);
    }
    return numerals_style ? in_numerals(out, numerals_style) : out;
}

} // namespace

NumberFormat::NumberFormat(std::string_view code) {
    if (code.empty() || (code.size() == 7 && starts_with_nocase(code, 0, "general"))) return;
    general_ = false;
    const std::vector<std::string_view> parts = split_sections(code);
    for (std::size_t k = 0; k < parts.size() && k < 4; ++k) sections_.push_back(parse_section(parts[k]));
    // The text section: a fourth one, or a last one that holds @. It is not
    // for numbers.
    numeric_ = sections_.size();
    if (numeric_ == 4) {
        numeric_ = 3;
        text_ = &sections_[3];
    } else if (sections_.back().text_at) {
        text_ = &sections_.back();
        if (numeric_ > 1) --numeric_;
    }
}

NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(NumberFormat&&) noexcept = default;
NumberFormat& NumberFormat::operator=(NumberFormat&&) noexcept = default;

bool NumberFormat::is_date() const { return !sections_.empty() && sections_[0].is_date; }

std::string NumberFormat::number(double value, bool date1904) const {
    if (general_) return general_text(value);
    if (!std::isfinite(value)) return "#NUM!";
    const Section* chosen = &sections_[0];
    bool minus = value < 0;
    if (sections_[0].condition || (numeric_ > 1 && sections_[1].condition)) {
        // Conditions pick the section; the second is the rest, or tested
        // itself, then the third is the rest. A value no section is for
        // shows as General.
        if (sections_[0].condition && holds(sections_[0], value)) chosen = &sections_[0];
        else if (numeric_ > 1 && (!sections_[1].condition || holds(sections_[1], value))) chosen = &sections_[1];
        else if (numeric_ > 2) chosen = &sections_[2];
        else if (numeric_ > 1) chosen = &sections_[1];
        else return general_text(value);
        // Only the first section shows a minus of its own, and not when its
        // condition makes it the negative section ([<0], [<=0]).
        minus = value < 0 && chosen == &sections_[0] && !for_negatives(sections_[0]);
    } else if (value < 0 && numeric_ >= 2) {
        chosen = &sections_[1];
        minus = false;
    } else if (value == 0 && numeric_ >= 3) {
        chosen = &sections_[2];
    }
    return cut(show(value, *chosen, minus, date1904));
}

std::string NumberFormat::text(std::string_view value) const {
    // @ and General both stand for the text itself.
    std::string out;
    if (text_ == nullptr) {
        put(out, value);
        return cut(std::move(out));
    }
    for (const Token& t : text_->text_shows) {
        if (full(out)) break;
        if (t.kind == Token::literal) put(out, t.text);
        else if (!value.empty())
            for (int k = 0; k < t.width && !full(out); ++k) put(out, value);
    }
    return cut(std::move(out));
}

FormatTable::FormatTable() { at(add(std::string())); }

std::size_t FormatTable::add(const std::string& code) {
    const auto [it, added] = index_.emplace(code, codes_.size());
    if (added) {
        // Keys of an unordered_map stay where they are when it grows.
        codes_.push_back(&it->first);
        formats_.emplace_back();
    }
    return it->second;
}

const NumberFormat& FormatTable::at(std::size_t index) const {
    std::unique_ptr<NumberFormat>& format = formats_[index];
    if (!format) format = std::make_unique<NumberFormat>(*codes_[index]);
    return *format;
}

std::size_t FormatTable::read_count() const {
    return static_cast<std::size_t>(
        std::count_if(formats_.begin(), formats_.end(), [](const auto& f) { return f != nullptr; }));
}

std::string format_number(double value, const std::string& code, bool date1904) {
    return NumberFormat(code).number(value, date1904);
}

std::string format_text(const std::string& value, const std::string& code) { return NumberFormat(code).text(value); }

} // namespace rt::sheet
