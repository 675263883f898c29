/*
 * Resolves section names to colours and keeps the user's own sections as one JSON text in the
 * defaults. A lookup asks the template first and then the stored list, which loadCustom decodes
 * anew each time; nothing is cached here. addOrUpdate is a read, change and write of that whole
 * list through loadCustom and saveCustom.
 */
#include "defaults/SectionPreset.h"

#include "cuenames/GuideSectionNames.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "common/StoredValues.h"

#include <algorithm>

namespace kestrova {

namespace {

constexpr std::string_view customKey = "manualSongCustomSections";

bool sameSectionName(std::string_view a, std::string_view b) { return selvy::Text::caseInsensitiveCompare(a, b) == 0; }

std::optional<std::string> customColor(std::string_view name, const selvy::UserDefaults& defaults)
{
    // Named rather than passed as a temporary, because find returns a pointer into this vector;
    // the colour is copied out before the vector goes.
    const std::vector<SectionPreset> presets = SectionPreset::loadCustom(defaults);
    if (const SectionPreset* preset = SectionPreset::find(presets, name)) return preset->hex;
    return std::nullopt;
}

}  // namespace

std::string SectionPreset::id() const { return selvy::Text::upper(name); }

const std::vector<std::string>& SectionPreset::standardNames() { return selvy::GuideSectionNames::all(); }

const std::string& SectionPreset::countInName() { return selvy::GuideSectionNames::countIn(); }

const std::string& SectionPreset::neutralHex()
{
    static const std::string hex = "808080";
    return hex;
}

// The result points into the caller's vector and is valid only while that vector lives and is not
// changed.
const SectionPreset* SectionPreset::find(const std::vector<SectionPreset>& presets, std::string_view name)
{
    const auto found = std::ranges::find_if(presets, [&](const SectionPreset& preset) { return sameSectionName(preset.name, name); });
    return found == presets.end() ? nullptr : &*found;
}

std::optional<std::string> SectionPreset::colorHex(std::string_view name, const TemplateColor& templateColor,
                                                   const selvy::UserDefaults& defaults)
{
    // An empty function means there is no template to ask, and calling it would throw.
    if (templateColor)
        if (std::optional<std::string> hex = templateColor(name)) return hex;
    return customColor(name, defaults);
}

std::vector<SectionPreset> SectionPreset::standardSections(const TemplateColor& templateColor, const selvy::UserDefaults& defaults)
{
    std::vector<SectionPreset> out;
    // Each name the template leaves uncoloured reads and decodes the stored list once more.
    for (const std::string& name : standardNames())
        out.push_back({name, colorHex(name, templateColor, defaults).value_or(neutralHex())});
    return out;
}

std::vector<SectionPreset> SectionPreset::loadCustom(const selvy::UserDefaults& defaults)
{
    const std::optional<nlohmann::json> list = stored::jsonData(defaults.object(customKey));
    if (!list || !list->is_array()) return {};
    std::vector<SectionPreset> out;
    for (const nlohmann::json& entry : *list) {
        // Decoding is all or nothing: one entry that is no object, or lacks a text name or hex,
        // empties the result instead of being skipped. Other fields are ignored.
        if (!entry.is_object()) return {};
        const auto name = entry.find("name");
        const auto hex = entry.find("hex");
        if (name == entry.end() || hex == entry.end() || !name->is_string() || !hex->is_string()) return {};
        out.push_back({name->get<std::string>(), hex->get<std::string>()});
    }
    return out;
}

void SectionPreset::saveCustom(selvy::UserDefaults& defaults, const std::vector<SectionPreset>& presets)
{
    // Each entry names first, the order the stored form has always had.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SectionPreset& preset : presets) list.push_back(nlohmann::ordered_json{{"name", preset.name}, {"hex", preset.hex}});
    const std::string text = list.dump();
    try {
        defaults.set(customKey, text);
    } catch (const std::exception&) {
    }
}

void SectionPreset::addOrUpdate(selvy::UserDefaults& defaults, std::string_view name, std::string hex)
{
    const std::string trimmed(selvy::Text::trimBlanks(name));
    if (trimmed.empty()) return;
    std::vector<SectionPreset> presets = loadCustom(defaults);
    // Erasing every match before appending leaves one entry per name. With Tag and Vamp stored,
    // adding " tag " gives Vamp, tag: the new spelling and colour, now last.
    std::erase_if(presets, [&](const SectionPreset& preset) { return sameSectionName(preset.name, trimmed); });
    presets.push_back({trimmed, std::move(hex)});
    saveCustom(defaults, presets);
}

}  // namespace kestrova
