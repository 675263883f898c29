/*
 * Finds, copies and fills the clip elements that control tracks are built from. A template track
 * keeps model clips in its clip slots; paletteClip looks one up there, requireClipContainer gives
 * the place in the arrangement, and appendTempoClip puts a shaped copy into it. Most writes go
 * through setValueIfPresent, so a model that lacks an element simply goes without that value. The
 * functions keep no state between calls.
 */
#include "build/detail/ClipModels.h"

#include "foundation/Text.h"
#include "liveset/BuildTypes.h"
#include "liveset/SetNumbers.h"
#include "liveset/XMLElement.h"

#include <cmath>

namespace selvy::TemplateSongBuilder::detail {

namespace {

/// Seconds text that always shows a fraction ("1.0", "0.015625"), as Live writes warp times.
std::string secondsText(double seconds)
{
    std::string text = xmlNumber(seconds);
    // Text with an exponent is left alone, since ".0" after "1e-05" would not be a number.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

pugi::xml_node paletteClip(pugi::xml_node track, std::string_view name)
{
    const pugi::xml_node slots = XMLElement::elementAtPath(track, "DeviceChain/MainSequencer/ClipSlotList");
    if (!slots) return {};
    return slots.find_node([&](pugi::xml_node node) { return XMLElement::isNamed(node, name); });
}

std::optional<int64_t> paletteClipColor(pugi::xml_node track)
{
    const pugi::xml_node clip = paletteClip(track, "MidiClip");
    const std::optional<std::string> value = XMLElement::attributeValue(XMLElement::firstChildNamed(clip, "Color"), "Value");
    return value ? parseInteger(*value) : std::nullopt;
}

pugi::xml_node requireClipContainer(pugi::xml_node track, const std::string& trackName)
{
    const pugi::xml_node container = XMLElement::arrangerEvents(track);
    // The track name serves only the error, which tells the user which track has no place for
    // clips.
    if (!container) throw BuildError::clipContainerNotFound(trackName);
    return container;
}

void removeChildren(pugi::xml_node element)
{
    while (pugi::xml_node child = element.first_child()) element.remove_child(child);
}

void setValueIfPresent(pugi::xml_node element, std::string_view path, std::string_view value)
{
    // Creates no elements: a path that is missing stays missing, and the caller is not told.
    if (pugi::xml_node target = XMLElement::elementAtPath(element, path)) XMLElement::setAttributeValue(target, "Value", value);
}

pugi::xml_node appendTempoClip(pugi::xml_node container, pugi::xml_node palette, double bpm, double start, double end)
{
    pugi::xml_node clip = container.append_copy(palette);
    XMLElement::setAttributeValue(clip, "Time", xmlNumber(start));
    setValueIfPresent(clip, "CurrentStart", xmlNumber(start));
    setValueIfPresent(clip, "CurrentEnd", xmlNumber(end));
    setValueIfPresent(clip, "Name", bpmLabel(bpm));
    // A beat lasts 60 / bpm seconds and 1/32 of it 1.875 / bpm: at 120 BPM that is 0.015625, at 60
    // BPM 0.03125.
    const double seconds = 1.875 / bpm;
    // A tempo of 0 has no marker time; the palette's markers then stay as they are.
    const std::string markerSeconds = std::isfinite(seconds) && seconds > 0 ? secondsText(seconds) : std::string();
    for (pugi::xml_node marker : XMLElement::descendantsNamed(clip, "WarpMarker")) {
        const std::optional<std::string> beatText = XMLElement::attributeValue(marker, "BeatTime");
        const std::optional<double> beat = beatText ? parseNumber(*beatText) : std::nullopt;
        // The marker at beat 0 anchors the clip's start and keeps its time; a marker whose
        // BeatTime is missing or unreadable is skipped as well.
        if (beat && *beat != 0 && !markerSeconds.empty()) XMLElement::setAttributeValue(marker, "SecTime", markerSeconds);
    }
    setValueIfPresent(clip, "IsSongTempoLeader", "true");
    return clip;
}

std::string xmlSafeText(std::string_view text)
{
    std::u32string kept;
    // Filtering code points rather than bytes lets U+FFFE and U+FFFF, three bytes each in UTF-8,
    // be tested as single characters. "A", U+0001, "B" comes out as "AB".
    for (char32_t c : Text::codePoints(text)) {
        const bool allowedControl = c == U'\t' || c == U'\n' || c == U'\r';
        if ((c < 0x20 && !allowedControl) || c == 0xFFFE || c == 0xFFFF) continue;
        kept += c;
    }
    return Text::fromCodePoints(kept);
}

void writeAudioOutput(pugi::xml_node track, std::string_view target, std::string_view upper, std::string_view lower)
{
    const pugi::xml_node routing = XMLElement::elementAtPath(track, "DeviceChain/AudioOutputRouting");
    // Without the routing element there is nothing to fill; with it, each of the three values is
    // written on its own, so one missing child does not stop the others.
    if (!routing) return;
    setValueIfPresent(routing, "Target", target);
    setValueIfPresent(routing, "UpperDisplayString", upper);
    setValueIfPresent(routing, "LowerDisplayString", lower);
}

}  // namespace selvy::TemplateSongBuilder::detail
