#pragma once

#include "songbuild/ReturnsAndSends.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

/// Putting new return buses and stem routing on a song already built, and nothing else: the
/// sections, lanes and racks of the set stay as they are.
namespace selvy::cards {

/// The song's stem tracks: the audio tracks inside a group that are no click or guide, by
/// name without " [noshift]", each once, in set order. Empty for a document without tracks.
std::vector<std::string> stemTrackNames(pugi::xml_node root);
/// `stemTrackNames` of a set file. Throws the read error.
std::vector<std::string> readStemTrackNames(const std::filesystem::path& setFile);

/// What a routing rewrite did.
struct RoutingRewrite {
    bool changed = false;                        ///< the set's routing differs from the one asked
    bool setWritten = false;
    std::optional<std::filesystem::path> backup; ///< the set's ".als.bak", when there is one
    bool backupMade = false;                     ///< made by this rewrite
    bool operator==(const RoutingRewrite&) const = default;
};

/// Fits the set's return tracks to the buses and sends each mapped track (name without
/// " [noshift]" → bus index) through its bus, as a build does (`setUpReturnsAndSends`). A set
/// whose routing is that already is not written; with `dryRun` nothing is written at all.
/// Otherwise the set is backed up (its ".als.bak", never overwritten) and replaced in one
/// atomic step. Throws the read error, the backup error (set unchanged) or the write error.
RoutingRewrite rewriteReturnRouting(const std::filesystem::path& setFile, const std::vector<songbuild::ReturnBus>& buses,
                                    const std::map<std::string, int64_t>& returnMap, bool dryRun);

}  // namespace selvy::cards
