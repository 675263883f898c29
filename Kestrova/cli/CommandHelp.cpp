/*
 * Cuts one command's help out of the full text of usage() by matching line starts and indents, so
 * it depends on how that text is laid out.
 */
#include "cli/CommandHelp.h"

#include "cli/Commands.h"

#include <algorithm>
#include <sstream>

namespace kestrova::cli {

namespace {

/// The usage entries that start with `prefix` followed by a blank or the line's end; an entry
/// is its first line and the deeper-indented lines after it.
std::string entriesStarting(const std::string& text, const std::string& prefix)
{
    std::istringstream lines(text);
    std::string line;
    std::string out;
    bool inEntry = false;
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        const std::string_view body = std::string_view(line).substr(indent);
        if (body.starts_with("kestrova ")) {
            // Ends on a whole word: for "kestrova link" (13 characters), "kestrova linked" has 'e'
            // at index 13 and is refused.
            inEntry = body.starts_with(prefix) && (body.size() == prefix.size() || body[prefix.size()] == ' ');
        } else if (indent <= 2) {
            // A heading or note at this depth closes the entry; deeper lines leave inEntry as it
            // was.
            inEntry = false;
        }
        if (inEntry) out += line + "\n";
    }
    return out;
}

}  // namespace

std::optional<std::string> commandUsage(const std::string& command, const std::vector<std::string>& args)
{
    const std::string text = usage();
    const std::string whole = entriesStarting(text, "kestrova " + command);
    if (whole.empty()) return std::nullopt;
    if (!args.empty() && !args.front().starts_with("-")) {
        const std::string narrowed = entriesStarting(text, "kestrova " + command + " " + args.front());
        // A first argument that is a plain value matches no entry, so the whole command's usage is
        // given instead.
        if (!narrowed.empty()) return "usage:\n" + narrowed;
    }
    return "usage:\n" + whole;
}

bool asksForHelp(const std::vector<std::string>& args)
{
    // Position does not matter here: a help word after "--" counts too.
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return arg == "--help" || arg == "-h"; });
}

}  // namespace kestrova::cli
