#include "fluid_sequencer_engine/preferences.h"

#include "base/integer_text.h"
#include "base/text_file.h"
#include "base/utf8.h"
#include "fluid_sequencer_engine/command_text.h"
#include "platform/path_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace fluid_engine {

namespace {

// A buffer value as an int: a JSON number truncated toward zero, or a string holding a
// decimal integer. Values far outside int cannot match any allowed value and are refused.
std::optional<long long> buffer_value(const nlohmann::json& value) {
    constexpr double limit = 1e15;
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<long long>();
    }
    if (value.is_number_unsigned()) {
        const auto v = value.get<unsigned long long>();
        return v <= static_cast<unsigned long long>(limit) ? std::optional<long long>(v)
                                                           : std::nullopt;
    }
    if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        if (!std::isfinite(v) || std::fabs(v) > limit) {
            return std::nullopt;
        }
        return static_cast<long long>(v);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const auto integer =
            base::parse_decimal_integer(trim_space(text), static_cast<std::uint64_t>(limit));
        if (!integer) {
            return std::nullopt;
        }
        const auto magnitude = static_cast<long long>(integer->saturated);
        return integer->negative ? -magnitude : magnitude;
    }
    return std::nullopt;
}

bool has_soundfont_name(const std::filesystem::path& path) {
    std::filesystem::path name = path.filename();
    if (name.empty()) {
        name = path.parent_path().filename(); // "dir/Piano.sf2/" names Piano.sf2
    }
    const std::u8string utf8 = name.u8string();
    std::string text(utf8.begin(), utf8.end());
    text.erase(0, text.find_first_not_of('.') == std::string::npos ? text.size()
                                                                   : text.find_first_not_of('.'));
    if (text.size() < 4) {
        return false;
    }
    std::string suffix = text.substr(text.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    return suffix == ".sf2";
}

} // namespace

std::optional<BufferPreference> parse_buffer_preference(std::string_view bytes,
                                                        const std::vector<int>& period_sizes) {
    // A byte-order mark is not JSON text; the parser would skip it silently otherwise.
    if (!base::is_valid_utf8(bytes) || bytes.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    const nlohmann::json document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("period_size") ||
        !document.contains("periods")) {
        return std::nullopt;
    }
    const auto size = buffer_value(document["period_size"]);
    const auto count = buffer_value(document["periods"]);
    if (!size || !count) {
        return std::nullopt;
    }
    const bool size_allowed =
        std::find(period_sizes.begin(), period_sizes.end(), *size) != period_sizes.end();
    if (!size_allowed || *count < 2 || *count > 8) {
        return std::nullopt;
    }
    return BufferPreference{static_cast<int>(*size), static_cast<int>(*count)};
}

namespace {

// A preference file's text without white space at either end; absent when it is not UTF-8,
// nothing is left, or it holds a NUL. Both texts reach the file system or the library as C
// strings, which end at the first NUL: the checks would pass on one text and the engine use
// another (a path, or a device the file does not name).
std::optional<std::string> trimmed_text(std::string_view bytes) {
    if (!base::is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_space(bytes);
    if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

} // namespace

std::optional<std::filesystem::path> parse_soundfont_preference(std::string_view bytes) {
    const auto trimmed = trimmed_text(bytes);
    if (!trimmed) {
        return std::nullopt;
    }
    const std::filesystem::path candidate = platform::path_from_utf8(*trimmed);
    std::error_code error;
    if (!std::filesystem::exists(candidate, error) || !has_soundfont_name(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<std::string> parse_output_preference(std::string_view bytes) {
    return trimmed_text(bytes);
}

std::optional<BufferPreference> read_buffer_preference(const std::filesystem::path& file,
                                                       const std::vector<int>& period_sizes) {
    const auto bytes = base::read_file(file);
    return bytes ? parse_buffer_preference(*bytes, period_sizes) : std::nullopt;
}

std::optional<std::filesystem::path> read_soundfont_preference(const std::filesystem::path& file) {
    const auto bytes = base::read_file(file);
    return bytes ? parse_soundfont_preference(*bytes) : std::nullopt;
}

std::optional<std::string> read_output_preference(const std::filesystem::path& file) {
    const auto bytes = base::read_file(file);
    return bytes ? parse_output_preference(*bytes) : std::nullopt;
}

} // namespace fluid_engine
