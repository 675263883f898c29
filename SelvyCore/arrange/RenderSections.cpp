/*
 * Gives sections without source material a clip on the sections lane by cloning a clip already
 * there, then names the clips after the plan. Cloning comes first, because the renaming pass finds
 * clips only by their start beat and creates none. Both passes leave the set alone when the lane
 * has no events element.
 */
#include "arrange/RenderSections.h"

#include "arrange/ClipEdits.h"
#include "arrange/detail/StepXml.h"
#include "liveset/ControlLanes.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"

#include <cmath>
#include <vector>

namespace selvy::arrange {

namespace X = XMLElement;
using detail::kSlack;

namespace {

struct SectionSpan {
    double start = 0;
    double end = 0;
};

// A clip whose start or end cannot be read gives no span, which rules it out as a model for
// cloning.
std::optional<SectionSpan> sectionClipSpan(pugi::xml_node clip)
{
    const std::optional<double> start = detail::childNumber(clip, "CurrentStart");
    const std::optional<double> end = detail::childNumber(clip, "CurrentEnd");
    if (!start || !end) return std::nullopt;
    return SectionSpan{*start, *end};
}

pugi::xml_node sectionsEvents(pugi::xml_node root) { return X::arrangerEvents(liveset::controlLane(root, liveset::ControlLane::sections)); }

}  // namespace

void writeClickLoopSectionClips(pugi::xml_node root, const Plan& plan, const std::optional<std::string>& clipTemplate)
{
    std::vector<const PlacedSection*> sections;
    for (const PlacedSection& section : plan.placed)
        if (section.mapIndex < 0) sections.push_back(&section);
    if (sections.empty()) return;
    pugi::xml_node events = sectionsEvents(root);
    if (!events) return;
    int64_t nextId = detail::nextChildId(events);

    for (const PlacedSection* section : sections) {
        const double length = section->endBeat - section->beat;
        std::vector<std::pair<pugi::xml_node, SectionSpan>> candidates;
        // The lane is read again for each section, so clones appended earlier in this loop are
        // candidates too. A count-in's clone at 32 can thus serve as the model for a click loop at
        // 36 if it is long enough.
        for (const pugi::xml_node clip : detail::clipsIn(events))
            if (const std::optional<SectionSpan> span = sectionClipSpan(clip); span && span->end - span->start >= length - kSlack)
                candidates.emplace_back(clip, *span);

        detail::ParsedElement clone;
        if (!candidates.empty()) {
            // Falls back to the first long enough clip when none starts before the section, as for
            // a click loop that opens the set. The reverse walk goes by lane order, not by start
            // beat.
            const std::pair<pugi::xml_node, SectionSpan>* source = &candidates.front();
            for (auto candidate = candidates.rbegin(); candidate != candidates.rend(); ++candidate) {
                if (candidate->second.start < section->beat - kSlack) {
                    source = &*candidate;
                    break;
                }
            }
            // Going through text gives the clone a document of its own, so the edits below never
            // touch the source clip.
            clone = detail::parseElement(detail::xmlText(source->first));
        } else if (clipTemplate) {
            clone = detail::parseElement(*clipTemplate);
        }
        if (!clone) continue;
        const std::optional<SectionSpan> span = sectionClipSpan(clone.element);
        if (!span) continue;
        const double cs = span->start, ce = span->end;

        // Only the template can be too short, since candidates were filtered by length. A template
        // of 4 beats for a section of 8 gets its end moved to cs + 8, and its loop end is adjusted
        // to the new length.
        if (ce - cs < length - kSlack) {
            detail::setChildNumber(clone.element, "CurrentEnd", cs + length);
            clampLoopEnd(clone.element, length);
        }
        X::setAttributeValue(clone.element, "Id", std::to_string(nextId++));
        detail::resetLomIds(clone.element);
        // Trimming works in the clip's old position, so it has to come before the shift. It tests
        // the span read at the start, which keeps a clip just lengthened from being trimmed.
        if (ce - cs > length + kSlack) detail::endClipAt(clone.element, cs + length);
        shiftClip(clone.element, section->beat - cs);
        ALSMerger::setChildValue(clone.element, "Name", section->ableSetName());
        // A count-in, known by its countBar, keeps the colour of the clip it was cloned from.
        if (!section->countBar) ALSMerger::setChildValue(clone.element, "Color", "13");
        events.append_copy(clone.element);
    }
    sortClips(events);
}

void renameSectionClips(pugi::xml_node root, const Plan& plan)
{
    pugi::xml_node events = sectionsEvents(root);
    if (!events) return;
    const std::vector<pugi::xml_node> clips = detail::clipsIn(events);
    std::vector<double> starts;
    starts.reserve(clips.size());
    // A clip without a readable start gets -1, which matches no section starting at beat 0 or
    // later.
    for (const pugi::xml_node clip : clips) starts.push_back(detail::childNumber(clip, "CurrentStart").value_or(-1));

    for (const PlacedSection& section : plan.placed) {
        for (size_t i = 0; i < clips.size(); ++i) {
            if (!(std::abs(starts[i] - section.beat) < detail::kClipAtSection)) continue;
            const std::string name = section.ableSetName();
            if (detail::childValue(clips[i], "Name") != name) ALSMerger::setChildValue(clips[i], "Name", name);
            // Stops at the first match, so a second clip at the same start keeps its name.
            break;
        }
    }
}

}  // namespace selvy::arrange
