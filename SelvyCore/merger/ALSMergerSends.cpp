#include "merger/ALSMergerSends.h"

#include "liveset/XMLElement.h"

#include <string>
#include <string_view>
#include <vector>

namespace selvy::ALSMerger {

namespace {

pugi::xml_node firstDescendantNamed(pugi::xml_node element, std::string_view name)
{
    return element.find_node([name](pugi::xml_node node) { return XMLElement::isNamed(node, name); });
}

void setId(pugi::xml_node element, int64_t id)
{
    if (element) XMLElement::setAttributeValue(element, "Id", std::to_string(id));
}

}  // namespace

void addSend(pugi::xml_node track, int64_t count, int64_t& nextId)
{
    pugi::xml_node sends = XMLElement::firstChildNamed(firstDescendantNamed(track, "Mixer"), "Sends");
    std::vector<pugi::xml_node> holders = XMLElement::childrenNamed(sends, "TrackSendHolder");
    if (holders.empty()) return;

    const pugi::xml_node model = holders.back();
    while (static_cast<int64_t>(holders.size()) < count) {
        const pugi::xml_node copy = sends.insert_copy_after(model, holders.back());
        setId(copy, nextId++);
        if (const pugi::xml_node send = XMLElement::firstChildNamed(copy, "Send")) {
            setId(XMLElement::firstChildNamed(send, "AutomationTarget"), nextId);
            setId(XMLElement::firstChildNamed(send, "ModulationTarget"), nextId + 1);
            nextId += 2;
        }
        holders.push_back(copy);
    }
    while (static_cast<int64_t>(holders.size()) > count) {
        sends.remove_child(holders.back());
        holders.pop_back();
    }
}

void addSendPre(pugi::xml_node liveSet, int64_t count)
{
    pugi::xml_node list = XMLElement::firstChildNamed(liveSet, "SendsPre");
    if (!list) list = XMLElement::addChildNamed(liveSet, "SendsPre");
    std::vector<pugi::xml_node> entries = XMLElement::childrenNamed(list, "SendPreBool");
    while (static_cast<int64_t>(entries.size()) > count) {
        list.remove_child(entries.back());
        entries.pop_back();
    }
    while (static_cast<int64_t>(entries.size()) < count) {
        pugi::xml_node entry = XMLElement::addChildNamed(list, "SendPreBool");
        // Live writes the Id before the Value; the Id itself is set below.
        entry.append_attribute("Id");
        XMLElement::setAttributeValue(entry, "Value", "false");
        entries.push_back(entry);
    }
    for (size_t i = 0; i < entries.size(); ++i) setId(entries[i], static_cast<int64_t>(i));
}

}  // namespace selvy::ALSMerger
