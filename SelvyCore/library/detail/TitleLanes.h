#pragma once

#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <pugixml.hpp>
#include <string>
#include <vector>

namespace selvy::SetTitles::detail {

/// A lane clip belongs to a song a little before the song's title, so that a clip laid just
/// ahead of the next title already counts for the next song.
inline constexpr double kLaneShift = 0.001;

/// Names count as changed only when they differ beyond canonical Unicode equivalence.
inline bool nameChanged(const std::string& before, const std::string& after) { return Text::nfc(before) != Text::nfc(after); }

/// The title lanes of the set: tracks whose upper-cased name begins "SONG TITLE" or "SONG NAME".
inline std::vector<pugi::xml_node> titleLanes(pugi::xml_node root)
{
    const pugi::xml_node tracks = XMLElement::firstChildNamed(XMLElement::firstChildNamed(root, "LiveSet"), "Tracks");
    std::vector<pugi::xml_node> lanes;
    for (const pugi::xml_node track : XMLElement::childElements(tracks)) {
        const std::string name = Text::upper(ALSMerger::effectiveName(track).value_or(""));
        if (name.starts_with("SONG TITLE") || name.starts_with("SONG NAME")) lanes.push_back(track);
    }
    return lanes;
}

/// Renames the title-lane clips positioned in [start - 0.001, end - 0.001) with `rename`
/// (MIDI clips first, then audio clips); returns how many names changed.
template <class Rename>
int renameLaneClips(pugi::xml_node root, double start, double end, Rename rename)
{
    int count = 0;
    for (const pugi::xml_node lane : titleLanes(root)) {
        for (const char* kind : {"MidiClip", "AudioClip"}) {
            for (const pugi::xml_node clip : XMLElement::descendantsNamed(lane, kind)) {
                const auto startText = XMLElement::valueAtPath(clip, "CurrentStart");
                const auto position = startText ? music::parseNumber(*startText) : std::nullopt;
                if (!position || !(*position >= start - kLaneShift && *position < end - kLaneShift)) continue;
                const pugi::xml_node nameElement = XMLElement::firstChildNamed(clip, "Name");
                if (!nameElement) continue;
                const std::string name = XMLElement::attributeValue(nameElement, "Value").value_or("");
                const std::string renamed = rename(name);
                if (!nameChanged(name, renamed)) continue;
                XMLElement::setAttributeValue(nameElement, "Value", renamed);
                ++count;
            }
        }
    }
    return count;
}

/// True for a name in capitals: it equals its upper-case form and differs from its lower-case one.
inline bool isInCapitals(const std::string& text) { return Text::upper(text) == text && Text::lower(text) != text; }

}  // namespace selvy::SetTitles::detail
