#pragma once

#include "job/ConvertJob.h"
#include "sections/lanes/SectionsLaneCues.h"
#include "sections/SectionsTimeline.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What a guide-lane cue's context menu offers and what its items do to the song: hearing the
/// song's own guide recording at a detected cue, cutting a new cue recording out of it, teaching
/// the voice one cue, renaming and deleting. Plain values over a job; nothing here plays,
/// shows or touches a file.
namespace kestrova::sections {

/// One entry of a lane cue's menu, in menu order.
struct CueMenuItem {
    enum class Kind {
        hearGuide,  ///< "Hear original guide"
        makeCue,    ///< "Make New Cue…"
        teach,      ///< "Teach this voice as “LABEL”"
        divider,
        changeTo,   ///< the "Change to" submenu
        deleteCue,  ///< "Delete cue"
        note,       ///< a plain text, no action
    };
    Kind kind = Kind::note;
    std::string text;
    std::string symbol;  ///< the symbol's name; empty for none
    bool enabled = true;
    bool operator==(const CueMenuItem&) const = default;
};

/// What the menu reads besides the cue.
struct CueMenuContext {
    bool guideStem = false;            ///< the song's own guide recording is known
    bool library = false;              ///< the song was opened from the Song Library
    bool teaching = false;             ///< a teaching pass runs
    bool unclaimedPhraseNear = false;  ///< a phrase no confirmed cue accounts for lies near the cue
};

/// The menu of a cue: the guide recording group (with its divider) for a detected cue of a song
/// whose recording is known, "Change to" for performance and detected cues, then "Delete cue"
/// (a section callout's only switches its announcement off, with a note saying where to switch
/// it on again); a count-in word has only a note.
std::vector<CueMenuItem> laneCueMenu(const LaneCue& cue, const CueMenuContext& context);

/// A stretch of the guide recording to play, in recording seconds.
struct GuideSnippet {
    double start = 0;
    double seconds = 0;
    bool operator==(const GuideSnippet&) const = default;
};
/// What "Hear original guide" plays of the detected cue the lane cue shows: from the cue's start,
/// 1.8 s for a cue shorter than 1 s (or of no length that reads), else the cue and 0.8 s more, at
/// most 4 s. None when the job no longer holds the cue.
std::optional<GuideSnippet> guideSnippet(const ConvertJob& job, const LaneCue& cue);

/// The cue the crop sheet opens on for "Make New Cue…" on a detected cue: a copy named `name`
/// that keeps the detected cue's id (so the crop rewrites it in place); a copy shorter than
/// 0.05 s is given the 2 s from its beat's time instead. None when the job no longer holds it.
std::optional<GuideCue> cueToCrop(const ConvertJob& job, const LaneCue& cue, const std::string& name, const SectionsTimeline& timeline);
/// The cue the crop sheet opens on for "Make New Cue…" at the playhead: a new cue of the user's
/// on the Spacing grid (never before beat 0), 2 s from that beat's time.
GuideCue cueAtPlayhead(const SectionsTimeline& timeline, music::Seconds playhead, const std::string& name);

/// The names of the "Change to" menu: the performance and known cue names the family can speak,
/// spelled as the lane spells them, and every name of `samples`; each once, sorted.
std::vector<std::string> changeToNames(const std::map<std::string, std::filesystem::path>& samples, std::string_view laneLang);

/// The English names the "Add cue at playhead" menu offers, those the family can speak as the
/// lane spells them: the count words "ONE" to "EIGHT" in counting order, and the performance
/// cue names sorted.
struct AddCueNames {
    std::vector<std::string> countWords;
    std::vector<std::string> performance;
};
AddCueNames addCueNames(const std::map<std::string, std::filesystem::path>& samples, std::string_view laneLang);

/// Renames the cue: its performance cue when it shows one the job holds, else its detected cue
/// (which becomes the user's). False when the job holds neither.
bool renameLaneCue(ConvertJob& job, const LaneCue& cue, const std::string& name);
/// "Delete cue": removes its performance cue, else its detected cue (every cue of that id), else
/// switches a section callout's announcement off; the section stays. False for a count-in word
/// and for a cue the job no longer holds.
bool deleteLaneCue(ConvertJob& job, const LaneCue& cue);

}  // namespace kestrova::sections
