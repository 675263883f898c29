/*
 * Carries recordings of cues without a palette pad from one set of racks to the next. One half
 * follows each cue clip to its pad and the pad's sample, and can copy those samples into the set's
 * custom cues folder; the other half looks a recording up by cue and points a free pad at it. The
 * recordings have to be collected before the racks are replaced, because the old pads are the link
 * to the files. Folder lookups go by upper-cased file stem, so letter case does not matter there.
 */
#include "songcard/detail/CueRecordings.h"

#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "liveset/SetSelections.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"
#include "racks/CueKeys.h"
#include "racks/GuideCueClips.h"
#include "racks/GuideLanes.h"
#include "racks/AbleSetCuesRecordings.h"
#include "racks/PadSamples.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

namespace selvy::songcard::detail {

namespace X = XMLElement;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string>& guideLanePrefixes()
{
    // The order counts: it decides the lane order, and with it which clip of a cue is met first.
    static const std::vector<std::string> prefixes = {"+GUIDE", "+LOOPGUIDE", "+JUMPGUIDE"};
    return prefixes;
}

/// The guide lanes that hold a Drum Rack, each once, in prefix then document order.
std::vector<pugi::xml_node> rackLanes(pugi::xml_node root)
{
    std::vector<pugi::xml_node> lanes;
    // Guards against listing a track twice when it matches more than one prefix. The set orders
    // nodes by their internal pointers, so the vector is what keeps the document order.
    std::set<pugi::xml_node> seen;
    for (const std::string& prefix : guideLanePrefixes())
        for (pugi::xml_node track : liveset::tracksWithPrefix(root, prefix))
            if (!X::descendantsNamed(track, "DrumBranch").empty() && seen.insert(track).second) lanes.push_back(track);
    return lanes;
}

std::vector<pugi::xml_node> arrangementClips(pugi::xml_node track)
{
    std::vector<pugi::xml_node> clips;
    for (pugi::xml_node child : X::childElements(X::arrangerEvents(track)))
        if (liveset::isClipElement(child)) clips.push_back(child);
    return clips;
}

// A clip without a name gives an empty text, which the callers skip.
std::string clipCue(pugi::xml_node clip)
{
    return Text::trimHorizontal(X::valueAtPath(clip, "Name").value_or(""));
}

/// Upper-cased file stem → file, over the visible audio files of the folder (Finder order,
/// the first of a stem wins).
std::map<std::string, fs::path> recordingsByStem(const fs::path& folder)
{
    std::map<std::string, fs::path> byStem;
    for (const FolderListing::Entry& file : FolderListing::entries(folder, {.kinds = FolderListing::Kinds::files})) {
        // "Solo.wav" and "solo.aif" share the key "SOLO"; `emplace` leaves the first one in place.
        if (GuidePack::isOwnRecordingFileName(file.name)) byStem.emplace(Text::upper(file.path.stem().string()), file.path);
    }
    return byStem;
}

}  // namespace

std::vector<CustomCueRecording> customCueRecordings(pugi::xml_node root, const fs::path& appFolder)
{
    std::vector<CustomCueRecording> recordings;
    std::set<std::string> seen;
    for (pugi::xml_node lane : rackLanes(root)) {
        std::map<int64_t, pugi::xml_node> padsByNote;
        // When two pads answer the same note, `emplace` keeps the first in document order.
        for (pugi::xml_node pad : X::descendantsNamed(lane, "DrumBranch"))
            if (const auto note = racks::padNote(pad)) padsByNote.emplace(*note, pad);
        for (pugi::xml_node clip : arrangementClips(lane)) {
            const std::string cue = clipCue(clip);
            if (cue.empty() || racks::hasGuidePad(cue) || seen.count(Text::upper(cue))) continue;
            const auto note = racks::clipNoteKey(clip);
            // A clip without a note key ends up like one whose note has no pad: it is skipped.
            const auto pad = note ? padsByNote.find(*note) : padsByNote.end();
            if (pad == padsByNote.end()) continue;
            const auto path = racks::drumBranchSamplePath(pad->second);
            if (!path || path->empty()) continue;
            std::error_code ec;
            // The overload with an error code reports an unreachable path as no file instead of
            // throwing.
            if (!fs::is_regular_file(*path, ec) || PathName::isContained(appFolder, *path)) continue;
            // A cue is marked only once its recording is accepted, so a clip whose pad has no
            // usable sample does not keep a later clip of the same cue from supplying one.
            seen.insert(Text::upper(cue));
            recordings.push_back({cue, fs::path(*path)});
        }
    }
    return recordings;
}

int storeCustomCueRecordings(const std::vector<CustomCueRecording>& recordings, const fs::path& setFolder)
{
    if (recordings.empty()) return 0;
    const fs::path folder = racks::customCuesFolder(setFolder);
    std::map<std::string, fs::path> present = recordingsByStem(folder);
    int copied = 0;
    for (const CustomCueRecording& recording : recordings) {
        const std::string stem = racks::cueVoiceFileStem(recording.cue);
        // `present` also grows with each copy below, so of two cues with the same stem only the
        // first is copied.
        if (stem.empty() || present.count(Text::upper(stem))) continue;
        std::string extension = recording.file.extension().string();
        if (extension.empty()) extension = ".wav";
        const std::string fileName = stem + extension;
        if (!PathName::isValidComponent(fileName)) continue;
        std::error_code ec;
        fs::create_directories(folder, ec);
        // Only the error code tells failure, since `create_directories` also returns false when
        // the folder already exists. Without the folder no later copy could succeed, so the loop
        // ends here.
        if (ec) return copied;
        const fs::path target = folder / fileName;
        if (!PathName::isContained(folder, target)) continue;
        // With `skip_existing` an existing target gives false without an error; it stays as it is
        // and is not counted.
        if (!fs::copy_file(recording.file, target, fs::copy_options::skip_existing, ec) || ec) continue;
        present.emplace(Text::upper(stem), target);
        ++copied;
    }
    return copied;
}

int adoptCustomCueRecordings(pugi::xml_node root, const fs::path& setFolder, const std::vector<CustomCueRecording>& own)
{
    // The folder is listed only when some cue needs a recording.
    std::optional<std::map<std::string, fs::path>> recordings;
    return adoptCueRecordings(root, [&](const std::string& cue) -> std::optional<fs::path> {
        const std::string stem = Text::upper(racks::cueVoiceFileStem(cue));
        // Both sides go through `cueVoiceFileStem`, so an own recording matches under the same
        // name its file would have in the folder.
        for (const CustomCueRecording& recording : own)
            if (Text::upper(racks::cueVoiceFileStem(recording.cue)) == stem) return recording.file;
        // The first cue that `own` cannot answer triggers the listing, and later cues reuse it.
        if (!recordings) recordings = recordingsByStem(racks::customCuesFolder(setFolder));
        const auto file = recordings->find(stem);
        if (file == recordings->end()) return std::nullopt;
        return file->second;
    });
}

int adoptCueRecordings(pugi::xml_node root, const std::function<std::optional<fs::path>(const std::string& cue)>& recordingOf)
{
    const std::vector<pugi::xml_node> lanes = rackLanes(root);
    if (lanes.empty()) return 0;
    int adopted = 0;
    for (pugi::xml_node lane : lanes) {
        // Holds the cues that already have a pad in this lane; it starts afresh for each lane, so
        // a cue used in two lanes needs a pad in both.
        std::set<std::string> padKeys;
        for (pugi::xml_node pad : X::descendantsNamed(lane, "DrumBranch"))
            if (std::string key = racks::cueKey(racks::padName(pad)); !key.empty()) padKeys.insert(std::move(key));

        // As when the song was built: a recording takes over a pad that no cue clip of the
        // lane plays.
        std::set<int64_t> usedNotes;
        std::vector<pugi::xml_node> orphans;
        // The whole lane is sorted before any pad is given away. Assigning during this pass could
        // take a pad that a clip further along still plays.
        for (pugi::xml_node clip : arrangementClips(lane)) {
            const std::string key = racks::cueKey(clipCue(clip));
            if (key.empty()) continue;
            if (padKeys.count(key)) {
                if (const auto note = racks::clipNoteKey(clip)) usedNotes.insert(*note);
            } else {
                orphans.push_back(clip);
            }
        }
        for (pugi::xml_node clip : orphans) {
            const std::string cue = clipCue(clip);
            const std::string key = racks::cueKey(cue);
            // Checked again because an earlier orphan may have brought the pad: three clips of one
            // new cue take one pad and count once.
            if (padKeys.count(key)) continue;
            const std::optional<fs::path> file = recordingOf(cue);
            if (!file) continue;
            // When no pad can be assigned, the key is not recorded, so the next clip of the same
            // cue tries again.
            if (!racks::assignCueToFreePad(Text::upper(cue), *file, lane, usedNotes)) continue;
            padKeys.insert(key);
            ++adopted;
        }
    }
    // Runs once after all lanes are done, since clips of adopted cues do not yet play the note of
    // their new pad. With nothing adopted, the clips stay untouched.
    if (adopted > 0) racks::keyGuideClipsToPads(root, guideLanePrefixes());
    return adopted;
}

std::set<std::string> customCueRecordingNames(const fs::path& setFolder)
{
    std::set<std::string> names;
    // The map's keys are already upper-cased, so a caller has to upper-case a stem before looking
    // it up here.
    for (const auto& [stem, file] : recordingsByStem(racks::customCuesFolder(setFolder))) names.insert(stem);
    return names;
}

void installCustomCuesForSet(const fs::path& setFile, std::string_view family, const GuidePackIndex& pack)
{
    // The folder that holds the set file serves as the set folder, and the cue names are taken by
    // the file's path, not from a loaded document.
    racks::copyCueRecordings(setFile.parent_path(), racks::spokenCueNames(setFile), family, pack, true);
}

}  // namespace selvy::songcard::detail
