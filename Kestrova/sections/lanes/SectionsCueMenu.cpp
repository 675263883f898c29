/*
 * Decides what a lane cue's context menu offers and carries out the edits on the job. A lane cue
 * carries only optional ids, so the functions look the stored cue up at the time of the call and
 * report when it is gone. Cues meant for the crop sheet are handed out as separate values, and
 * only renaming and deleting write to the job. The name lists come from testing the cue
 * vocabulary, in the lane's spelling, against the voice samples.
 */
#include "sections/lanes/SectionsCueMenu.h"

#include "sections/SectionsPreviews.h"

#include "cuenames/CueLanguages.h"
#include "cuenames/CueVocabulary.h"
#include "cuenames/KnownCueNames.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrova::sections {

namespace {

using Kind = CueMenuItem::Kind;

// The result points into `job.guideCues`, so use it before that list is added to or erased from.
// Null covers both a cue without a guide id and an id the job no longer holds.
const GuideCue* guideCueOf(const ConvertJob& job, const LaneCue& cue)
{
    if (!cue.guideID) return nullptr;
    const auto found = std::find_if(job.guideCues.begin(), job.guideCues.end(), [&](const GuideCue& guide) { return guide.id == *cue.guideID; });
    return found == job.guideCues.end() ? nullptr : &*found;
}

/// A confirmed cue is heard well enough already; teaching it would only add a copy.
constexpr float teachBelowScore = 0.93f;

}  // namespace

std::vector<CueMenuItem> laneCueMenu(const LaneCue& cue, const CueMenuContext& context)
{
    std::vector<CueMenuItem> menu;
    if (context.guideStem && cue.guideID) {
        menu.push_back({Kind::hearGuide, "Hear original guide", "waveform", true});
        if (cue.source == "speech" || cue.source == "none") menu.push_back({Kind::makeCue, "Make New Cue…", "plus.viewfinder", true});
        // Teaching needs all three conditions: a score of 0.5 near an unclaimed phrase in a
        // library song gets the item, a score of 0.98 does not. A running pass only greys it.
        if (context.library && cue.score < teachBelowScore && context.unclaimedPhraseNear)
            menu.push_back({Kind::teach, "Teach this voice as “" + cue.label + "”", "waveform.badge.plus", !context.teaching});
        menu.push_back({Kind::divider, "", "", true});
    }
    if (cue.perfID || cue.guideID) menu.push_back({Kind::changeTo, "Change to", "", true});
    // The stored ids are asked before `sectionIndex`, in the same order as in `deleteLaneCue`, so
    // the menu describes what the deletion will do. A cue with none of the three gets only the
    // note.
    if (cue.perfID || cue.guideID) {
        menu.push_back({Kind::deleteCue, "Delete cue", "trash", true});
    } else if (cue.sectionIndex) {
        menu.push_back({Kind::deleteCue, "Delete cue", "trash", true});
        menu.push_back({Kind::note, "Re-enable from the section's 📣 toggle below", "", false});
    } else {
        menu.push_back({Kind::note, "Count-in cue: toggle it with the Count-in switch", "", false});
    }
    return menu;
}

std::optional<GuideSnippet> guideSnippet(const ConvertJob& job, const LaneCue& cue)
{
    const GuideCue* guide = guideCueOf(job, cue);
    if (!guide) return std::nullopt;
    const double length = (guide->end - guide->start).value();
    // A cue of no length that reads (NaN included) still plays a short stretch.
    const double seconds = std::isfinite(length) && length >= 1.0 ? std::min(length + 0.8, 4.0) : 1.8;
    return GuideSnippet{guide->start.value(), seconds};
}

std::optional<GuideCue> cueToCrop(const ConvertJob& job, const LaneCue& cue, const std::string& name, const SectionsTimeline& timeline)
{
    const GuideCue* guide = guideCueOf(job, cue);
    if (!guide) return std::nullopt;
    GuideCue copy = *guide;
    copy.label = name;
    // The comparison is negated so that a NaN length, which fails every comparison, also gets the
    // replacement stretch. Written as `< 0.05` it would let NaN through.
    if (!((copy.end - copy.start).value() >= 0.05)) {
        copy.start = music::Seconds(std::max(0.0, timeline.secondsAt(copy.beat.beats()).value()));
        copy.end = copy.start + music::Seconds(2.0);
    }
    return copy;
}

GuideCue cueAtPlayhead(const SectionsTimeline& timeline, music::Seconds playhead, const std::string& name)
{
    GuideCue cue;
    // The clamp comes after the snap, so a snap to before the song's start still ends at beat 0.
    // The start time is then taken from the snapped beat, not from the playhead, which keeps beat
    // and seconds in agreement.
    cue.beat = music::StoredBeatPosition::fromBeats(std::max(0.0, timeline.snapToSpacing(timeline.beatAt(playhead))));
    cue.start = music::Seconds(std::max(0.0, timeline.secondsAt(cue.beat.beats()).value()));
    cue.end = cue.start + music::Seconds(2.0);
    cue.label = name;
    cue.enabled = true;
    cue.source = "user";
    cue.score = 0;
    return cue;
}

std::vector<std::string> changeToNames(const std::map<std::string, std::filesystem::path>& samples, std::string_view laneLang)
{
    std::set<std::string> names;
    std::set<std::string, std::less<>> candidates(selvy::cuenames::perfCueNames().begin(), selvy::cuenames::perfCueNames().end());
    candidates.insert(selvy::cuenames::knownCueNames().begin(), selvy::cuenames::knownCueNames().end());
    for (const std::string& name : candidates) {
        // The test uses the lane's spelling, and that spelling is also what the menu gets. Two
        // candidates that are spelled alike merge in the set.
        const std::string spelled = spelledLabel(name, laneLang);
        if (guideSampleFile(spelled, samples)) names.insert(spelled);
    }
    // Sample names go in without a test, since each already has its file.
    for (const auto& [name, file] : samples) names.insert(name);
    return {names.begin(), names.end()};
}

AddCueNames addCueNames(const std::map<std::string, std::filesystem::path>& samples, std::string_view laneLang)
{
    // Only the test uses the lane's spelling; the lists keep the English word, so "ONE" is stored
    // as "ONE" whatever the lane's language.
    const auto speakable = [&](std::string_view name) { return guideSampleFile(spelledLabel(name, laneLang), samples).has_value(); };
    AddCueNames names;
    for (const char* word : {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"})
        if (speakable(word)) names.countWords.emplace_back(word);
    for (const std::string& name : selvy::cuenames::perfCueNames())
        if (speakable(name)) names.performance.push_back(name);
    std::sort(names.performance.begin(), names.performance.end());
    return names;
}

bool renameLaneCue(ConvertJob& job, const LaneCue& cue, const std::string& name)
{
    // A performance id the job no longer holds does not end the search: control falls through to
    // the detected cue.
    if (cue.perfID) {
        const auto perf = std::find_if(job.perfCues.begin(), job.perfCues.end(), [&](const ManualCue& c) { return c.id == *cue.perfID; });
        if (perf != job.perfCues.end()) {
            perf->label = name;
            return true;
        }
    }
    if (cue.guideID) {
        const auto guide = std::find_if(job.guideCues.begin(), job.guideCues.end(), [&](const GuideCue& c) { return c.id == *cue.guideID; });
        if (guide != job.guideCues.end()) {
            guide->label = name;
            guide->source = "user";
            return true;
        }
    }
    return false;
}

bool deleteLaneCue(ConvertJob& job, const LaneCue& cue)
{
    // The first id present decides the result alone. With a `perfID` that matches nothing this
    // returns false without trying the `guideID`, unlike `renameLaneCue`.
    if (cue.perfID) return std::erase_if(job.perfCues, [&](const ManualCue& c) { return c.id == *cue.perfID; }) > 0;
    if (cue.guideID) return std::erase_if(job.guideCues, [&](const GuideCue& c) { return c.id == *cue.guideID; }) > 0;
    // The bound check turns an index left over from a longer section list into a false result,
    // before it can reach `setSectionCueOn`.
    if (cue.sectionIndex && *cue.sectionIndex < job.sectionNames.size()) {
        setSectionCueOn(job, *cue.sectionIndex, false);
        return true;
    }
    return false;
}

}  // namespace kestrova::sections
