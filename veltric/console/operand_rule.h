#pragma once
// What an option's operand must be, checked while the arguments are read (option_table.h).

#include <optional>
#include <string>
#include <vector>

namespace veltric {

// What an operand must be, with its limits taken from the constants that decide them.
struct OperandRule {
    enum class Kind {
        whole,  // a whole number from `least` to `most`
        one_of, // one of `choices`
        length, // a number with its unit (s, m, h), from `least` to `most` seconds
    };
    Kind kind = Kind::whole;
    double least = 0.0;
    double most = 0.0;
    std::vector<int> choices{};
};

// What `rule` accepts, as a refusal names it: "a number from 2 to 10", "one of 64, 128 or 256".
std::string accepted_text(const OperandRule& rule);

// A length as it is typed: "10s", "20m", "24h", in the largest unit it is whole in.
std::string typed_length(double seconds);

// The value of `operand` when `rule` accepts it (seconds for a length); none otherwise.
std::optional<double> accepted_value(const OperandRule& rule, const std::string& operand);

} // namespace veltric
