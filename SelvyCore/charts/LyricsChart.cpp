#include "charts/LyricsChart.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <optional>

namespace selvy::LyricsChart {

namespace {

/// Byte length of the line break that starts at `at`, 0 when none does. Each break character
/// counts alone, so "\r\n" is two breaks with an empty line between them.
size_t lineBreakLength(std::string_view text, size_t at)
{
    switch (text[at]) {
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return 1;
    default:
        break;
    }
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\xC2\x85")) return 2;  // next line
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;  // line, paragraph separator
    return 0;
}

std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = lineBreakLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        result.push_back(text.substr(start, i - start));
        i += length;
        start = i;
    }
    result.push_back(text.substr(start));
    return result;
}

bool isHeading(std::string_view line) { return !line.empty() && line.front() == '{' && line.back() == '}'; }

}  // namespace

std::vector<Section> split(std::string_view text)
{
    std::vector<Section> result;
    // Absent until the first heading: lines before it belong to no section.
    std::optional<Section> open;
    const auto close = [&] {
        if (open && !open->name.empty()) result.push_back(std::move(*open));
    };

    for (std::string_view raw : lines(text)) {
        std::string line = Text::trimHorizontal(raw);
        if (isHeading(line)) {
            close();
            open = Section{Text::trimHorizontal(std::string_view(line).substr(1, line.size() - 2)), {}};
            continue;
        }
        if (!open) continue;
        if (line.empty()) {
            open->lines.push_back({});
            continue;
        }
        std::string plain = plainLine(line);
        open->lines.push_back({std::move(line), std::move(plain)});
    }
    close();
    return result;
}

std::string plainLine(std::string_view line)
{
    static const Regex token("\\[[^\\]]*\\]");
    static const Regex spaceRun("\\s{2,}");
    return Text::trimHorizontal(spaceRun.replaceAll(token.replaceAll(line, ""), " "));
}

}  // namespace selvy::LyricsChart
