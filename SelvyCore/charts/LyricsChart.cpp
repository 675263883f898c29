#include "charts/LyricsChart.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"

#include <optional>

namespace selvy::LyricsChart {

namespace {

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

    for (const std::string& raw : lines(text)) {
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

std::vector<std::string> lines(std::string_view text)
{
    // A carriage return and line feed pair ends one line, not two: a text saved with Windows
    // line ends must not gain a blank lyric line after every line.
    std::string joined;
    joined.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) joined += text[i];
    std::vector<std::string> result;
    for (std::string_view line : Text::splitLines(joined)) result.emplace_back(line);
    return result;
}

std::string plainLine(std::string_view line)
{
    static const Regex token("\\[[^\\]]*\\]");
    static const Regex spaceRun("\\s{2,}");
    return Text::trimHorizontal(spaceRun.replaceAll(token.replaceAll(line, ""), " "));
}

}  // namespace selvy::LyricsChart
