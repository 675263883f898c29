/*
 * Looks up and edits small facts in a set's XML tree: track names, the highest Id, the groove of
 * click tracks and the tempo and meter event lists. The functions hold no state between calls.
 * Nodes passed in and returned are handles into the caller's tree, so edits take effect there at
 * once and a returned event list lasts only as long as that tree. A lookup that finds nothing
 * passes an empty node on to the next step, which is why several steps can run before a single
 * test.
 */
#include "liveset/ALSMergerElements.h"

#include "foundation/Text.h"
#include "liveset/XMLElement.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

namespace selvy::ALSMerger {

std::optional<std::string> effectiveName(pugi::xml_node track)
{
    pugi::xml_node name = XMLElement::firstChildNamed(track, "Name");
    pugi::xml_node effective = XMLElement::firstChildNamed(name, "EffectiveName");
    // One test covers both levels: without a Name the second lookup starts from an empty node and
    // comes back empty too.
    if (!effective) return std::nullopt;
    return XMLElement::attributeValue(effective, "Value");
}

namespace {
void visitIds(pugi::xml_node element, int64_t& best)
{
    if (pugi::xml_attribute id = element.attribute("Id")) {
        // std::from_chars takes a leading minus but no plus, so a plus is stepped over, and only
        // when a digit follows; "+-5" therefore stays unreadable.
        const char* text = id.value();
        // A sign may lead the digits, "+" as well as "-".
        if (text[0] == '+' && text[1] >= '0' && text[1] <= '9') ++text;
        int64_t value = 0;
        const auto result = std::from_chars(text, text + std::strlen(text), value);
        // The number must fill the whole text and fit 64 bits: "12a" and an overflowing Id are
        // passed over. As the running best starts at 0, negative Ids never raise it.
        if (result.ec == std::errc() && *result.ptr == '\0' && value > best) best = value;
    }
}
}  // namespace

int64_t maxId(pugi::xml_node element)
{
    int64_t best = 0;
    if (!element) return best;
    // One walk inside pugixml, which looks at each element's attributes, with no node set
    // gathered and sorted on the way.
    struct IdWalker : pugi::xml_tree_walker {
        int64_t largest = 0;
        bool for_each(pugi::xml_node& node) override
        {
            if (node.type() == pugi::node_element) visitIds(node, largest);
            // Returning false here would end the walk early and could miss a larger Id.
            return true;
        }
    } walker;
    // traverse visits what lies below the element but not the element itself, so its own Id is
    // read first.
    visitIds(element, walker.largest);
    element.traverse(walker);
    best = walker.largest;
    return best;
}

int clearClickGrooves(pugi::xml_node root)
{
    const pugi::xml_node tracks = XMLElement::elementAtPath(root, "LiveSet/Tracks");
    int changed = 0;
    for (pugi::xml_node track : XMLElement::childElements(tracks)) {
        const std::optional<std::string> name = effectiveName(track);
        // A track without a name is treated as having an empty one and skipped. Matching is on the
        // start alone, so "Clicker" counts and "My Click" does not.
        if (!Text::upper(name.value_or("")).starts_with("CLICK")) continue;
        for (pugi::xml_node groove : XMLElement::descendantsNamed(track, "GrooveId")) {
            // Values already at "-1" are left out of the count, so a second run over the same tree
            // returns 0.
            if (XMLElement::attributeValue(groove, "Value") == "-1") continue;
            XMLElement::setAttributeValue(groove, "Value", "-1");
            ++changed;
        }
    }
    return changed;
}

bool isClickOrGuideName(std::string_view name)
{
    // The words may stand anywhere, so "My Click" matches here although clearClickGrooves would
    // pass it by.
    const std::string lower = Text::lower(name);
    return lower.find("click") != std::string::npos || lower.find("guide") != std::string::npos;
}

void setChildValue(pugi::xml_node element, std::string_view name, std::string_view value)
{
    pugi::xml_node child = XMLElement::firstChildNamed(element, name);
    if (!child) child = XMLElement::addChildNamed(element, name);
    XMLElement::setAttributeValue(child, "Value", value);
}

TempoAndMeterEvents tempoAndMeterEvents(pugi::xml_node root)
{
    const pugi::xml_node liveSet = XMLElement::firstChildNamed(root, "LiveSet");
    pugi::xml_node mainTrack = XMLElement::firstChildNamed(liveSet, "MainTrack");
    if (!mainTrack) mainTrack = XMLElement::firstChildNamed(liveSet, "MasterTrack");
    if (!mainTrack) return {};

    // An envelope counts for the tempo (or meter) only when it automates that parameter: the
    // main track's volume or cue volume envelopes hold float events too. Only a set whose
    // parameter carries no target Id is read by the kind of its events alone.
    const auto targetIdOf = [&mainTrack](std::string_view parameter) -> std::optional<std::string> {
        // The first parameter element below the main track, and the first target below that,
        // decide the Id; absent means there is nothing to match envelopes against.
        const std::vector<pugi::xml_node> parameters = XMLElement::descendantsNamed(mainTrack, parameter);
        if (parameters.empty()) return std::nullopt;
        const std::vector<pugi::xml_node> targets = XMLElement::descendantsNamed(parameters.front(), "AutomationTarget");
        if (targets.empty()) return std::nullopt;
        return XMLElement::attributeValue(targets.front(), "Id");
    };
    const std::optional<std::string> tempoTarget = targetIdOf("Tempo");
    const std::optional<std::string> meterTarget = targetIdOf("TimeSignature");
    TempoAndMeterEvents found;
    const pugi::xml_node envelopes = XMLElement::elementAtPath(mainTrack, "AutomationEnvelopes/Envelopes");
    for (pugi::xml_node envelope : XMLElement::childrenNamed(envelopes, "AutomationEnvelope")) {
        const pugi::xml_node events = XMLElement::elementAtPath(envelope, "Automation/Events");
        if (!events) continue;
        const std::optional<std::string> pointee = XMLElement::attributeValue(XMLElement::elementAtPath(envelope, "EnvelopeTarget/PointeeId"), "Value");
        // With a target Id "8", an envelope pointing at "12" or at nothing is refused; with no
        // target Id, each envelope passes and the event kind alone decides.
        const auto automates = [&pointee](const std::optional<std::string>& target) { return !target || pointee == target; };
        // A later match overwrites an earlier one, so the last fitting envelope wins.
        if (XMLElement::firstChildNamed(events, "FloatEvent") && automates(tempoTarget)) found.tempo = events;
        if (XMLElement::firstChildNamed(events, "EnumEvent") && automates(meterTarget)) found.meter = events;
    }
    // One list found is enough to skip the fallback for both: a set with a tempo envelope and no
    // meter envelope returns an empty meter list, even if the mixer holds one.
    if (found.tempo || found.meter) return found;

    auto automationOf = [&](std::string_view mixerPath, std::string_view parameter) {
        if (const pugi::xml_node events = XMLElement::elementAtPath(XMLElement::elementAtPath(mainTrack, mixerPath), "ArrangerAutomation/Events"))
            return events;
        const std::vector<pugi::xml_node> parameters = XMLElement::descendantsNamed(mainTrack, parameter);
        if (parameters.empty()) return pugi::xml_node();
        return XMLElement::elementAtPath(parameters.front(), "ArrangerAutomation/Events");
    };
    found.tempo = automationOf("MasterChain/Mixer/Tempo", "Tempo");
    found.meter = automationOf("MasterChain/Mixer/TimeSignature", "TimeSignature");
    return found;
}

}  // namespace selvy::ALSMerger
