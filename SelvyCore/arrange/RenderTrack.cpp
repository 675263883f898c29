/*
 * Rebuilds one track's arrangement so that it plays the plan, editing the clips in the track's
 * XML. Clips are first intersected with the segments into slices, which hold source beats and a
 * shift to output beats; the slices are sorted, their seams moved for crossfades and their ends
 * settled, and only then are elements cut, shifted and faded. The slices, their ends and the
 * placed pieces share one index, so nothing may be reordered between recording the seams and
 * writing their fades. Title lanes take a separate path that moves clips whole, and click lanes
 * get extra clips at the very end.
 */
#include "arrange/ClipEdits.h"
#include "arrange/Renderer.h"
#include "arrange/detail/StepXml.h"

#include "foundation/NumberFormat.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/ControlLanes.h"
#include "liveset/MidiClipContent.h"
#include "liveset/XMLElement.h"
#include "merger/ALSMergerEdits.h"
#include "music/SetNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

namespace selvy::arrange {

namespace {




bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string text(double value) { return detail::beatText(value); }

void resetCopiedLomIds(pugi::xml_node element)
{
    // A copied clip must not carry the numbers of the clip it came from, so they go back to 0.
    XMLElement::forEachElement(element, [](pugi::xml_node node) {
        if (XMLElement::isNamed(node, "LomId") || XMLElement::isNamed(node, "LomIdView"))
            XMLElement::setAttributeValue(node, "Value", "0");
    });
}

// One above the largest readable Id, or 0 when there is none: Ids 3 and 7 give 8. Only the given
// elements count, so the result can still repeat an Id used elsewhere in the set;
// settleRenderedIds deals with that after all steps.
int64_t nextIdAmong(const std::vector<pugi::xml_node>& elements)
{
    const std::vector<int64_t> ids = clipIds(elements);
    return ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end()) + 1;
}

// The flags can overlap: click implies clickLike, and lyric is set by the track's name whatever
// its lane is. renderTrack tests title first and returns, so the others matter only for tracks
// that are cut.
struct TrackKinds {
    bool title = false;
    bool lyric = false;
    bool clickLike = false;
    bool click = false;
};

/// The lanes are found by what they are: a stem named "Click" or "Tempo" is cut like any stem
/// and never gets the click loops' MIDI clips.
TrackKinds kindsOf(pugi::xml_node track)
{
    using liveset::ControlLane;
    const std::optional<ControlLane> lane = liveset::controlLaneOf(track);
    TrackKinds kinds;
    kinds.title = lane == ControlLane::songTitle;
    kinds.lyric = ALSMerger::effectiveName(track).value_or("").find("+LYRICS") != std::string::npos;
    kinds.click = lane == ControlLane::click;
    kinds.clickLike = kinds.click || lane == ControlLane::tempo || lane == ControlLane::timeSig;
    return kinds;
}

/// Title clips are moved as a whole to where their start plays, and the one that reaches the
/// song end stretches to the output end; they are never cut.
void renderTitleTrack(const std::vector<pugi::xml_node>& clips, const Plan& plan)
{
    const std::vector<Segment>& segments = plan.segments;
    for (pugi::xml_node clip : clips) {
        const std::optional<std::pair<double, double>> span = arrange::clipSpan(clip);
        if (!span) continue;
        const auto [s, e] = *span;
        double newEnd = e;
        // A clip ending within one beat of the source end, or past it, counts as reaching the song
        // end.
        if (e >= plan.sourceEnd - 1) {
            newEnd = plan.outputEnd;
        } else {
            // The end comes from the last segment that starts at or before the clip, the start
            // from the first one that runs past it, so a title spans all repeats of its section.
            // With 0-16 played at 0 and again at 16 in a 64-beat song, a clip at 0-16 ends at 16 +
            // 16 - 0 = 32 and still starts at 0.
            for (size_t i = segments.size(); i-- > 0;)
                if (segments[i].srcStart - detail::kSlack <= s) {
                    newEnd = std::min(plan.outputEnd, e + segments[i].dstStart - segments[i].srcStart);
                    break;
                }
        }
        double newStart = s;
        for (const Segment& segment : segments)
            if (segment.srcEnd - detail::kSlack > s) {
                newStart = std::max(0.0, s + segment.dstStart - segment.srcStart);
                break;
            }
        detail::setChildNumber(clip, "CurrentStart", newStart);
        // The end stays at least kNothing behind the start, so a clip never gets an empty or
        // negative length.
        detail::setChildNumber(clip, "CurrentEnd", newStart + detail::kNothing <= newEnd ? newEnd : newStart + detail::kNothing);
        detail::setAttributeNumber(clip, "Time", newStart);
        clampLoopEnd(clip, std::max(newEnd - newStart, detail::kNothing));
        if (plan.titleOverride) ALSMerger::setChildValue(clip, "Name", Text::upper(*plan.titleOverride));
    }
    // Every clip now bears the same override name, so the first one is enough.
    if (plan.titleOverride)
        for (size_t i = 1; i < clips.size(); ++i) clips[i].parent().remove_child(clips[i]);
}

// `earlier` is the index of the piece before the seam in the sorted slices; the piece after it is
// the next index. The length is kept in both units because a warped clip's fade is written in
// beats and an unwarped one's in seconds.
struct Seam {
    size_t earlier = 0;
    double beats = 0;
    double seconds = 0;
};

/// Crossfades pieces that meet in the output but come from different places of the source,
/// moving the cut `after` beats later in both; returns the seams it crossfaded.
std::vector<Seam> crossfadeSeams(std::vector<Slice>& slices, const std::vector<pugi::xml_node>& clips,
                                 const std::vector<bool>& looping, const Plan& plan, const TempoMap& tempo)
{
    std::vector<Seam> seams;
    for (size_t i = 0; i + 1 < slices.size(); ++i) {
        Slice& p = slices[i];
        Slice& n = slices[i + 1];
        const size_t pc = static_cast<size_t>(p.clip);
        const size_t nc = static_cast<size_t>(n.clip);
        if (!XMLElement::isNamed(clips[pc], "AudioClip") || !XMLElement::isNamed(clips[nc], "AudioClip")) continue;
        if (looping[pc] || looping[nc]) continue;
        // The pieces must touch in the output. If they also touch in the source and belong to the
        // same clip, the sound simply runs on and there is no seam to hide.
        if (!(std::abs(p.b + p.shift - (n.a + n.shift)) < detail::kSlack)) continue;
        if (!(std::abs(p.b - n.a) > detail::kSlack || p.clip != n.clip)) continue;
        // This length holds where no placed section starts at the seam. A section that starts
        // there brings its own, and one without a crossfade leaves the cut hard.
        SeamCrossfade fade{0.125, 1.0};
        if (const PlacedSection* section = placedSectionAt(plan.placed, n.a + n.shift)) {
            if (!section->crossfade) continue;
            fade = *section->crossfade;
        }
        const double before = fade.before;
        const double after = fade.after;
        if (!(before + after > 0)) continue;
        // The earlier clip needs `after` more beats of source behind its cut, the later piece must
        // keep something once it loses them, and the earlier piece must be longer than the whole
        // fade.
        if (!(p.ce >= p.b + after - detail::kSlack)) continue;
        if (!(n.b - (n.a + after) > detail::kNothing)) continue;
        if (!(p.b + after - p.a > before + after + detail::kNothing)) continue;
        // The seconds are measured around the old cut, so this comes before the bounds move. With
        // a piece 0-16 at shift 0, a next one from 32 at shift -16 and the default fade, the
        // bounds become 17 and 33, which still meet at output beat 17, and the fade covers source
        // beats 15.875 to 17.
        const double seconds = tempo.seconds(p.b + after) - tempo.seconds(p.b - before);
        p.b += after;
        n.a += after;
        seams.push_back({i, before + after, seconds});
    }
    return seams;
}

/// Meter clips over the click loops' bars and loop clips over click loops no clip covers.
void addClickLoopClips(pugi::xml_node container, const Plan& plan)
{
    // Counted over every child of the container, copies made by renderTrack included, as the new
    // clips join them.
    int64_t nextId = nextIdAmong(XMLElement::childElements(container));
    bool added = false;
    for (const Segment& segment : plan.segments) {
        if (!segment.controlOnly || !segment.meterOverride) continue;
        const double start = segment.dstStart;
        const double end = segment.dstStart + segment.srcEnd - segment.srcStart;
        for (pugi::xml_node clip : detail::clipsIn(container)) {
            const std::optional<std::pair<double, double>> span = arrange::clipSpan(clip);
            // Clips that merely touch the loop's bars stay; the slack keeps rounding from counting
            // as overlap.
            if (span && span->first < end - detail::kSlack && span->second > start + detail::kSlack) container.remove_child(clip);
        }
        try {
            const std::unique_ptr<pugi::xml_document> made = liveset::clickLoopClip(
                segment.meterOverride->numerator, segment.meterOverride->denominator, 13, {}, start, end);
            pugi::xml_node clip = container.append_copy(made->document_element());
            // The number is used up only once the clip exists, so a meter that fails leaves no
            // gap.
            XMLElement::setAttributeValue(clip, "Id", std::to_string(nextId++));
            added = true;
        } catch (const std::exception&) {
            // A meter that makes no clip leaves its bars without one.
        }
    }
    for (const PlacedSection& section : plan.placed) {
        if (section.mapIndex >= 0) continue;
        // Read again for each section, because a copy placed for an earlier one may already cover
        // this one.
        const std::vector<pugi::xml_node> clips = detail::clipsIn(container);
        if (anyClipOverlaps(clips, section)) continue;
        pugi::xml_node source;
        // A looping clip from before the section is preferred, then the first looping one; without
        // either the section stays uncovered.
        if (const std::optional<size_t> index = lastLoopingClipBefore(clips, section)) source = clips[*index];
        else source = firstLoopingClip(clips);
        if (!source) continue;
        pugi::xml_node copy = container.append_copy(source);
        XMLElement::setAttributeValue(copy, "Id", std::to_string(nextId++));
        resetCopiedLomIds(copy);
        ALSMerger::setChildValue(copy, "CurrentStart", text(section.beat));
        ALSMerger::setChildValue(copy, "CurrentEnd", text(section.endBeat));
        XMLElement::setAttributeValue(copy, "Time", text(section.beat));
        if (pugi::xml_node loop = XMLElement::firstChildNamed(copy, "Loop")) {
            const auto number = [&](const char* name) -> std::optional<double> {
                const pugi::xml_attribute value = XMLElement::firstChildNamed(loop, name).attribute("Value");
                return value ? music::parseNumber(value.value()) : std::nullopt;
            };
            const std::optional<double> loopStart = number("LoopStart");
            const std::optional<double> hiddenStart = number("HiddenLoopStart");
            if (loopStart && hiddenStart) {
                const double loopEnd = number("LoopEnd").value_or(*loopStart);
                // The copy's hidden loop start is pulled to its loop start when the loop has a
                // length: LoopStart 4, LoopEnd 8 and HiddenLoopStart 0 give 4. A missing LoopEnd
                // counts as LoopStart, so the length is 0 and nothing changes.
                if (loopEnd - *loopStart > detail::kNothing && *hiddenStart != *loopStart)
                    ALSMerger::setChildValue(loop, "HiddenLoopStart", text(*loopStart));
            }
            ALSMerger::setChildValue(loop, "StartRelative", "0");
        }
        added = true;
    }
    // New clips were appended at the end, so the time order has to be restored.
    if (added) sortClips(container);
}

}  // namespace

// The result points into `placed` and holds only while that vector is neither changed nor
// destroyed.
const PlacedSection* placedSectionAt(const std::vector<PlacedSection>& placed, double beat)
{
    for (const PlacedSection& section : placed)
        if (std::abs(section.beat - beat) <= 0.001) return &section;
    return nullptr;
}

std::vector<int64_t> clipIds(const std::vector<pugi::xml_node>& elements)
{
    std::vector<int64_t> ids;
    for (pugi::xml_node element : elements) {
        const pugi::xml_attribute id = element.attribute("Id");
        if (!id) continue;
        std::string_view value = id.value();
        // A minus sign may be typed as U+2212 in hand-edited sets; it reads like "-".
        std::string normal(value);
        // U+2212 takes three bytes in UTF-8, hence the cut after three.
        if (startsWith(value, "\xE2\x88\x92")) normal = "-" + std::string(value.substr(3));
        // Unreadable Ids are dropped, so the result can be shorter than `elements` and must not be
        // indexed alongside it.
        if (const std::optional<int64_t> number = music::parseInteger(normal)) ids.push_back(*number);
    }
    return ids;
}

void renderTrack(pugi::xml_node track, const Plan& plan, const TempoMap& tempo)
{
    pugi::xml_node container = XMLElement::arrangerEvents(track);
    if (!container) return;
    const std::vector<pugi::xml_node> clips = detail::clipsIn(container);
    if (clips.empty()) return;
    const TrackKinds kinds = kindsOf(track);

    if (kinds.title) {
        renderTitleTrack(clips, plan);
        return;
    }

    std::vector<double> controlStarts;
    for (const Segment& segment : plan.segments)
        if (segment.controlOnly) controlStarts.push_back(segment.dstStart);
    int64_t nextId = nextIdAmong(clips);

    std::vector<Slice> slices;
    std::vector<bool> looping(clips.size(), false);
    for (size_t i = 0; i < clips.size(); ++i) {
        // Asked before any clip is edited, so the answer describes the source form.
        looping[i] = playsPastLoop(clips[i]);
        const std::optional<std::pair<double, double>> span = arrange::clipSpan(clips[i]);
        if (!span) continue;
        const auto [cs, ce] = *span;
        for (const Segment& segment : plan.segments) {
            // Control-only segments take nothing from the song's stems; only the click, tempo and
            // meter lanes play through them.
            if (segment.controlOnly && !kinds.clickLike) continue;
            // A clip at 8-24 and a segment 16-32 played at 0 give the slice 16-24 with shift -16,
            // heard at 0-8. A segment that repeats source beats yields a further slice of the same
            // clip.
            const double a = std::max(segment.srcStart, cs);
            const double b = std::min(segment.srcEnd, ce);
            if (!(b - a > detail::kNothing)) continue;
            // A lyric clip is kept only where its own start is played; a piece that would begin
            // inside it is dropped.
            if (kinds.lyric && a > cs + detail::kSlack) continue;
            slices.push_back({static_cast<int64_t>(i), a, b, cs, ce, segment.dstStart - segment.srcStart});
        }
    }
    // crossfadeSeams compares neighbours only, so the slices must stand in output order first.
    // Equal starts keep clip order, then segment order.
    std::stable_sort(slices.begin(), slices.end(),
                     [](const Slice& l, const Slice& r) { return l.a + l.shift < r.a + r.shift; });

    std::vector<Seam> seams;
    if (!kinds.lyric) seams = crossfadeSeams(slices, clips, looping, plan, tempo);

    // Follows the crossfades because they move the slice bounds that the reaches are taken from.
    const std::vector<double> ends = ringOutEnds(sliceReaches(slices, kinds.clickLike, controlStarts), plan.outputEnd);

    // A clip's source form is copied once, before its first piece changes it; later pieces are
    // copies of that form.
    pugi::xml_document pristine;
    std::vector<pugi::xml_node> kept(clips.size());
    std::vector<PlacedClip> placed;
    placed.reserve(slices.size());
    for (size_t k = 0; k < slices.size(); ++k) {
        const Slice& slice = slices[k];
        const size_t index = static_cast<size_t>(slice.clip);
        pugi::xml_node element;
        if (!kept[index]) {
            kept[index] = pristine.append_copy(clips[index]);
            element = clips[index];
        } else {
            element = container.append_copy(kept[index]);
            XMLElement::setAttributeValue(element, "Id", std::to_string(nextId++));
            resetCopiedLomIds(element);
        }
        const double end = ends[k];
        // Both cuts are given in source beats, so they come before the shift; the output end is
        // turned back by subtracting it. With shift -16, an end at output beat 8 cuts at source
        // beat 24.
        if (slice.ce - detail::kSlack > end - slice.shift) setClipEnd(element, tempo, end - slice.shift);
        if (slice.a > slice.cs + detail::kSlack) setClipStart(element, tempo, slice.a);
        shiftClip(element, slice.shift);
        placed.push_back({slice.a + slice.shift, element, slice, end});
    }

    for (const Seam& seam : seams) {
        if (seam.earlier + 1 >= placed.size()) continue;
        pugi::xml_node earlier = placed[seam.earlier].element;
        if (pugi::xml_node fades = XMLElement::firstChildNamed(earlier, "Fades")) {
            const pugi::xml_attribute warped = XMLElement::firstChildNamed(earlier, "IsWarped").attribute("Value");
            const bool isWarped = warped && std::strcmp(warped.value(), "true") == 0;
            // The earlier piece fades out over the seam while the later one is marked to fade in.
            detail::setChildNumber(fades, "FadeOutLength", isWarped ? seam.beats : seam.seconds);
            ALSMerger::setChildValue(fades, "IsDefaultFadeOut", "false");
            ALSMerger::setChildValue(fades, "ClipFadesAreInitialized", "true");
        }
        if (pugi::xml_node fades = XMLElement::firstChildNamed(placed[seam.earlier + 1].element, "Fades"))
            ALSMerger::markCrossfadeIn(fades);
    }

    if (!kinds.lyric) {
        if (!kinds.clickLike) {
            for (size_t i = 0; i < plan.placed.size(); ++i) {
                const PlacedSection& section = plan.placed[i];
                if (section.mapIndex >= 0 || section.countBar || !section.crossfade || !(section.crossfade->total() > 0)) continue;
                double start = section.beat;
                // Count bars directly ahead of the section belong to the same gap in the song, so
                // the fade begins at the first of them: a count bar at 32 before a loop at 36-52
                // gives 32 to 52.
                for (size_t j = i; j-- > 0 && plan.placed[j].mapIndex < 0 && plan.placed[j].countBar;) start = plan.placed[j].beat;
                applySeamFades(placed, tempo, start, section.endBeat, section.crossfade->before, section.crossfade->after);
            }
        }
        for (const SkipFade& fade : plan.skipFades)
            applySeamFades(placed, tempo, fade.start, fade.end, fade.crossfade.before, fade.crossfade.after);
    }

    // The container ends up with its other children first and the pieces in output order.
    std::set<pugi::xml_node_struct*> used;
    // Clips that gave no piece, including those without a readable span, leave the track. Nodes
    // are told apart by their internal pointers.
    for (const PlacedClip& piece : placed) used.insert(piece.element.internal_object());
    for (pugi::xml_node clip : clips)
        if (!used.count(clip.internal_object())) container.remove_child(clip);
    std::vector<size_t> byStart(placed.size());
    for (size_t i = 0; i < byStart.size(); ++i) byStart[i] = i;
    std::stable_sort(byStart.begin(), byStart.end(), [&](size_t l, size_t r) { return placed[l].outStart < placed[r].outStart; });
    std::vector<pugi::xml_node> order;
    order.reserve(placed.size());
    for (size_t i : byStart) order.push_back(placed[i].element);
    // Moving each piece to the end in turn puts them in order; if they already are, the container
    // is not touched.
    if (detail::clipsIn(container) != order)
        for (pugi::xml_node element : order) container.append_move(element);

    // Runs last because it looks at the finished clips to see which loops are still uncovered.
    if (kinds.click) addClickLoopClips(container, plan);
}

}  // namespace selvy::arrange
