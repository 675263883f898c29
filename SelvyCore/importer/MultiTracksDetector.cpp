#include "importer/MultiTracksDetector.h"

#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "liveset/SetNumbers.h"

#include <vector>

namespace selvy::MultiTracksDetector {

ParsedName parseDownloadName(std::string_view folderName)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= folderName.size()) {
        const size_t dash = folderName.find('-', start);
        const size_t end = dash == std::string_view::npos ? folderName.size() : dash;
        std::string piece = Text::trimHorizontal(folderName.substr(start, end - start));
        if (!piece.empty()) pieces.push_back(std::move(piece));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    if (pieces.empty()) return ParsedName{std::string(folderName), std::nullopt, std::nullopt};

    ParsedName parsed;
    parsed.title = pieces.front();
    if (pieces.size() >= 2) parsed.key = pieces[pieces.size() - 2];
    static const Regex tempoPattern(R"(([\d.]+)\s*bpm)", Regex::Options{.caseInsensitive = true});
    if (const auto match = tempoPattern.search(pieces.back()); match && (*match)[1])
        parsed.tempo = TemplateSongBuilder::parseNumber(*(*match)[1]);
    return parsed;
}

}  // namespace selvy::MultiTracksDetector
