#include "liveset/SetInfo.h"

#include "liveset/XMLElement.h"

namespace selvy::SetInfo {

nlohmann::json describe(const ALSDocument& document)
{
    nlohmann::json out;
    nlohmann::json header = nlohmann::json::object();
    if (pugi::xml_node root = document.root()) {
        for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) header[a.name()] = a.value();
    }
    out["header"] = header;
    out["tracks"] = nlohmann::json::array();
    out["locators"] = nlohmann::json::array();
    out["tempo"] = nlohmann::json::array();
    out["timeSignatures"] = nlohmann::json::array();
    return out;
}

}  // namespace selvy::SetInfo
