#pragma once

#include "foundation/Uuid.h"
#include "music/MusicalKey.h"
#include "music/TimeSignature.h"
#include "liveset/LoopLyrics.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {

/// One song of the library as its folder, its set's name and its card describe it. Made
/// empty, the card fields say no colour, no tags and tags shown.
/// A plain value: equality and hashing cover every field.
struct Song {
    /// The song's set file; the click-loop address for a click-loop song.
    std::filesystem::path id;
    /// The song folder's name as found on disk; empty for a click-loop song.
    std::string folderName;
    /// The title from the name, with "_" where the shown title has "/".
    std::string title;
    std::optional<std::string> artist;
    std::optional<MusicalKey> key;
    /// The key after a key change.
    std::optional<MusicalKey> endKey;
    std::optional<double> bpm;
    std::optional<TimeSignature> timeSignature;
    /// How many sets the song's folder holds, when more than one.
    std::optional<int64_t> coLocatedProjectCount;
    /// The card's colour word; an empty text means "no colour" and hides the name's colour.
    std::optional<std::string> cardColor;
    /// Tags from the song's name and set file name, without "#".
    std::vector<std::string> nameTags;
    /// Bracketed attributes of the name, brackets included, in name order.
    std::vector<std::string> nameAttributes;
    /// Tags kept on the song's card.
    std::vector<std::string> cardTags;
    /// Whether a built set shows the song's tags in its title.
    bool tagsInTitle = true;

    /// "corvanta://click-loop/" + the UUID's upper-case text.
    static std::string clickLoopAddress(const Uuid& uuid);
    /// The song a click loop plays: titled with the loop's safe name, with the loop's key,
    /// tempo (when above 0) and meter (when both parts are at least 1), identified by the
    /// click-loop address of `uuid`.
    static Song clickLoopSong(const liveset::ArrangedSection& section, const Uuid& uuid);

    /// The key transposed by `semitones` ("Ebmaj"), followed by "→" and the transposed end key
    /// when the song modulates ("Ebmaj→Emaj"); absent without a key.
    std::optional<std::string> keyDisplay(int64_t semitones = 0) const;
    /// True when key and end key are both present and differ.
    bool modulates() const;
    /// `title` with every "_" made "/".
    std::string displayTitle() const;
    /// The card's colour when it names one; absent when the card's colour is empty; without a
    /// card colour, the first colour attribute of the name, lower-cased without brackets.
    std::optional<std::string> ableSetColor() const;
    /// The name tags as they are when the card has none; else name and card tags merged and
    /// cleaned.
    std::vector<std::string> tags() const;
    /// Stores `tags` as the name tags; the card tags stay.
    void setTags(std::vector<std::string> tags);
    /// The card tags that no name tag matches (ignoring case), in card order and spelling.
    std::vector<std::string> cardOnlyTags() const;
    /// The title, then "[cardColor]" and the name's other attributes when the card has a
    /// colour (an empty one adds no bracket), or all the name's attributes when it has none;
    /// joined by single spaces.
    std::string titleWithAttributes() const;
    /// `titleWithAttributes` followed by "#tag" for each name tag (card tags never).
    std::string setTitle() const;
    /// `setTitle()` when tags are wanted and `tagsInTitle` holds; else `titleWithAttributes`.
    std::string setTitle(bool tagsWanted) const;

    bool operator==(const Song&) const = default;
};

/// Hash over every field of the song.
size_t hashValue(const Song& song);

}  // namespace selvy

template <>
struct std::hash<selvy::Song> {
    size_t operator()(const selvy::Song& song) const noexcept { return selvy::hashValue(song); }
};
