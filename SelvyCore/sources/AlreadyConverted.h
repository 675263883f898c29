#pragma once

#include "foundation/Environment.h"

#include <filesystem>
#include <optional>
#include <string>

namespace selvy::sources {

/// Whether a song card lying inside `folder` (or up to two folder levels below it; links to
/// folders not followed) marks the download built: it records no signature (a card of an
/// earlier version), or it records `signature` when that is not empty. Cards are the files
/// ending in ".selvycore.json" or ".kestrova.json"; one that cannot be read or decoded never
/// matches.
bool folderHasMatchingCard(const std::filesystem::path& folder, int depth, const std::string& signature);

/// Whether the song of a download (`songFolder` and its `setFile`) or of a folder of stems (the
/// folder given as both) has been built already: the card of its set, or a card inside its
/// folder, records no signature or its stems' signature; or a card in the song library
/// (`library`) records that signature and the name of the folder the song is built from. A card
/// in the library names another song when only the signature is alike: two songs with stems of
/// the same names and sizes are not one song; and one without a signature names no song at all.
bool isAlreadyConverted(const std::filesystem::path& songFolder, const std::filesystem::path& setFile,
                        const Environment& environment, const std::optional<std::filesystem::path>& library);

}  // namespace selvy::sources
