/*
 * Looks for guide and click material in two places: audio files in a stem folder, matched by a
 * keyword in the name, and MIDI tracks in a Live set, matched by name prefix or plug-in. Both
 * searches ignore letter case by converting names to one case first, and both turn failure into an
 * empty answer.
 */
#include "cues/GuideClickDetector.h"

#include "audio/AudioKinds.h"
#include "foundation/FolderListing.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"

#include <algorithm>
#include <set>

namespace selvy::GuideClickDetector {

namespace fs = std::filesystem;

const std::vector<std::string>& stemAudioExtensions()
{
    static const auto extensions = audio::extensionsFor<std::vector<std::string>>(&audio::AudioKind::looseStem);
    return extensions;
}

std::optional<fs::path> audioFile(std::string_view keyword, const fs::path& folder)
{
    static const auto extensions = audio::extensionsFor<std::set<std::string, std::less<>>>(&audio::AudioKind::looseStem);
    const std::string wanted = Text::lower(keyword);
    for (const FolderListing::Entry& entry : FolderListing::entries(folder, {.extensions = extensions})) {
        // The keyword may stand anywhere in the name, so "click" finds "01 Click Track.wav"; the
        // first hit in listing order wins.
        if (Text::lower(entry.path.stem().string()).find(wanted) != std::string::npos) return entry.path;
    }
    return std::nullopt;
}

Availability midiPresent(const fs::path& set)
{
    Availability found;
    try {
        const ALSDocument document = ALSDocument::load(set);
        const pugi::xml_node tracks = XMLElement::firstChildNamed(document.liveSet(), "Tracks");
        for (const pugi::xml_node track : XMLElement::childElements(tracks)) {
            if (std::string_view(track.name()) != "MidiTrack") continue;
            const auto group = XMLElement::attributeValue(XMLElement::firstChildNamed(track, "TrackGroupId"), "Value");
            // A group id of "-1" means the track is in no group, and a missing id is treated
            // alike; tracks inside a group are passed over.
            if (group && *group != "-1") continue;
            const std::string name = Text::upper(
                XMLElement::attributeValue(XMLElement::elementAtPath(track, "Name/EffectiveName"), "Value").value_or(""));
            // The name is upper case by now, so the prefixes must be too. One track can set both
            // flags, by hosting the plug-in under a "CLICK" name.
            if (name.starts_with("+GUIDE") || name.starts_with("+LOOPGUIDE") || liveset::hostsAbleSetCuesPlugin(track))
                found.guide = true;
            if (name.starts_with("CLICK")) found.click = true;
        }
    } catch (const std::exception&) {
        // Drops flags already found, so a set that fails halfway never gives a partial answer.
        return {};
    }
    return found;
}

}  // namespace selvy::GuideClickDetector
