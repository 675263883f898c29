/*
 * Builds set list entries and hashes them. The constructor draws a random id, so two entries made
 * for one song stay distinct. clickLoopItem goes through that constructor, while setClickLoop
 * rewrites the song of an existing entry and leaves the entry's id alone.
 */
#include "library/SetItem.h"

#include "library/detail/Hashing.h"

namespace selvy {

using liveset::ArrangedSection;

SetItem::SetItem(Song entrySong, int64_t semitones, SongTransition join, std::string arrangementName,
                 std::vector<ArrangedSection> arrangedSections, bool carriedByAbleSet,
                 std::optional<ArrangedSection> loop)
    : id(Uuid::random()),
      song(std::move(entrySong)),
      transpose(semitones),
      transition(join),
      sections(std::move(arrangedSections)),
      arrangement(std::move(arrangementName)),
      viaAbleSet(carriedByAbleSet),
      clickLoop(std::move(loop))
{
}

SetItem SetItem::clickLoopItem(const ArrangedSection& section, const Uuid& songId)
{
    return SetItem(Song::clickLoopSong(section, songId), 0, SongTransition::defaultGap(), "", {}, false, section);
}

void SetItem::setClickLoop(const ArrangedSection& section)
{
    clickLoop = section;
    const Song loop = Song::clickLoopSong(section, Uuid::random());
    Song updated;
    // The blank song takes over the old id before it replaces the old song; the random id given to
    // loop is thrown away.
    updated.id = song.id;
    updated.title = loop.title;
    updated.key = loop.key;
    updated.bpm = loop.bpm;
    updated.timeSignature = loop.timeSignature;
    song = std::move(updated);
}

size_t hashValue(const SetItem& item)
{
    detail::Hasher hasher;
    hasher.add(item.id);
    hasher.add(hashValue(item.song));
    hasher.add(item.transpose);
    hasher.add(item.transition);
    // The count goes in before the sections, so the hash also depends on where the list ends.
    hasher.add(item.sections.size());
    for (const auto& section : item.sections) hasher.add(hashValue(section));
    hasher.add(item.arrangement);
    hasher.add(item.viaAbleSet);
    hasher.add(static_cast<size_t>(item.clickLoop.has_value()));
    if (item.clickLoop) hasher.add(hashValue(*item.clickLoop));
    hasher.add(item.titleOverride);
    return hasher.value();
}

}  // namespace selvy
