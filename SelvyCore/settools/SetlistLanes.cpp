/*
 * Picks out a set's control lanes by track name and notes what each one hosts. `controlLanesOfSet`
 * opens a file and passes its root to `controlLanes`, which filters the tracks through
 * `isControlName`. A missing track list gives an absent result, while a list without control lanes
 * gives an empty one.
 */
#include "settools/SetlistLanes.h"

#include "foundation/Text.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/ReadSet.h"

namespace selvy::SetlistLanes {

namespace X = XMLElement;

// Built once, on the first call; the returned reference stays valid until the program exits.
const std::vector<std::string>& controlMarkers()
{
    static const std::vector<std::string> markers = {"SONG TITLE", "TEMPO", "TIME SIG", "CLICK", "SECTION", "GUIDE",
                                                     "LOOPGUIDE",  "LYRIC", "NUMBER",   "OSC",   "LIGHT",   "CUE",
                                                     "COUNT",      "METRONOME", "LTC",  "V-DRUM", "FULL MIX"};
    return markers;
}

// Markers match anywhere in the name, not just as whole words: "Rescue" passes because of "CUE".
// New markers must be upper case, since the name is upper-cased before the search.
bool isControlName(std::string_view name)
{
    if (name.find('+') != std::string_view::npos) return true;
    const std::string upper = Text::upper(name);
    for (const std::string& marker : controlMarkers()) {
        if (upper.find(marker) != std::string::npos) return true;
    }
    return false;
}

std::optional<std::vector<ControlLane>> controlLanes(pugi::xml_node root)
{
    const pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    if (!tracks) return std::nullopt;
    std::vector<ControlLane> lanes;
    for (pugi::xml_node track : X::childElements(tracks)) {
        // Group and return tracks are passed over, even with a matching name.
        if (!X::isNamed(track, "MidiTrack") && !X::isNamed(track, "AudioTrack")) continue;
        std::string name = X::valueAtPath(track, "Name/EffectiveName").value_or("");
        if (name.empty() || !isControlName(name)) continue;
        ControlLane lane;
        lane.name = std::move(name);
        lane.kind = track.name();
        lane.isTopLevel = X::valueAtPath(track, "TrackGroupId").value_or("-1") == "-1";
        lane.hostsRack = !X::descendantsNamed(track, "DrumGroupDevice").empty();
        lane.hostsPlugin = liveset::hostsAbleSetCuesPlugin(track);
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

// Lanes hold copies of the text, so they outlive the document closed on return.
std::optional<std::vector<ControlLane>> controlLanesOfSet(const std::filesystem::path& setFile)
{
    const auto document = racks::openSetQuietly(setFile);
    if (!document) return std::nullopt;
    return controlLanes(document->root());
}

}  // namespace selvy::SetlistLanes
