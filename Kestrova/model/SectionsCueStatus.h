#pragma once

#include "model/SectionsLaneCues.h"

#include <optional>
#include <set>
#include <string>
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

}  // namespace kestrova::sections
