#include "diagnostic_records/log_reader.h"
#include "diagnostic_records/records.h"
#include "diagnostic_records/soak_records.h"

#include <fstream>
#include <string>

namespace diagnostic {

std::size_t read_log_lines(std::string_view bytes, std::vector<Json>& records) {
    std::size_t start = 0;
    for (std::size_t nl = bytes.find('\n'); nl != std::string_view::npos;
         start = nl + 1, nl = bytes.find('\n', start)) {
        std::size_t stop = nl;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        // A complete line that is not a JSON object never comes from our writer; skipping it
        // keeps it from being met again at every poll.
        Json record =
            Json::parse(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                        bytes.begin() + static_cast<std::ptrdiff_t>(stop), nullptr, false);
        if (!record.is_object())
            continue;
        const auto kind = record.find(KIND_MEMBER);
        if (kind == record.end() || !kind->is_string())
            continue;
        const auto& k = kind->get_ref<const std::string&>();
        if (k == KIND_PROGRESS || k == KIND_TRIAL || k == KIND_RESULT || k == KIND_ERROR ||
            k == KIND_SOAK_STATUS)
            records.push_back(std::move(record));
    }
    return start;
}

LogReader::LogReader(std::filesystem::path path) : path_(std::move(path)) {}

std::vector<Json> LogReader::poll() {
    std::vector<Json> records;
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return records; // no log yet: nothing to read

    // Read only what was appended since the last complete line; the cost follows the new bytes.
    in.seekg(0, std::ios::end);
    const auto end = static_cast<std::uint64_t>(in.tellg());
    if (end < offset_)
        offset_ = 0; // emptied behind our back: the new run starts at 0
    if (end == offset_)
        return records;
    std::string chunk(end - offset_, '\0');
    in.seekg(static_cast<std::streamoff>(offset_));
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.resize(static_cast<std::size_t>(in.gcount()));

    // A trailing line without its line end is still being written: leave it for later.
    offset_ += read_log_lines(chunk, records);
    return records;
}

} // namespace diagnostic
