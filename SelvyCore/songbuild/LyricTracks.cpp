#include "songbuild/LyricTracks.h"

#include "songbuild/LaneTracks.h"
#include "charts/LyricsChart.h"
#include "foundation/Resources.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "importer/SetElements.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "racks/ClipWriters.h"
#include "racks/TextTrackClips.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace selvy::songbuild {

namespace X = XMLElement;

void layOutLyricTracks(pugi::xml_node root, const std::vector<TextTrack>& lanes, const std::vector<liveset::TimedName>& sections,
                       music::BeatPosition end)
{
    pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    if (!tracks) return;

    pugi::xml_node source = liveset::trackNamed(root, "Lyrics +LYRICS");
    if (!source) source = liveset::trackNamed(root, "Numbers +LYRICS");
    pugi::xml_document model;
    if (source) model.append_copy(source);
    removeTracksWithPrefixes(root, {"Lyrics +LYRICS", "Numbers +LYRICS"});
    // A song built without lyric lanes keeps no lyric track, so lanes added to it later take
    // their model from the built-in template; otherwise they would silently never appear.
    if (!model.document_element() && !lanes.empty()) {
        if (const std::optional<std::filesystem::path> builtIn = Resources::url("TracksTemplate", "als")) {
            try {
                const ALSDocument templateSet = ALSDocument::load(*builtIn);
                pugi::xml_node borrowed = liveset::trackNamed(templateSet.root(), "Lyrics +LYRICS");
                if (!borrowed) borrowed = liveset::trackNamed(templateSet.root(), "Numbers +LYRICS");
                if (borrowed) model.append_copy(borrowed);
            } catch (const std::exception&) {
            }
        }
    }

    // Laying the lanes out again (an in-place update) replaces the lyric tracks of the same
    // names rather than adding a second copy of each. Only lyric lanes (MIDI tracks tagged
    // "+LYRICS") go: a stem that happens to share a lane's name stays.
    std::set<std::string> laneNames;
    for (const TextTrack& lane : lanes) laneNames.insert(lane.name);
    std::vector<pugi::xml_node> stale;
    for (const pugi::xml_node track : X::childElements(tracks)) {
        const std::optional<std::string> name = ALSMerger::effectiveName(track);
        if (name && laneNames.count(*name) && X::isNamed(track, "MidiTrack") && name->find("+LYRICS") != std::string::npos)
            stale.push_back(track);
    }
    for (const pugi::xml_node track : stale) tracks.remove_child(track);

    const pugi::xml_node anchor = X::firstChildNamed(tracks, "GroupTrack");
    if (!model.document_element() || lanes.empty() || !anchor) return;

    std::vector<pugi::xml_node> inserted;
    for (const TextTrack& lane : lanes) {
        if (Text::trimHorizontal(lane.name).empty()) continue;
        pugi::xml_document copy;
        pugi::xml_node track = copy.append_copy(model.document_element());
        X::forEachElement(track, [](pugi::xml_node node) {
            if (X::isNamed(node, "LomId")) X::setAttributeValue(node, "Value", "0");
        });
        MultiTracksImporter::setTrackName(track, lane.name);
        std::vector<racks::NamedClip> clips;
        for (const racks::TextTrackClip& clip :
             racks::textTrackClips(LyricsChart::split(lane.body), sections, lane.stripChords, lane.lineBeats, lane.stops, end.beats()))
            clips.push_back({clip.start, clip.length, clip.name});
        racks::writeNamedClips(track, lane.name, clips);
        inserted.push_back(tracks.insert_copy_before(track, anchor));
    }
    MultiTracksImporter::renumberIds(inserted, root);
}

}  // namespace selvy::songbuild
