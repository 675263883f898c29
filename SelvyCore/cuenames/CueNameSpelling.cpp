/*
 * Respells only the words of a label: leading ">" marks, a "+LOOP" tail and a brace part are cut
 * off first, then put back around the result of `normalizedCueName`.
 */
#include "cuenames/CueNameSpelling.h"

#include "foundation/Text.h"
#include "cuenames/CueNames.h"

namespace selvy::CueNameSpelling {

std::string canonicalName(std::string_view label)
{
    size_t restStart = 0;
    while (restStart < label.size() && label[restStart] == '>') ++restStart;
    if (restStart > 0)
        while (restStart < label.size() && label[restStart] == ' ') ++restStart;
    const std::string_view prefix = label.substr(0, restStart);
    std::string_view rest = label.substr(restStart);

    std::string braces;
    // Braces are cut before "+LOOP" is sought, so a "+LOOP" inside them stays there.
    if (const size_t open = rest.find('{'); open != std::string_view::npos) {
        braces = Text::trimHorizontal(rest.substr(open));
        rest = rest.substr(0, open);
    }
    std::string loop;
    if (const size_t at = rest.find("+LOOP"); at != std::string_view::npos) {
        loop = Text::trimHorizontal(rest.substr(at));
        rest = rest.substr(0, at);
    }

    const std::string words = Text::trimHorizontal(rest);
    // A label of marks alone has nothing to respell and comes back untouched.
    if (words.empty()) return std::string(label);
    const std::string spelled = cuenames::normalizedCueName(words);
    // A label that differs from its spelling only in letter case is the user's to keep.
    if (spelled == Text::upper(words)) return std::string(label);

    // `prefix` keeps its own spaces, while the tails were trimmed and get one space each, loop
    // before braces.
    std::string result = std::string(prefix) + spelled;
    if (!loop.empty()) result += " " + loop;
    if (!braces.empty()) result += " " + braces;
    return result;
}

}  // namespace selvy::CueNameSpelling
