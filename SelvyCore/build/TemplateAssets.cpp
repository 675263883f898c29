/*
 * Makes sample references into the template project relative, so that they no longer depend on the
 * absolute path stored with them. One walk over the tree picks the matching FileRef elements and
 * rewrites their path type and relative path; the absolute Path stays as it was.
 */
#include "build/TemplateAssets.h"

#include "liveset/XMLElement.h"

#include <string>
#include <string_view>

namespace selvy::TemplateSongBuilder {

namespace {
constexpr std::string_view kTemplateProject = "/LIVE PLAYING/Tracks Template Project/";
constexpr std::string_view kRelativeTemplateProject = "../../../LIVE PLAYING/Tracks Template Project/";
}  // namespace

int rebaseTemplateSampleRefs(pugi::xml_node root)
{
    int changed = 0;
    XMLElement::forEachElement(root, [&](pugi::xml_node fileRef) {
        if (!XMLElement::isNamed(fileRef, "FileRef")) return;
        const pugi::xml_node type = XMLElement::firstChildNamed(fileRef, "RelativePathType");
        if (XMLElement::attributeValue(type, "Value") != "3") return;
        const std::string path = XMLElement::attributeValue(XMLElement::firstChildNamed(fileRef, "Path"), "Value").value_or("");
        const size_t at = path.find(kTemplateProject);
        // A missing Path reads as empty text and ends here too, before anything is written.
        if (at == std::string::npos) return;
        XMLElement::setAttributeValue(type, "Value", "1");
        // "/Music/LIVE PLAYING/Tracks Template Project/Samples/a.wav" gives "../../../LIVE
        // PLAYING/Tracks Template Project/Samples/a.wav". A FileRef without a RelativePath still
        // changes type and is counted.
        if (pugi::xml_node relative = XMLElement::firstChildNamed(fileRef, "RelativePath"))
            XMLElement::setAttributeValue(relative, "Value", std::string(kRelativeTemplateProject) + path.substr(at + kTemplateProject.size()));
        ++changed;
    });
    return changed;
}

}  // namespace selvy::TemplateSongBuilder
