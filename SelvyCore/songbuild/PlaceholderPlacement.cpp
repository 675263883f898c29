/*
 * Turns a folder of stems into the audio tracks of the song's group. Each kept file is copied to
 * the stem destination, and a clone of the group's first audio track receives its name, colour,
 * output, file reference and clip. Ordinary stems enter the set at once in file order, while click
 * and guide stems with a keep choice wait in a separate document and are inserted together at the
 * end. The group, its placeholders and the file list are examined before the folder is created or
 * a track removed, and Ids are renumbered once all tracks are in place.
 */
#include "songbuild/PlaceholderPlacement.h"

#include "audio/AudioKinds.h"
#include "audio/StemProbe.h"
#include "songbuild/BuildChecks.h"
#include "songbuild/FileNames.h"
#include "songbuild/StemPlacement.h"
#include "songbuild/TemplateAssets.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "importer/MultiTracksImporter.h"
#include "importer/SetElements.h"
#include "music/TempoSequence.h"
#include "library/SongLayout.h"
#include "liveset/ALSDocument.h"
#include "liveset/BuildError.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "songbuild/TrackGrafting.h"
#include "songbuild/detail/BuildHelpers.h"
#include "music/SteadyTempo.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::songbuild {

namespace {

using detail::kNoShift;
// Markers no further apart than this, in seconds, count as standing on one instant, so the slope
// in `fillClip` is not divided by almost nothing.
constexpr double kSameSecond = 0.000001;
// Used for stems that have no entry in `warpModes`.
constexpr int kDefaultWarpMode = 4;

enum class Role { ordinary, click, guide };

using detail::holds;
using detail::clampedColor;

// Expects a lower-cased name. An explicit keep choice outranks the on flags: with `clickKeep`
// unset and `clickOn` true "click 1" is dropped, but with `clickKeep` set to anything except
// `leaveOut` it stays. A name holding both words is settled by `clickKeep` when that is set.
bool keepFile(const std::string& lowerBase, const FolderStemPlacement& p)
{
    if (holds(lowerBase, "click") && p.clickKeep) return *p.clickKeep != StemKeep::leaveOut;
    if (holds(lowerBase, "guide") && p.guideKeep) return *p.guideKeep != StemKeep::leaveOut;
    return !((p.clickOn && holds(lowerBase, "click")) || (p.guideOn && holds(lowerBase, "guide")));
}

std::vector<std::string> keptStemFiles(const FolderStemPlacement& p)
{
    static const std::set<std::string, std::less<>> extensions(stemFolderExtensions().begin(), stemFolderExtensions().end());
    std::vector<std::string> names;
    // This order is also the order in which the stems are copied and the ordinary tracks inserted.
    for (FolderListing::Entry& entry : FolderListing::entries(p.sourceFolder, {.extensions = extensions, .order = FolderListing::Order::codePoint})) {
        if (keepFile(Text::lower(entry.path.stem().string()), p)) names.push_back(std::move(entry.name));
    }
    return names;
}

// Missing, unreadable and non-finite values all count as 0, so the count-in shift cannot write a
// NaN or infinity into the clip.
double numberAt(pugi::xml_node clip, std::string_view path)
{
    const std::optional<std::string> text = XMLElement::valueAtPath(clip, path);
    const std::optional<double> value = text ? music::parseNumber(*text) : std::nullopt;
    return value && std::isfinite(*value) ? *value : 0;
}

// A path the clip lacks is skipped; no element is created for it.
void setValue(pugi::xml_node element, std::string_view path, double value)
{
    if (pugi::xml_node target = XMLElement::elementAtPath(element, path)) XMLElement::setAttributeValue(target, "Value", music::xmlNumber(value));
}

/// Fills the track's clip from the file: warped to the markers, or playing the file from the
/// audio start at the song's tempo.
void fillClip(pugi::xml_node track, const std::string& clipName, int color, double duration, double rate, const std::string& base,
              const FolderStemPlacement& p)
{
    const double bpm = p.meta.bpm > 0 ? p.meta.bpm : 120;
    // One marker gives no pace between two points, so fewer than two means an unwarped clip.
    if (p.warpMarkers.size() < 2) {
        // Clamped to the file: an audio start of -1 gives 0, and 12 in a 10-second file gives 10,
        // hence a length of 0.
        const double start = std::min(duration, std::max(p.audioStartSec, 0.0));
        const double length = music::beatsAtTempo(duration - start, bpm, music::TempoRules::Rounding::Thousandth);
        MultiTracksImporter::fillAudioClip(track, clipName, color, length, duration, rate);
        if (start > 0) {
            const pugi::xml_node clip = track.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "AudioClip"); });
            // `start` is in seconds, unlike the clip length above, which is in beats.
            setValue(clip, "Loop/LoopStart", start);
            setValue(clip, "Loop/HiddenLoopStart", start);
        }
        return;
    }
    const auto& last = p.warpMarkers.back();
    const auto& before = p.warpMarkers[p.warpMarkers.size() - 2];
    // After the last marker the sample runs on at the pace of the last two, or at the song's
    // tempo when they stand on one second.
    const double tail = std::max(duration - last.seconds, 0.0);
    // With markers at 10 s / beat 20 and 12 s / beat 24 in a 15-second file, the tail is 3 s and
    // the end is 24 + 4 / 2 * 3 = beat 30. A last marker beyond the file's end leaves a tail of 0,
    // so the clip ends on that marker's beat.
    const double endBeat = std::fabs(last.seconds - before.seconds) > kSameSecond
                               ? last.beats + (last.beats - before.beats) / (last.seconds - before.seconds) * tail
                               : last.beats + music::beatsAtTempo(tail, bpm);
    const auto mode = p.warpModes.find(base);
    MultiTracksImporter::fillWarpedAudioClip(track, clipName, color, p.warpMarkers, mode != p.warpModes.end() ? mode->second : kDefaultWarpMode,
                                             endBeat, duration, rate);
}

// Moves the clip later without touching its loop values, so the same part of the sample plays. A
// clip from 0 to 116 with a count-in of 8 beats ends up at 8 to 124. A zero or negative count-in
// changes nothing.
void shiftByCountIn(pugi::xml_node track, music::BeatDuration countIn)
{
    if (!(countIn > music::BeatDuration())) return;
    // The clip's stored times are moved as the numbers they are.
    const double countInBeats = countIn.beats();
    const pugi::xml_node clip = track.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "AudioClip"); });
    if (!clip) return;
    const double start = numberAt(clip, "CurrentStart") + countInBeats;
    // The start is stored twice, as the clip's `Time` attribute and in `CurrentStart`, and both
    // must agree.
    XMLElement::setAttributeValue(clip, "Time", music::xmlNumber(start));
    setValue(clip, "CurrentStart", start);
    setValue(clip, "CurrentEnd", numberAt(clip, "CurrentEnd") + countInBeats);
}

}  // namespace

const std::set<std::string>& stemFolderExtensions()
{
    static const auto extensions = audio::extensionsFor<std::set<std::string>>(&audio::AudioKind::looseStem);
    return extensions;
}

void placeStemsWithPlaceholders(pugi::xml_node root, const FolderStemPlacement& p)
{
    const std::string shortName = LibraryConverter::shortName(p.meta, p.userLibrary);
    pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    pugi::xml_node group = XMLElement::firstChildNamed(tracks, "GroupTrack");
    if (!group) throw liveset::BuildError::trackNotFound("song group");
    const std::optional<std::string> groupId = XMLElement::attributeValue(group, "Id");
    std::vector<pugi::xml_node> placeholders;
    // A group without an Id leaves the list empty and ends in the throw below, which is why
    // `*groupId` can be read later without a test.
    if (groupId)
        for (pugi::xml_node track : XMLElement::childElements(tracks))
            if (isAudioTrackInGroup(track, *groupId)) placeholders.push_back(track);
    if (placeholders.empty()) throw liveset::BuildError::trackNotFound("group placeholder lane");

    // The prototype lives in its own document because the placeholder it comes from is removed
    // before the stems are placed.
    pugi::xml_document prototypeHolder;
    pugi::xml_node prototype = prototypeHolder.append_copy(placeholders.front());
    // A placeholder lane may be empty; it then borrows the clip template, so that `fillClip` has a
    // clip to fill.
    if (!prototype.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "AudioClip"); })) {
        const pugi::xml_node sample = prototype.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "Sample"); });
        if (pugi::xml_node events = XMLElement::elementAtPath(sample, "ArrangerAutomation/Events")) {
            try {
                events.append_copy(parseFragment(MultiTracksImporter::clipTemplate(), "ClipTemplate.xml")->document_element());
            } catch (const std::exception&) {
                // The prototype then places tracks without clips.
            }
        }
    }
    // The placeholders' colours have to be read before those tracks are removed.
    ColorPicker picker = makeColorPicker(existingTrackColors(placeholders));
    const std::vector<std::string> files = keptStemFiles(p);
    // Runs while the destination folder and the set's tracks are still unchanged, so a failure
    // here leaves both as they were.
    checkStems(p.sourceFolder, files);

    fs::create_directories(p.stemDestination);
    for (pugi::xml_node placeholder : placeholders) tracks.remove_child(placeholder);
    MultiTracksImporter::setTrackName(group, shortName);

    // Starts at the group, so the first ordinary stem lands directly below it and each later one
    // below its predecessor.
    pugi::xml_node lastOrdinary = group;
    std::vector<pugi::xml_node> placed;
    std::vector<std::pair<bool, pugi::xml_node>> setAside;
    // Keeps the set-aside tracks alive between iterations, since `work` is destroyed at the end of
    // each.
    pugi::xml_document asideHolder;
    for (const std::string& fileName : files) {
        const std::string base = MultiTracksImporter::withoutExtension(fileName);
        const std::string extension = fileName.size() > base.size() ? fileName.substr(base.size() + 1) : std::string();
        const std::string copiedName = stemFileName(base, " | ", shortName, extension);
        const fs::path destination = p.stemDestination / copiedName;
        copyStemIfChanged(p.sourceFolder / fileName, destination);
        std::error_code sizeError;
        // The error-code overload does not throw; when the size cannot be read, 0 is written into
        // the file reference.
        const uintmax_t size = fs::file_size(destination, sizeError);

        pugi::xml_document work;
        pugi::xml_node track = work.append_copy(prototype);
        if (pugi::xml_node groupRef = XMLElement::firstChildNamed(track, "TrackGroupId")) XMLElement::setAttributeValue(groupRef, "Value", *groupId);
        std::string name = base;
        if (const auto rename = p.trackRenames.find(base); rename != p.trackRenames.end() && !Text::trimHorizontal(rename->second).empty())
            name = Text::trimHorizontal(rename->second);
        // Added after the rename, so a renamed stem keeps the marker too. `noShift`, like the
        // rename, colour, mute and warp-mode choices, is looked up by the file's base name and not
        // by the track's new name.
        if (p.noShift.count(base)) name += kNoShift;
        MultiTracksImporter::setTrackName(track, name);
        const auto chosen = p.trackColors.find(base);
        const int color = chosen != p.trackColors.end() ? clampedColor(chosen->second) : picker(base);
        if (pugi::xml_node colorNode = XMLElement::firstChildNamed(track, "Color"))
            XMLElement::setAttributeValue(colorNode, "Value", std::to_string(color));

        const std::string lowerBase = Text::lower(base);
        // The word alone is not enough: "click" without a `clickKeep` choice remains an ordinary
        // stem in the group. Click is tested first, so it wins for a name holding both words when
        // both choices are set.
        const Role role = holds(lowerBase, "click") && p.clickKeep   ? Role::click
                          : holds(lowerBase, "guide") && p.guideKeep ? Role::guide
                                                                     : Role::ordinary;
        setAudioOutput(track, role == Role::click ? p.clickOutput : role == Role::guide ? p.guideOutput : AudioOutput::groupTrack());
        if (role != Role::ordinary) {
            const StemKeep keep = role == Role::click ? *p.clickKeep : *p.guideKeep;
            // Only a colour chosen for this stem is passed on; one from the picker is not.
            const std::optional<int> kept = chosen != p.trackColors.end() ? std::optional<int>(clampedColor(chosen->second)) : std::nullopt;
            liveset::setTrackColor(track, kept, keep == StemKeep::muted);
        } else if (p.mutedStems.count(base)) {
            if (pugi::xml_node speaker = XMLElement::elementAtPath(track, "DeviceChain/Mixer/Speaker/Manual"))
                XMLElement::setAttributeValue(speaker, "Value", "false");
        }
        MultiTracksImporter::setFileRefs(track, SongLayout::relativePath(copiedName), destination.string(),
                                         sizeError ? 0 : static_cast<int64_t>(size), "1");
        // A file that cannot be probed gets duration 0 and a rate of 44100, and its track is still
        // placed.
        const std::optional<StemProbe::Info> info = StemProbe::info(destination);
        fillClip(track, base + " | " + shortName, color, info ? info->duration : 0, info ? info->sampleRate : 44100, base, p);
        // Has to follow `fillClip`, because it adds to the times already in the clip.
        shiftByCountIn(track, p.countIn);

        if (role == Role::ordinary) {
            // The returned node is the copy inside the set; that one, not `track`, must be
            // collected for the renumbering.
            lastOrdinary = tracks.insert_copy_after(track, lastOrdinary);
            placed.push_back(lastOrdinary);
        } else {
            setAside.emplace_back(role == Role::click, asideHolder.append_copy(track));
        }
    }
    const std::vector<pugi::xml_node> controls = liveset::insertTracksAfter(setAside, tracks, group);
    placed.insert(placed.end(), controls.begin(), controls.end());
    // All these tracks are clones of one prototype and share its Ids until this call.
    MultiTracksImporter::renumberIds(placed, root);
    rebaseTemplateSampleRefs(root);
}

}  // namespace selvy::songbuild
