#include "build/LyricTracks.h"

#include "build/LaneTracks.h"
#include "foundation/Regex.h"
#include "foundation/Text.h"
#include "importer/SetElements.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "racks/ClipWriters.h"
#include "racks/TextTrackClips.h"

#include <memory>

namespace selvy::TemplateSongBuilder {

namespace X = XMLElement;

namespace {

/// A line without its chords: every "[…]" removed, blanks collapsed, trimmed.
std::string withoutChords(std::string_view line)
{
    static const Regex chords("\\[[^\\]]*\\]");
    static const Regex blanks("[ \\t]+");
    return Text::trimHorizontal(blanks.replaceAll(chords.replaceAll(line, ""), " "));
}

/// The body as chart sections: trimmed lines, a line "{Name}" opening a section.
std::vector<TextTrackSection> chartSections(std::string_view body)
{
    std::vector<TextTrackSection> sections;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string line = Text::trimWhitespace(body.substr(start, end - start));
        start = end + 1;
        if (line.size() >= 2 && line.front() == '{' && line.back() == '}') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        if (sections.empty()) sections.push_back({"", {}});
        std::string plain = withoutChords(line);
        sections.back().lines.push_back({std::move(line), std::move(plain)});
    }
    return sections;
}

}  // namespace

void layOutLyricTracks(pugi::xml_node root, const std::vector<TextTrack>& lanes, const std::vector<TimedName>& sections,
                       double endBeat)
{
    pugi::xml_node tracks = X::firstChildNamed(X::firstChildNamed(root, "LiveSet"), "Tracks");
    if (!tracks) return;

    pugi::xml_node source = trackNamed(root, "Lyrics +LYRICS");
    if (!source) source = trackNamed(root, "Numbers +LYRICS");
    pugi::xml_document model;
    if (source) model.append_copy(source);
    removeTracksWithPrefixes(root, {"Lyrics +LYRICS", "Numbers +LYRICS"});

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
        std::vector<NamedClip> clips;
        for (const TextTrackClip& clip :
             textTrackClips(chartSections(lane.body), sections, lane.stripChords, lane.lineBeats, lane.stops, endBeat))
            clips.push_back({clip.start, clip.length, clip.name});
        writeNamedClips(track, lane.name, clips);
        inserted.push_back(tracks.insert_copy_before(track, anchor));
    }
    MultiTracksImporter::renumberIds(inserted, root);
}

}  // namespace selvy::TemplateSongBuilder
