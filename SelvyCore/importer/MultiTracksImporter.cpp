#include "importer/MultiTracksImporter.h"

#include "foundation/Resources.h"
#include "liveset/XMLElement.h"

namespace selvy::MultiTracksImporter {

std::filesystem::path tracksTemplateURL() { return Resources::require("TracksTemplate", "als"); }

std::filesystem::path skeletonURL(bool live12) { return Resources::require(live12 ? "Skeleton" : "Skeleton11", "als"); }

void setTrackName(pugi::xml_node track, std::string_view name)
{
    const pugi::xml_node names = XMLElement::firstChildNamed(track, "Name");
    if (!names) return;
    for (std::string_view field : {"EffectiveName", "UserName"}) {
        if (pugi::xml_node element = XMLElement::firstChildNamed(names, field)) XMLElement::setAttributeValue(element, "Value", name);
    }
}

}  // namespace selvy::MultiTracksImporter
