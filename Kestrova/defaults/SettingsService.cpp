#include "defaults/SettingsService.h"

#include "foundation/UserDefaults.h"
#include "common/SettingsKeys.h"
#include "common/StoredValues.h"

namespace kestrova {

namespace fs = std::filesystem;
using nlohmann::json;

SettingsService::SettingsService(selvy::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_controlTracks(defaults)
{
    // The template folder once chosen here is the built-in template now.
    m_defaults.remove(SettingsKey::legacyTemplate);

    m_destination = stored::storedPath(m_defaults.string(SettingsKey::destination));
    m_ableSetTemplate = stored::storedPath(m_defaults.string(SettingsKey::ableSet));

    // Outputs: read only; nothing is stored back here. A group output for the tracks is no
    // longer offered and becomes the stereo pair it replaced.
    // A code naming a track of one set means nothing for every song; such codes were always
    // read as the first output.
    const auto settingOutput = [](const json& code) {
        const Output output = Output::fromCode(stored::looseInteger(code));
        return output.kind() == Output::Kind::track ? Output::ext(1) : output;
    };
    if (auto code = m_defaults.object(SettingsKey::clickOut)) m_clickOutput = settingOutput(*code);
    if (auto code = m_defaults.object(SettingsKey::guideOut)) m_guideOutput = settingOutput(*code);
    if (auto code = m_defaults.object(SettingsKey::tracksOut)) m_tracksOutput = settingOutput(*code);
    if (m_tracksOutput == Output::group()) m_tracksOutput = Output::extStereo(5);
}

SettingsService::~SettingsService() = default;

void SettingsService::setDestination(std::optional<fs::path> folder)
{
    if (stored::assign(m_destination, std::move(folder))) emit destinationChanged(m_destination);
    if (m_destination) m_defaults.set(SettingsKey::destination, m_destination->string());
    else m_defaults.remove(SettingsKey::destination);
}

void SettingsService::setAbleSetTemplate(std::optional<fs::path> folder)
{
    if (stored::assign(m_ableSetTemplate, std::move(folder))) emit ableSetTemplateChanged(m_ableSetTemplate);
    if (m_ableSetTemplate) m_defaults.set(SettingsKey::ableSet, m_ableSetTemplate->string());
    else m_defaults.remove(SettingsKey::ableSet);
}

void SettingsService::setClickOutput(Output output)
{
    if (stored::assign(m_clickOutput, output)) emit clickOutputChanged(m_clickOutput);
    m_defaults.set(SettingsKey::clickOut, m_clickOutput.code());
}

void SettingsService::setGuideOutput(Output output)
{
    if (stored::assign(m_guideOutput, output)) emit guideOutputChanged(m_guideOutput);
    m_defaults.set(SettingsKey::guideOut, m_guideOutput.code());
}

void SettingsService::setTracksOutput(Output output)
{
    // Stored like its siblings, so a choice the user makes is not lost at the next start.
    if (stored::assign(m_tracksOutput, output)) emit tracksOutputChanged(m_tracksOutput);
    m_defaults.set(SettingsKey::tracksOut, m_tracksOutput.code());
}

std::vector<SectionPreset> SettingsService::mySections() const
{
    return SectionPreset::loadCustom(m_defaults);
}

std::vector<SectionPreset> SettingsService::standardSections(const SectionPreset::TemplateColor& templateColor) const
{
    return SectionPreset::standardSections(templateColor, m_defaults);
}

std::optional<std::string> SettingsService::sectionColor(std::string_view name, const SectionPreset::TemplateColor& templateColor) const
{
    return SectionPreset::colorHex(name, templateColor, m_defaults);
}

void SettingsService::saveToMySections(std::string_view name, std::string hex)
{
    SectionPreset::addOrUpdate(m_defaults, name, std::move(hex));
}

}  // namespace kestrova
