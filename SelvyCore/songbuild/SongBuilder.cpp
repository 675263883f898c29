/*
 * Holds one open set for the building code and settles its tree before it is written. save leaves
 * the tree changes to prepareToSave, so a caller can run them ahead of a write of its own. The
 * rebase touches RelativePath values that reach the template project from three folders up.
 */
#include "songbuild/SongBuilder.h"

#include "foundation/Resources.h"
#include "library/SongLayout.h"
#include "racks/GuidePadOrder.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"

#include <string>

namespace selvy::songbuild {

namespace {
constexpr std::string_view kThreeLevelsUp = "../../../LIVE PLAYING/Tracks Template Project/";
constexpr std::string_view kOneLevelUp = "../";
}  // namespace

SongBuilder::SongBuilder(const std::filesystem::path& setFile) : SongBuilder(ALSDocument::load(setFile), setFile) {}

SongBuilder::SongBuilder(ALSDocument doc, const std::filesystem::path&) : m_doc(std::move(doc)) {}

SongBuilder::SongBuilder(ALSDocument doc) : m_doc(std::move(doc)) {}

pugi::xml_node SongBuilder::requireTrack(std::string_view name) const
{
    return liveset::requireTrack(liveSet(), name);
}

void SongBuilder::save(const std::filesystem::path& file)
{
    prepareToSave(file);
    m_doc.write(file);
}

void SongBuilder::prepareToSave(const std::filesystem::path& file)
{
    const pugi::xml_node set = root();
    ALSMerger::clearClickGrooves(set);
    if (!SongLayout::isNested(file)) rebaseTemplateProjectForSongFolder(set);
    m_doc.settleDeclaration();
}

int rebaseTemplateProjectForSongFolder(pugi::xml_node root)
{
    int changed = 0;
    for (const pugi::xml_node element : XMLElement::descendantsNamed(root, "RelativePath")) {
        pugi::xml_attribute value = element.attribute("Value");
        const std::string_view text = value.value();
        if (!value || !text.starts_with(kThreeLevelsUp)) continue;
        // "../../../LIVE PLAYING/Tracks Template Project/a.wav" becomes "../../LIVE PLAYING/Tracks
        // Template Project/a.wav". The result no longer matches the prefix, so a second save
        // strips nothing more.
        value.set_value(std::string(text.substr(kOneLevelUp.size())).c_str());
        ++changed;
    }
    return changed;
}

}  // namespace selvy::songbuild
