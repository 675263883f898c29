/*
 * Rewrites the meter events inside a set's XML tree, in place: the envelope is looked up through
 * the parameter it is aimed at, emptied, then refilled in the order of the caller's list, which is
 * not sorted here.
 */
#include "racks/MeterAutomation.h"

#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"

#include <optional>
#include <string>

namespace selvy::racks {

namespace {

/// Live parks the value an automation starts with two years before the song start.
constexpr std::string_view kAutomationStartTime = "-63072000";

}  // namespace

void writeTimeSignatureAutomation(pugi::xml_node root, const std::vector<liveset::TimeSignatureEvent>& changes)
{
    if (changes.empty() || !root) return;
    const pugi::xml_node envelope = liveset::envelopeAimedAt(XMLElement::firstChildNamed(root, "LiveSet"), liveset::timeSignatureParameter(root));
    pugi::xml_node events = XMLElement::elementAtPath(envelope, "Automation/Events");
    // Every lookup is done before the first removal, so a failed one leaves the old events whole.
    if (!events) return;

    while (events.first_child()) events.remove_child(events.first_child());
    for (size_t index = 0; index < changes.size(); ++index) {
        pugi::xml_node event = events.append_child("EnumEvent");
        XMLElement::setAttributeValue(event, "Id", std::to_string(index));
        // With changes at beats 8 and 16, the first is written at -63072000 and the second at 16.
        XMLElement::setAttributeValue(event, "Time", index == 0 ? std::string(kAutomationStartTime) : music::xmlNumber(changes[index].beat));
        XMLElement::setAttributeValue(event, "Value", std::to_string(changes[index].code));
    }
}

}  // namespace selvy::racks
