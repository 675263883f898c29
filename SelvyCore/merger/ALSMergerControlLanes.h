#pragma once

#include "merger/ALSMergerIdSource.h"

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What the control lanes of a merged set need beyond moved clips: one SONG TITLE clip per
/// song, click notes on the pad their place in the bar calls for under each song's meter, and
/// one send per return with unique automation targets.
namespace selvy::ALSMerger {

/// Adds a title clip for the song at `startBeat` to the first MIDI track named like
/// "SONG TITLE": a copy of its first clip with fresh Ids, spanning the song, named with the
/// title in capitals. Nothing when the song already has one there or the track has no clip.
void addSongTitleClip(pugi::xml_node tracks, std::string_view title, IdSource& ids, double startBeat, double lengthBeats);  // taken from a song's stored region times in the merged set

/// Puts every note of the top-level CLICK tracks' clips on the pad for its place in the bar:
/// 36 bar start, 37 a pulse, 38 an eighth, 39 anything else, under the meter in force at the
/// clip (`meterEvents` is the set's time-signature automation list; none: 4/4).
void rekeyClickNotes(pugi::xml_node tracks, pugi::xml_node meterEvents);

/// "click" when the track's name holds "click" (any case), else "guide" when it holds
/// "guide"; absent otherwise.
std::optional<std::string> clickOrGuideKind(pugi::xml_node track);

/// Gives every track with a send list as many sends as the set has return tracks: extra sends
/// cut, missing ones copied from the first send any track has (targets numbered from
/// `firstId`), holders numbered 0, 1, 2 … Returns the next Id that would be handed out.
int64_t matchSendsToReturns(pugi::xml_node tracks, int64_t firstId);

/// Points each envelope's `EnvelopeTarget/PointeeId` at its target's current `Id`.
void repointEnvelopes(const std::vector<std::pair<pugi::xml_node, pugi::xml_node>>& pairs);

}  // namespace selvy::ALSMerger
