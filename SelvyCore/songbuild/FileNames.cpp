/*
 * Turns outside text into file and folder names that keep to a byte limit. The set and stem names
 * go through one cleaning step, after the bytes their fixed ending needs are taken off the limit.
 */
#include "songbuild/FileNames.h"

#include "foundation/Text.h"

namespace selvy::songbuild {

namespace {

constexpr std::string_view kProjectSuffix = " Project";

// A character that straddles the limit is dropped whole, so the result can be shorter than
// `maxBytes`.
std::string cut(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = 0;
    for (size_t boundary : Text::graphemeBoundaries(text)) {
        if (boundary > maxBytes) break;
        end = boundary;
    }
    return std::string(text.substr(0, end));
}

}  // namespace

std::string nameComponent(std::string_view text, size_t maxBytes)
{
    std::u32string points = Text::codePoints(text);
    for (char32_t& c : points) {
        if (c == U'/')
            c = U'_';
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F))
            c = U' ';
    }
    // The second trim is needed because the cut can leave a blank at the new end.
    std::string name = Text::trimHorizontal(cut(Text::trimHorizontal(Text::fromCodePoints(points)), maxBytes));
    if (name.empty() || name == "." || name == "..") return "_";
    return name;
}

// Taking the 8 bytes of " Project" from 255 leaves 247, which also leaves room for the shorter
// ".als".
std::string setName(std::string_view shortName) { return nameComponent(shortName, kMaxNameBytes - kProjectSuffix.size()); }

std::string stemFileName(std::string_view baseName, std::string_view separator, std::string_view shortName,
                         std::string_view extension)
{
    const std::string tail = extension.empty() ? std::string() : "." + std::string(extension);
    const size_t room = tail.size() < kMaxNameBytes ? kMaxNameBytes - tail.size() : 1;
    return nameComponent(std::string(baseName) + std::string(separator) + std::string(shortName), room) + tail;
}

}  // namespace selvy::songbuild
