/*
 * Works on the tracks directly under the set's `Tracks` element: picks between guide lane
 * variants, lays out cue slots, writes outputs, and removes, renames and moves lanes. Nothing is
 * kept between calls; each function finds its tracks anew from the root by name, so a call sees
 * what earlier ones removed or renamed. Where several tracks are renamed or moved, they are
 * collected first and changed afterwards, so that a change cannot affect the search.
 */
#include "songbuild/LaneTracks.h"

#include "foundation/Text.h"
#include "importer/SetElements.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"
#include "racks/GuideLanes.h"
#include "racks/GuidePadOrder.h"
#include "songbuild/TrackGrafting.h"
#include "songbuild/detail/BuildHelpers.h"

namespace selvy::songbuild {

namespace {

using detail::tracksOf;

bool isReturn(pugi::xml_node track) { return XMLElement::isNamed(track, "ReturnTrack"); }

bool holdsDrumRack(pugi::xml_node track)
{
    return static_cast<bool>(track.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "DrumGroupDevice"); }));
}

}  // namespace

bool belongsToLane(std::string_view trackName, std::string_view lane)
{
    // The blank keeps longer names apart: "+GUIDE" takes "+GUIDE" and "+GUIDE A" but not
    // "+GUIDES". The size test comes before the index, which keeps `lane.size()` in range.
    return trackName == lane || (trackName.starts_with(lane) && trackName.size() > lane.size() && trackName[lane.size()] == ' ');
}

void keepGuideLaneVariant(pugi::xml_node root, bool ableSetCues)
{
    pugi::xml_node tracks = tracksOf(root);
    if (!tracks) return;
    for (std::string_view lane : kGuideLaneNames) {
        std::vector<pugi::xml_node> variants;
        for (pugi::xml_node track : XMLElement::childElements(tracks))
            if (belongsToLane(liveset::trackName(track), lane) && liveset::answersToName(track, lane)) variants.push_back(track);
        // Without this, a lane present once could lose its only track merely for hosting the other
        // kind of device.
        if (variants.size() < 2) continue;
        // With `ableSetCues` true the variants with a rack go; with false those without one go.
        for (pugi::xml_node track : variants)
            if (holdsDrumRack(track) == ableSetCues) tracks.remove_child(track);
    }
    if (!ableSetCues) removeTracksWithPrefixes(root, {"+JUMPGUIDE"});
}

void setUpGuideLanes(pugi::xml_node root, const GuidePackIndex* pack, std::string_view voice,
                     const std::vector<SoundLibrary::CueGroup>& cueGroups)
{
    const pugi::xml_node tracks = tracksOf(root);
    if (!tracks) return;
    // Without a pack the names stay empty, and the slots are still laid out from `cueGroups`
    // alone.
    std::vector<std::string> names;
    if (pack)
        for (const GuidePack::NamedFile& cue : pack->cueList(voice)) names.push_back(Text::upper(cue.name));
    const std::vector<racks::PaletteEntry> table = racks::cuePaletteLayout(cueGroups, names);
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (liveset::trackName(track).find("/cues/say") != std::string::npos) racks::layOutGuideClipSlots(track, table);
}

void routeControlTrack(pugi::xml_node root, std::string_view prefix, const AudioOutput& output)
{
    for (pugi::xml_node track : XMLElement::childElements(tracksOf(root)))
        if (!isReturn(track) && liveset::answersToName(track, prefix)) setAudioOutput(track, output);
}

void routeMatchingReturns(pugi::xml_node root, std::string_view text, const AudioOutput& output)
{
    if (output == AudioOutput::groupTrack()) return;
    // Upper-casing both sides makes the match ignore case. An empty `text` is found in every name,
    // so it would route all returns.
    const std::string wanted = Text::upper(text);
    for (pugi::xml_node track : XMLElement::childElements(tracksOf(root)))
        if (isReturn(track) && Text::upper(liveset::trackName(track)).find(wanted) != std::string::npos) setAudioOutput(track, output);
}

void removeTracksWithPrefixes(pugi::xml_node root, const std::vector<std::string>& prefixes)
{
    pugi::xml_node tracks = tracksOf(root);
    if (prefixes.empty() || !tracks) return;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        if (isReturn(track)) continue;
        for (const std::string& prefix : prefixes) {
            if (!liveset::answersToName(track, prefix)) continue;
            tracks.remove_child(track);
            // The track is gone by now, so the remaining prefixes must not be tried on it.
            break;
        }
    }
}

std::vector<RenamedTrack> renameControlTracks(pugi::xml_node root, const std::map<std::string, std::string>& names)
{
    std::vector<RenamedTrack> renamed;
    for (pugi::xml_node track : XMLElement::childElements(tracksOf(root))) {
        if (isReturn(track)) continue;
        for (const auto& [lane, given] : names) {
            if (!liveset::answersToName(track, lane)) continue;
            // A lane given its own name keeps it: that is no new name.
            const std::string name = Text::trimHorizontal(given);
            if (!name.empty() && name != liveset::trackName(track)) renamed.push_back({lane, track});
            // The first own name answered to, in the map's key order, settles the track even when
            // its given name is blank or unchanged.
            break;
        }
    }
    for (const RenamedTrack& each : renamed) MultiTracksImporter::setTrackName(each.track, Text::trimHorizontal(names.at(each.lane)));
    return renamed;
}

void moveGuideLanesAfterSections(pugi::xml_node root)
{
    pugi::xml_node tracks = tracksOf(root);
    const std::vector<pugi::xml_node> children = XMLElement::childElements(tracks);
    pugi::xml_node anchor;
    for (pugi::xml_node track : children) {
        if (liveset::answersToName(track, "SECTIONS")) {
            anchor = track;
            break;
        }
    }
    if (!anchor) return;

    std::vector<pugi::xml_node> taken;
    for (std::string_view lane : kGuideLaneNames) {
        for (pugi::xml_node track : children) {
            if (!belongsToLane(liveset::trackName(track), lane) || !liveset::answersToName(track, lane)) continue;
            taken.push_back(track);
            break;
        }
    }
    // Moving keeps the very nodes (and their handles) in place of copies.
    pugi::xml_node after = anchor;
    // `after` advances with each move, which gives SECTIONS, +GUIDE, +LOOPGUIDE, +JUMPGUIDE;
    // inserting behind the fixed anchor each time would reverse the lanes.
    for (pugi::xml_node track : taken) {
        // pugixml refuses to move a node behind itself and returns an empty node, which would then
        // make the later moves fail too.
        if (track == anchor) continue;
        after = tracks.insert_move_after(track, after);
    }
}

}  // namespace selvy::songbuild
