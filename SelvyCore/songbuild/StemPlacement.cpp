/*
 * Turns a download's stem files into audio tracks of a song's set. copyStemsAhead may copy files
 * while a build does other work; placeStems waits for it, clones a model track for every stem it
 * places, fills in name, colour, output, file reference and clip, and renumbers the Ids at the
 * end. Both build the target path with stemCopy and copy through copyStemIfChanged, so a copy made
 * ahead is recognised instead of made twice. The model and the used colours come from the group's
 * placeholder lanes and must be taken before those lanes are removed.
 */
#include "songbuild/StemPlacement.h"

#include "songbuild/BuildChecks.h"
#include "songbuild/FileNames.h"
#include "foundation/FileError.h"
#include "songbuild/TemplateAssets.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"
#include "audio/StemProbe.h"
#include "importer/AudioClipWriters.h"
#include "importer/MultiTracksImporter.h"
#include "importer/SetElements.h"
#include "importer/StemNames.h"
#include "library/SongLayout.h"
#include "liveset/ALSDocument.h"
#include "liveset/BuildError.h"
#include "music/SetNumbers.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/MeterAutomation.h"
#include "racks/TimingChecks.h"
#include "songbuild/TrackGrafting.h"
#include "songbuild/detail/BuildHelpers.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace fs = std::filesystem;

namespace selvy::songbuild {

namespace {

using detail::kNoShift;

// ordinary and topLevel tracks are copied straight into the set; an inGroup track waits in a
// holder document until the stem loop has ended.
enum class Placement { none, ordinary, inGroup, topLevel };

/// The download set's tempo events as (time, bpm): the master (or main) track's first `Tempo`.
std::vector<TempoMap::Point> downloadTempoEvents(pugi::xml_node liveSet)
{
    pugi::xml_node master = liveSet.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "MasterTrack"); });
    if (!master) master = liveSet.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "MainTrack"); });
    const pugi::xml_node tempo = master.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "Tempo"); });
    std::vector<TempoMap::Point> events;
    for (pugi::xml_node event : XMLElement::descendantsNamed(tempo, "FloatEvent")) {
        const std::optional<double> time = music::parseNumber(event.attribute("Time").value());
        const std::optional<double> value = music::parseNumber(event.attribute("Value").value());
        // An event whose time or value does not parse, or is infinite or NaN, is dropped. Without
        // a tempo node the list stays empty, and the beat calculation then has the song's meta
        // alone to go by.
        if (time && value && std::isfinite(*time) && std::isfinite(*value)) events.push_back({*time, *value});
    }
    return events;
}

using detail::holds;
using detail::clampedColor;

/// The model every stem track is copied from: the placeholder lane, with the built-in clip
/// template when it has no audio clip of its own.
pugi::xml_node makeModel(pugi::xml_document& holder, pugi::xml_node placeholder)
{
    // The copy lives in the holder document, so it stays valid after placeStems removes the
    // placeholder lane from the set. The holder has to outlive every use of the model.
    pugi::xml_node model = holder.append_copy(placeholder);
    if (!model.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "AudioClip"); })) {
        const pugi::xml_node sample = model.find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "Sample"); });
        if (pugi::xml_node events = XMLElement::elementAtPath(sample, "ArrangerAutomation/Events")) {
            try {
                const auto clip = parseFragment(MultiTracksImporter::clipTemplate(), "ClipTemplate.xml");
                events.append_copy(clip->document_element());
            } catch (const std::exception&) {
                // Without a clip the track is still placed; fillAudioClip then finds nothing.
            }
        }
    }
    return model;
}

// Renames and the no-shift set are both looked up by the stem's base name, not by the new name.
// For base "Bass", renamed to " Low " and listed in noShift, the track is called "Low [noshift]";
// a rename of blanks alone keeps "Bass".
std::string trackNameFor(const std::string& base, const StemPlacement& p)
{
    std::string name = base;
    if (const auto rename = p.trackRenames.find(base); rename != p.trackRenames.end()) {
        const std::string trimmed = Text::trimHorizontal(rename->second);
        if (!trimmed.empty()) name = trimmed;
    }
    if (p.noShift.count(base)) name += kNoShift;
    return name;
}

}  // namespace

bool copyStemIfChanged(const fs::path& source, const fs::path& destination)
{
    std::error_code error;
    if (!fs::is_regular_file(source, error)) return fs::exists(destination, error);
    const uintmax_t sourceSize = fs::file_size(source, error);
    if (!error && fs::exists(destination)) {
        std::error_code sizeError, timeError;
        const bool sameSize = fs::file_size(destination, sizeError) == sourceSize && !sizeError;
        // Equal times count as up to date. If either time cannot be read, timeError makes this
        // false and the stem is copied again.
        const bool notOlder = fs::last_write_time(destination, timeError) >= fs::last_write_time(source, timeError) && !timeError;
        if (sameSize && notOlder) return true;
    }
    // A stem changed since the last build replaces its old copy; the copy goes through a
    // temporary file so a failure never leaves a truncated stem behind.
    // A short name of its own: the stem's name may already be as long as a name can be.
    const fs::path temporary = destination.parent_path() / (".stem-" + Uuid::random().text() + ".tmp");
    // The temporary file lies in the destination's own folder, so the rename stays on one file
    // system and swaps the whole file in at once. The rename runs only after a complete copy.
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(temporary, destination, error);
    if (error) {
        // A stem that cannot be copied (a full disk, a folder that cannot be written) must not
        // leave a set naming a file that is not there, or an old copy of a changed stem.
        std::error_code ignored;
        // The clean-up reports into its own error code, because error still holds the reason the
        // message below quotes.
        fs::remove(temporary, ignored);
        throw FileError(destination, "The stem \"" + source.filename().string() + "\" could not be copied to \"" +
                                         destination.parent_path().string() + "\": " + error.message() +
                                         ". Make room on that disk (or fix its permissions) and build again.");
    }
    return true;
}

namespace {

/// The download's stem files in the order its set plays them, then the rest by name.
std::vector<std::string> downloadStems(const SetView& download) { return MultiTracksImporter::stemFilesInSetOrder(download, "MultiTracks"); }

/// Where a stem is copied: "<base> - <short name>.<ext>" in the song's stem folder.
fs::path stemCopy(const StemPlacement& p, const std::string& shortName, const std::string& fileName)
{
    const std::string base = MultiTracksImporter::withoutExtension(fileName);
    // For "Bass.wav" with base "Bass" the name has 8 characters and the base 4, so the text from
    // index 5, "wav", is the extension. A name without an extension is as long as its base and
    // gives an empty one.
    const std::string extension = fileName.size() > base.size() ? fileName.substr(base.size() + 1) : std::string();
    return p.stemDestination / stemFileName(base, " - ", shortName, extension);
}

}  // namespace

void copyStemsAhead(const StemPlacement& p, const std::function<bool()>& stop)
{
    try {
        // When no open set is handed in, opened owns the one read here and download is a view of
        // it, so opened is declared first and lives as long as the view is used.
        std::optional<OpenSet> opened;
        if (!p.download) opened.emplace(OpenSet::open(p.downloadSet));
        const SetView download = p.download ? *p.download : opened->view();
        const std::vector<std::string> stems = downloadStems(download);
        const fs::path sourceFolder = download.file().parent_path() / "MultiTracks";
        checkStems(sourceFolder, stems);
        fs::create_directories(p.stemDestination);
        const std::string shortName = LibraryConverter::shortName(p.meta, p.userLibrary);
        for (const std::string& fileName : stems) {
            if (stop && stop()) return;
            // Only new copies are made ahead: a copy already there belongs to the song's
            // current set until the build that changes it has come as far as placing.
            const fs::path destination = stemCopy(p, shortName, fileName);
            std::error_code error;
            if (!fs::exists(destination, error) && !error) copyStemIfChanged(sourceFolder / fileName, destination);
        }
    } catch (const std::exception&) {
        // Placing the stems copies what is missing and reports what fails.
    }
}

void placeStems(pugi::xml_node root, const StemPlacement& p)
{
    // A default-constructed future is not valid and must not be waited on. Waiting also keeps the
    // two copy runs from writing the same destination at once.
    if (p.copiedAhead.valid()) p.copiedAhead.wait();
    const std::string shortName = LibraryConverter::shortName(p.meta, p.userLibrary);

    pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    pugi::xml_node group = XMLElement::firstChildNamed(tracks, "GroupTrack");
    const std::optional<std::string> groupId = XMLElement::attributeValue(group, "Id");
    if (!groupId) throw liveset::BuildError::trackNotFound("song group");
    std::vector<pugi::xml_node> members;
    for (pugi::xml_node track : XMLElement::childElements(tracks))
        if (isAudioTrackInGroup(track, *groupId)) members.push_back(track);
    if (members.empty()) throw liveset::BuildError::trackNotFound("group placeholder lane");

    pugi::xml_document modelHolder;
    const pugi::xml_node model = makeModel(modelHolder, members.front());
    ColorPicker picker = makeColorPicker(existingTrackColors(members));

    std::optional<OpenSet> opened;
    if (!p.download) opened.emplace(OpenSet::open(p.downloadSet));
    const SetView download = p.download ? *p.download : opened->view();
    const std::vector<TempoMap::Point> tempoEvents = downloadTempoEvents(download.liveSet());
    const std::vector<std::string> stems = downloadStems(download);
    const fs::path sourceFolder = download.file().parent_path() / "MultiTracks";
    checkStems(sourceFolder, stems);
    fs::create_directories(p.stemDestination);

    // Up to here the tree is unchanged, so a missing group, an unreadable download or a stem
    // refused by checkStems leaves the set as it was. The lanes can go now because the model and
    // the colour picker have already taken what they need from them.
    for (pugi::xml_node member : members) tracks.remove_child(member);
    MultiTracksImporter::setTrackName(group, shortName);

    std::map<std::string, int, std::less<>> chosenColors;
    for (const auto& [name, color] : p.trackColors) chosenColors[name] = clampedColor(color);

    // Starts at the group so the first playback stem lands directly after it; each later one goes
    // after its predecessor, which keeps the download's order.
    pugi::xml_node lastOrdinary = group;
    std::vector<pugi::xml_node> placed;
    std::vector<std::pair<bool, pugi::xml_node>> controlList;
    pugi::xml_document controlHolder;

    for (const std::string& fileName : stems) {
        const std::string base = MultiTracksImporter::withoutExtension(fileName);
        const fs::path source = sourceFolder / fileName;
        const fs::path destination = stemCopy(p, shortName, fileName);
        const std::string newName = destination.filename().string();
        copyStemIfChanged(source, destination);
        std::error_code sizeError;
        const uintmax_t size = fs::file_size(source, sizeError);

        const ControlStemKind kind = controlStemKind(fileName);
        const std::string lowerBase = Text::lower(base);
        Placement placement = Placement::ordinary;
        AudioOutput output = AudioOutput::groupTrack();
        std::optional<StemKeep> choice;
        if (kind.click || kind.guide) {
            // A name holding both words counts as click. "Click Guide" therefore follows clickKeep
            // and clickOutput, but without a choice it is also wanted when just the guide is
            // missing: clickStemWanted false and guideStemWanted true still give a top-level
            // track.
            const bool clickName = holds(lowerBase, "click");
            choice = clickName ? p.clickKeep : p.guideKeep;
            output = clickName ? p.clickOutput : p.guideOutput;
            if (choice) {
                placement = *choice == StemKeep::leaveOut ? Placement::none : Placement::inGroup;
            } else if (clickName) {
                const bool wanted = p.clickStemWanted || (holds(lowerBase, "guide") && p.guideStemWanted);
                placement = wanted ? Placement::topLevel : Placement::none;
                output = p.clickOutput;
            } else {
                placement = p.guideStemWanted ? Placement::topLevel : Placement::none;
            }
        }
        // Skips the track alone: the stem's file has already been copied into the song's folder by
        // this point.
        if (placement == Placement::none) continue;

        // Each stem's track is copied once, straight to where it goes, and filled there.
        pugi::xml_node track;
        switch (placement) {
        case Placement::ordinary: track = tracks.insert_copy_after(model, lastOrdinary); break;
        case Placement::inGroup: track = controlHolder.append_copy(model); break;
        case Placement::topLevel: track = tracks.insert_copy_before(model, group); break;
        case Placement::none: break;
        }
        // The model carries the placeholder's group reference, so a track placed above the group
        // has to be detached with "-1".
        if (pugi::xml_node groupRef = XMLElement::firstChildNamed(track, "TrackGroupId"))
            XMLElement::setAttributeValue(groupRef, "Value", placement == Placement::topLevel ? "-1" : *groupId);
        MultiTracksImporter::setTrackName(track, trackNameFor(base, p));
        const auto chosen = p.trackColors.find(base);
        const int color = chosen != p.trackColors.end() ? clampedColor(chosen->second) : picker(base);
        if (pugi::xml_node colorNode = XMLElement::firstChildNamed(track, "Color"))
            XMLElement::setAttributeValue(colorNode, "Value", std::to_string(color));
        setAudioOutput(track, output);
        MultiTracksImporter::setFileRefs(track, SongLayout::relativePath(newName), destination.string(),
                                         sizeError ? 0 : static_cast<int64_t>(size), "1");
        // A stem that cannot be probed is still placed, with a duration of 0 and a rate of 44100.
        const std::optional<StemProbe::Info> info = StemProbe::info(source);
        const double duration = info ? info->duration : 0;
        const double rate = info ? info->sampleRate : 44100;
        MultiTracksImporter::fillAudioClip(track, base + " - " + shortName, color, racks::beatsForSeconds(tempoEvents, p.meta, duration),
                                           duration, rate);

        switch (placement) {
        case Placement::ordinary: {
            // mutedStems applies to playback stems; a click or guide kept in the group is muted
            // through its StemKeep choice instead.
            if (p.mutedStems.count(base))
                if (pugi::xml_node speaker = XMLElement::elementAtPath(track, "DeviceChain/Mixer/Speaker/Manual"))
                    XMLElement::setAttributeValue(speaker, "Value", "false");
            lastOrdinary = track;
            placed.push_back(track);
            break;
        }
        case Placement::inGroup: {
            // Passes on a colour the user chose, not one from the picker. Dereferencing choice is
            // valid here because inGroup is set only when a choice exists.
            const std::optional<int> kept = chosen != p.trackColors.end() ? std::optional<int>(clampedColor(chosen->second)) : std::nullopt;
            liveset::setTrackColor(track, kept, *choice == StemKeep::muted);
            controlList.emplace_back(holds(lowerBase, "click"), track);
            break;
        }
        case Placement::topLevel: placed.push_back(track); break;
        case Placement::none: break;
        }
    }

    // The returned nodes are the ones in the set, while controlList refers to copies in the
    // holder. placed needs the former for the name check and the renumbering below.
    const std::vector<pugi::xml_node> inGroup = liveset::insertTracksAfter(controlList, tracks, group);
    placed.insert(placed.end(), inGroup.begin(), inGroup.end());

    const std::map<std::string, int, std::less<>> noChosen = chosenColors;
    // Runs after the kept stems have joined placed, so a click kept in the group prevents an empty
    // "Click". If the user left the click out while clickStemWanted is true, the empty track is
    // added. Inserting right before the group in this order gives Click, Guide, group when both
    // are added.
    for (const auto& [wanted, isClick, name] : {std::tuple{p.clickStemWanted, true, "Click"}, std::tuple{p.guideStemWanted, false, "Guide"}}) {
        if (!wanted || hasTrackNamedLike(isClick, placed)) continue;
        const auto empty = prepareStemTrack(name, isClick ? p.clickOutput : p.guideOutput, model, noChosen, picker);
        placed.push_back(tracks.insert_copy_before(empty->document_element(), group));
    }

    // Comes after the last insertion because the tracks cloned from one model share its Ids until
    // they are renumbered.
    MultiTracksImporter::renumberIds(placed, root ? root : tracks);
    rebaseTemplateSampleRefs(root);
}

}  // namespace selvy::songbuild
