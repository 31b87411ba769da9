// The log reader fed in arbitrary chunks: the input's first byte seeds where the log is cut
// into appends (partial lines, CRLF, a truncated last line), and the records polled one
// chunk at a time must be exactly the records of one poll over the whole log.

#include "diagnostic_core/log_reader.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>

using namespace veltric_fuzz;
using diagnostic::Json;

namespace {

const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned step_seed = data[0];
    const std::string_view log = text_of(data + 1, size - 1);

    scratch().write("chunked.jsonl", "");
    diagnostic::LogReader chunked(scratch().path() / "chunked.jsonl");
    std::vector<Json> polled;
    std::size_t at = 0;
    // About 32 appends of uneven lengths whatever the log's size, from the seed byte; a seed
    // of 0 appends everything at once.
    const std::size_t spread = 2 * std::max<std::size_t>(1, log.size() / 32);
    for (unsigned step = 0; at < log.size(); ++step) {
        const std::size_t length =
            step_seed == 0 ? log.size() : 1 + ((step_seed * (step + 7)) >> (step % 3)) % spread;
        const auto chunk = log.substr(at, length);
        at += chunk.size();
        scratch().append("chunked.jsonl", chunk);
        for (Json& record : chunked.poll()) {
            polled.push_back(std::move(record));
        }
        require(chunked.offset() <= at, "the offset stays within the bytes written");
    }

    diagnostic::LogReader whole(scratch().write("whole.jsonl", log));
    const std::vector<Json> expected = whole.poll();
    require(polled == expected, "chunked polls give the records of one poll");
    require(whole.poll().empty(), "a second poll of an unchanged log gives nothing");

    // The last complete line is where both readers stopped.
    const auto last_line_end = log.rfind('\n');
    const std::uint64_t consumed = last_line_end == std::string_view::npos ? 0 : last_line_end + 1;
    require(whole.offset() == consumed && chunked.offset() == consumed,
            "the offset is just past the last complete line");
    for (const Json& record : expected) {
        const auto& kind = record.at("kind").get_ref<const std::string&>();
        require(kind == "progress" || kind == "trial" || kind == "result" || kind == "error",
                "only the four record kinds");
    }
    return 0;
}
