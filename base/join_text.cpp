/*
 * Joins strings by writing a separator before each part but the first.
 */
#include "base/join_text.h"

namespace base {

std::string join_text(const std::vector<std::string>& parts, std::string_view separator,
                      std::string_view last_separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            // Of three parts, the second gets separator and the third last_separator.
            text += i + 1 == parts.size() ? last_separator : separator;
        }
        text += parts[i];
    }
    return text;
}

} // namespace base
