#include "fluid_sequencer_engine/preferences.h"

#include "fluid_sequencer_engine/command_text.h"
#include "platform/path_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fluid_engine {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (b0 < 0x80) {
            ++i;
            continue;
        } else if (b0 >= 0xc2 && b0 <= 0xdf) {
            length = 2;
        } else if (b0 >= 0xe0 && b0 <= 0xef) {
            length = 3;
            low = b0 == 0xe0 ? 0xa0 : 0x80;
            high = b0 == 0xed ? 0x9f : 0xbf;
        } else if (b0 >= 0xf0 && b0 <= 0xf4) {
            length = 4;
            low = b0 == 0xf0 ? 0x90 : 0x80;
            high = b0 == 0xf4 ? 0x8f : 0xbf;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xbf;
            if (b < lo || b > hi) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        return bytes;
    } catch (const std::exception&) {
        // A directory (or any read error) where the file should be: the file is unusable.
        return std::nullopt;
    }
}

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
        const std::string_view trimmed = trim_space(text);
        std::size_t pos = 0;
        bool negative = false;
        if (pos < trimmed.size() && (trimmed[pos] == '+' || trimmed[pos] == '-')) {
            negative = trimmed[pos] == '-';
            ++pos;
        }
        if (pos == trimmed.size()) {
            return std::nullopt;
        }
        long long result = 0;
        for (; pos < trimmed.size(); ++pos) {
            const char c = trimmed[pos];
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            result = std::min<long long>(result * 10 + (c - '0'), static_cast<long long>(limit));
        }
        return negative ? -result : result;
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
    if (!is_valid_utf8(bytes) || bytes.starts_with("\xEF\xBB\xBF")) {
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

// A preference file's text without white space at either end; absent when it is not UTF-8
// or nothing is left.
std::optional<std::string> trimmed_text(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_space(bytes);
    if (trimmed.empty()) {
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
    // The file system and the library take the path as a C string, which ends at the first
    // NUL: the checks below would pass on one path and the engine load another.
    if (trimmed->find('\0') != std::string::npos) {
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
    const auto bytes = read_file_bytes(file);
    return bytes ? parse_buffer_preference(*bytes, period_sizes) : std::nullopt;
}

std::optional<std::filesystem::path> read_soundfont_preference(const std::filesystem::path& file) {
    const auto bytes = read_file_bytes(file);
    return bytes ? parse_soundfont_preference(*bytes) : std::nullopt;
}

std::optional<std::string> read_output_preference(const std::filesystem::path& file) {
    const auto bytes = read_file_bytes(file);
    return bytes ? parse_output_preference(*bytes) : std::nullopt;
}

} // namespace fluid_engine
