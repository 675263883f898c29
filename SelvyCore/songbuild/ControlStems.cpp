/*
 * Finds, reports and changes the click, guide and playback stem tracks of a set directly in the
 * caller's XML tree. Tracks are told apart by name alone: a click-or-guide test picks the control
 * stems, and mutes and colours are matched by base name. Reading and writing share one notion of
 * muted, the speaker value "false", so a state that was read can be applied again. A choice for a
 * control stem goes to the existing tracks of its kind first; a new track is copied from a
 * playback stem only when there are none and a file was given.
 */
#include "songbuild/ControlStems.h"

#include "songbuild/detail/ClipModels.h"
#include "foundation/FileNames.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "importer/AudioClipWriters.h"
#include "importer/SetElements.h"
#include "library/SongLayout.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "songbuild/TrackGrafting.h"
#include "songbuild/detail/BuildHelpers.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::songbuild {

namespace {

using detail::kNoShift;
// Runs opposite to the `muted` flags here: "false" is a muted track, "true" a playing one.
constexpr std::string_view kSpeaker = "DeviceChain/Mixer/Speaker/Manual";

using detail::tracksOf;

// "Kick [noshift]" gives "Kick". The mute and colour maps are searched with this result, so a key
// that still holds the suffix matches no track.
std::string baseName(const std::string& name)
{
    const size_t at = name.find(kNoShift);
    return at == std::string::npos ? name : name.substr(0, at);
}

// A track without the speaker element counts as playing.
bool isMuted(pugi::xml_node track) { return XMLElement::valueAtPath(track, kSpeaker) == "false"; }

// A missing group id is read as "-1", which stands for no group.
bool inGroup(pugi::xml_node track) { return XMLElement::valueAtPath(track, "TrackGroupId").value_or("-1") != "-1"; }

// Settles the kind only for names that already passed the click-or-guide test; there, a name
// without "click" is a guide.
bool holdsClick(const std::string& name) { return Text::lower(name).find("click") != std::string::npos; }

/// Sets the speaker to `value` when the track has one that differs; true when it changed.
bool setSpeaker(pugi::xml_node track, std::string_view value)
{
    const pugi::xml_node speaker = XMLElement::elementAtPath(track, kSpeaker);
    if (!speaker || XMLElement::attributeValue(speaker, "Value") == value) return false;
    XMLElement::setAttributeValue(speaker, "Value", value);
    return true;
}

/// The name a stem file gives its track: the base name up to " | ", trimmed.
std::string stemNameOfFile(const fs::path& file)
{
    // "Guide | Song.wav" gives "Guide". Without the separator `find` returns npos and `substr`
    // keeps the whole base name.
    const std::string stem = file.stem().string();
    return Text::trimHorizontal(std::string_view(stem).substr(0, stem.find(" | ")));
}

std::vector<fs::path> stemFolderFiles(const fs::path& setFile)
{
    std::vector<fs::path> files = FolderListing::paths(SongLayout::stemsDir(setFile), {.order = FolderListing::Order::codePoint});
    // Live writes .asd analysis files beside the audio; one named "Click.wav.asd" would otherwise
    // pass the name test as a stem.
    std::erase_if(files, [](const fs::path& file) { return FileNames::lowerExtension(file) == "asd"; });
    // By base name first, so "Click.wav" comes before "Click 2.wav" as the names read; one
    // base name's files stay in code-point order of their whole names.
    std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.stem().string() < b.stem().string(); });
    return files;
}

/// Adds a track for the stem file to the first group, modelled on its first playback stem
/// with audio clips. False, with nothing changed, when there is no such group or model.
bool addControlStem(pugi::xml_node root, pugi::xml_node tracks, const fs::path& setFile, bool click, StemKeep keep,
                    const fs::path& stemFile, const AudioOutput& output)
{
    const pugi::xml_node group = XMLElement::firstChildNamed(tracks, "GroupTrack");
    const std::optional<std::string> groupId = XMLElement::attributeValue(group, "Id");
    if (!groupId) return false;
    pugi::xml_node model;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "AudioTrack")) {
        if (XMLElement::valueAtPath(track, "TrackGroupId") != *groupId) continue;
        const std::optional<std::string> name = ALSMerger::effectiveName(track);
        if (name && ALSMerger::isClickOrGuideName(*name)) continue;
        // The copy plays the new file through the model's clips, so a track without clips cannot
        // serve as the model.
        if (!XMLElement::descendantsNamed(track, "AudioClip").empty()) {
            model = track;
            break;
        }
    }
    if (!model) return false;

    // The track list is flat and membership lies in TrackGroupId, which the copy takes over from
    // the model. Directly behind the group's own element it becomes the group's first track.
    pugi::xml_node copy = tracks.insert_copy_after(model, group);
    // controlStemTracks finds the track by this name on later calls.
    MultiTracksImporter::setTrackName(copy, stemNameOfFile(stemFile));
    // On failure `file_size` returns the largest uintmax_t, so the error code, not the value,
    // decides that 0 is stored.
    std::error_code sizeError;
    const uintmax_t size = fs::file_size(stemFile, sizeError);
    std::error_code pathError;
    const fs::path absoluteFile = fs::absolute(stemFile, pathError).lexically_normal();
    const fs::path setFolder = fs::absolute(setFile, pathError).lexically_normal().parent_path();
    MultiTracksImporter::setFileRefs(copy, SongLayout::relativePathFrom(setFolder.string(), absoluteFile.string()),
                                     absoluteFile.string(), sizeError ? 0 : static_cast<int64_t>(size), "1");
    // Clips take the file's whole base name, including what follows " | "; only the track name is
    // shortened.
    for (pugi::xml_node clip : XMLElement::descendantsNamed(copy, "AudioClip"))
        detail::setValueIfPresent(clip, "Name", stemFile.stem().string());
    setAudioOutput(copy, output);
    // The copy inherits the model's speaker, which may be muted, so it is switched on first.
    // `keep` takes effect only through the last argument of the next call.
    detail::setValueIfPresent(copy, kSpeaker, "true");
    liveset::setTrackColor(copy, std::nullopt, keep == StemKeep::muted);
    // Until this runs, the copy repeats the ids of its model.
    MultiTracksImporter::renumberIds({copy}, root);

    if (!click) {
        // A group that begins with its click keeps it first: click, then guide.
        for (const ControlStemTrack& stem : controlStemTracks(root)) {
            if (!stem.isClick) continue;
            // With group, new guide, click, drums, the click moves up to give group, click, guide,
            // drums. Only the first click track is considered, and one in another group or already
            // ahead of the guide stays put. A new click needs no move, since it is inserted at the
            // top.
            const bool after = *XMLElement::indexOfChild(tracks, stem.track) > *XMLElement::indexOfChild(tracks, copy);
            if (after && XMLElement::valueAtPath(stem.track, "TrackGroupId") == *groupId) tracks.insert_move_before(stem.track, copy);
            break;
        }
    }
    return true;
}

}  // namespace

std::vector<ControlStemTrack> controlStemTracks(pugi::xml_node root)
{
    std::vector<ControlStemTrack> stems;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracksOf(root), "AudioTrack")) {
        const std::optional<std::string> name = ALSMerger::effectiveName(track);
        if (!name || !ALSMerger::isClickOrGuideName(*name)) continue;
        // The nodes are handles into the caller's tree, not copies, so one must not be used after
        // its track is removed.
        stems.push_back({track, *name, holdsClick(*name)});
    }
    return stems;
}

std::vector<ControlStemState> controlStemStates(pugi::xml_node root, const fs::path& setFile)
{
    std::vector<ControlStemState> states;
    for (const ControlStemTrack& stem : controlStemTracks(root)) {
        const std::optional<std::string> colorText = XMLElement::valueAtPath(stem.track, "Color");
        // A missing or unreadable colour is reported as 69.
        const std::optional<int64_t> color = colorText ? music::parseInteger(*colorText) : std::nullopt;
        states.push_back({stem.name, stem.isClick, true, isMuted(stem.track), std::nullopt, color.value_or(69)});
    }
    for (const fs::path& file : stemFolderFiles(setFile)) {
        const std::string name = stemNameOfFile(file);
        if (!ALSMerger::isClickOrGuideName(name)) continue;
        const bool click = holdsClick(name);
        // Matches by kind, not by name, and stops at the first state of that kind. With
        // "Click.wav" and "Click 2.wav", the first file fills the state or creates it, and the
        // second finds the file set and is dropped.
        const auto same = std::find_if(states.begin(), states.end(), [&](const ControlStemState& s) { return s.click == click; });
        if (same == states.end())
            states.push_back({name, click, false, false, file, 69});
        else if (!same->file)
            same->file = file;
    }
    return states;
}

std::set<std::string> mutedStemNames(pugi::xml_node root)
{
    std::set<std::string> names;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracksOf(root), "AudioTrack")) {
        const std::optional<std::string> name = ALSMerger::effectiveName(track);
        if (!name || !inGroup(track) || ALSMerger::isClickOrGuideName(*name) || !isMuted(track)) continue;
        // Tracks that share a base name give one entry, so muting by that entry later reaches them
        // all, including any that were playing.
        names.insert(baseName(*name));
    }
    return names;
}

int applyStemMutes(pugi::xml_node root, const std::map<std::string, bool>& muted)
{
    int changed = 0;
    if (muted.empty()) return changed;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracksOf(root), "AudioTrack")) {
        // Unlike mutedStemNames, this asks for neither a group nor a playback stem: a click track
        // whose base name is in the map is switched too.
        const auto wanted = muted.find(baseName(ALSMerger::effectiveName(track).value_or("")));
        if (wanted != muted.end() && setSpeaker(track, wanted->second ? "false" : "true")) ++changed;
    }
    return changed;
}

int applyStemColors(pugi::xml_node root, const std::map<std::string, int64_t>& colors)
{
    int changed = 0;
    if (colors.empty()) return changed;
    for (pugi::xml_node track : XMLElement::childrenNamed(tracksOf(root), "AudioTrack")) {
        const auto wanted = colors.find(baseName(ALSMerger::effectiveName(track).value_or("")));
        if (wanted == colors.end()) continue;
        // Clamped before the comparison: 75 becomes 69, so a track already at 69 is not counted as
        // changed. Such a track is skipped whole, and its clips keep their own colours.
        const std::string value = std::to_string(std::clamp<int64_t>(wanted->second, 0, 69));
        if (XMLElement::valueAtPath(track, "Color") == value) continue;
        detail::setValueIfPresent(track, "Color", value);
        for (pugi::xml_node clip : XMLElement::descendantsNamed(track, "AudioClip")) detail::setValueIfPresent(clip, "Color", value);
        ++changed;
    }
    return changed;
}

bool applyControlStemKeep(pugi::xml_node root, const fs::path& setFile, bool click, StemKeep keep,
                          const std::optional<fs::path>& stemFile, const AudioOutput& output)
{
    pugi::xml_node tracks = tracksOf(root);
    if (!tracks) return false;
    std::vector<pugi::xml_node> ofKind;
    for (const ControlStemTrack& stem : controlStemTracks(root))
        if (stem.isClick == click) ofKind.push_back(stem.track);

    // Returns before `stemFile` is looked at, so leaving a stem out cannot add one.
    if (keep == StemKeep::leaveOut) {
        for (pugi::xml_node track : ofKind) tracks.remove_child(track);
        return !ofKind.empty();
    }
    if (!ofKind.empty()) {
        bool changed = false;
        // `|=` still calls setSpeaker after a change, where a short-circuiting `||` would leave
        // the remaining tracks as they were.
        for (pugi::xml_node track : ofKind) changed |= setSpeaker(track, keep == StemKeep::muted ? "false" : "true");
        return changed;
    }
    // Reached only without a track of this kind; existing tracks keep their routing, as `output`
    // is used only for a new one.
    if (!stemFile) return false;
    return addControlStem(root, tracks, setFile, click, keep, *stemFile, output);
}

}  // namespace selvy::songbuild
