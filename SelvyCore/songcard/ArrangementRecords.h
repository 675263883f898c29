#pragma once

#include "songcard/CardJSON.h"
#include "liveset/LoopLyrics.h"

#include <cstdint>
#include <string>
#include <vector>

/// The song map and the saved arrangements a song card carries, and the JSON form of these
/// records and of the arrangement entries (`ArrangedSection`, `LoopLyrics`) they hold. Beats
/// are quarter-note beats from the start of the song's arrangement; bars count from 1.
namespace selvy::songcard {

/// One section of the song map.
struct MapSection {
    std::string name;
    double beat = 0;      ///< start; the card's stored numbers, read and written back unchanged
    double endBeat = 0;   ///< end; the start for a last section without a song end; the card's stored numbers, read and written back unchanged
    int64_t bar = 1;      ///< the bar the section starts in
    int64_t barCount = 0; ///< length in bars
    int64_t color = -1;   ///< Live palette colour; -1 when none
    bool operator==(const MapSection&) const = default;
};

/// A saved arrangement of a song; names identify arrangements within a card.
struct NamedArrangement {
    std::string name;
    std::vector<liveset::ArrangedSection> sections;  ///< in playing order
    std::string updated;                     ///< ISO 8601 UTC time it was last saved
    bool viaAbleSet = false;                 ///< AbleSet's section flags carry skips and loops
    bool operator==(const NamedArrangement&) const = default;
};

// JSON forms. Every field is written; `ArrangedSection::clickLoopLyrics` and the chart and
// chart source of `LoopLyrics` only when present.

CardJSON toJSON(const MapSection& section);
/// "crossfadeBeforeBeats" and "crossfadeAfterBeats" carry the two crossfade lengths.
CardJSON toJSON(const liveset::ArrangedSection& section);
CardJSON toJSON(const NamedArrangement& arrangement);
CardJSON toJSON(const liveset::LoopLyrics& lyrics);
CardJSON toJSON(const liveset::LoopLyrics::ChartLane& lane);

/// Lenient: a missing or unreadable key takes its default (bar 1, colour -1, 0 or empty).
template <>
std::optional<MapSection> fromJSON<MapSection>(const CardJSON& json, bool* incomplete);
/// Lenient: crossfade on with 0.125 beat before and 1 after, a click-loop count-in of 1 bar,
/// every other number 0, every flag off, texts empty, no lyrics; "clickLoopLyrics" that is
/// not an object reads as no lyrics.
template <>
std::optional<liveset::ArrangedSection> fromJSON<liveset::ArrangedSection>(const CardJSON& json, bool* incomplete);
/// Lenient, `viaAbleSet` false by default.
template <>
std::optional<NamedArrangement> fromJSON<NamedArrangement>(const CardJSON& json, bool* incomplete);
/// Lenient; a "chartContent" that names no content reads as lyrics.
template <>
std::optional<liveset::LoopLyrics> fromJSON<liveset::LoopLyrics>(const CardJSON& json, bool* incomplete);
/// Strict: "id" (a 36-character identifier), "name" and "content" (a raw content value).
template <>
std::optional<liveset::LoopLyrics::ChartLane> fromJSON<liveset::LoopLyrics::ChartLane>(const CardJSON& json, bool* incomplete);

}  // namespace selvy::songcard
