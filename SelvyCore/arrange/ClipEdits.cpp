/*
 * Moves, trims, fades and reorders clips directly in a set's XML, and works out how far placed
 * slices may ring out. `playsPastLoop` steers the edits: a clip longer than its loop has just its
 * outer edges rewritten and gets no seam fades, one without `WarpMarkers` also has its loop bounds
 * adjusted, and the others go to ALSMerger with the tempo points. Nodes are handles into the
 * document, so a write is visible to the next read, and the order of writes inside a function
 * matters.
 */
#include "arrange/ClipEdits.h"
#include "arrange/detail/StepXml.h"

#include "foundation/NumberFormat.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerWarp.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace selvy::arrange {

namespace {



// Infinity and NaN are refused here, which lets the arithmetic on positions further down assume
// ordinary numbers.
std::optional<double> finiteText(const char* text)
{
    const std::optional<double> number = music::parseNumber(text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

/// The `Value` of the element's first child `name` as a finite number.
std::optional<double> editValue(pugi::xml_node element, std::string_view name)
{
    const pugi::xml_attribute value = XMLElement::firstChildNamed(element, name).attribute("Value");
    if (!value) return std::nullopt;
    return finiteText(value.value());
}

/// Writes straight to the `Value` of an existing child; nothing when the child is missing.
void writeExistingValue(pugi::xml_node element, std::string_view name, double value)
{
    detail::setExistingChildNumber(element, name, value);
}

// Only the exact text "true" counts; a missing element or any other spelling means not warped.
bool isWarpedClip(pugi::xml_node clip)
{
    const pugi::xml_attribute value = XMLElement::firstChildNamed(clip, "IsWarped").attribute("Value");
    return value && std::strcmp(value.value(), "true") == 0;
}

}  // namespace

std::vector<pugi::xml_node> clipElements(const std::vector<pugi::xml_node>& elements)
{
    std::vector<pugi::xml_node> clips;
    for (pugi::xml_node element : elements)
        if (detail::isClip(element)) clips.push_back(element);
    return clips;
}

// None when either edge is missing or not a finite number; the searches below pass over such
// clips.
std::optional<std::pair<double, double>> clipSpan(pugi::xml_node clip)
{
    const std::optional<double> start = editValue(clip, "CurrentStart");
    const std::optional<double> end = editValue(clip, "CurrentEnd");
    if (!start || !end) return std::nullopt;
    return std::make_pair(*start, *end);
}

// True when the clip lasts longer than one pass of its loop, so that the loop repeats. A clip of
// 16 beats over a 4-beat loop qualifies, one of 4 beats over the same loop does not. Missing or
// unreadable bounds answer false.
bool playsPastLoop(pugi::xml_node clip)
{
    const pugi::xml_node loop = XMLElement::firstChildNamed(clip, "Loop");
    const pugi::xml_attribute on = XMLElement::firstChildNamed(loop, "LoopOn").attribute("Value");
    if (!on || std::strcmp(on.value(), "true") != 0) return false;
    const std::optional<std::pair<double, double>> span = arrange::clipSpan(clip);
    const std::optional<double> loopStart = editValue(loop, "LoopStart");
    const std::optional<double> loopEnd = editValue(loop, "LoopEnd");
    if (!span || !loopStart || !loopEnd) return false;
    return (span->second - span->first) - detail::kNothing > (*loopEnd - *loopStart);
}

pugi::xml_node firstLoopingClip(const std::vector<pugi::xml_node>& clips)
{
    for (pugi::xml_node clip : clips)
        if (playsPastLoop(clip)) return clip;
    return {};
}

// Searches from the back of the list, so "last" means list order; the clips should be sorted by
// start if the nearest one is wanted. The clip must end at or before the section's start, within
// the slack.
std::optional<size_t> lastLoopingClipBefore(const std::vector<pugi::xml_node>& clips, const PlacedSection& section)
{
    // The decrement sits in the condition because an unsigned index cannot go below 0 to end the
    // loop.
    for (size_t i = clips.size(); i-- > 0;) {
        const std::optional<std::pair<double, double>> span = arrange::clipSpan(clips[i]);
        if (span && span->second <= section.beat + detail::kSlack && playsPastLoop(clips[i])) return i;
    }
    return std::nullopt;
}

bool anyClipOverlaps(const std::vector<pugi::xml_node>& clips, const PlacedSection& section)
{
    return std::any_of(clips.begin(), clips.end(), [&](pugi::xml_node clip) {
        const std::optional<std::pair<double, double>> span = arrange::clipSpan(clip);
        // The slack keeps mere neighbours out: for a section from 32 to 64, a clip from 16 to 32
        // touches it but does not overlap.
        return span && span->first < section.endBeat - detail::kSlack && span->second > section.beat + detail::kSlack;
    });
}

// Shifts each slice to its output position and, unless `free`, stops its ring-out at the nearest
// cut point at or after its end. With an end of 32, a ring-out to 40 and cuts at 16, 36 and 64,
// the ring-out stops at 36. The cut points need not be sorted.
std::vector<Reach> sliceReaches(const std::vector<Slice>& slices, bool free, const std::vector<double>& cutPoints)
{
    std::vector<Reach> reaches;
    reaches.reserve(slices.size());
    for (const Slice& slice : slices) {
        Reach reach{slice.a + slice.shift, slice.b + slice.shift, slice.ce + slice.shift};
        if (!free) {
            std::optional<double> next;
            for (double cut : cutPoints)
                if (cut >= reach.outEnd - detail::kSlack && (!next || cut < *next)) next = cut;
            // A cut accepted through the slack may lie slightly before `outEnd`; the inner max
            // keeps the ring-out from ending earlier than the slice itself.
            if (next) reach.ringOutEnd = std::min(reach.ringOutEnd, std::max(reach.outEnd, *next));
        }
        reaches.push_back(reach);
    }
    return reaches;
}

// Lets each reach ring until its own ring-out end, the start of the next reach or `limit`,
// whichever comes first, but never shortens it below `outEnd`. An end of 8 with a ring-out to 12
// and a neighbour starting at 10 gives 10; a neighbour at 8 gives 8. The reaches must be in
// playing order, since the next entry is taken as the neighbour.
std::vector<double> ringOutEnds(const std::vector<Reach>& reaches, double limit)
{
    std::vector<double> ends;
    ends.reserve(reaches.size());
    for (size_t i = 0; i < reaches.size(); ++i) {
        const double next = i + 1 < reaches.size() ? reaches[i + 1].outStart : limit;
        const double c = std::min({reaches[i].ringOutEnd, next, limit});
        ends.push_back(c > reaches[i].outEnd + detail::kNothing ? c : reaches[i].outEnd);
    }
    return ends;
}

// Only ever shortens. With `LoopStart` 8 and a length of 4 the limit is 12: a `LoopEnd` of 16 is
// pulled back to 12, one of 10 stays.
void clampLoopEnd(pugi::xml_node clip, double length)
{
    // The negated test also turns away NaN.
    if (!(length > 0)) return;
    pugi::xml_node loop = XMLElement::firstChildNamed(clip, "Loop");
    const std::optional<double> loopStart = editValue(loop, "LoopStart");
    if (!loop || !loopStart) return;
    const double newEnd = *loopStart + length;
    if (const std::optional<double> loopEnd = editValue(loop, "LoopEnd"); loopEnd && *loopEnd > newEnd + detail::kSlack) {
        detail::setChildNumber(loop, "LoopEnd", newEnd);
        detail::setChildNumber(loop, "OutMarker", newEnd);
    }
    // Checked on its own, because the hidden end can lie past the limit when `LoopEnd` does not.
    if (const std::optional<double> hidden = editValue(loop, "HiddenLoopEnd"); hidden && *hidden > newEnd + detail::kSlack)
        detail::setChildNumber(loop, "HiddenLoopEnd", newEnd);
}

void setClipEnd(pugi::xml_node clip, const TempoMap& tempo, double newEnd)
{
    const std::string text = detail::beatText(newEnd);
    if (playsPastLoop(clip)) {
        writeExistingValue(clip, "CurrentEnd", newEnd);
        return;
    }
    // Without warp markers the loop bounds have to follow the new length, so they are limited to
    // what the clip now plays.
    if (!XMLElement::firstChildNamed(clip, "WarpMarkers")) {
        const double start = editValue(clip, "CurrentStart").value_or(0);
        writeExistingValue(clip, "CurrentEnd", newEnd);
        clampLoopEnd(clip, newEnd - start);
        return;
    }
    ALSMerger::endClipAtBeat(clip, text, tempo.points(), newEnd);
}

// Moves the left edge while the right edge stays. In a clip without warp markers the loop start
// moves by the same amount, so the remaining content keeps its place: for a clip from 16 to 32
// with `LoopStart` 0, a new start of 20 gives `LoopStart` 4.
void setClipStart(pugi::xml_node clip, const TempoMap& tempo, double newStart)
{
    const std::string text = detail::beatText(newStart);
    if (playsPastLoop(clip)) {
        writeExistingValue(clip, "CurrentStart", newStart);
        detail::setAttributeNumber(clip, "Time", newStart);
        return;
    }
    if (!XMLElement::firstChildNamed(clip, "WarpMarkers")) {
        const double oldStart = editValue(clip, "CurrentStart").value_or(0);
        // The fallback makes the remaining length 0, for which `clampLoopEnd` does nothing.
        const double oldEnd = editValue(clip, "CurrentEnd").value_or(newStart);
        pugi::xml_node loop = XMLElement::firstChildNamed(clip, "Loop");
        if (const std::optional<double> loopStart = editValue(loop, "LoopStart")) {
            const double moved = newStart - oldStart + *loopStart;
            detail::setChildNumber(loop, "LoopStart", moved);
            detail::setChildNumber(loop, "HiddenLoopStart", moved);
        }
        writeExistingValue(clip, "CurrentStart", newStart);
        detail::setAttributeNumber(clip, "Time", newStart);
        // Has to follow the writes above, since `clampLoopEnd` measures from the `LoopStart` now
        // in the document.
        clampLoopEnd(clip, oldEnd - newStart);
        return;
    }
    ALSMerger::startClipAtBeat(clip, text, tempo.points(), newStart);
}

// Moves the clip as a whole; its loop bounds and content stay as they are. An offset within the
// slack is ignored, which leaves the stored numbers untouched.
void shiftClip(pugi::xml_node clip, double offset)
{
    if (!(std::abs(offset) > detail::kSlack)) return;
    for (const char* name : {"CurrentStart", "CurrentEnd"})
        if (const std::optional<double> value = editValue(clip, name)) writeExistingValue(clip, name, *value + offset);
    if (const pugi::xml_attribute time = clip.attribute("Time"))
        if (const std::optional<double> value = finiteText(time.value()))
            detail::setAttributeNumber(clip, "Time", *value + offset);
}

// Writes a fade-out on pieces that end at `endSeam` and a fade-in on pieces that start at
// `startSeam`; one piece may get both. A fade length of 0 leaves the existing fade on that side as
// it is.
void applySeamFades(const std::vector<PlacedClip>& placed, const TempoMap& tempo, double endSeam, double startSeam,
                    double fadeOut, double fadeIn)
{
    for (const PlacedClip& piece : placed) {
        if (!XMLElement::isNamed(piece.element, "AudioClip") || playsPastLoop(piece.element)) continue;
        pugi::xml_node fades = XMLElement::firstChildNamed(piece.element, "Fades");
        if (!fades) continue;
        const double s = piece.outStart;
        const double e = piece.endLimit;
        const double shift = piece.slice.shift;
        const double length = e - s;
        const bool warped = isWarpedClip(piece.element);
        if (fadeOut > 0 && std::abs(e - endSeam) < 0.001) {
            const double f = std::min(length, fadeOut);
            // A fade is no longer than its piece. Warped clips get the length in beats, others in
            // seconds: 2 beats at a steady 120 BPM become 1 second. Subtracting `shift` undoes the
            // slice's displacement, so the tempo is read where the material stood before it was
            // moved.
            const double value = warped ? f : tempo.seconds(e - shift) - tempo.seconds(e - shift - f);
            detail::setChildNumber(fades, "FadeOutLength", value);
            ALSMerger::setChildValue(fades, "IsDefaultFadeOut", "false");
            ALSMerger::setChildValue(fades, "ClipFadesAreInitialized", "true");
        }
        if (fadeIn > 0 && std::abs(s - startSeam) < 0.001) {
            const double g = std::min(length, fadeIn);
            const double value = warped ? g : tempo.seconds(s - shift + g) - tempo.seconds(s - shift);
            detail::setChildNumber(fades, "FadeInLength", value);
            ALSMerger::setChildValue(fades, "CrossfadeInState", "0");
            ALSMerger::setChildValue(fades, "IsDefaultFadeIn", "false");
            ALSMerger::setChildValue(fades, "ClipFadesAreInitialized", "true");
        }
    }
}

void sortClips(pugi::xml_node container)
{
    // Collected before anything moves, because relinking nodes during the walk would upset the
    // sibling order it follows. A clip without a readable start sorts as 0, and the stable sort
    // keeps clips with equal starts in document order.
    std::vector<std::pair<double, pugi::xml_node>> clips;
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling())
        if (detail::isClip(child)) clips.emplace_back(editValue(child, "CurrentStart").value_or(0), child);
    if (clips.empty()) return;
    const bool sorted = std::is_sorted(clips.begin(), clips.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::stable_sort(clips.begin(), clips.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    // Appending moves each clip behind the container's other children, which is the order
    // wanted even when the clips are already sorted among themselves but interleaved.
    bool clipsLast = true;
    bool seenClip = false;
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling()) {
        // Text and comment nodes between clips do not count as interleaving.
        if (child.type() != pugi::node_element) continue;
        if (detail::isClip(child)) seenClip = true;
        else if (seenClip) clipsLast = false;
    }
    if (sorted && clipsLast) return;
    // Appending in sorted order puts the clips at the end of the container, with the first one
    // moved standing first among them.
    for (const auto& entry : clips) container.append_move(entry.second);
}

}  // namespace selvy::arrange
