/*
 * Finds, recolours and moves tracks of a set, and classifies what the set and its folder hold.
 * Lookups go through `answersToName`, while `guideLaneKind` combines them with device and clip
 * checks to name the kind of guide the set has. The project checks look at the file's folder on
 * disk and never at the XML. Only `setTrackColor` and `insertTracksAfter` change a tree.
 */
#include "liveset/SetTracks.h"

#include "audio/AudioKinds.h"
#include "foundation/Text.h"
#include "liveset/ControlLanes.h"
#include "liveset/SetClips.h"
#include "liveset/XMLElement.h"
#include "liveset/SetLimits.h"

#include <algorithm>
#include <system_error>

namespace selvy::liveset {

namespace {

namespace fs = std::filesystem;

bool startsWith(std::string_view text, std::string_view prefix)
{
    // `substr` stops at the end of a short text, which then compares unequal; an empty prefix
    // matches everything.
    return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

/// root › LiveSet › Tracks, each the first child of that name.
pugi::xml_node trackList(pugi::xml_node root)
{
    return XMLElement::elementAtPath(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
}

/// The first element named `name` below `element`, in document order; stops at the first hit
/// instead of walking the whole subtree.
pugi::xml_node firstDescendantNamed(pugi::xml_node element, std::string_view name)
{
    if (!element) return {};
    return element.find_node([name](pugi::xml_node node) { return XMLElement::isNamed(node, name); });
}

// Both words must occur in the same value, in any letter case and order. "AbleSet%20Cues" is read
// as "ableset cues"; escapes other than "%20" stay as written.
bool namesCuesPlugin(const char* value)
{
    const std::string lowered = Text::lower(value);
    std::string text;
    text.reserve(lowered.size());
    for (size_t i = 0; i < lowered.size(); ++i) {
        if (lowered.compare(i, 3, "%20") == 0) {
            text += ' ';
            // Together with the loop's own step this passes all three characters of "%20".
            i += 2;
        } else {
            text += lowered[i];
        }
    }
    return contains(text, "ableset") && contains(text, "cues");
}

bool anyValueNamesCuesPlugin(const std::vector<pugi::xml_node>& elements)
{
    return std::any_of(elements.begin(), elements.end(), [](pugi::xml_node element) {
        const pugi::xml_attribute value = element.attribute("Value");
        return value && namesCuesPlugin(value.value());
    });
}

bool isCuesPluginDevice(pugi::xml_node device)
{
    const auto descriptors = XMLElement::descendantsNamed(device, "PluginDesc");
    for (const char* field : {"Name", "PlugName"}) {
        for (pugi::xml_node descriptor : descriptors) {
            if (anyValueNamesCuesPlugin(XMLElement::descendantsNamed(descriptor, field))) return true;
        }
    }
    return anyValueNamesCuesPlugin(XMLElement::descendantsNamed(device, "BrowserContentPath"));
}

// macOS writes "._" companion files that carry the extension of the file they belong to but hold
// metadata, so they must not count as audio.
bool isAudioFileName(std::string_view name) { return !startsWith(name, "._") && audio::nameEndsWithKind(name, &audio::AudioKind::stem); }

}  // namespace

std::string trackName(pugi::xml_node track)
{
    const pugi::xml_node name = XMLElement::elementAtPath(track, "Name/EffectiveName");
    return SetLimits::boundedName(name ? name.attribute("Value").value() : "");
}

pugi::xml_node trackNamed(pugi::xml_node root, std::string_view prefix)
{
    for (pugi::xml_node track : XMLElement::childElements(trackList(root))) {
        if (answersToName(track, prefix)) return track;
    }
    return {};
}

// Unlike `trackNamed`, this takes the first `Tracks` at any depth below `element`, so it needs no
// fixed path from the root.
std::vector<pugi::xml_node> tracksWithPrefix(pugi::xml_node element, std::string_view prefix)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node track : XMLElement::childElements(firstDescendantNamed(element, "Tracks"))) {
        if (answersToName(track, prefix)) found.push_back(track);
    }
    return found;
}

void setTrackColor(pugi::xml_node track, std::optional<int> colorIndex, bool mute)
{
    if (!track) return;
    // The control colour is both the default and the upper bound: no index gives
    // `kControlTrackColor`, -3 gives 0, and anything above the bound gives the bound.
    const int clamped = colorIndex ? std::clamp(*colorIndex, 0, kControlTrackColor) : kControlTrackColor;
    const std::string text = std::to_string(clamped);
    // Only a `Color` element that already exists is rewritten; none is created.
    if (pugi::xml_node color = XMLElement::firstChildNamed(track, "Color")) XMLElement::setAttributeValue(color, "Value", text);
    for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip")) {
        if (pugi::xml_node color = XMLElement::firstChildNamed(clip, "Color")) XMLElement::setAttributeValue(color, "Value", text);
    }
    // False leaves the speaker as it is and does not unmute the track.
    if (mute) {
        if (pugi::xml_node speaker = XMLElement::elementAtPath(track, "DeviceChain/Mixer/Speaker/Manual"))
            XMLElement::setAttributeValue(speaker, "Value", "false");
    }
}

std::vector<pugi::xml_node> insertTracksAfter(const std::vector<std::pair<bool, pugi::xml_node>>& items, pugi::xml_node parent,
                                              pugi::xml_node anchor)
{
    std::vector<pugi::xml_node> inserted;
    // Checked before anything moves, so an anchor outside `parent` leaves both trees unchanged.
    if (items.empty() || !XMLElement::indexOfChild(parent, anchor)) return inserted;

    std::vector<pugi::xml_node> ordered;
    // Two passes put flagged tracks first and keep the input order within each group: (false, A),
    // (true, B), (false, C) gives B, A, C. Null nodes are dropped.
    for (bool wantFlag : {true, false}) {
        for (const auto& [flag, track] : items) {
            if (flag == wantFlag && track) ordered.push_back(track);
        }
    }
    // Each track goes right after the one placed before it, so the k-th lands at anchor + 1 + k.
    pugi::xml_node previous = anchor;
    for (pugi::xml_node track : ordered) {
        // pugixml moves nodes only within one document. A track from another document is copied
        // and its source stays in place, so callers must go on with the returned nodes and not the
        // ones they passed in.
        const bool sameDocument = track.root() == parent.root();
        pugi::xml_node placed = sameDocument ? parent.insert_move_after(track, previous) : parent.insert_copy_after(track, previous);
        if (!placed) continue;  // a track cannot be moved after itself or into its own subtree
        inserted.push_back(placed);
        previous = placed;
    }
    return inserted;
}

bool hostsAbleSetCuesPlugin(pugi::xml_node element)
{
    // Live writes VST and VST3 plug-ins as PluginDevice and Audio Units as AuPluginDevice; the
    // Cues plug-in may be hosted in either form.
    for (std::string_view deviceName : {"PluginDevice", "AuPluginDevice"}) {
        for (pugi::xml_node device : XMLElement::descendantsNamed(element, deviceName)) {
            if (isCuesPluginDevice(device)) return true;
        }
    }
    return false;
}

// The checks run in order of precedence over the whole track list, so a Cues plug-in on the last
// track outranks a drum rack on the first.
GuideLaneKind guideLaneKind(pugi::xml_node root)
{
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(trackList(root));
    if (std::any_of(tracks.begin(), tracks.end(), [](pugi::xml_node track) { return hostsAbleSetCuesPlugin(track); }))
        return GuideLaneKind::ableSetCues;
    for (pugi::xml_node track : tracks) {
        // A "+GUIDE" track without a drum rack is not settled here; it can still match by name in
        // the next loop.
        if (answersToName(track, "+GUIDE") && firstDescendantNamed(track, "DrumGroupDevice")) return GuideLaneKind::drumRack;
    }
    for (pugi::xml_node track : tracks) {
        // The first audio track with "guide" in its name decides alone: an empty "Guide" before a
        // filled "Guide 2" gives `audioEmpty`.
        if (XMLElement::isNamed(track, "AudioTrack") && contains(Text::lower(trackName(track)), "guide"))
            return trackHasClips(track) ? GuideLaneKind::audio : GuideLaneKind::audioEmpty;
    }
    return GuideLaneKind::none;
}

namespace {

/// Whether a project set with the file name of `setFile` lies outside a download, once its
/// folder is known to hold "Ableton Project Info" and `mayHoldStems` tells whether a
/// "MultiTracks" entry is there to be opened.
bool isOutsideDownload(const fs::path& setFile, bool mayHoldStems)
{
    // This file name alone marks the set as part of a download, whatever its folder holds.
    if (Text::lower(setFile.filename().string()) == "multitrack.als") return false;
    if (!mayHoldStems) return true;
    std::error_code ec;
    fs::directory_iterator entries(setFile.parent_path() / "MultiTracks", ec);
    // A folder that is missing or cannot be opened counts as one without stems.
    if (ec) return true;
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        // One audio file name directly in the folder is enough; subfolders are not searched and no
        // file is opened.
        if (isAudioFileName(entries->path().filename().string())) return false;
    }
    return true;
}

}  // namespace

bool isProjectSetOutsideDownload(const fs::path& setFile)
{
    std::error_code ec;
    // `symlink_status` does not follow links, so a link whose target is gone still counts as
    // present.
    if (!fs::exists(fs::symlink_status(setFile.parent_path() / "Ableton Project Info", ec))) return false;
    return isOutsideDownload(setFile, true);
}

// Answers from a folder listing the caller already has, and asks the disk only where letter case
// leaves doubt or stems must be looked for.
bool isProjectSetOutsideDownload(const fs::path& setFile, const std::vector<FolderListing::Entry>& setFolder)
{
    constexpr std::string_view projectInfo = "Ableton Project Info";
    if (!FolderListing::named(setFolder, projectInfo)) {
        // Listed only in another letter case: the disk tells whether it answers to this name.
        if (!FolderListing::holdsInAnyCase(setFolder, projectInfo)) return false;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(setFile.parent_path() / projectInfo, ec))) return false;
    }
    // A match in any letter case only permits the attempt; opening "MultiTracks" as spelled then
    // decides. With no such entry the disk is not touched.
    return isOutsideDownload(setFile, FolderListing::holdsInAnyCase(setFolder, "MultiTracks"));
}

std::string_view rawValue(GuideLaneKind kind)
{
    switch (kind) {
    case GuideLaneKind::none: return "none";
    case GuideLaneKind::audioEmpty: return "audioEmpty";
    case GuideLaneKind::audio: return "audio";
    case GuideLaneKind::drumRack: return "drumRack";
    case GuideLaneKind::ableSetCues: return "ableSetCues";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "none";
}

std::optional<GuideLaneKind> guideLaneKindFromRaw(std::string_view raw)
{
    // Searching through `rawValue` keeps the spellings in one place, but a new kind must also be
    // added to this list or its text will not read back. The match is case-sensitive.
    for (GuideLaneKind kind : {GuideLaneKind::none, GuideLaneKind::audioEmpty, GuideLaneKind::audio, GuideLaneKind::drumRack,
                               GuideLaneKind::ableSetCues}) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

pugi::xml_node requireTrack(pugi::xml_node liveSet, std::string_view name)
{
    pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        // The whole stored name must equal `name`, where `trackNamed` accepts whatever
        // `answersToName` does. A track without an effective name never matches, since an absent
        // value equals no text.
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") == name && answersToName(track, name)) return track;
    }
    // Throwing here means a returned node is never null, so callers need no check.
    throw BuildError::trackNotFound(std::string(name));
}

}  // namespace selvy::liveset
