// The log reader's decoding fed in arbitrary chunks: the input's first byte seeds where the
// log is cut into appends (partial lines, CRLF, a truncated last line), and the records read
// one append at a time, from the offset as LogReader::poll keeps it, must be exactly the
// records of one read over the whole log. In memory: the file reader only wraps it.

#include "diagnostic_records/log_reader.h"
#include "diagnostic_records/records.h"
#include "diagnostic_records/soak_records.h"
#include "fuzz/fuzz_support.h"

#include <algorithm>

using namespace veltric_fuzz;
using diagnostic::Json;

namespace {

// The supervisor's typed reading of a record's content, written again, reads back as itself.
template <class Record> void reads_back(const Json& record, const char* member, const char* what) {
    const auto content = record.find(member);
    if (content == record.end()) {
        return;
    }
    const Json once = Record::from_json(*content).to_json();
    require(Record::from_json(once).to_json() == once, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned step_seed = data[0];
    const std::string_view log = text_of(data + 1, size - 1);

    std::vector<Json> polled;
    std::size_t at = 0;
    std::size_t offset = 0;
    // About 32 appends of uneven lengths whatever the log's size, from the seed byte; a seed
    // of 0 appends everything at once.
    const std::size_t spread = 2 * std::max<std::size_t>(1, log.size() / 32);
    for (unsigned step = 0; at < log.size(); ++step) {
        const std::size_t length =
            step_seed == 0 ? log.size() : 1 + ((step_seed * (step + 7)) >> (step % 3)) % spread;
        const auto chunk = log.substr(at, length);
        at += chunk.size();
        offset += diagnostic::read_log_lines(log.substr(offset, at - offset), polled);
        require(offset <= at, "the offset stays within the bytes written");
    }

    std::vector<Json> expected;
    const std::size_t whole = diagnostic::read_log_lines(log, expected);
    require(polled == expected, "chunked reads give the records of one read");
    std::vector<Json> again;
    require(diagnostic::read_log_lines(log.substr(whole), again) == 0 && again.empty(),
            "what is left after the last line end gives nothing");

    // The last complete line is where both readers stopped.
    const auto last_line_end = log.rfind('\n');
    const std::uint64_t consumed = last_line_end == std::string_view::npos ? 0 : last_line_end + 1;
    require(whole == consumed && offset == consumed,
            "the offset is just past the last complete line");
    for (const Json& record : expected) {
        const auto& kind = record.at(diagnostic::KIND_MEMBER).get_ref<const std::string&>();
        require(kind == diagnostic::KIND_PROGRESS || kind == diagnostic::KIND_TRIAL ||
                    kind == diagnostic::KIND_RESULT || kind == diagnostic::KIND_ERROR ||
                    kind == diagnostic::KIND_SOAK_STATUS,
                "only the kinds the reader keeps: the check's four and a soak's status");
        if (kind == diagnostic::KIND_PROGRESS) {
            const Json once = diagnostic::ProgressRecord::from_json(record).to_json();
            require(diagnostic::ProgressRecord::from_json(once).to_json() == once,
                    "a typed progress record reads back as itself");
        }
        reads_back<diagnostic::TrialRecord>(record, diagnostic::TRIAL_MEMBER,
                                            "a typed trial reads back as itself");
        reads_back<diagnostic::CalibrationReport>(record, diagnostic::REPORT_MEMBER,
                                                  "a typed report reads back as itself");
    }
    return 0;
}
