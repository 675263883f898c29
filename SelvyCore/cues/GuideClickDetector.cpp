#include "cues/GuideClickDetector.h"

#include "audio/AudioKinds.h"
#include "foundation/Text.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"

#include <algorithm>

namespace selvy::GuideClickDetector {

namespace fs = std::filesystem;

const std::vector<std::string>& stemAudioExtensions()
{
    static const auto extensions = audio::extensionsFor<std::vector<std::string>>(&audio::AudioKind::looseStem);
    return extensions;
}

std::optional<fs::path> audioFile(std::string_view keyword, const fs::path& folder)
{
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // Listing order differs between file systems; Finder order makes "the first" stable.
    std::stable_sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return Text::finderLess(a.filename().string(), b.filename().string());
    });
    const std::string wanted = Text::lower(keyword);
    const auto& extensions = stemAudioExtensions();
    for (const auto& entry : entries) {
        const std::string name = entry.filename().string();
        if (name.starts_with(".") || entry.extension().empty()) continue;
        const std::string extension = Text::lower(entry.extension().string().substr(1));
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) continue;
        if (Text::lower(entry.stem().string()).find(wanted) != std::string::npos) return entry;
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
            if (group && *group != "-1") continue;
            const std::string name = Text::upper(
                XMLElement::attributeValue(XMLElement::elementAtPath(track, "Name/EffectiveName"), "Value").value_or(""));
            if (name.starts_with("+GUIDE") || name.starts_with("+LOOPGUIDE") || liveset::hostsAbleSetCuesPlugin(track))
                found.guide = true;
            if (name.starts_with("CLICK")) found.click = true;
        }
    } catch (const std::exception&) {
        return {};
    }
    return found;
}

}  // namespace selvy::GuideClickDetector
