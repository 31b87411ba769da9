/*
 * Turns the text typed after an option into a number that a rule accepts, and words the rule for a
 * refusal. A length is read by its last letter and becomes seconds before the limits are applied;
 * the other kinds are read as an int. Malformed text and a value outside the limits both end as an
 * empty optional.
 */
#include "veltric/console/operand_rule.h"

#include "base/join_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace veltric {

namespace {

// True only when the number takes up the whole text: "64x" stops at the x and fails, as do an
// empty text and a value too large for T.
template <class T> bool whole(const std::string& text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

std::string whole_text(double value) {
    return std::to_string(std::llround(value));
}

// The seconds of "90s", "20m", "1.5h"; none for anything else.
std::optional<double> length_seconds(const std::string& text) {
    if (text.size() < 2) {
        return std::nullopt;
    }
    const char unit = text.back();
    // A scale of 0 marks an unknown unit and is refused below. "1.5h" gives 1.5 * 3600 = 5400
    // seconds.
    const double scale = unit == 's' ? 1.0 : unit == 'm' ? 60.0 : unit == 'h' ? 3600.0 : 0.0;
    const std::string number = text.substr(0, text.size() - 1);
    double value = 0.0;
    // Digits and at most one point: no sign, exponent or blank.
    if (scale == 0.0 || number.find_first_not_of("0123456789.") != std::string::npos ||
        !whole(number, value) || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value * scale;
}

} // namespace

std::string typed_length(double seconds) {
    // Largest unit first: 5400 leaves 1800 over in hours but nothing in minutes, so it becomes
    // "90m".
    for (const auto& [unit, scale] : {std::pair{"h", 3600.0}, {"m", 60.0}}) {
        if (seconds >= scale && std::fmod(seconds, scale) == 0.0) {
            return whole_text(seconds / scale) + unit;
        }
    }
    return whole_text(seconds) + "s";
}

std::string accepted_text(const OperandRule& rule) {
    switch (rule.kind) {
    case OperandRule::Kind::whole:
        return "a number from " + whole_text(rule.least) + " to " + whole_text(rule.most);
    case OperandRule::Kind::one_of: {
        std::vector<std::string> choices;
        for (const int choice : rule.choices) {
            choices.push_back(std::to_string(choice));
        }
        return "one of " + base::join_text(choices, ", ", " or ");
    }
    case OperandRule::Kind::length:
        break;
    }
    return "a length with its unit, such as 90s, 20m or 2h (from " + typed_length(rule.least) +
           " to " + typed_length(rule.most) + ")";
}

std::optional<double> accepted_value(const OperandRule& rule, const std::string& operand) {
    std::optional<double> value;
    if (rule.kind == OperandRule::Kind::length) {
        value = length_seconds(operand);
    } else if (int number = 0; whole(operand, number)) {
        value = number;
    }
    if (!value) {
        return std::nullopt;
    }
    // Both limits are themselves accepted; `least` and `most` are not looked at for one_of.
    const bool fits =
        rule.kind == OperandRule::Kind::one_of
            ? std::find(rule.choices.begin(), rule.choices.end(), *value) != rule.choices.end()
            : *value >= rule.least && *value <= rule.most;
    return fits ? value : std::nullopt;
}

} // namespace veltric
