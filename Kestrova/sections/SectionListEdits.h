#pragma once

#include "sections/SectionsTimeline.h"

#include <cstddef>
#include <optional>

/// Inserting, removing and moving one section of a song. A section is five parallel lists in
/// the job (name, start beat, note, colour, announcement); every edit here goes through the
/// section rows, so a section's note, colour and announcement always travel with it and all
/// five lists end with the section count. Every tab that edits the section list calls these.
namespace kestrova::sections {

/// One change to the section list.
struct SectionListEdit {
    enum class Kind { insert, remove, move };
    Kind kind = Kind::insert;
    std::size_t index = 0;  ///< the section removed or moved
    SectionRow row{};       ///< the section inserted
    double beat = 0;        ///< where the moved section starts now

    /// Adds `row` at its beat, after the sections already on that beat.
    static SectionListEdit insert(SectionRow row);
    /// Removes section `index`; the others keep their order.
    static SectionListEdit remove(std::size_t index);
    /// Moves section `index` to start at `beat`; the list is sorted by beat again, sections on
    /// one beat keeping their order.
    static SectionListEdit move(std::size_t index, double beat);
};

/// Applies the edit. A start before beat 0, or not a number, becomes 0; names are stored
/// upper-cased. Answers where the inserted or moved section is now; none after a remove, and
/// none (nothing changed) for an index past the sections.
std::optional<std::size_t> applySectionListEdit(ConvertJob& job, const SectionListEdit& edit);

/// Moves section `index` one beat of the meter in force at its start (`delta` +1 later, −1
/// earlier): a quarter note in 4/4, an eighth in 6/8. Never before beat 0; not snapped.
std::optional<std::size_t> moveSectionByMeterBeat(ConvertJob& job, const SectionsTimeline& timeline, std::size_t index, int delta);

}  // namespace kestrova::sections
