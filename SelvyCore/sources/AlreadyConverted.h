#pragma once

#include "foundation/Environment.h"

#include <filesystem>
#include <optional>
#include <string>

namespace selvy::sources {

/// Whether a song card lying inside `folder` (or up to two folder levels below it; links to
/// folders not followed) records the signature `signature` and, when `sourceName` is given,
/// was built from a folder of that name. Cards are the files ending in ".selvycore.json" or
/// ".kestrova.json"; one that cannot be read or decoded, or records no signature, never
/// matches. False when `signature` is empty.
bool folderHasMatchingCard(const std::filesystem::path& folder, int depth, const std::string& signature,
                           const std::optional<std::string>& sourceName = std::nullopt);

/// Whether the song of a download (`songFolder` and its `setFile`) or of a folder of stems (the
/// folder given as both) has been built already: a card of its set, or a card inside its folder,
/// records its stems' signature; or a card in the song library (`library`) records that
/// signature and the name of the folder the song is built from. A card in the library names
/// another song when only the signature is alike: two songs with stems of the same names and
/// sizes are not one song. False when the folder holds no stems.
bool isAlreadyConverted(const std::filesystem::path& songFolder, const std::filesystem::path& setFile,
                        const Environment& environment, const std::optional<std::filesystem::path>& library);

}  // namespace selvy::sources
