/*
 * Holds the working parts behind song building: errors, text forms of guide lanes, comparison and
 * hashing of arranged sections, and steps that renumber or find tracks in a set's tree. Equality
 * and hash of a section must change together, since equal sections have to hash alike. Renumbering
 * edits the tree in place and passes its counter and its old-to-new map by reference, so several
 * calls can share one run of numbers.
 */
#include "liveset/BuildTypes.h"

#include "foundation/Text.h"
#include "liveset/XMLElement.h"

#include <functional>

namespace selvy::TemplateSongBuilder {

BuildError BuildError::trackNotFound(const std::string& trackName)
{
    return BuildError(Kind::trackNotFound, trackName, "Template track \u201C" + trackName + "\u201D not found.");
}

BuildError BuildError::clipContainerNotFound(const std::string& detail)
{
    return BuildError(Kind::clipContainerNotFound, detail, "Clip container for track \u201C" + detail + "\u201D not found.");
}

BuildError BuildError::badClipXML()
{
    return BuildError(Kind::badClipXML, {}, "Failed to build clip XML.");
}

std::string_view rawValue(GuideLaneKind kind)
{
    switch (kind) {
    case GuideLaneKind::none: return "none";
    case GuideLaneKind::audioEmpty: return "audioEmpty";
    case GuideLaneKind::audio: return "audio";
    case GuideLaneKind::drumRack: return "drumRack";
    case GuideLaneKind::ableSetCues: return "ableSetCues";
    }
    // Reached only by a value outside the named kinds, which then reads as "none".
    return "none";
}

std::optional<GuideLaneKind> guideLaneKindFromRaw(std::string_view raw)
{
    // Reading goes through rawValue, so both directions share one spelling, matched with exact
    // case. A new kind must be added to this list too, or its text will read as absent.
    for (GuideLaneKind kind : {GuideLaneKind::none, GuideLaneKind::audioEmpty, GuideLaneKind::audio, GuideLaneKind::drumRack,
                               GuideLaneKind::ableSetCues}) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

bool ArrangedSection::operator==(const ArrangedSection& o) const
{
    // Lyrics are compared by content, so two sections holding separate but equal lyrics are equal;
    // lyrics on one side only make them differ.
    const bool lyricsEqual = (!clickLoopLyrics && !o.clickLoopLyrics) ||
                             (clickLoopLyrics && o.clickLoopLyrics && *clickLoopLyrics == *o.clickLoopLyrics);
    return mapIndex == o.mapIndex && trimStartBars == o.trimStartBars && trimEndBars == o.trimEndBars && countIn == o.countIn &&
           renameTo == o.renameTo && loopCount == o.loopCount && crossfade == o.crossfade && crossfadeBefore == o.crossfadeBefore &&
           crossfadeAfter == o.crossfadeAfter && clickLoopBars == o.clickLoopBars && clickLoopBPM == o.clickLoopBPM &&
           clickLoopNumerator == o.clickLoopNumerator && clickLoopDenominator == o.clickLoopDenominator &&
           clickLoopCountIn == o.clickLoopCountIn && clickLoopCountInBars == o.clickLoopCountInBars &&
           clickLoopName == o.clickLoopName && restOfLyrics == o.restOfLyrics && clickLoopKey == o.clickLoopKey && lyricsEqual;
}

std::string ArrangedSection::safeClickLoopName() const
{
    std::string kept;
    for (char c : clickLoopName) {
        if (c == '{' || c == '}' || c == '+' || c == '>') continue;
        kept += c;
    }
    // Trimming follows the removal so that blanks next to a dropped sign go as well: "{ Verse }"
    // becomes " Verse " and then "Verse". A name such as "{+}" leaves nothing and becomes "LOOP".
    std::string trimmed = Text::trimHorizontal(kept);
    return trimmed.empty() ? "LOOP" : trimmed;
}

ArrangedSection ArrangedSection::clickLoop(int64_t bars)
{
    ArrangedSection section;
    section.mapIndex = -1;
    // Zero and negative counts become 1, so a click loop made here lasts at least one bar.
    section.clickLoopBars = bars >= 2 ? bars : 1;
    return section;
}

size_t hashValue(const ArrangedSection& s)
{
    size_t seed = 0;
    // The shifts of the running seed make the order count, so equal values in two neighbouring
    // fields do not cancel out as with a plain XOR.
    auto mix = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<int64_t>{}(s.mapIndex));
    mix(std::hash<int64_t>{}(s.trimStartBars));
    mix(std::hash<int64_t>{}(s.trimEndBars));
    mix(std::hash<bool>{}(s.countIn));
    mix(std::hash<std::string>{}(s.renameTo));
    mix(std::hash<int64_t>{}(s.loopCount));
    mix(std::hash<bool>{}(s.crossfade));
    mix(std::hash<double>{}(s.crossfadeBefore));
    mix(std::hash<double>{}(s.crossfadeAfter));
    mix(std::hash<int64_t>{}(s.clickLoopBars));
    mix(std::hash<double>{}(s.clickLoopBPM));
    mix(std::hash<int64_t>{}(s.clickLoopNumerator));
    mix(std::hash<int64_t>{}(s.clickLoopDenominator));
    mix(std::hash<bool>{}(s.clickLoopCountIn));
    mix(std::hash<int64_t>{}(s.clickLoopCountInBars));
    mix(std::hash<std::string>{}(s.clickLoopName));
    mix(std::hash<bool>{}(s.restOfLyrics));
    mix(std::hash<std::string>{}(s.clickLoopKey));
    // Only the presence of lyrics is mixed in. Sections that differ just in lyric content share a
    // hash and are told apart by operator==, which keeps the rule that equal sections hash alike.
    mix(std::hash<bool>{}(static_cast<bool>(s.clickLoopLyrics)));
    return seed;
}

void renumberTrackIds(pugi::xml_node root, int64_t& counter, std::map<std::string, std::string>& renumbered)
{
    // Their Ids are positions in a list, not pointers.
    static const std::set<std::string, std::less<>> positional = {"ClipSlot", "ExpressionLane", "GroupTrackSlot"};
    // The counter and map are handed through, so the caller sees the next unused number and each
    // replaced Id.
    renumberSubtreeIds(root, positional, counter, renumbered);
}

void renumberSubtreeIds(pugi::xml_node element, const std::set<std::string, std::less<>>& skip, int64_t& counter,
                        std::map<std::string, std::string>& renumbered)
{
    if (!element) return;
    XMLElement::forEachElement(element, [&](pugi::xml_node node) {
        // Skipping concerns this element's own Id; the callback has no way to hold back the
        // elements below it.
        if (skip.count(std::string_view(node.name()))) return;
        pugi::xml_attribute id = node.attribute("Id");
        // An Id of "0" is kept and uses up no number. From counter 500, Ids 7, 0 and 9 become 500,
        // 0 and 501, leaving the counter at 502.
        if (!id || std::string_view(id.value()) == "0") return;
        // The old text is copied before set_value, which may overwrite or release the memory that
        // id.value() points to.
        const std::string old = id.value();
        const std::string next = std::to_string(counter++);
        id.set_value(next.c_str());
        // Only Id attributes are rewritten here; values elsewhere that refer to an old Id need
        // this map. If an old Id occurs twice, the map keeps the later number.
        renumbered[old] = next;
    });
}

pugi::xml_node requireTrack(pugi::xml_node liveSet, std::string_view name)
{
    pugi::xml_node tracks = XMLElement::firstChildNamed(liveSet, "Tracks");
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        // The name must match exactly, case included, and the first such track wins.
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") == name) return track;
    }
    // A missing track list ends here as well, so callers never receive an empty node.
    throw BuildError::trackNotFound(std::string(name));
}

}  // namespace selvy::TemplateSongBuilder
