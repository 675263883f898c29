/*
 * Replaces the set's lyric tracks with one track for each named text lane. An existing lyric track
 * serves as the model: it is copied aside, the old tracks are removed, and each lane gets a
 * renamed copy filled with clips timed from its text and the sections. Ids are renumbered once all
 * copies are in the set.
 */
#include "build/LyricTracks.h"

#include "build/LaneTracks.h"
#include "charts/LyricsChart.h"
#include "foundation/Text.h"
#include "importer/SetElements.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/ClipWriters.h"
#include "racks/TextTrackClips.h"

#include <memory>

namespace selvy::TemplateSongBuilder {

namespace X = XMLElement;

void layOutLyricTracks(pugi::xml_node root, const std::vector<TextTrack>& lanes, const std::vector<TimedName>& sections,
                       double endBeat)
{
    pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    if (!tracks) return;

    pugi::xml_node source = trackNamed(root, "Lyrics +LYRICS");
    if (!source) source = trackNamed(root, "Numbers +LYRICS");
    pugi::xml_document model;
    // The model needs its own document because the removal below may delete the source node from
    // the set.
    if (source) model.append_copy(source);
    removeTracksWithPrefixes(root, {"Lyrics +LYRICS", "Numbers +LYRICS"});

    const pugi::xml_node anchor = X::firstChildNamed(tracks, "GroupTrack");
    // The old lyric tracks are already gone here, so an empty lane list leaves the set without
    // them.
    if (!model.document_element() || lanes.empty() || !anchor) return;

    std::vector<pugi::xml_node> inserted;
    for (const TextTrack& lane : lanes) {
        if (Text::trimHorizontal(lane.name).empty()) continue;
        pugi::xml_document copy;
        pugi::xml_node track = copy.append_copy(model.document_element());
        // All lanes are copied from one model and would otherwise share its LomId values.
        X::forEachElement(track, [](pugi::xml_node node) {
            if (X::isNamed(node, "LomId")) X::setAttributeValue(node, "Value", "0");
        });
        MultiTracksImporter::setTrackName(track, lane.name);
        std::vector<NamedClip> clips;
        for (const TextTrackClip& clip :
             textTrackClips(LyricsChart::split(lane.body), sections, lane.stripChords, lane.lineBeats, lane.stops, endBeat))
            clips.push_back({clip.start, clip.length, clip.name});
        writeNamedClips(track, lane.name, clips);
        // Inserting before the same anchor each time keeps lane order: A, then B, gives A, B,
        // group. The set needs its own copy, since the lane's document ends with this iteration.
        inserted.push_back(tracks.insert_copy_before(track, anchor));
    }
    MultiTracksImporter::renumberIds(inserted, root);
}

}  // namespace selvy::TemplateSongBuilder
