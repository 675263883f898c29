#pragma once

#include "sections/lanes/SectionsLaneCues.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// What a guide-lane cue's tick says: its status for the hover help, its fill and its ring,
/// and the phrases of the song's own guide recording that lie under cues.
namespace kestrova::sections {

/// A cue counts as confirmed from this score on.
inline constexpr float confirmedScore = 0.93f;

/// The named colours the lane uses.
enum class CueColor { gray, secondary, primary, green, orange, red, white };

/// The hover help of a cue.
struct CueStatus {
    std::string title;
    std::string icon;  ///< the symbol's name
    CueColor color = CueColor::primary;
    std::string detail;
    bool operator==(const CueStatus&) const = default;
};

/// How a cue stands beside the song: a library song's, while its cues are being checked, and
/// whether a phrase of its guide recording that no confirmed cue accounts for is near it.
struct CueStanding {
    bool library = false;
    bool scoring = false;
    bool unclaimedPhraseNear = false;
};

CueStatus cueStatus(const LaneCue& cue, const CueStanding& standing);
CueColor laneCueFill(const LaneCue& cue, const CueStanding& standing);
std::optional<CueColor> laneCueRing(const LaneCue& cue, const CueStanding& standing);

/// A phrase heard in the guide recording, in seconds.
struct GuidePhrase {
    double start = 0;
    double end = 0;
};

/// The phrase whose start lies within a beat of `beat` and nearest it (the earlier on a tie).
std::optional<std::size_t> guidePhraseNear(const std::vector<GuidePhrase>& phrases, const SectionsTimeline& timeline, double beat);
/// The phrases confirmed cues account for.
std::set<std::size_t> claimedPhrases(const std::vector<LaneCue>& cues, const std::vector<GuidePhrase>& phrases, const SectionsTimeline& timeline);
/// The phrase near `beat` unless a confirmed cue accounts for it.
std::optional<GuidePhrase> unclaimedPhraseNear(const std::vector<GuidePhrase>& phrases, const std::set<std::size_t>& claimed,
                                               const SectionsTimeline& timeline, double beat);

/// How the song's guide cues agree with its own guide recording: cues it clearly speaks, section
/// callouts (placed from the song's locators, so not expected to be spoken), and the rest.
struct GuideMatchCounts {
    int confirmed = 0;
    int sections = 0;
    int unmatched = 0;
    bool operator==(const GuideMatchCounts&) const = default;
};
/// The counts over the lane's detected cues of a library song once its scores are in; none for
/// other songs, before the scores, and for a lane that shows no detected cue.
std::optional<GuideMatchCounts> guideMatchSummary(const std::vector<LaneCue>& cues, bool library, bool haveScores);
/// "3 confirmed · 1 section cue · 2 unmatched": the confirmed count always, the others when
/// above 0.
std::string guideMatchText(const GuideMatchCounts& counts);
/// What the counts mean, as their hover help says it.
inline constexpr std::string_view guideMatchHelp =
    "Confirmed: this song's own guide clearly speaks the cue there. Section cues come from the song's locators and are placed "
    "whether or not the guide announces them, so they are not expected to confirm. Unmatched is a performance cue the guide "
    "does not back up: the only group worth a second look.";
/// The detected cues the voice could be taught from: a library song's unconfirmed cues whose
/// nearest phrase (`guidePhraseNear`, in song seconds) no confirmed cue claims; lane order.
/// Empty without a recording or before the scores are in.
std::vector<LaneCue> learnableGuideCues(const std::vector<LaneCue>& cues, const std::vector<GuidePhrase>& phrases,
                                        const std::set<std::size_t>& claimed, const SectionsTimeline& timeline, bool library,
                                        bool haveRecording, bool haveScores);

}  // namespace kestrova::sections
