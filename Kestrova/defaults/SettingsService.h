#pragma once

#include <QObject>

#include "defaults/ControlTrackSettings.h"
#include "job/CoreTypes.h"
#include "defaults/SectionPreset.h"

#include <filesystem>
#include <optional>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

/// What every build is made with: the song library and AbleSet folders, the three outputs, the
/// user's sections and the control-track toggles (their own settings, handed out here). Owns
/// their "ks12." keys and their migrations. Assigning stores at once (also when the value is
/// equal) and tells the value's signal only when it changed. Main thread.
class SettingsService : public QObject {
    Q_OBJECT
public:
    /// Reads the stored settings and runs their migrations; `defaults` must outlive the service.
    explicit SettingsService(selvy::UserDefaults& defaults, QObject* parent = nullptr);
    ~SettingsService() override;

    const std::optional<std::filesystem::path>& destination() const { return m_destination; }
    /// Assigns the song library folder and stores it under "ks12.destination".
    void setDestination(std::optional<std::filesystem::path> folder);
    const std::optional<std::filesystem::path>& ableSetTemplate() const { return m_ableSetTemplate; }
    /// Assigns the AbleSet folder and stores it under "ks12.ableSet" (removed for none).
    void setAbleSetTemplate(std::optional<std::filesystem::path> folder);
    const Output& clickOutput() const { return m_clickOutput; }
    const Output& guideOutput() const { return m_guideOutput; }
    const Output& tracksOutput() const { return m_tracksOutput; }
    /// Assign the output and store its code ("ks12.clickOut", "ks12.guideOut", "ks12.tracksOut").
    void setClickOutput(Output output);
    void setGuideOutput(Output output);
    void setTracksOutput(Output output);

    /// The user's own section names with their colours (My Sections), read afresh; the sixteen
    /// standard names with the template's colours; storing one of the user's.
    std::vector<SectionPreset> mySections() const;
    std::vector<SectionPreset> standardSections(const SectionPreset::TemplateColor& templateColor) const;
    void saveToMySections(std::string_view name, std::string hex);
    /// A section name's colour: the template's, else its My Sections entry's; none without either.
    std::optional<std::string> sectionColor(std::string_view name, const SectionPreset::TemplateColor& templateColor) const;

    /// The control tracks a new song gets and how its guide is made.
    ControlTrackSettings& controlTracks() { return m_controlTracks; }
    const ControlTrackSettings& controlTracks() const { return m_controlTracks; }

signals:
    void destinationChanged(const std::optional<std::filesystem::path>& folder);
    void ableSetTemplateChanged(const std::optional<std::filesystem::path>& folder);
    void clickOutputChanged(const kestrova::Output& output);
    void guideOutputChanged(const kestrova::Output& output);
    void tracksOutputChanged(const kestrova::Output& output);

private:
    selvy::UserDefaults& m_defaults;
    ControlTrackSettings m_controlTracks;
    std::optional<std::filesystem::path> m_destination;
    std::optional<std::filesystem::path> m_ableSetTemplate;
    Output m_clickOutput = Output::ext(3);
    Output m_guideOutput = Output::ext(7);
    Output m_tracksOutput = Output::extStereo(5);
};

}  // namespace kestrova
