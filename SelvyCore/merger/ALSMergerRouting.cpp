#include "merger/ALSMergerRouting.h"

#include "liveset/XMLElement.h"

#include <string>
#include <utility>

namespace selvy::ALSMerger {

namespace {

void writeRouting(pugi::xml_node track, const std::string& target, const std::string& upper, const std::string& lower)
{
    const pugi::xml_node routing =
        track.find_node([](pugi::xml_node node) { return XMLElement::isNamed(node, "AudioOutputRouting"); });
    if (!routing) return;
    const std::pair<const char*, const std::string*> fields[] = {
        {"Target", &target}, {"UpperDisplayString", &upper}, {"LowerDisplayString", &lower}};
    for (const auto& [name, value] : fields) {
        pugi::xml_node child = XMLElement::firstChildNamed(routing, name);
        if (!child) child = XMLElement::addChildNamed(routing, name);
        XMLElement::setAttributeValue(child, "Value", *value);
    }
}

}  // namespace

void routeToOutput(pugi::xml_node track, const AudioOutput& output)
{
    writeRouting(track, output.target(), output.upperDisplay(), output.lowerDisplay());
}

void routeToGroupTrack(pugi::xml_node track) { writeRouting(track, "AudioOut/GroupTrack", "Group", ""); }

void routeToSendsOnly(pugi::xml_node track) { writeRouting(track, "AudioOut/None", "Sends Only", ""); }

}  // namespace selvy::ALSMerger
