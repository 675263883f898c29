#pragma once

#include "arrange/AbleSetArrangement.h"
#include "link/LiveScene.h"
#include "liveset/LoopLyrics.h"
#include "merger/SongTransition.h"
#include "songcard/ArrangementRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// Reading a built set back into set-list terms: click loops recognised among a song's section
/// records and turned back into click-loop entries, a song's span read back into the physical
/// sections of its map, and a whole set into set-list rows. Pure functions of their arguments, safe on
/// any thread; none of them fails. Lengths are in beats; a bar count is the integer part of
/// (length / bar length + 0.5), and a bar length that is not a finite positive number (a meter
/// such as "4/0") never reaches that conversion.
namespace selvy::link {

/// One section of a built set's layout: the section it holds and whether it is only skipped.
using PhysicalSection = arrange::AbleSetArrangement::PhysicalSection;

}  // namespace selvy::link

namespace selvy::link::LiveMirror {

/// The bar count of `length` beats at `barBeats` beats a bar: the integer part of
/// (length / barBeats + 0.5); 0 when the quotient is not a finite number, clamped to the
/// 64-bit range.
int64_t barCount(double length, double barBeats);  // lengths of records read from a set; bar counts are made here

/// True when the record is a click loop: its plain name matches no map name (ignoring case),
/// and its name holds "+LOOP" or its plain name is "LOOP" (ignoring case). `mapNames` are the
/// plain names of the song map's sections.
bool isClickLoopSection(const LiveSectionInfo& record, const std::vector<std::string>& mapNames);

/// The bar length of a click loop: the meter of the last record whose `sig` reads, else the
/// entry's own meter when both its numbers are above 0, else 4. A meter that gives no finite
/// positive bar length ("4/0", "0/4") is passed over like one that does not read.
double clickLoopBarBeats(const std::vector<LiveSectionInfo>& lane, const std::optional<liveset::ArrangedSection>& entry);  // a bar's length as a number for the conversion edges

/// The click-loop entry the loop's records describe (its count-in records and the looping
/// record: the last one marked "+LOOP" or called "LOOP" that is no count-in), starting from
/// `entry` or, without one, from a one-bar click loop.
liveset::ArrangedSection clickLoopSection(const std::vector<LiveSectionInfo>& lane, std::string_view title,
                                          const std::optional<std::string>& key,
                                          const std::optional<liveset::ArrangedSection>& entry);

/// What a set list asked for one entry.
struct Hint {
    std::vector<liveset::ArrangedSection> sections;  ///< empty: the song's map in its own order
    SongTransition transition = SongTransition::defaultGap();
    bool viaAbleSet = false;
    std::string arrangement;                           ///< the named arrangement, empty when none
    std::optional<liveset::ArrangedSection> clickLoop;
    bool operator==(const Hint&) const = default;
};

/// One song's span read back in terms of its map.
struct SongReading {
    std::vector<PhysicalSection> physical;            ///< in set order, skipped sections included
    int64_t hiddenTail = 0;                            ///< 1 when the last entry came from the hint
    std::optional<liveset::ArrangedSection> trailingLoop;  ///< a click loop split off after the song
    double lastBarBeats = 4.0;                         ///< the bar length at the song's end; a bar's length as a number for the conversion edges
    bool operator==(const SongReading&) const = default;
};

/// Reads the section records of one song's span (`lane`) back into physical sections of its
/// `map`, carrying the hint's details where the set still agrees with it. With
/// `keepTrailingLoops` false, a click loop at the end of the lane (and its count-in) is split
/// off as `trailingLoop`. Absent for an empty lane or a record that cannot be placed in the map.
std::optional<SongReading> readSong(const std::vector<LiveSectionInfo>& lane, const std::vector<songcard::MapSection>& map,
                                    const std::optional<Hint>& hint, bool keepTrailingLoops);

/// One song or click loop of a set, in set order.
struct Input {
    std::string title;                                  ///< a click loop's name
    bool isClickLoop = false;
    double start = 0;                                   ///< beats
    std::optional<double> songEnd;                      ///< absent: the end of the last record
    std::vector<LiveSectionInfo> lane;
    std::optional<std::vector<songcard::MapSection>> map;
    std::optional<Hint> hint;
    std::optional<std::string> key;                     ///< a click loop's key
};

/// One song of the set as a set list records it.
struct SongRow {
    int64_t input = 0;
    std::vector<liveset::ArrangedSection> sections;     ///< empty: the map as built
    bool viaAbleSet = false;
    std::string arrangement;
    SongTransition transition = SongTransition::defaultGap();
    std::optional<std::vector<PhysicalSection>> baseline;
    int64_t hiddenTail = 0;
    bool operator==(const SongRow&) const = default;
};

/// One click loop of the set.
struct ClickLoopRow {
    liveset::ArrangedSection loop;
    SongTransition transition = SongTransition::defaultGap();
    std::optional<int64_t> input;                       ///< absent for a loop split off a song
    bool operator==(const ClickLoopRow&) const = default;
};

using Row = std::variant<SongRow, ClickLoopRow>;

/// The set-list rows of a built set's inputs, in input order, a song's trailing loop right after
/// it; a song without map sections gives no row. Never fails.
std::vector<Row> read(const std::vector<Input>& inputs, bool keepTrailingLoops);

}  // namespace selvy::link::LiveMirror
