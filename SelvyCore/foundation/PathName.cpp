/*
 * Checks single path components and works on whole paths by their text, asking the system only for
 * the working folder. Splitting and applying are a pair: relativeComponents keeps "." and ".." as
 * they stand, and appliedComponents gives them their meaning. Whether a path stays inside a folder
 * is a separate question, answered by isContained.
 */
#include "foundation/PathName.h"

#include <algorithm>
#include <system_error>

#include "foundation/Text.h"

namespace selvy::PathName {

std::optional<std::string> problem(std::string_view name)
{
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return "\"" + std::string(name) + "\" is not a name";
    if (name.size() > 255) return "the name is longer than 255 bytes";
    for (unsigned char c : name) {
        if (c == '/') return "the name contains \"/\"";
        if (c < 0x20 || c == 0x7F) return "the name contains a control character";
    }
    if (!Text::isValidUtf8(name)) return "the name is not valid UTF-8";
    // These control characters take two bytes in UTF-8, so the byte loop cannot recognise them;
    // decoding waits until the name is known to be valid.
    for (char32_t c : Text::codePoints(name)) {
        if (c >= 0x80 && c <= 0x9F) return "the name contains a control character";
    }
    return std::nullopt;
}

std::filesystem::path fromWorkingFolder(const std::filesystem::path& given)
{
    if (given.empty()) return given;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    return error ? given : absolute.lexically_normal();
}

bool isContained(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    const auto base = std::filesystem::absolute(folder).lexically_normal();
    const auto target = std::filesystem::absolute(path).lexically_normal();
    auto b = base.begin();
    auto t = target.begin();
    // Comparing whole components keeps "/a/bc" out of "/a/b", which a plain text prefix would let
    // in.
    for (; b != base.end(); ++b, ++t) {
        if (b->empty() && std::next(b) == base.end()) break;  // trailing separator
        if (t == target.end() || *b != *t) return false;
    }
    return true;
}

std::vector<std::string> relativeComponents(std::string_view relative)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= relative.size()) {
        // Without a further slash, find gives npos and min turns it into the end of the text;
        // begin then passes the size and the loop stops.
        const size_t end = std::min(relative.find('/', begin), relative.size());
        if (end > begin) parts.emplace_back(relative.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

std::filesystem::path appliedComponents(std::filesystem::path folder, const std::vector<std::string>& components)
{
    for (const std::string& part : components) {
        if (part == "..")
            folder = folder.parent_path();
        else if (part != ".")
            folder /= part;
    }
    return folder;
}

}  // namespace selvy::PathName
