/*
 * Derives Loop Guide cues from section names and beats, then writes them into the job's lane.
 * Seeding fills an empty lane, and syncing later swaps the previously derived cues for fresh ones
 * while leaving other cues in place. The two share the caller's lastDerived set, which tells
 * derived cues from the user's by key, so the same set must be passed to each call for a song.
 */
#include "sections/lanes/SectionsLoopGuide.h"

#include "sections/lanes/SectionsPlacement.h"

#include "foundation/Text.h"
#include "songcard/SongCard.h"

#include <cmath>

namespace kestrova::sections {

std::string loopGuideKey(double beat, std::string_view label)
{
    return selvy::songcard::cueConfirmationKey(label, beat);
}

std::vector<DerivedLoopCue> derivedLoopGuideCues(const ConvertJob& job, const SectionsTimeline& timeline)
{
    std::vector<std::size_t> qualifying;
    // Blank names and sections at or before beat 0 drop out here, so "next" below means the next
    // qualifying section, not the next stored one.
    for (std::size_t i = 0; i < job.sectionNames.size() && i < job.sectionBeats.size(); ++i)
        if (!std::string(selvy::Text::trimBlanks(job.sectionNames[i])).empty() && job.sectionBeats[i] > beatTolerance) qualifying.push_back(i);
    std::vector<DerivedLoopCue> cues;
    for (std::size_t j = 0; j + 1 < qualifying.size(); ++j) {
        const std::size_t a = qualifying[j];
        const double next = job.sectionBeats[qualifying[j + 1]];
        // One bar of the meter the next section starts in, counted back from its start. The
        // seeded cues are stored, and the build writes stored cues at exactly their beats.
        const double beat = next - timeline.meterAt(next).barBeats();
        // In 4/4, sections at 8 and 24 give a cue at 20; sections at 8 and 10 give none, as 6
        // falls before the first one starts. The tolerance admits a section exactly one bar long.
        if (beat > job.sectionBeats[a] - beatTolerance) cues.push_back({beat, std::string(selvy::Text::trimBlanks(job.sectionNames[a]))});
    }
    return cues;
}

std::set<std::string> derivedLoopGuideKeys(const ConvertJob& job, const SectionsTimeline& timeline)
{
    std::set<std::string> keys;
    for (const DerivedLoopCue& cue : derivedLoopGuideCues(job, timeline)) keys.insert(loopGuideKey(cue.beat, cue.label));
    return keys;
}

bool loopGuideLaneOn(const ConvertJob& job, bool appSetting)
{
    return job.loopGuideOn.value_or(appSetting);
}

bool seedLoopGuideCues(ConvertJob& job, const SectionsTimeline& timeline, int64_t guideMode, bool laneOn, std::set<std::string>& lastDerived)
{
    const std::vector<DerivedLoopCue> derived = derivedLoopGuideCues(job, timeline);
    lastDerived.clear();
    for (const DerivedLoopCue& cue : derived) lastDerived.insert(loopGuideKey(cue.beat, cue.label));
    // Keys are recorded above first, so a later sync has them even when nothing is seeded.
    if (job.loadedFromLibrary || guideMode == 0 || !laneOn || !job.loopGuideCues.empty() || derived.empty()) return false;
    for (const DerivedLoopCue& cue : derived)
        job.loopGuideCues.push_back(ManualCue{selvy::Uuid::random(), music::StoredBeatPosition::fromBeats(cue.beat), cue.label});
    sortCuesByBeat(job.loopGuideCues);
    return true;
}

bool syncLoopGuideCues(ConvertJob& job, const SectionsTimeline& timeline, bool loaded, int64_t guideMode, bool laneOn,
                       std::set<std::string>& lastDerived)
{
    if (!loaded) return false;
    const std::set<std::string> old = std::move(lastDerived);
    const std::vector<DerivedLoopCue> derived = derivedLoopGuideCues(job, timeline);
    // A moved-from set has unspecified contents, so it is cleared before refilling.
    lastDerived.clear();
    for (const DerivedLoopCue& cue : derived) lastDerived.insert(loopGuideKey(cue.beat, cue.label));
    // A song from the library keeps the lane its set holds: its cues are left as they are.
    if (job.loadedFromLibrary || guideMode == 0 || !laneOn) return false;

    std::vector<ManualCue> kept;
    // A derived cue that was renamed has a new key and counts as the user's.
    for (const ManualCue& cue : job.loopGuideCues)
        if (!old.contains(loopGuideKey(cue.beat.beats(), cue.label))) kept.push_back(cue);
    for (const DerivedLoopCue& cue : derived) {
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const ManualCue& k) { return std::fabs(k.beat.beats() - cue.beat) < 0.001; });
        if (!near) kept.push_back(ManualCue{selvy::Uuid::random(), music::StoredBeatPosition::fromBeats(cue.beat), cue.label});
    }
    sortCuesByBeat(kept);

    const auto keysOf = [](const std::vector<ManualCue>& cues) {
        std::vector<std::string> keys;
        keys.reserve(cues.size());
        for (const ManualCue& cue : cues) keys.push_back(loopGuideKey(cue.beat.beats(), cue.label));
        return keys;
    };
    // Compares keys, not cues, because re-added cues carry new random ids and would otherwise look
    // like a change on every sync. Order counts, hence the sort first.
    if (keysOf(kept) == keysOf(job.loopGuideCues)) return false;
    job.loopGuideCues = std::move(kept);
    return true;
}

}  // namespace kestrova::sections
