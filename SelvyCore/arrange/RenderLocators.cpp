/*
 * Replaces the set's locators with ones for the arranged output: a title at beat 0, one per named
 * section, and the song end. Title, notes and a model element are all read from the old locators
 * before those are removed, and new ones are then written in playing order with Ids from 0. Notes
 * are found by source position, so the list must still hold the source's locators, at their source
 * times, when the rebuild starts.
 */
#include "arrange/RenderLocators.h"

#include "arrange/AbleSetNames.h"
#include "arrange/SourceLanes.h"
#include "arrange/detail/StepXml.h"
#include "cuenames/CueNames.h"
#include "foundation/Text.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "music/SetNumbers.h"

#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace selvy::arrange {

namespace X = XMLElement;
using detail::kSlack;

namespace {

// A locator as Live 12 writes one, for a list that holds none to copy.
constexpr std::string_view kLocatorModel =
    "<Locator Id=\"0\"><LomId Value=\"0\" /><Time Value=\"0\" /><Name Value=\"\" /><Annotation Value=\"\" />"
    "<IsSongStart Value=\"false\" /></Locator>";

}  // namespace

std::string placedLocatorName(const PlacedSection& section)
{
    // The flags go behind the section marker and the guide's spelling of the base name, where
    // AbleSet reads them; the spelling alone would take "+SKIP" or ">>> " for part of the name.
    const std::string name = section.ableSetName();
    const SectionFlags flags = AbleSetName::parse(name);
    const std::string base = cuenames::sectionNameFromLocator(AbleSetName::baseName(name));
    const std::string tail = AbleSetName::tail(name);
    // The tail is joined only when there is one, so a plain name gets no trailing space before it
    // is spelled.
    const std::string spelled = cuenames::sectionLocatorName(tail.empty() ? base : base + " " + tail);
    if (flags.isEmpty()) return spelled;
    return AbleSetName::withFlags(spelled, flags.loopCount, flags.skip, flags.jump);
}

std::string clickLoopKeyTag(std::string_view key)
{
    // A key of " Am " gives "{Click loop / Key: Am}". The braces matter, as the search for a title
    // below recognizes one by its "{".
    const std::string trimmed = Text::trimWhitespace(key);
    return trimmed.empty() ? "{Click loop}" : "{Click loop / Key: " + trimmed + "}";
}

void rebuildLocators(pugi::xml_node root, const Plan& plan)
{
    pugi::xml_node list = X::elementAtPath(root, "LiveSet/Locators/Locators");
    if (!list) return;
    const std::vector<pugi::xml_node> old = X::childrenNamed(list, "Locator");

    std::string title;
    if (plan.titleOverride) {
        title = *plan.titleOverride + " " + clickLoopKeyTag(plan.titleKey.value_or(""));
    } else {
        // The title is the first locator with a "{" in its name, except names that begin with ">".
        // When none qualifies the title stays empty and no title locator is written.
        for (const pugi::xml_node locator : old) {
            const std::string name = detail::childValue(locator, "Name").value_or("");
            if (name.starts_with(">")) continue;
            if (name.find('{') != std::string::npos) {
                title = name;
                break;
            }
        }
    }

    // Keyed by the exact source beat, without slack. Of two locators at one time the later
    // non-empty note wins, and an empty one never replaces it.
    std::map<double, std::string> notes;
    for (const pugi::xml_node locator : old) {
        const std::optional<double> time = detail::childNumber(locator, "Time");
        const std::optional<std::string> note = detail::childValue(locator, "Annotation");
        if (time && note && !note->empty()) notes[*time] = *note;
    }
    auto noteAt = [&](double time) {
        const auto found = notes.find(time);
        return found == notes.end() ? std::string() : found->second;
    };

    // A source without locators still ends in "SONG END", so the model comes from Live's form.
    const detail::ParsedElement model = detail::parseElement(old.empty() ? kLocatorModel : detail::xmlText(old.front()));
    if (!model) return;
    // Held as text, so it outlives the removal of the old locators and every new one starts from
    // the same form.
    const std::string modelXml = detail::xmlText(model.element);
    for (const pugi::xml_node locator : old) list.remove_child(locator);

    int64_t nextId = 0;
    auto write = [&](double time, const std::string& name, const std::string& note) {
        const detail::ParsedElement locator = detail::parseElement(modelXml);
        if (!locator) return;
        X::setAttributeValue(locator.element, "Id", std::to_string(nextId++));
        if (const pugi::xml_node lomId = X::firstChildNamed(locator.element, "LomId")) X::setAttributeValue(lomId, "Value", "0");
        detail::setChildNumber(locator.element, "Time", time);
        ALSMerger::setChildValue(locator.element, "Name", name);
        ALSMerger::setChildValue(locator.element, "Annotation", note);
        // The copied locator may have been the song start, and its copies must not all claim that.
        ALSMerger::setChildValue(locator.element, "IsSongStart", "false");
        list.append_copy(locator.element);
    };

    if (!title.empty()) write(0, title, noteAt(0));
    for (const PlacedSection& section : plan.placed) {
        // Beat 0 is left to the title and the output end to the closing locator, so a section at
        // either place, or beyond the end, gets none of its own.
        if (!(section.beat > kSlack && section.beat < plan.outputEnd - kSlack)) continue;
        if (Text::trimWhitespace(section.name).empty()) continue;
        write(section.beat, placedLocatorName(section), noteAt(section.srcBeat));
    }
    // Written even when no section got a locator, with the note that stood at the source's song
    // end.
    write(plan.outputEnd, std::string(kSongEndName), noteAt(plan.sourceEnd));
}

}  // namespace selvy::arrange
