// A job's edits written into its built song, group by group.
#include "converter/ApplyEdits.h"

#include "cards/InPlaceSave.h"
#include "cards/SongCardRebuild.h"
#include "foundation/Environment.h"
#include "foundation/FileError.h"
#include "foundation/Text.h"
#include "library/LibraryScanner.h"
#include "library/SessionName.h"
#include "library/SetIdentity.h"
#include "library/SetTitles.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "job/BuildInputs.h"
#include "packs/GuidePackIndex.h"
#include "racks/ReadSet.h"
#include "racks/SetReaders.h"
#include "liveset/SetTracks.h"
#include "liveset/TempoAutomation.h"
#include "songbuild/TempoAndMeterWriters.h"
#include "songcard/SongCardFile.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include <sys/stat.h>

namespace kestrova {

namespace fs = std::filesystem;
namespace songbuild = selvy::songbuild;

namespace {

/// The name as the guide pack spells that cue for the voice; kept without a pack or a voice.
std::string respelled(const std::string& name, const ApplySettings& settings)
{
    if (!settings.guidePack || settings.guideVoice.empty()) return name;
    const std::string spelled = settings.guidePack->sampleBaseName(name, settings.guideVoice);
    return spelled.empty() ? name : spelled;
}

/// The stem's click or guide choice: none without such a stem.
std::optional<StemKeep> controlStemKeep(const ConvertJob& job, std::string_view word, const std::optional<bool>& keep,
                                        const std::optional<bool>& muted)
{
    const std::vector<std::string> stems = job.controlStems();
    const bool found = std::any_of(stems.begin(), stems.end(),
                                   [&](const std::string& stem) { return selvy::Text::lower(stem).find(word) != std::string::npos; });
    if (!found) return std::nullopt;
    if (keep && !*keep) return StemKeep::leaveOut;
    return muted.value_or(true) ? StemKeep::muted : StemKeep::playing;
}

/// A file's identity and date, to tell whether a step replaced it.
struct FileStamp {
    bool exists = false;
    uintmax_t size = 0;
    fs::file_time_type time{};
    uintmax_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const fs::path& file)
{
    FileStamp stamp;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return stamp;
    stamp.exists = true;
    stamp.size = fs::file_size(file, error);
    stamp.time = fs::last_write_time(file, error);
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) stamp.inode = static_cast<uintmax_t>(info.st_ino);
    return stamp;
}

/// Whether the backup is recorded as the song's own; false when it cannot be read.
bool recordedAsTheSongs(const fs::path& set, const fs::path& backup)
{
    try {
        return selvy::SongBackup::isRecorded(set, selvy::readFile(backup));
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

double applySongLength(const ConvertJob& job, std::optional<double> setEnd)
{
    std::optional<double> last;
    const auto see = [&](double beat) {
        if (std::isfinite(beat)) last = std::max(last.value_or(beat), beat);
    };
    for (const double beat : job.sectionBeats) see(beat);
    for (const SongText& lane : job.textTracks) {
        for (const auto& beat : lane.lineBeats)
            if (beat) see(*beat);
        for (const double stop : lane.stops) see(stop);
    }
    if (setEnd && std::isfinite(*setEnd) && *setEnd > 0 && (!last || *last < *setEnd)) return *setEnd;
    return last ? *last + 16 : 512;
}

ApplySnapshot applySnapshot(const ConvertJob& job, const ApplySettings& settings)
{
    ApplySnapshot snapshot;
    snapshot.set = job.alsURL;
    snapshot.guidePack = settings.guidePack;
    selvy::cards::SongEdits& edits = snapshot.edits;
    edits.lyricLanes = job.lyricLanes();
    for (size_t i = 0; i < job.sectionNames.size() && i < job.sectionBeats.size(); ++i)
        edits.sections.push_back({selvy::music::BeatPosition::fromBeats(job.sectionBeats[i]), respelled(job.sectionNames[i], settings)});
    edits.sectionNotes = job.sectionNotesByBeat();
    edits.sectionColors = job.sectionColorIndexByBeat(settings.defaultColor);
    edits.clickPadMutes = job.clickMutes;
    // One read of the set for what the lanes keep of it: its meters and where its sections end.
    struct SetTiming {
        std::vector<selvy::liveset::TimeSignatureEvent> meters;
        std::optional<double> sectionsEnd;
    };
    const SetTiming timing = selvy::racks::readSet(job.alsURL, [](pugi::xml_node root) {
        SetTiming read{selvy::liveset::timeSignatureEvents(root), std::nullopt};
        for (const selvy::racks::ClipSpan& span : selvy::racks::clipSpans(selvy::liveset::trackNamed(root, "SECTIONS +CC")))
            read.sectionsEnd = std::max(read.sectionsEnd.value_or(span.end), span.end);
        return read;
    });
    edits.songLength = applySongLength(job, timing.sectionsEnd);
    edits.meters = timing.meters;
    for (const GuideCue& cue : job.guideCues)
        if (cue.enabled && !selvy::Text::trimWhitespace(cue.label).empty())
            edits.guideCues.push_back({.name = respelled(cue.label, settings), .beat = cue.beat.beats(), .recording = std::nullopt});
    for (const ManualCue& cue : job.loopGuideCues)
        edits.loopGuideCues.push_back({.name = respelled(cue.label, settings), .beat = cue.beat.beats(), .recording = std::nullopt});
    edits.customLanes = ConvertJob::customLaneSpecs(job.customLanes);
    for (const std::string& stem : job.stems) {
        const auto rename = job.trackRenames.find(stem);
        if (rename == job.trackRenames.end()) continue;
        const std::string name = selvy::Text::trimWhitespace(rename->second);
        if (!name.empty() && name != stem) edits.trackRenames.emplace(stem, name);
    }
    for (const auto& [name, output] : job.returnBusSpecs()) edits.returnBuses.push_back({name, output});
    edits.returnMap = job.returnIndexByStem();
    edits.guidePack = settings.guidePack.get();
    edits.guideFamily = settings.guideVoice;
    const std::set<std::string> muted = job.mutedStems.value_or(std::set<std::string>{});
    for (const std::string& stem : job.playbackStems()) {
        const auto rename = edits.trackRenames.find(stem);
        edits.stemMutes.emplace(rename != edits.trackRenames.end() ? rename->second : stem, muted.count(stem) > 0);
    }
    edits.clickKeep = controlStemKeep(job, "click", job.keepClickStem, job.clickStemMuted);
    edits.guideKeep = controlStemKeep(job, "guide", job.keepGuideStem, job.guideStemMuted);
    edits.clickOutput = settings.clickOutput;
    edits.guideOutput = settings.guideOutput;
    for (const auto& [stem, color] : job.trackColors.value_or(std::map<std::string, int64_t>{})) {
        const auto rename = edits.trackRenames.find(stem);
        edits.stemColors.emplace(rename != edits.trackRenames.end() ? rename->second : stem, color);
    }

    snapshot.tags = job.tags;
    snapshot.tagsInTitle = job.tagsInTitle.value_or(true);
    // The title's own #words are the tags its locator takes back; the song's tags live on its
    // card alone, so a title without #words keeps its head as it is.
    snapshot.titleTags = selvy::SessionName::clean(selvy::LibraryScanner::splitTags(job.meta.title).tags);
    snapshot.laneFollowsTitle = settings.laneFollowsTitle;
    snapshot.color = job.color;
    snapshot.contentHash = job.contentHash(settings.defaultColor);
    snapshot.editHash = job.editHash(settings.defaultColor);
    snapshot.contentChanged = snapshot.contentHash != job.appliedContentHash;
    snapshot.titleTagsChanged = snapshot.tagsInTitle != job.appliedTagsInTitle;
    snapshot.colorChanged = job.color && job.color != job.appliedColor;
    return snapshot;
}

std::variant<ApplyReport, ApplyFailure> applyEdits(const ApplySnapshot& snapshot, const selvy::Environment& environment)
{
    const fs::path& set = snapshot.set;
    const fs::path backup = selvy::SongBackup::url(set);
    std::error_code error;
    const FileStamp backupBefore = stampOf(backup);
    const std::vector<fs::path> setAsideBefore = selvy::SongBackup::setAsideCopies(set);
    const FileStamp setBefore = stampOf(set);
    const fs::path card = selvy::songcard::cardURLForWriting(set, environment);
    const FileStamp cardBefore = stampOf(card);

    ApplyReport report;
    const auto finish = [&]() -> ApplyReport {
        report.setWritten = stampOf(set) != setBefore;
        report.cardWritten = stampOf(card) != cardBefore;
        if (fs::exists(backup, error)) report.backup = backup;
        // A backup that was none is set aside and a new one made in its place.
        for (const fs::path& aside : selvy::SongBackup::setAsideCopies(set))
            if (std::find(setAsideBefore.begin(), setAsideBefore.end(), aside) == setAsideBefore.end()) report.backupSetAside = aside;
        report.backupMade = report.backup && (!backupBefore.exists || report.backupSetAside.has_value());
        if (report.backupMade) report.backupRecorded = recordedAsTheSongs(set, *report.backup);
        return report;
    };
    const auto failure = [&](const std::string& why) {
        return ApplyFailure{"The edits were not all written into \u201c" + set.string() + "\u201d: " + why +
                            " Mend that, then apply the changes again."};
    };

    try {
        // Card tags: the song's own tags live on its card; they never touch the set.
        bool tagsWritten = true;
        const bool tagStep = snapshot.tags || snapshot.titleTagsChanged;
        if (tagStep) {
            std::vector<std::string> tags;
            if (snapshot.tags) tags = *snapshot.tags;
            else if (const auto stored = selvy::songcard::readSongCard(set, environment)) tags = stored->tags();
            tagsWritten = selvy::songcard::writeCardTags(set, tags, snapshot.tagsInTitle, environment);
        }

        // Content. The core backs the set up before it saves and stops when it cannot.
        if (snapshot.contentChanged) report.result = selvy::cards::refreshControlStemsAndLanes(set, snapshot.edits);

        // Title tags, only when tags were turned on or off in titles: the set is written only
        // when a name changed, after its backup.
        if (snapshot.titleTagsChanged) {
            selvy::ALSDocument document = selvy::ALSDocument::load(set);
            if (!document.root()) return failure("the set has no Live set in it.");
            // Both ways: tags off takes them out of the titles, tags on puts the song's back in.
            if (selvy::SetTitles::refreshTitles(document.root(), snapshot.tagsInTitle, snapshot.titleTags, snapshot.laneFollowsTitle) > 0)
                selvy::cards::saveInPlaceWithBackup(document, set);
        }

        // A card that could not take its tags is read afresh from the set with them.
        if (tagStep && !tagsWritten && environment.defaults) {
            selvy::cards::CardInputs inputs;
            inputs.tags = snapshot.tags;
            inputs.tagsInTitle = snapshot.tagsInTitle;
            try {
                (void)selvy::cards::rebuildSongCard(set, inputs, *environment.defaults);
            } catch (const std::exception&) {
                // The set's edits stand without a card; the next rebuild writes one.
            }
        }

        // Colour. A card that holds the colour already had its title lanes given it.
        const bool colorStored = fs::exists(card, error) && selvy::songcard::readCardTags(card).color == snapshot.color;
        if (snapshot.colorChanged && !colorStored && environment.defaults)
            selvy::cards::syncSongTitleLanes(set, snapshot.color->empty() ? std::nullopt : snapshot.color, *environment.defaults);
    } catch (const std::exception& stop) {
        return failure(stop.what());
    }
    return finish();
}

std::optional<std::string> backupSetAsideWarning(const ApplyReport& report)
{
    if (!report.backupSetAside || !report.backup) return std::nullopt;
    return "The file at \u201c" + report.backup->string() + "\u201d was no backup of this song\u2019s set, so it was kept as \u201c" +
           report.backupSetAside->filename().string() + "\u201d and a new backup was made before the changes were written.";
}

std::optional<std::string> backupUnrecordedWarning(const ApplyReport& report)
{
    if (!report.backupMade || report.backupRecorded || !report.backup) return std::nullopt;
    return "The backup \u201c" + report.backup->filename().string() + "\u201d was made, but it could not be recorded as this song\u2019s in \u201c" +
           selvy::SongBackup::recordURL(report.backup->parent_path() / report.backup->stem()).string() +
           "\u201d, so a restore takes it only while it plays this song\u2019s files. Move aside what stands in the record\u2019s place, or make "
           "the song folder writable, so that the next backup is recorded.";
}

std::optional<std::string> customLaneWarning(const selvy::cards::ApplyResult& result)
{
    if (!result.customLanesSkipped) return std::nullopt;
    std::string warning = "Custom control lanes";
    std::vector<std::string> named;
    for (const std::string& name : result.skippedLaneNames)
        if (!name.empty()) named.push_back(name);
    if (!named.empty()) {
        warning += " (";
        for (size_t i = 0; i < named.size(); ++i) warning += (i ? ", " : "") + named[i];
        warning += ")";
    }
    return warning + " couldn't be written: this song has no \u201c+OSC\u201d lane to clone from. All other changes were applied.";
}

}  // namespace kestrova
