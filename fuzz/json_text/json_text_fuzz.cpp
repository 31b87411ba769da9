// The compact and indented encoders: a document that parses is encoded, parsed again and
// encoded again; both encodings must come out byte for byte the same, and the compact one
// must stay within ASCII.

#include "diagnostic_records/json_text.h"
#include "fuzz/fuzz_support.h"

using namespace veltric_fuzz;
using diagnostic::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Json document = Json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) {
        return 0;
    }

    const std::string compact = diagnostic::to_log_json(document);
    for (const char c : compact) {
        require(static_cast<unsigned char>(c) < 0x80 && c != '\n', "compact form: one ASCII line");
    }
    const Json compact_again = Json::parse(compact, nullptr, false);
    require(!compact_again.is_discarded(), "compact form parses");
    require(diagnostic::to_log_json(compact_again) == compact, "compact form round trip");

    const std::string pretty = diagnostic::to_pretty_json(document);
    const Json pretty_again = Json::parse(pretty, nullptr, false);
    require(!pretty_again.is_discarded(), "indented form parses");
    require(diagnostic::to_pretty_json(pretty_again) == pretty, "indented form round trip");
    require(diagnostic::to_log_json(pretty_again) == compact, "both forms hold the same document");
    return 0;
}
