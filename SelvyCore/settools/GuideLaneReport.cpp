/*
 * Sorts a set by the way its guide is voiced and lists what breaks the rule that all guide lanes
 * host the same kind of device. Top-level guide lanes decide when there are any; otherwise an
 * audio track with "guide" in its name does. The overload for a file opens the set and hands its
 * root to the same check.
 */
#include "settools/GuideLaneReport.h"

#include "foundation/Text.h"
#include "liveset/XMLElement.h"
#include "racks/ReadSet.h"
#include "settools/GuideConflicts.h"
#include "settools/SetlistLanes.h"

namespace selvy {

namespace X = XMLElement;

GuideLaneReport GuideLaneReport::inspect(pugi::xml_node root)
{
    GuideLaneReport report;
    for (const SetlistLanes::ControlLane& lane : SetlistLanes::controlLanes(root).value_or(std::vector<SetlistLanes::ControlLane>{})) {
        if (!lane.isTopLevel || !isGuideLaneName(lane.name)) continue;
        // The two flags are both plain booleans passed by position, so swapping them would still
        // compile.
        report.lanes.push_back({lane.name, lane.hostsPlugin.value_or(false), lane.hostsRack.value_or(false)});
    }

    if (!report.lanes.empty()) {
        // A lane hosting both devices goes into `plugin` and `rack`, which alone is enough for a
        // violation.
        std::vector<std::string> plugin, rack, neither;
        for (const Lane& lane : report.lanes) {
            if (lane.hostsPlugin) plugin.push_back(lane.name);
            if (lane.hostsRack) rack.push_back(lane.name);
            if (!lane.hostsPlugin && !lane.hostsRack) neither.push_back(lane.name);
        }
        if (!plugin.empty() && !rack.empty()) {
            report.violations.push_back(
                "an AbleSet Cues song's guide lanes all host the plugin and none a rack; a drum-rack song's all host a rack and none "
                "the plugin. Plugin on " +
                Text::join(plugin, ", ") + "; rack on " + Text::join(rack, ", "));
        } else if (!plugin.empty() && neither.empty()) {
            report.shape = "AbleSet Cues";
            return report;
        } else if (!rack.empty() && neither.empty()) {
            report.shape = "drum rack";
            return report;
        }
        // Reached when both devices occur or some lane hosts neither. With the plugin on "+GUIDE"
        // and nothing on "+LOOPGUIDE", the shape is "mixed" with one violation; lanes that are all
        // without a device end here too.
        report.shape = "mixed";
        if (!neither.empty()) report.violations.push_back("no guide instrument on " + Text::join(neither, ", "));
        return report;
    }

    const pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    for (pugi::xml_node track : X::childrenNamed(tracks, "AudioTrack")) {
        // Matches anywhere in the name and in any case, grouped tracks included.
        if (Text::lower(X::valueAtPath(track, "Name/EffectiveName").value_or("")).find("guide") != std::string::npos) {
            report.shape = "audio";
            return report;
        }
    }
    return report;
}

std::optional<GuideLaneReport> GuideLaneReport::inspect(const std::filesystem::path& setFile)
{
    const std::optional<ALSDocument> document = racks::openSetQuietly(setFile);
    // No report at all, so a caller can tell a set that did not open from one without a guide.
    if (!document) return std::nullopt;
    return inspect(document->root());
}

}  // namespace selvy
