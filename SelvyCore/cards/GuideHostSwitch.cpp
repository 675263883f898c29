/*
 * Switches a song's guide lanes between Drum Racks and the Cues plug-in by replacing their device
 * chains with those of the built-in template. switchGuideLaneHosts does the swap on a set in
 * memory, and the two functions that take a set file wrap it with loading, an optional backup and
 * save, and a report. setGuideLaneHost only settles lanes that disagree, while
 * convertToAbleSetCues also handles section callouts, an extra jump lane and the refill of the
 * racks. The song's own cue recordings must be read before the racks are removed and are stored
 * only after the set has been written.
 */
#include "cards/GuideHostSwitch.h"

#include "foundation/Environment.h"
#include "songbuild/ControlRacks.h"
#include "cards/InPlaceSave.h"
#include "cards/detail/CardRefresh.h"
#include "songcard/detail/CueRecordings.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "merger/ALSMergerIds.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "packs/SoundLibrary.h"
#include "racks/ClipWriters.h"
#include "racks/GuideLanes.h"
#include "racks/GuideRack.h"
#include "racks/GuideSamples.h"
#include "songbuild/TrackGrafting.h"
#include "settools/GuideLaneReport.h"

#include <array>
#include <set>
#include <vector>

namespace selvy::cards {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

// Tested in this order, so that "+LOOPGUIDE x" is never taken for a "+GUIDE" lane.
constexpr std::array<std::string_view, 3> kLaneLookupOrder = {"+LOOPGUIDE", "+JUMPGUIDE", "+GUIDE"};

const std::vector<std::string>& guideLanePrefixes()
{
    static const std::vector<std::string> prefixes = {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};
    return prefixes;
}

pugi::xml_node trackList(pugi::xml_node root)
{
    return X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
}

bool isUngrouped(pugi::xml_node track)
{
    // A track without a TrackGroupId counts as ungrouped, the same as one that says "-1".
    return X::valueAtPath(track, "TrackGroupId").value_or("-1") == "-1";
}

bool holdsRack(pugi::xml_node track)
{
    bool found = false;
    // The whole subtree is searched, so a rack nested inside another device counts too.
    X::forEachElement(track, [&](pugi::xml_node element) {
        if (!found && X::isNamed(element, "DrumGroupDevice")) found = true;
    });
    return found;
}

/// The template's lane to take devices from: the lane of the wanted name, else the first lane
/// of the same guide lane that holds a rack (to racks) or none (to the plug-in).
pugi::xml_node templateGuideLane(pugi::xml_node templateTracks, std::string_view lane, bool toPlugin)
{
    const std::string wanted = toPlugin ? pluginLaneName(lane) : std::string(lane);
    const std::vector<pugi::xml_node> tracks = X::childElements(templateTracks);
    // An exact name wins over any match by kind, which is why the tracks are gone through twice.
    for (pugi::xml_node track : tracks)
        if (trackNameValue(track) == wanted) return track;
    for (pugi::xml_node track : tracks) {
        const auto name = trackNameValue(track);
        // Going to the plug-in needs a template lane without a rack and going to racks one with a
        // rack; the comparison covers both cases.
        if (name && guideLaneName(*name) == lane && holdsRack(track) != toPlugin) return track;
    }
    return {};
}

/// Every Id attribute of the element and below it.
std::set<std::string> idsIn(pugi::xml_node element)
{
    std::set<std::string> ids;
    X::forEachElement(element, [&](pugi::xml_node node) {
        if (const pugi::xml_attribute id = node.attribute("Id")) ids.insert(id.value());
    });
    return ids;
}

/// Drops the track's automation envelopes whose target went with its old devices: Live
/// refuses an envelope that points at nothing.
void dropOrphanedEnvelopes(pugi::xml_node track)
{
    pugi::xml_node envelopes = X::elementAtPath(track, "AutomationEnvelopes/Envelopes");
    if (!envelopes) return;
    // Read after the new devices are in place, so the ids are those an envelope can still point
    // at.
    const std::set<std::string> ids = idsIn(track);
    for (pugi::xml_node envelope : X::childrenNamed(envelopes, "AutomationEnvelope")) {
        const auto target = X::valueAtPath(envelope, "EnvelopeTarget/PointeeId");
        // An envelope without a readable target is kept, because nothing shows that its target is
        // gone.
        if (target && !ids.count(*target)) envelopes.remove_child(envelope);
    }
}

void renameTrack(pugi::xml_node track, const std::string& name)
{
    for (std::string_view path : {"Name/EffectiveName", "Name/UserName"})
        if (pugi::xml_node element = X::elementAtPath(track, path)) X::setAttributeValue(element, "Value", name);
}

std::optional<ALSDocument> loadBuiltInTemplate()
{
    // An unreadable template becomes an absent value, so callers skip the lane swap instead of
    // failing.
    try {
        ALSDocument document = ALSDocument::load(MultiTracksImporter::tracksTemplateURL());
        if (!document.root()) return std::nullopt;
        return document;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

/// The section names a "+GUIDE" clip calls out: the SECTIONS clip names cut before "{",
/// trimmed and upper-cased, without the count-ins, which are never switched.
std::set<std::string> calloutNames(pugi::xml_node root)
{
    std::set<std::string> names;
    // "Chorus {x2}" becomes "CHORUS". Without a brace, find gives npos and substr keeps the whole
    // name.
    for (const liveset::TimedName& clip : liveset::clipsOnTrack(root, "SECTIONS +CC")) names.insert(Text::upper(Text::trimHorizontal(clip.name.substr(0, clip.name.find('{')))));
    for (std::string_view countIn : {"COUNT-IN", "COUNT OFF", "COUNTIN"}) names.erase(std::string(countIn));
    return names;
}

/// Writes `Disabled` on every "+GUIDE" clip that calls out a section; returns how many changed.
int switchCallouts(pugi::xml_node root, bool off)
{
    const std::set<std::string> callouts = calloutNames(root);
    // Without section names no clip can be told to be a callout, so none is touched.
    if (callouts.empty()) return 0;
    const std::string wanted = off ? "true" : "false";
    int count = 0;
    for (pugi::xml_node track : liveset::tracksWithPrefix(root, "+GUIDE")) {
        if (!isUngrouped(track)) continue;
        // The arrangement clips are looked for under ClipTimeable first and under Sample when that
        // path is missing.
        pugi::xml_node clips = X::elementAtPath(track, "DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events");
        if (!clips) clips = X::elementAtPath(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
        for (pugi::xml_node clip : X::childrenNamed(clips, "MidiClip")) {
            const std::string name = X::valueAtPath(clip, "Name").value_or("");
            // The clip name is cut, trimmed and upper-cased exactly like the section names; both
            // sides must stay in step or the lookup misses.
            if (!callouts.count(Text::upper(Text::trimHorizontal(name.substr(0, name.find('{')))))) continue;
            // A clip that lacks the element gets one, so the wanted state is always written out.
            pugi::xml_node disabled = X::firstChildNamed(clip, "Disabled");
            if (!disabled) disabled = X::addChildNamed(clip, "Disabled");
            // Clips already in the wanted state are not counted, so a second run returns 0 and
            // causes no note.
            if (X::attributeValue(disabled, "Value") == wanted) continue;
            X::setAttributeValue(disabled, "Value", wanted);
            ++count;
        }
    }
    return count;
}

std::string laneCountNote(int count, bool toPlugin)
{
    return std::to_string(count) + " lane(s) set to the " + (toPlugin ? "AbleSet Cues plugin" : "drum rack");
}

std::optional<GuidePackIndex> familyFolderIndex(const fs::path& userLibrary)
{
    return GuidePackIndex::build(GuidePack::appFolder(userLibrary) / "Guide Samples");
}

}  // namespace

std::optional<std::string> trackNameValue(pugi::xml_node track)
{
    return X::valueAtPath(track, "Name/EffectiveName");
}

std::optional<std::string> guideLaneName(std::string_view trackName)
{
    const std::string upper = Text::upper(trackName);
    for (std::string_view lane : kLaneLookupOrder) {
        if (upper == lane) return std::string(lane);
        // The blank after the lane name is required: "+guide Lead" belongs to "+GUIDE", while
        // "+GUIDES" does not.
        if (upper.size() > lane.size() && upper.starts_with(lane) && upper[lane.size()] == ' ') return std::string(lane);
    }
    return std::nullopt;
}

std::string pluginLaneName(std::string_view lane)
{
    return std::string(lane) + " " + std::string(racks::cuesOSCTag);
}

int switchGuideLaneHosts(pugi::xml_node root, bool toPlugin, pugi::xml_node templateRoot)
{
    const pugi::xml_node tracks = trackList(root);
    const pugi::xml_node templateTracks = trackList(templateRoot);
    // Both sets need a track list: one holds the lanes to change, the other the devices to copy.
    if (!tracks || !templateTracks) return 0;

    int count = 0;
    // Declared outside the loop so that the same value is handed to every copy and carries over
    // from lane to lane.
    std::optional<int64_t> largestId;
    for (pugi::xml_node track : X::childElements(tracks)) {
        if (!X::isNamed(track, "MidiTrack") || !isUngrouped(track)) continue;
        const auto name = trackNameValue(track);
        const auto lane = name ? guideLaneName(*name) : std::nullopt;
        if (!lane) continue;
        const bool rack = holdsRack(track);
        const bool plugin = liveset::hostsAbleSetCuesPlugin(track);
        // A jump lane is switched like the others, never dropped: its cues are the song's
        // jump cues, and the template has a Drum Rack jump lane as well.
        if (toPlugin ? (plugin && !rack) : (rack && !plugin)) continue;

        const pugi::xml_node model = templateGuideLane(templateTracks, *lane, toPlugin);
        const pugi::xml_node modelDevices = X::elementAtPath(model, "DeviceChain/DeviceChain/Devices");
        const pugi::xml_node devices = X::elementAtPath(track, "DeviceChain/DeviceChain/Devices");
        // Checked before anything is changed, so a lane without a usable model keeps its devices
        // and its name and is not counted.
        if (!modelDevices || !devices) continue;

        songbuild::copyTemplateDevices(root, devices, modelDevices, largestId);
        // Has to follow the device copy: before it, the old devices' ids would still be there and
        // no envelope would look orphaned.
        dropOrphanedEnvelopes(track);
        // Any words after the lane name are lost in both directions: "+GUIDE Lead" becomes plain
        // "+GUIDE" on its way back to a rack.
        const std::string newName = toPlugin ? pluginLaneName(*lane) : *lane;
        if (name != newName) renameTrack(track, newName);
        ++count;
    }
    if (count > 0) {
        // Done once after the loop, when all copied devices have their final ids. With 5210 as the
        // largest Id, the value becomes 5211.
        if (pugi::xml_node next = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "NextPointeeId"))
            X::setAttributeValue(next, "Value", std::to_string(ALSMerger::maxId(root) + 1));
        // The template's racks lay their pads out in their own order; a clip keeps playing
        // its cue only when it is keyed to the pad that now carries that cue.
        if (!toPlugin) racks::keyGuideClipsToPads(root, guideLanePrefixes());
    }
    return count;
}

int switchGuideLaneHosts(pugi::xml_node root, bool toPlugin)
{
    // Tested first so that the template is not read for a set that has no tracks.
    if (!trackList(root)) return 0;
    const std::optional<ALSDocument> model = loadBuiltInTemplate();
    return model ? switchGuideLaneHosts(root, toPlugin, model->root()) : 0;
}

std::optional<std::string> setGuideLaneHost(const fs::path& setFile, bool save, const Environment& environment)
{
    ALSDocument document = ALSDocument::load(setFile);
    const pugi::xml_node root = document.root();
    if (!root) return std::nullopt;

    std::optional<liveset::GuideLaneKind> target = detail::cardGuideKind(setFile, environment);
    // A card that names neither of the two kinds, or no kind at all, leaves the decision to the
    // lanes themselves.
    if (target != liveset::GuideLaneKind::drumRack && target != liveset::GuideLaneKind::ableSetCues) target = liveset::guideLaneKind(root);
    // Whatever is not the plug-in kind is treated as a Drum Rack, including a set whose lanes show
    // no clear kind.
    const bool toPlugin = target == liveset::GuideLaneKind::ableSetCues;

    // Lanes that agree with each other end the work here, even when the card declares the other
    // kind.
    if (GuideLaneReport::inspect(root).violations.empty()) return std::nullopt;
    const std::optional<ALSDocument> model = loadBuiltInTemplate();
    if (!model) return std::nullopt;
    // The recordings are found through the racks in the set, so they are collected before the
    // switch replaces those racks.
    const std::vector<songcard::detail::CustomCueRecording> ownRecordings =
        toPlugin ? songcard::detail::customCueRecordings(root, GuidePack::appFolder(environment.userLibrary)) : std::vector<songcard::detail::CustomCueRecording>{};
    const int count = switchGuideLaneHosts(root, toPlugin, model->root());
    // Returning before the save keeps the file untouched when no lane could be switched.
    if (count == 0) return std::nullopt;
    if (!toPlugin) songcard::detail::adoptCustomCueRecordings(root, setFile.parent_path());

    if (save) {
        // An exception from the backup or the write leaves before the recordings are stored, so
        // the song folder gains no recordings for a set that was not changed.
        saveInPlaceWithBackup(document, setFile);
        songcard::detail::storeCustomCueRecordings(ownRecordings, setFile.parent_path());
    }
    // The set is inspected again, so the shape is the one after the switch; without saving it
    // describes what the file would become.
    return laneCountNote(count, toPlugin) + "; now " + GuideLaneReport::inspect(root).shape;
}

std::optional<std::string> convertToAbleSetCues(const fs::path& setFile, const AbleSetCuesConversion& conversion,
                                                const Environment& environment)
{
    ALSDocument document = ALSDocument::load(setFile);
    const pugi::xml_node root = document.root();
    if (!root || !document.liveSet()) return std::nullopt;
    const bool toPlugin = conversion.toPlugin;

    const GuideLaneReport report = GuideLaneReport::inspect(root);
    if (report.lanes.empty()) return std::nullopt;
    // The shape is compared as text, so these two words must match the ones GuideLaneReport uses.
    // A set of the right shape that has violations still goes on.
    if (report.violations.empty() && report.shape == (toPlugin ? "AbleSet Cues" : "drum rack")) return std::nullopt;

    const fs::path userLibrary = environment.userLibrary;
    // The template may be absent. Lane switching and the jump lane are then skipped, but the
    // callouts and the rack refill still run.
    const std::optional<ALSDocument> model = loadBuiltInTemplate();
    std::vector<std::string> notes;

    // The rack pads of the song's own cue recordings go with the racks; keep the recordings
    // where the plug-in looks for them, so the cues still sound and can come back to a rack.
    const std::vector<songcard::detail::CustomCueRecording> ownRecordings =
        toPlugin ? songcard::detail::customCueRecordings(root, GuidePack::appFolder(userLibrary)) : std::vector<songcard::detail::CustomCueRecording>{};

    const int switched = model ? switchGuideLaneHosts(root, toPlugin, model->root()) : 0;
    if (switched > 0) notes.push_back(laneCountNote(switched, toPlugin));

    if (const int callouts = switchCallouts(root, toPlugin); callouts > 0)
        notes.push_back(std::to_string(callouts) + " section callout(s) switched " + (toPlugin ? "off" : "on"));

    if (toPlugin && conversion.addJumpLane && !liveset::trackNamed(root, "+JUMPGUIDE") && model) {
        const pugi::xml_node jumpLane = liveset::trackNamed(model->root(), pluginLaneName("+JUMPGUIDE"));
        if (jumpLane && songbuild::graftLane(jumpLane, document.liveSet(), 0)) notes.push_back("JUMPGUIDE plugin lane added");
    }

    // With no family the racks keep the samples that came with the template's devices.
    if (!toPlugin && !conversion.family.empty()) {
        if (const std::optional<GuidePackIndex> pack = familyFolderIndex(userLibrary)) {
            // The refill comes first, and healing and volumes then work on the pads it laid out.
            // Both run even when it reports 0 pads, but the note is added only for a positive
            // count.
            const int pads = racks::buildGuideRack(root, *pack, conversion.family, SoundLibrary::read(userLibrary).guideCueGroups, userLibrary);
            racks::healGuidePads(root, conversion.family, userLibrary);
            racks::setSimplerVolumes(root, {"+GUIDE", "+LOOPGUIDE"}, 0.0);
            if (pads > 0) notes.push_back("rack filled from " + conversion.family);
        }
    }
    // After the refill, which blanks the pads its family does not use.
    if (!toPlugin) songcard::detail::adoptCustomCueRecordings(root, setFile.parent_path());

    // The notes double as the sign of change: with none, nothing is saved and the caller gets an
    // absent value.
    if (notes.empty()) return std::nullopt;

    if (conversion.save) {
        saveInPlaceWithBackup(document, setFile);
        // The card is refreshed only after the set is on disk, so a failed backup or write leaves
        // the card as it was.
        detail::refreshSongCard(setFile, detail::CardRefresh{conversion.family, std::nullopt, std::nullopt}, environment);
        if (toPlugin) {
            songcard::detail::storeCustomCueRecordings(ownRecordings, setFile.parent_path());
            // The family's recordings are installed after the song's own have been stored, and
            // only when a family is given and its sample folder gives an index.
            if (!conversion.family.empty())
                if (const std::optional<GuidePackIndex> pack = familyFolderIndex(userLibrary))
                    songcard::detail::installCustomCuesForSet(setFile, conversion.family, *pack);
        }
    }
    return Text::join(notes, "; ") + "; now " + GuideLaneReport::inspect(root).shape;
}

}  // namespace selvy::cards
