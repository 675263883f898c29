/*
 * Parses reply text only after a linear scan has bounded its nesting, so text that is too deep
 * never reaches the parser.
 */
#include "link/detail/ReplyJSON.h"

#include "foundation/Limits.h"

namespace selvy::link::detail {

bool nestsDeeperThan(std::string_view text, size_t depth)
{
    size_t open = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++open > depth) return true;
        } else if ((c == ']' || c == '}') && open > 0) {
            // A stray closing bracket at zero is passed over, because the unsigned count would
            // wrap around.
            --open;
        }
    }
    return false;
}

nlohmann::json parseReplyJSON(std::string_view text)
{
    if (nestsDeeperThan(text, Limits::maxLinkReplyNesting)) return nlohmann::json(nlohmann::json::value_t::discarded);
    // With exceptions turned off, malformed text also comes back as a discarded value.
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

}  // namespace selvy::link::detail
