#include "cards/detail/CardRefresh.h"

#include "cards/SongCardLocation.h"
#include "foundation/FileError.h"

#include <nlohmann/json.hpp>

namespace selvy::TemplateSongBuilder::detail {

void refreshSongCard(const std::filesystem::path& setFile, const CardRefresh& facts, const UserDefaults& defaults)
{
    // SEAM: the card rebuild from a set is not in the core yet. Until it is, an update leaves
    // the card as it was; the next rebuild of the card picks the new set up.
    (void)setFile;
    (void)facts;
    (void)defaults;
}

std::optional<GuideLaneKind> cardGuideKind(const std::filesystem::path& setFile, const UserDefaults& defaults)
{
    // SEAM: reads the one key itself until the card reader is in the core.
    const std::optional<std::filesystem::path> card = existingSongCardURL(setFile, defaults);
    if (!card) return std::nullopt;
    std::string text;
    try {
        text = readFile(*card);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto guide = json.find("guide");
    if (guide == json.end() || !guide->is_string()) return std::nullopt;
    return guideLaneKindFromRaw(guide->get<std::string>());
}

}  // namespace selvy::TemplateSongBuilder::detail
