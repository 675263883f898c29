/*
 * Decides what a guide-lane cue shows (hover text, fill, ring) and matches cues to the phrases of
 * the guide recording. The functions keep no state, and all judge certainty by the same score
 * test. Phrase matching runs in two steps: claimedPhrases collects the indices that confirmed cues
 * account for, then unclaimedPhraseNear and learnableGuideCues look cues up against that set. The
 * set holds positions, so it is valid only with the phrase list it was built from, and must be
 * rebuilt when scores, cues, phrases or timeline change.
 */
#include "sections/SectionsCueStatus.h"

#include <cmath>

namespace kestrova::sections {

namespace {

bool confirmed(const LaneCue& cue)
{
    return cue.score >= confirmedScore;  // not a number is never confirmed
}

// Rounds to a whole percent for display only. A score of 0.926 shows as 93 although it is below
// the 0.93 threshold, so the verdict has to come from confirmed(), not from this text.
std::string percent(float score)
{
    return std::to_string(static_cast<long long>(std::round(static_cast<double>(score) * 100)));
}

CueStatus sectionCallout(const LaneCue& cue)
{
    return {"Section callout", "text.alignleft", CueColor::primary,
            cue.label + " comes from the song's sections and is announced whether or not the original guide says it."};
}

/// A count word: the count-in of a stem folder (its ids start "co-") or the count the guide's
/// analysis places before a download's first section.
bool countsIn(const LaneCue& cue)
{
    // Source "count" settles it alone. The id prefix counts only for a cue with neither ID that is
    // no section, so a detected cue whose id happens to start the same way is not taken for a
    // count-in.
    return cue.source == "count" || (!cue.guideID && !cue.perfID && !cue.isSection && cue.id.starts_with("co-"));
}

CueStatus countIn(const LaneCue& cue)
{
    if (cue.guideID)
        return {"Count-in", "metronome", CueColor::primary,
                cue.label + " counts the song in. It is placed from the first section and the meter, not heard in the guide."};
    return {"Count-in", "metronome", CueColor::primary,
            cue.label + " counts the song in. It comes from the song's count-in settings and moves with them."};
}

}  // namespace

CueStatus cueStatus(const LaneCue& cue, const CueStanding& standing)
{
    const std::string& label = cue.label;
    // The order of these tests is the rule: off hides everything else, a running check hides the
    // score, and a confirmed score outranks the phrase test. The next three returns all need no
    // unclaimed phrase nearby, so the last one is reached only when there is one. An unconfirmed
    // section cue beside such a phrase therefore reads "Guide speaks, voice unknown", not "Section
    // callout".
    if (standing.library) {
        if (cue.disabled) return {"Off", "minus.circle", CueColor::gray, label + " is switched off. It stays on the card but nothing speaks it."};
        if (standing.scoring) return {label, "hourglass", CueColor::secondary, "Checking this cue against the song's own guide\u2026"};
        if (confirmed(cue))
            return {"Guide confirms it", "checkmark.circle.fill", CueColor::green,
                    label + ": the song's own guide clearly says this here (" + percent(cue.score) + "% match)."};
        if (!standing.unclaimedPhraseNear && cue.isSection) return sectionCallout(cue);
        if (!standing.unclaimedPhraseNear && countsIn(cue)) return countIn(cue);
        if (!standing.unclaimedPhraseNear)
            return {"Placed by hand", "hand.point.up.left.fill", CueColor::green,
                    label + ": the guide doesn't announce this one, so it was placed by hand. A hand-placed cue is a certainty."};
        return {"Guide speaks, voice unknown", "questionmark.circle.fill", CueColor::orange,
                label + ": the guide does speak here, in a voice the matcher doesn't know yet. Learn from this guide teaches it that voice."};
    }
    // For other songs the cue's source leads and the standing is not read again. Sources come
    // before the performance and section tests, so a section cue with source "user" reads "Placed
    // by hand".
    if (cue.source == "user")
        return {"Placed by hand", "hand.point.up.left.fill", CueColor::green, label + " was placed here by you. It builds exactly where it sits."};
    if (cue.source == "audio" && confirmed(cue))
        return {"Heard in the guide", "checkmark.circle.fill", CueColor::green,
                label + ": the original guide says this here (" + percent(cue.score) + "% match), and it will be built here."};
    if (cue.source == "audio")
        return {"Heard, not certain", "questionmark.circle.fill", CueColor::orange,
                label + ": the guide says something like this here, but the match is weak (" + percent(cue.score) + "%). Worth a listen before building."};
    if (cue.source == "none")
        return {"Heard but unmatched", "exclamationmark.circle.fill", CueColor::red,
                "The guide speaks here and nothing in the family matches it. Make New Cue turns this slice into a cue of its own."};
    if (cue.source == "speech")
        return {"Heard as words", "quote.bubble", CueColor::orange,
                label + ": the guide's speech here was recognised as these words; no recording of the family was matched. Worth a listen "
                        "before building."};
    if (cue.perfID)
        return {"Performance cue", "bolt.fill", CueColor::green, label + " is a performance cue matched to the family, and builds here."};
    if (cue.isSection || cue.source == "section") return sectionCallout(cue);
    if (countsIn(cue)) return countIn(cue);
    return {"Guide cue", "waveform", CueColor::primary, label + " is on the guide lane and is built where it sits."};
}

CueColor laneCueFill(const LaneCue& cue, const CueStanding& standing)
{
    // Sections return before any score is looked at, so their fill never shows doubt; laneCueRing
    // carries it instead.
    if (cue.isSection) return cue.disabled ? CueColor::gray : CueColor::white;
    if (standing.library) {
        if (cue.disabled) return CueColor::gray;
        // Orange needs both an unconfirmed score and an unclaimed phrase nearby. Without such a
        // phrase, even a score of 0.2 gives green, matching the "Placed by hand" status.
        return confirmed(cue) || !standing.unclaimedPhraseNear ? CueColor::green : CueColor::orange;
    }
    if (cue.source == "user") return CueColor::green;
    if (cue.source == "audio") return confirmed(cue) ? CueColor::green : CueColor::orange;
    if (cue.source == "none") return CueColor::red;
    return cue.perfID ? CueColor::green : CueColor::orange;
}

std::optional<CueColor> laneCueRing(const LaneCue& cue, const CueStanding& standing)
{
    // The same doubt that turns other library cues orange in laneCueFill, drawn as a ring because
    // a section's fill stays white. Change the two conditions together.
    if (standing.library && cue.isSection && !cue.disabled && !confirmed(cue) && standing.unclaimedPhraseNear) return CueColor::orange;
    return std::nullopt;
}

std::optional<std::size_t> guidePhraseNear(const std::vector<GuidePhrase>& phrases, const SectionsTimeline& timeline, double beat)
{
    std::optional<std::size_t> best;
    // Has no meaning until best is set, which is why the comparison below tests best first.
    double bestDistance = 0;
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        // Phrase starts are taken as song seconds.
        const double distance = std::fabs(timeline.beatAt(music::Seconds(phrases[i].start)) - beat);
        // Exactly one beat away still counts. Written as a negation so that a distance that is not
        // a number is skipped too, which distance > 1 would let through.
        if (!(distance <= 1)) continue;
        // Strictly less, so the lower index wins a tie: for beat 8, phrases at beats 7.5 and 8.5
        // are both 0.5 away and the first stays.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::set<std::size_t> claimedPhrases(const std::vector<LaneCue>& cues, const std::vector<GuidePhrase>& phrases, const SectionsTimeline& timeline)
{
    std::set<std::size_t> claimed;
    // Several confirmed cues may claim one phrase, which the set holds once. A confirmed cue with
    // no phrase within a beat claims nothing.
    for (const LaneCue& cue : cues)
        if (confirmed(cue))
            if (const std::optional<std::size_t> near = guidePhraseNear(phrases, timeline, cue.beat)) claimed.insert(*near);
    return claimed;
}

std::optional<GuidePhrase> unclaimedPhraseNear(const std::vector<GuidePhrase>& phrases, const std::set<std::size_t>& claimed,
                                               const SectionsTimeline& timeline, double beat)
{
    const std::optional<std::size_t> near = guidePhraseNear(phrases, timeline, beat);
    // Only the nearest phrase is considered. For beat 8.3 with a claimed phrase at 8 and an
    // unclaimed one at 8.8, the result is none; the second is not tried.
    if (!near || claimed.contains(*near)) return std::nullopt;
    return phrases[*near];
}

std::optional<GuideMatchCounts> guideMatchSummary(const std::vector<LaneCue>& cues, bool library, bool haveScores)
{
    if (!library || !haveScores) return std::nullopt;
    GuideMatchCounts counts;
    bool any = false;
    for (const LaneCue& cue : cues) {
        if (!cue.guideID) continue;
        any = true;
        // Confirmation is tested first, so a section cue scoring 0.95 counts as confirmed. Each
        // cue with a guideID lands in one group, and the three counts add up to the number of such
        // cues.
        if (confirmed(cue)) ++counts.confirmed;
        else if (cue.isSection) ++counts.sections;
        else ++counts.unmatched;
    }
    if (!any) return std::nullopt;
    return counts;
}

std::string guideMatchText(const GuideMatchCounts& counts)
{
    std::string text = std::to_string(counts.confirmed) + " confirmed";
    // Only this part has a singular form: counts of 0, 2 and 0 give "0 confirmed · 2 section
    // cues".
    if (counts.sections >= 1) text += " · " + std::to_string(counts.sections) + (counts.sections == 1 ? " section cue" : " section cues");
    if (counts.unmatched >= 1) text += " · " + std::to_string(counts.unmatched) + " unmatched";
    return text;
}

std::vector<LaneCue> learnableGuideCues(const std::vector<LaneCue>& cues, const std::vector<GuidePhrase>& phrases,
                                        const std::set<std::size_t>& claimed, const SectionsTimeline& timeline, bool library,
                                        bool haveRecording, bool haveScores)
{
    std::vector<LaneCue> learnable;
    if (!library || !haveRecording || !haveScores) return learnable;
    for (const LaneCue& cue : cues) {
        if (!cue.guideID || confirmed(cue)) continue;
        const std::optional<std::size_t> near = guidePhraseNear(phrases, timeline, cue.beat);
        // A cue with no phrase within a beat has nothing to learn from and is left out. The
        // claimed set is not extended here, so two unconfirmed cues near the same phrase are both
        // returned.
        if (near && !claimed.contains(*near)) learnable.push_back(cue);
    }
    return learnable;
}

}  // namespace kestrova::sections
