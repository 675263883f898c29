#include "settools/SetlistLanes.h"

#include "foundation/Text.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"

namespace selvy::SetlistLanes {

namespace X = XMLElement;

const std::vector<std::string_view>& controlMarkers()
{
    static const std::vector<std::string_view> markers = {
        "SONG TITLE", "TEMPO", "TIME SIG", "CLICK",     "SECTION", "GUIDE",  "LOOPGUIDE", "LYRIC",    "NUMBER",
        "OSC",        "LIGHT", "CUE",      "COUNT",     "METRONOME", "LTC",  "V-DRUM",    "FULL MIX",
    };
    return markers;
}

bool isControlName(std::string_view name)
{
    if (name.find('+') != std::string_view::npos) return true;
    const std::string upper = Text::upper(name);
    for (std::string_view marker : controlMarkers())
        if (upper.find(marker) != std::string::npos) return true;
    return false;
}

std::optional<std::vector<ControlLane>> controlLanes(pugi::xml_node root)
{
    const pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    if (!tracks) return std::nullopt;
    std::vector<ControlLane> lanes;
    for (pugi::xml_node track : X::childElements(tracks)) {
        const std::string_view kind = track.name();
        if (kind != "MidiTrack" && kind != "AudioTrack") continue;
        const std::string name = X::valueAtPath(track, "Name/EffectiveName").value_or("");
        if (name.empty() || !isControlName(name)) continue;
        ControlLane lane;
        lane.name = name;
        lane.kind = std::string(kind);
        lane.isTopLevel = X::valueAtPath(track, "TrackGroupId").value_or("-1") == "-1";
        lane.hostsRack = !X::descendantsNamed(track, "DrumGroupDevice").empty();
        lane.hostsPlugin = TemplateSongBuilder::hostsAbleSetCuesPlugin(track);
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

}  // namespace selvy::SetlistLanes
