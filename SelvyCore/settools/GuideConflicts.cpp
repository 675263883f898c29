/*
 * Reads how a song's guide lanes are set up and works out what would clash when the song joins a
 * set that speaks another guide family. `SongGuideProfile::inspect` gathers the facts from the
 * set's XML, and `conflicts` judges them against the set's family and the guide pack without
 * touching the set again. The findings are plain data with ready-made text, and neither step
 * changes the song.
 */
#include "settools/GuideConflicts.h"

#include "foundation/Text.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetClips.h"
#include "liveset/XMLElement.h"
#include "packs/GuideFamilies.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <set>

namespace selvy {

namespace {

// `seen` must go with the same `list` through all calls; it does the duplicate test while the list
// keeps the order of first appearance.
void appendOnce(std::vector<std::string>& list, std::set<std::string>& seen, const std::string& name)
{
    if (seen.insert(name).second) list.push_back(name);
}

// The first word of a lane's name, words split at single spaces with empty pieces skipped.
std::string laneLabel(const std::string& name)
{
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // "+GUIDE Main" gives "+GUIDE". Without a second space `find` answers `npos`, and `substr`
    // cuts the oversized length down to the end of the name.
    return name.substr(first, name.find(' ', first) - first);
}

// The first sample path that lies in an installed family's folder decides, in track order; later
// paths are not compared with it. The answer is "" when none matches.
std::string familyOfGuideTracks(const std::vector<pugi::xml_node>& guideTracks, const std::filesystem::path& userLibrary)
{
    // The closing slash keeps a sibling folder such as "Guide Samples Old" from matching.
    const std::string guideRoot = (GuidePack::appFolder(userLibrary) / "Guide Samples").lexically_normal().string() + "/";
    std::vector<std::string> families = GuidePack::installedFamilies(userLibrary);
    // A family nested inside another family's folder must win over its parent.
    std::stable_sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        // Longer names come first, since a nested family's name contains its parent's and is
        // therefore longer.
        return Text::codePoints(a).size() > Text::codePoints(b).size();
    });
    for (const pugi::xml_node track : guideTracks) {
        for (const pugi::xml_node path : XMLElement::descendantsNamed(track, "Path")) {
            const auto value = XMLElement::attributeValue(path, "Value");
            if (!value || !value->starts_with(guideRoot)) continue;
            const std::string_view rest = std::string_view(*value).substr(guideRoot.size());
            // With families "A" and "A/B", the path "A/B/one.wav" begins with both, and "A/B" is
            // tried first. The added slash stops "A" from claiming a folder named "A2".
            for (const std::string& family : families)
                if (rest.starts_with(family + "/")) return family;
        }
    }
    return {};
}

}  // namespace

// The plus sign is required and must come first: "+Guide 2" passes, "Guide" and " +GUIDE" do not.
bool isGuideLaneName(std::string_view name)
{
    const std::string upper = Text::upper(name);
    return upper.starts_with("+GUIDE") || upper.starts_with("+LOOPGUIDE") || upper.starts_with("+JUMPGUIDE");
}

// Every kind but `family` reads as "mixed", so a new kind needs its own branch here and in
// `guideConflictKindFromRaw`, which must stay the exact inverse.
std::string_view rawValue(GuideConflict::Kind kind) { return kind == GuideConflict::Kind::family ? "family" : "mixed"; }

std::optional<GuideConflict::Kind> guideConflictKindFromRaw(std::string_view raw)
{
    if (raw == "family") return GuideConflict::Kind::family;
    if (raw == "mixed") return GuideConflict::Kind::mixed;
    return std::nullopt;
}

std::vector<std::string> SongGuideProfile::laneNames() const
{
    std::vector<std::string> names;
    for (const SetlistLanes::ControlLane& lane : lanes) names.push_back(lane.name);
    return names;
}

SongGuideProfile SongGuideProfile::inspect(pugi::xml_node root, const std::filesystem::path& userLibrary)
{
    SongGuideProfile profile;
    profile.kind = liveset::guideLaneKind(root);

    // The guide tracks are kept as XML nodes for the sample path search, while `lanes` below
    // carries what each lane hosts.
    std::vector<pugi::xml_node> guideTracks;
    const pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    for (const pugi::xml_node track : XMLElement::childElements(tracks))
        if (XMLElement::valueAtPath(track, "TrackGroupId").value_or("-1") == "-1" &&
            isGuideLaneName(XMLElement::valueAtPath(track, "Name/EffectiveName").value_or("")))
            guideTracks.push_back(track);

    // A set whose control lanes cannot be listed gives a profile without lanes instead of an
    // error.
    for (const SetlistLanes::ControlLane& lane : SetlistLanes::controlLanes(root).value_or(std::vector<SetlistLanes::ControlLane>{}))
        if (lane.isTopLevel && isGuideLaneName(lane.name)) profile.lanes.push_back(lane);

    // Both lanes share one `seen`, so a cue found on the guide and the loop guide lane is listed
    // once, at its place on the guide lane.
    std::set<std::string> seen;
    for (const liveset::ControlLane lane : {liveset::ControlLane::guide, liveset::ControlLane::loopGuide})
        for (const liveset::TimedName& clip : liveset::clipsOnTrack(root, lane)) appendOnce(profile.cueNames, seen, clip.name);

    profile.family = familyOfGuideTracks(guideTracks, userLibrary);
    return profile;
}

namespace SetGuideConflicts {

std::vector<GuideConflict> conflicts(const SongGuideProfile& profile, std::string_view setFamily, const GuidePackIndex* pack)
{
    std::vector<GuideConflict> result;
    std::vector<std::string> rackLabels, pluginLabels;
    for (const SetlistLanes::ControlLane& lane : profile.lanes) {
        // A lane whose host is unknown counts as not hosting. A lane with both devices lands in
        // both lists, so it can raise the `mixed` warning by itself.
        if (lane.hostsRack.value_or(false)) rackLabels.push_back(laneLabel(lane.name));
        if (lane.hostsPlugin.value_or(false)) pluginLabels.push_back(laneLabel(lane.name));
    }
    if (!rackLabels.empty() && !pluginLabels.empty()) {
        result.push_back({GuideConflict::Kind::mixed, GuideConflict::Severity::warning, "Guide lanes need repair",
                          "This song's guide lanes host both a drum rack (" + Text::join(rackLabels, ", ") +
                              ") and the AbleSet Cues plugin (" + Text::join(pluginLabels, ", ") +
                              "). A song built for AbleSet Cues has the plugin on every guide lane; a drum-rack song has a "
                              "rack on every one. In a set both would speak its cues. Repair it with `fixguides` (SelvyCore), "
                              "or rebuild it in Kestrova.",
                          {}});
    }

    const std::string setF = Text::trimHorizontal(setFamily);
    const std::string& songF = profile.family;
    const bool voiced = profile.kind == liveset::GuideLaneKind::drumRack || profile.kind == liveset::GuideLaneKind::ableSetCues;
    // Returns `result` and not an empty list, so that a `mixed` warning found above survives.
    // Families differing only in case count as the same, and a song whose guide is neither a drum
    // rack nor AbleSet Cues gets no family finding.
    if (setF.empty() || songF.empty() || Text::caseInsensitiveCompare(setF, songF) == 0 || !voiced) return result;

    std::vector<std::string> silent;
    if (pack) {
        std::set<std::string> seen;
        for (const std::string& cue : profile.cueNames) {
            // The cue is first put into the song family's spelling, then looked up under the set's
            // family. Two cues that come out with the same spelling are reported once.
            const std::string spelled = pack->packSpelling(cue, songF);
            if (!pack->sampleURL(spelled, setF)) appendOnce(silent, seen, spelled);
        }
        std::sort(silent.begin(), silent.end());
    }
    const std::string opening = "Built with " + songF + "; the set speaks " + setF + ". ";
    std::string detail;
    // The missing pack must be tested first: `silent` is empty in that case too, and the last
    // branch would wrongly promise that every cue has a recording.
    if (!pack)
        detail = opening + "The guide pack could not be read, so which cues have a recording in " + setF + " is unknown.";
    else if (!silent.empty())
        detail = opening + std::to_string(silent.size()) + " of " + std::to_string(profile.cueNames.size()) +
                 " cues have no recording in " + setF + " and will not play: " + Text::join(silent, ", ") +
                 ". The song on disk is not changed.";
    else
        detail = opening + "Every cue this song says has a recording in " + setF + ", so the set will say all of them in " + setF +
                 ". The song on disk is not changed.";
    // Only a pack that was read and has a recording for each cue lowers the finding to `info`.
    const GuideConflict::Severity severity =
        !pack || !silent.empty() ? GuideConflict::Severity::warning : GuideConflict::Severity::info;
    // An empty `silentCues` can also mean that there was no pack; the severity tells the two cases
    // apart.
    result.push_back({GuideConflict::Kind::family, severity, "Guide in " + songF + ", set speaks " + setF, detail, silent});
    return result;
}

}  // namespace SetGuideConflicts
}  // namespace selvy
