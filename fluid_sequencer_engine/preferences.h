#pragma once
// The engine's three optional preference files, read once by the constructor and never
// written. Each reader returns nothing for any problem (missing or unreadable file, text
// that is not UTF-8, bad content), and the engine then keeps its defaults silently.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluid_engine {

struct BufferPreference {
    int period_size = 0;
    int periods = 0;
};

// A JSON object with "period_size" (one of `period_sizes`) and "periods" (2 to 8). A JSON
// number is truncated toward zero; a JSON string must hold a decimal integer, white space
// around it allowed.
std::optional<BufferPreference> read_buffer_preference(const std::filesystem::path& file,
                                                       const std::vector<int>& period_sizes);

// A path (trimmed) at which something exists and whose last component, leading dots
// ignored, ends in ".sf2" in any letter case. A relative path stays relative.
std::optional<std::filesystem::path> read_soundfont_preference(const std::filesystem::path& file);

// The trimmed text, when anything is left.
std::optional<std::string> read_output_preference(const std::filesystem::path& file);

// The same rules on a file's bytes already in memory; the readers above wrap these.
std::optional<BufferPreference> parse_buffer_preference(std::string_view bytes,
                                                        const std::vector<int>& period_sizes);
std::optional<std::filesystem::path> parse_soundfont_preference(std::string_view bytes);
std::optional<std::string> parse_output_preference(std::string_view bytes);

} // namespace fluid_engine
