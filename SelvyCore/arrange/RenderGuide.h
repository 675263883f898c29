#pragma once

#include "arrange/RenderPlan.h"
#include "arrange/SourceLanes.h"

#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>

/// The spoken guide of a rendered set: the "+GUIDE" lane's callouts put back before every
/// placement of the section they announce, announcements rewritten before skipped sections,
/// and spoken counts for count-ins and count bars. Each step edits the set in place, never
/// throws and leaves the lane unchanged when it lacks what the step needs.
namespace selvy::arrange {

/// Cue name → MIDI note of its pad, from every `DrumBranch` below `track`: the branch's
/// `Name/EffectiveName` cut before "{", trimmed and upper-cased, mapped to 128 minus its first
/// `ReceivingNote` (an integer). The first branch of a name wins; empty names are skipped.
std::map<std::string, int64_t> guidePadNotes(pugi::xml_node track);

/// Puts a copy of each section's callouts before every placement of that section (before the
/// run of count-ins and click loops in front of it): the first main section takes its section
/// names and count words plus the song's count words from anywhere; every other placement its
/// callouts that are not count words. A callout naming a renamed section speaks the new name
/// (re-keyed to its pad when the rack has one). Copies before beat 0, and copies that would
/// sound over a clip already on the lane (the song's own count words, say), are left out. A
/// callout's first copy keeps its Id when the lane does not hold it, later copies take fresh
/// Ids above the lane's and the callouts' largest; `LomId`/`LomIdView` reset; the lane ends in
/// start order.
void placeGuideCallouts(pugi::xml_node root, const Plan& plan, const CalloutMap& callouts);

/// For each placed section with an `announce`, the section-name cues in its last bar that name
/// another section are made to speak the announced one (re-keyed to its pad; left alone when
/// the rack has pads but none for it; renamed only on a lane without pads).
void rewriteAnnouncements(pugi::xml_node root, const Plan& plan);

/// "TWO" … up to the meter's numerator (at most "SEVEN") on the beats before every section
/// with `countIn`, each a copy of the lane's first one-key clip re-keyed to the word's pad;
/// words without a pad, and cues before beat 0, are left out.
void writeCountInCues(pugi::xml_node root, const Plan& plan);

/// Over every count-in with a `countBar`: "ONE" and "TWO" on the halves of its first bar when
/// it has two bars or more, then "ONE", "TWO" … on every beat of its last bar (at most
/// "SEVEN"). The cue model is the lane's first one-key clip, else its first clip, else
/// `fallbackTemplate`; on a lane with pads a word needs one.
void writeCountBarCues(pugi::xml_node root, const Plan& plan, const std::optional<std::string>& fallbackTemplate);

}  // namespace selvy::arrange
