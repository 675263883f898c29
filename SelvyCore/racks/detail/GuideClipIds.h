#pragma once

#include <cstdint>
#include <pugixml.hpp>

namespace selvy::racks::detail {

/// Fresh Ids for the guide clips a pass adds: each counter starts 1,000 above the largest Id
/// of its kind in the set (the largest `MidiClip` `Id`, `KeyTrack` `Id`, `MidiNoteEvent`
/// `NoteId`; never below 0) and is counted up before each use.
struct GuideClipIds {
    int64_t clip = 0;
    int64_t keyTrack = 0;
    int64_t note = 0;

    /// The counters for the document `root` belongs to, from one walk over `root`.
    static GuideClipIds scan(pugi::xml_node root);

    /// Gives a clip copy a fresh clip Id, fresh `KeyTrack` Ids and fresh `NoteId`s, and raises
    /// its note Id generator past them.
    void renumber(pugi::xml_node copy);
};

/// A holder for elements taken out of a set while it is being re-arranged: pugixml frees a
/// removed node, so the element is copied here first and copied back when it is placed again.
class DetachedClips {
public:
    /// Copies the element here, removes it from its parent and returns the copy.
    pugi::xml_node detach(pugi::xml_node element);
    /// Copies a kept or detached element here without removing anything.
    pugi::xml_node keep(pugi::xml_node element);

private:
    pugi::xml_document m_holder;
};

}  // namespace selvy::racks::detail
