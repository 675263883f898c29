#pragma once

#include "foundation/Uuid.h"
#include "library/Song.h"
#include "merger/SongTransition.h"
#include "liveset/LoopLyrics.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvy {

/// One entry of a set list: a song with its transposition, its join to the song before, the
/// arrangement to play and the title to show; or a click loop, whose song is made up from the
/// loop's settings. A plain value: equality and hashing cover every field, `id` included.
struct SetItem {
    /// The entry's own identity, random at creation.
    Uuid id;
    Song song;
    /// Semitones the song is shifted by.
    int64_t transpose = 0;
    SongTransition transition = SongTransition::defaultGap();
    /// The sections of an arrangement made for this entry; empty for none.
    std::vector<liveset::ArrangedSection> sections;
    /// The song's arrangement to play; empty for none.
    std::string arrangement;
    /// The arrangement is carried by AbleSet's section flags instead of being rendered.
    bool viaAbleSet = false;
    /// Present exactly for a click-loop entry: the loop's settings.
    std::optional<liveset::ArrangedSection> clickLoop;
    /// A title to show instead of the song's; empty or blank for none.
    std::string titleOverride;

    /// An entry with a fresh random `id` and no title override.
    SetItem(Song entrySong, int64_t semitones, SongTransition join, std::string arrangementName,
            std::vector<liveset::ArrangedSection> arrangedSections, bool carriedByAbleSet,
            std::optional<liveset::ArrangedSection> loop);

    /// A click-loop entry: the click-loop song of `section` identified by `songId`, a fresh
    /// `id` of its own, no transposition, a one-bar gap, no arrangement.
    static SetItem clickLoopItem(const liveset::ArrangedSection& section, const Uuid& songId);

    /// Makes this a click loop of `section`: the song keeps its `id` but takes the loop's
    /// title, key, tempo and meter, everything else of it cleared; the entry's other fields stay.
    void setClickLoop(const liveset::ArrangedSection& section);

    bool isClickLoop() const { return clickLoop.has_value(); }
    bool usesArrangement() const { return !sections.empty(); }

    bool operator==(const SetItem&) const = default;
};

/// Hash over every field of the entry.
size_t hashValue(const SetItem& item);

}  // namespace selvy

template <>
struct std::hash<selvy::SetItem> {
    size_t operator()(const selvy::SetItem& item) const noexcept { return selvy::hashValue(item); }
};
