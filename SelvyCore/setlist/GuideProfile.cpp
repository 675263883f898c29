/*
 * Answers from the song card when it says enough about the guide, and opens the set file only
 * otherwise. The card's answer is built completely and then tested; one that falls short is
 * dropped whole, never mixed with what the set says.
 */
#include "setlist/GuideProfile.h"

#include "foundation/Environment.h"
#include "racks/ReadSet.h"
#include "songcard/SongCardFile.h"

#include <algorithm>
#include <set>

namespace selvy::setlist {

SongGuideProfile loadGuideProfile(const std::filesystem::path& setFile, const Environment& environment)
{
    if (const auto card = songcard::readSongCard(setFile, environment)) {
        SongGuideProfile candidate;
        // An unrecognised guide value becomes `none`, and then only listed guide lanes can make
        // the card sufficient.
        candidate.kind = liveset::guideLaneKindFromRaw(card->guide).value_or(liveset::GuideLaneKind::none);
        candidate.family = card->guideFamily.empty() ? card->voice : card->guideFamily;
        std::set<std::string> seen;
        for (const auto& cue : card->cues)
            if (seen.insert(cue.name).second) candidate.cueNames.push_back(cue.name);
        for (const SetlistLanes::ControlLane& lane : card->controlLanes)
            if (lane.isTopLevel && isGuideLaneName(lane.name)) candidate.lanes.push_back(lane);
        const bool saysEnough = candidate.kind != liveset::GuideLaneKind::none || !candidate.lanes.empty();
        // Also true for an empty list, so a card that names a guide kind but lists no guide lanes
        // still answers.
        const bool lanesKnown = std::all_of(candidate.lanes.begin(), candidate.lanes.end(),
                                            [](const SetlistLanes::ControlLane& lane) { return lane.hostsRack.has_value(); });
        if (saysEnough && lanesKnown) return candidate;
    }
    const auto document = racks::openSetQuietly(setFile);
    if (!document || !document->root()) return {};
    return SongGuideProfile::inspect(document->root(), environment.userLibrary);
}

}  // namespace selvy::setlist
