/*
 * Collects further reference recordings for a voice family from songs' own guide stems. For each
 * song folder, the clips on the "+GUIDE" track are scored against the stem, and a clip below the
 * confirm bar is matched to the spoken phrase starting nearest its beat. That phrase is stored as
 * a reference unless the existing ones already recognise it or the cue has its fill. The pack
 * index is built again for each song, so the order of songs matters: what one teaches is there
 * when the next is scored.
 */
#include "cues/VoiceLearner.h"

#include "cues/GuideCueMatcher.h"
#include "cues/GuideStemCues.h"
#include "foundation/FolderListing.h"
#include "foundation/PathName.h"
#include "foundation/Text.h"
#include "foundation/Uuid.h"
#include "library/LibraryScan.h"
#include "liveset/ALSDocument.h"
#include "cuenames/CueNames.h"
#include "liveset/SetClips.h"
#include "liveset/TempoAutomation.h"
#include "cues/FamilyCueSpelling.h"
#include "cues/AltReferences.h"
#include "packs/GuidePack.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <cmath>

namespace selvy::VoiceLearner {

namespace fs = std::filesystem;

namespace {

// The random part of the name gives each call a folder of its own, which the caller has to remove.
fs::path newScratchFolder()
{
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec) / ("voicelearner-" + Uuid::random().text());
    fs::create_directories(folder, ec);
    return folder;
}

// Takes a single file or a whole folder. The error code overload keeps a failed delete from ending
// a pass, and a path that does not exist is no error.
void removeQuietly(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

// True when the phrase was cut from the guide into `file`.
bool cut(const fs::path& guide, const GuideSlicer::Phrase& phrase, const fs::path& file)
{
    try {
        GuideSlicer::exportSlice(guide, phrase.start, phrase.end, file);
        std::error_code ec;
        return fs::is_regular_file(file, ec);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Compares where phrases start, in beats, and accepts a distance of up to and including one beat.
// For a cue at beat 32, starts at 31.5 and 32.25 give distances 0.5 and 0.25, so the second wins;
// a lone start at 33.25 gives none. On a tie the earlier phrase stays, because a later one must be
// strictly nearer.
std::optional<size_t> nearestPhrase(const std::vector<GuideSlicer::Phrase>& phrases, const std::function<double(double)>& beatOf,
                                    double beat)
{
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < phrases.size(); ++i) {
        const double distance = std::fabs(beatOf(phrases[i].start) - beat);
        if (distance <= 1.0 && (!best || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

TeachResult teach(const fs::path& guide, const std::vector<GuideSlicer::Phrase>& phrases,
                  const std::function<double(double)>& beatOf, const std::vector<LaneCue>& cues, const std::string& family,
                  const GuidePackIndex& pack, const fs::path& userLibrary, const TeachOptions& options)
{
    TeachResult result;
    // Phrases of confirmed cues belong to them; no other cue may learn from them.
    std::vector<bool> claimed(phrases.size(), false);
    // This runs to its end before any learning, since a confirmed cue later in the list may own a
    // phrase that an earlier, unconfirmed one would otherwise take. A score equal to the bar
    // counts as confirmed.
    for (const auto& cue : cues) {
        if (cue.score < confirmBar) continue;
        if (const auto phrase = nearestPhrase(phrases, beatOf, cue.beat)) claimed[*phrase] = true;
    }

    const fs::path scratch = options.scratch ? *options.scratch : newScratchFolder();
    if (options.scratch) {
        std::error_code ec;
        fs::create_directories(scratch, ec);
    }
    // A family path that cannot be a folder path has nowhere to keep references.
    bool familyUsable = true;
    // Called only to see whether it throws; the folder it returns is not used here.
    try {
        GuidePack::altReferencesFolder(family, userLibrary);
    } catch (const std::exception&) {
        familyUsable = false;
    }

    for (size_t i = 0; i < cues.size(); ++i) {
        const LaneCue& cue = cues[i];
        if (cue.score >= confirmBar) continue;
        // `only` holds positions in the whole of `cues`, confirmed ones included.
        if (options.only && !options.only->count(i)) continue;
        const std::string spelled = GuidePack::canonicalName(pack, cue.label, family);
        if (options.sectionsOnly) {
            const std::string section = cuenames::canonicalCueName(spelled);
            if (section.empty() || section == "COUNT-IN") continue;
        }
        const auto phrase = nearestPhrase(phrases, beatOf, cue.beat);
        // A cue skipped here or above enters none of the counts.
        if (!phrase || claimed[*phrase]) continue;
        // A name that cannot be a folder name (".." from a clip label) has nowhere to go.
        const std::string cueFolder = GuidePack::altReferenceKey(spelled);
        if (!PathName::isValidComponent(cueFolder) || !familyUsable) continue;

        const fs::path scratchFile = scratch / (Uuid::random().text() + ".wav");
        cut(guide, phrases[*phrase], scratchFile);

        // Asked anew for each cue, so that a recording stored for an earlier cue of this same call
        // can count here too.
        std::vector<fs::path> existing;
        for (const auto& reference : GuidePack::altReferences(family, userLibrary)) {
            if (reference.name == cueFolder) existing.push_back(reference.url);
        }
        std::vector<GuideCueMatcher::CueTemplate> templates;
        std::vector<fs::path> sources;
        // The pack's own sample serves for recognition but is not in `existing`, so it takes no
        // place under `maxPerCue`.
        if (const auto own = pack.sampleURL(spelled, family)) sources.push_back(*own);
        sources.insert(sources.end(), existing.begin(), existing.end());
        for (const auto& source : sources) {
            if (auto made = GuideCueMatcher::makeTemplate(spelled, source)) templates.push_back(std::move(*made));
        }
        bool known = false;
        if (const auto fingerprint = GuideCueMatcher::fingerprint(scratchFile))
            known = !GuideCueMatcher::detect(*fingerprint, templates, confirmBar, 0.5).empty();
        // The slice served only for the fingerprint; a stored reference is cut from the guide
        // itself. Deleting it here covers every way out below.
        removeQuietly(scratchFile);

        // Tested before the cap, so a recognised phrase counts as known even when the cue is full.
        if (known) {
            ++result.alreadyKnown;
            continue;
        }
        // With `maxPerCue` 3, a cue with two references may gain a third, while one with three is
        // counted as capped.
        if (static_cast<int>(existing.size()) >= options.maxPerCue) {
            ++result.capped;
            continue;
        }
        // Without `apply` the same tests run and are counted, but nothing is saved to the user
        // library.
        if (options.apply) {
            const GuideSlicer::Phrase& stretch = phrases[*phrase];
            // Only a recording that is really on disk has been learned.
            try {
                const fs::path stored =
                    GuidePack::saveAltReference(family, spelled, guide, userLibrary, stretch.start, stretch.end);
                std::error_code ec;
                if (!fs::is_regular_file(stored, ec)) continue;
            } catch (const std::exception&) {
                continue;
            }
        }
        ++result.learned;
        // Upper case lets spellings that differ only in case share one count.
        ++result.perCue[Text::upper(spelled)];
    }
    if (!options.scratch) removeQuietly(scratch);
    return result;
}

namespace {

/// One song folder of a pass; `fallback` stands in when the pack cannot be read again.
std::optional<SongPass> passSong(const fs::path& songFolder, const std::string& family, const fs::path& userLibrary,
                                 const LearnOptions& options, const fs::path& scratch, const GuidePackIndex* fallback)
{
    const auto set = LibraryScanner::findALS(songFolder);
    if (!set) return std::nullopt;
    std::optional<ALSDocument> document;
    try {
        document = ALSDocument::load(*set);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto stem = cues::originalGuideStem(*set);
    if (!stem) return std::nullopt;
    const auto lane = liveset::clipsOnTrack(document->root(), "+GUIDE");
    if (lane.empty()) return std::nullopt;
    auto tempo = liveset::tempoEvents(document->root());
    // Stable, so that events on the same beat keep their order from the document.
    std::stable_sort(tempo.begin(), tempo.end(), [](const auto& a, const auto& b) { return a.beat < b.beat; });

    // Recordings learned from earlier songs are part of the pack now.
    auto songPack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(userLibrary));
    if (!songPack && !fallback) return std::nullopt;
    const GuidePackIndex& pack = songPack ? *songPack : *fallback;
    const auto scores = cues::scoreExistingCues(*stem, tempo, lane, pack.cueList(family), &pack, family, userLibrary);
    const auto phrases = GuideSlicer::phrases(*stem);

    std::vector<LaneCue> cues;
    int unconfirmed = 0;
    for (size_t i = 0; i < lane.size(); ++i) {
        // A clip for which no score came back is entered with 0.
        const float score = i < scores.size() ? scores[i] : 0.0f;
        cues.push_back({lane[i].beat.beats(), lane[i].name, score});
        if (score < confirmBar) ++unconfirmed;
    }
    TeachOptions teaching;
    teaching.sectionsOnly = options.sectionsOnly;
    teaching.maxPerCue = options.maxPerCue;
    teaching.apply = options.apply;
    // Handing the folder over makes `teach` leave it in place, so one folder serves all songs of a
    // pass.
    teaching.scratch = scratch;
    const auto beatOf = [&tempo](double seconds) { return liveset::beatAtSeconds(tempo, seconds); };
    SongPass pass;
    pass.set = *set;
    pass.taught = teach(*stem, phrases, beatOf, cues, family, pack, userLibrary, teaching);
    // `unconfirmed` was counted from the scores taken before teaching.
    pass.result = {songFolder.filename().string(), static_cast<int>(lane.size()), unconfirmed, pass.taught.learned,
                   pass.taught.alreadyKnown};
    return pass;
}

}  // namespace

// Passes no fallback pack, so an unreadable pack gives an absent result. A song that was processed
// but taught nothing still returns its pass, with zero counts.
std::optional<SongPass> learnSong(const fs::path& songFolder, const std::string& family, const fs::path& userLibrary,
                                  const LearnOptions& options)
{
    const fs::path scratch = newScratchFolder();
    std::optional<SongPass> pass = passSong(songFolder, family, userLibrary, options, scratch, nullptr);
    removeQuietly(scratch);
    return pass;
}

Summary learn(const fs::path& library, const std::string& family, const fs::path& userLibrary, const LearnOptions& options)
{
    Summary summary;
    // Must outlive the loop, since `passSong` gets a pointer to it for songs where the pack cannot
    // be built again.
    const auto firstPack = GuidePackIndex::build(GuidePack::guideSamplesFolderURL(userLibrary));
    if (!firstPack) return summary;

    const std::vector<std::string> folders = songFolderNames(library);
    const int total = static_cast<int>(folders.size());

    const fs::path scratch = newScratchFolder();
    for (int index = 0; index < total; ++index) {
        const std::string& name = folders[static_cast<size_t>(index)];
        // Reported before the work and also for folders that are then skipped. Three folders give
        // 0, 1 and 2 of 3, and the call after the loop gives 3 of 3 with an empty name.
        if (options.progress) options.progress(index, total, name);
        const std::optional<SongPass> pass = passSong(library / name, family, userLibrary, options, scratch, &*firstPack);
        if (!pass) continue;
        summary.learned += pass->taught.learned;
        summary.alreadyKnown += pass->taught.alreadyKnown;
        summary.capped += pass->taught.capped;
        for (const auto& [cue, count] : pass->taught.perCue) summary.perCue[cue] += count;
        // A song whose phrases were only capped adds to the totals but is not listed.
        if (pass->taught.learned > 0 || pass->taught.alreadyKnown > 0) {
            summary.touched.push_back(pass->set);
            summary.songs.push_back(pass->result);
        }
    }
    if (options.progress) options.progress(total, total, "");
    removeQuietly(scratch);
    return summary;
}

// The fixed order also settles which songs' recordings fill a cue's places first.
std::vector<std::string> songFolderNames(const fs::path& library)
{
    // A link to a folder is no song of the library, as the library's own scan has it.
    return FolderListing::names(library, {.kinds = FolderListing::Kinds::folders, .order = FolderListing::Order::codePoint});
}

}  // namespace selvy::VoiceLearner
