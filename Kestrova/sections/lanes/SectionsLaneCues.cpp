/*
 * Turns a song's sections, count-in settings and cues into the list the guide lane shows. laneCues
 * takes one of two paths: a manual song gets count-in words, then section callouts, then
 * performance cues, while any other song gets its enabled detected cues, marked as sections where
 * they match an announcement. The job is only read, and nothing but the word table outlives a
 * call. The manual path depends on its order, because count words are filtered against the
 * callouts before performance cues join.
 */
#include "sections/lanes/SectionsLaneCues.h"

#include "job/BuildInputs.h"

#include "cuenames/CueLanguages.h"
#include "foundation/Text.h"
#include "songcard/SongCard.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrova::sections {

namespace {

// Expects upper-case input, since both tests compare exactly. A bare count word must be the whole
// name, while the count-in spellings match as prefixes: "ONE" and "COUNT IN 2" pass, "ONE MORE
// TIME" does not.
bool isCountInName(std::string_view upperName)
{
    const std::vector<std::string>& words = countWords();
    if (std::find(words.begin(), words.end(), upperName) != words.end()) return true;
    return upperName.starts_with("COUNTIN") || upperName.starts_with("COUNT-IN") || upperName.starts_with("COUNT IN");
}

// Names and beats are separate lists, so a name without a beat falls back to beat 0 instead of
// reading past the end.
double sectionBeat(const ConvertJob& job, std::size_t index)
{
    return index < job.sectionBeats.size() ? job.sectionBeats[index] : 0;
}

}  // namespace

const std::vector<std::string>& countWords()
{
    static const std::vector<std::string> words{"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT"};
    return words;
}

std::string spelledLabel(std::string_view label, std::string_view laneLang)
{
    if (laneLang == "en") return std::string(label);
    return selvy::GuidePack::localizedCueName(label, laneLang);
}

std::vector<LaneCue> countInLaneCues(const ConvertJob& job, std::string_view laneLang)
{
    std::vector<LaneCue> cues;
    if (!job.countInOn) return cues;
    const auto [num64, den64] = meterOfText(job.meta.timeSig);
    const double num = static_cast<double>(num64);
    // Beats here are quarter notes: 6/8 gives a bar of 3 beats and a meter beat of 0.5.
    const double bar = num * 4.0 / static_cast<double>(den64);
    const double meterBeat = 4.0 / static_cast<double>(den64);
    const double bars = static_cast<double>(std::max<int64_t>(job.countInBars, 1));
    // With two 4/4 bars before the song, start is -8 and lastBar is -4; inside the song they are 0
    // and 4.
    const double start = job.countInBeforeSong ? -bars * bar : 0;
    const double lastBar = start + (bars - 1) * bar;

    const auto word = [&](std::string id, double beat, const std::string& label) {
        LaneCue cue;
        cue.id = std::move(id);
        cue.beat = beat;
        cue.label = spelledLabel(label, laneLang);
        cues.push_back(std::move(cue));
    };
    // Tests the job's own bar count, so the bar before lastBar is sure to lie inside the count-in.
    if (job.countInBars >= 2) {
        word("co-pre1", lastBar - bar, "ONE");
        word("co-pre2", lastBar - bar / 2, "TWO");
    }
    // A section on beat 0 is called out on the spot the first count word would take.
    const bool sectionAtZero = std::any_of(job.sectionBeats.begin(), job.sectionBeats.end(), [](double b) { return std::fabs(b) <= beatTolerance; });
    if (!sectionAtZero) word("co-1", lastBar, "ONE");
    // Stops at eight because the word table has eight entries; a 12/8 bar is counted to "EIGHT"
    // only.
    for (int64_t n = 2; n <= std::min<int64_t>(num64, 8); ++n)
        word("co-" + std::to_string(n), lastBar + static_cast<double>(n - 1) * meterBeat, countWords()[static_cast<std::size_t>(n - 1)]);
    return cues;
}

std::vector<LaneCue> laneCues(const ConvertJob& job, const SectionsTimeline& timeline, const LaneCueContext& context)
{
    std::vector<LaneCue> cues;
    // Sections are announced where the build announces them (a bar of the meter played before
    // each), so a built song's callouts are found again.
    const std::vector<selvy::cuenames::MeterChange> meters = timeline.packedMeterChanges();
    if (job.isManual) {
        cues = countInLaneCues(job, context.laneLang);
        const std::size_t counts = cues.size();
        // AbleSet Cues announces sections itself; with the switch on only count-in sections are spoken.
        const bool gate = context.guideMode == 2 && job.countInSectionsDuringPlayback;
        for (std::size_t i = 0; i < job.sectionNames.size(); ++i) {
            const std::string name = selvy::Text::trimHorizontal(job.sectionNames[i]);
            if (name.empty()) continue;
            const std::string upper = selvy::Text::upper(name);
            const double start = sectionBeat(job, i);
            LaneCue cue;
            // The id uses the index in the job's list, so skipped blank names leave gaps and
            // sectionIndex still addresses the job.
            cue.id = "sec-" + std::to_string(i);
            cue.beat = selvy::cuenames::sectionAnnouncementBeat(start, meters);
            cue.label = spelledLabel(upper, context.laneLang);
            cue.isSection = true;
            cue.sectionIndex = i;
            // With the gate off, or for a count-in name, the section's own switch decides; a
            // section without an entry there is spoken.
            if (gate && !isCountInName(upper))
                cue.disabled = true;
            else
                cue.disabled = i < job.sectionCueOn.size() && !job.sectionCueOn[i];
            cues.push_back(std::move(cue));
        }
        // A count word on a section's announcement is not spoken: the announcement takes its beat.
        const auto announced = [&](const LaneCue& count) {
            return std::any_of(cues.begin() + static_cast<std::ptrdiff_t>(counts), cues.end(),
                               [&](const LaneCue& section) { return std::fabs(section.beat - count.beat) < 0.25; });
        };
        // remove_if moves only count words, so the callouts the predicate reads stay in place
        // until the erase. Adding performance cues earlier would let them silence count words too.
        cues.erase(std::remove_if(cues.begin(), cues.begin() + static_cast<std::ptrdiff_t>(counts), announced),
                   cues.begin() + static_cast<std::ptrdiff_t>(counts));
        for (const ManualCue& perf : job.perfCues) {
            LaneCue cue;
            cue.id = perf.id.text();
            cue.beat = perf.beat.beats();
            cue.label = spelledLabel(perf.label, context.laneLang);
            cue.perfID = perf.id;
            cues.push_back(std::move(cue));
        }
        return cues;
    }

    std::set<std::string, std::less<>> sectionKeys;
    for (std::size_t i = 0; i < job.sectionNames.size(); ++i) {
        const std::string name = selvy::Text::trimHorizontal(job.sectionNames[i]);
        if (name.empty()) continue;
        const double start = sectionBeat(job, i);
        // Keyed on the announcement beat, not the section's start, because that is where the build
        // places a callout.
        sectionKeys.insert(selvy::songcard::cueConfirmationKey(name, selvy::cuenames::sectionAnnouncementBeat(start, meters)));
    }
    for (const GuideCue& guide : job.guideCues) {
        if (!guide.enabled) continue;
        LaneCue cue;
        cue.id = guide.id.text();
        cue.beat = guide.beat.beats();
        cue.label = spelledLabel(guide.label, context.laneLang);
        cue.isSection = sectionKeys.contains(selvy::songcard::cueConfirmationKey(guide.label, guide.beat.beats()));
        cue.guideID = guide.id;
        cue.source = guide.source;
        const auto library = context.libraryScores.find(guide.id);
        cue.score = library != context.libraryScores.end() ? library->second : guide.score;
        cues.push_back(std::move(cue));
    }
    return cues;
}

}  // namespace kestrova::sections
