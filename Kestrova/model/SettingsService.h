#pragma once

// Qt first: moc cannot read the standard library headers the model headers bring in before
// Qt's own have been read.
#include <QObject>

#include "model/CoreTypes.h"
#include "model/JobParts.h"
#include "model/SectionPreset.h"

#include <filesystem>
#include <optional>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

struct ConvertJob;

/// What every build is made with: the song library and AbleSet folders, the three outputs and
/// the control-track toggles. Owns their "ks12." keys and their migrations. Assigning stores
/// at once (also when the value is equal) and tells the value's signal only when it changed.
/// Main thread.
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

    bool trkClick() const { return m_trkClick; }
    bool trkGuide() const { return m_trkGuide; }
    bool trkLoopGuide() const { return m_trkLoopGuide; }
    bool trkJumpGuide() const { return m_trkJumpGuide; }
    bool trkLyrics() const { return m_trkLyrics; }
    bool trkNumbers() const { return m_trkNumbers; }
    bool ableSetCues() const { return m_ableSetCues; }
    bool cuesGenerateVoice() const { return m_cuesGenerateVoice; }
    bool controlTracksExpanded() const { return m_controlTracksExpanded; }
    void setTrkClick(bool on);
    void setTrkGuide(bool on);
    void setTrkLoopGuide(bool on);
    void setTrkJumpGuide(bool on);
    void setTrkLyrics(bool on);
    void setTrkNumbers(bool on);
    void setAbleSetCues(bool on);
    void setCuesGenerateVoice(bool on);
    void setControlTracksExpanded(bool on);

    /// The toggles as the builder's control-track options.
    ControlTracks controlTrackOptions() const;
    /// The job's own guide mode when it names one, else from `trkGuide` and `ableSetCues`.
    GuideMode guideModeForJob(const ConvertJob& job) const;
    /// Sets the toggles behind the main window's guide picker.
    void setDefaultGuideMode(GuideMode mode);

signals:
    void destinationChanged(const std::optional<std::filesystem::path>& folder);
    void ableSetTemplateChanged(const std::optional<std::filesystem::path>& folder);
    void clickOutputChanged(const kestrova::Output& output);
    void guideOutputChanged(const kestrova::Output& output);
    void tracksOutputChanged(const kestrova::Output& output);
    void trkClickChanged(bool on);
    void trkGuideChanged(bool on);
    void trkLoopGuideChanged(bool on);
    void trkJumpGuideChanged(bool on);
    void trkLyricsChanged(bool on);
    void trkNumbersChanged(bool on);
    void ableSetCuesChanged(bool on);
    void cuesGenerateVoiceChanged(bool on);
    void controlTracksExpandedChanged(bool on);

private:
    void writeToggles();

    selvy::UserDefaults& m_defaults;
    std::optional<std::filesystem::path> m_destination;
    std::optional<std::filesystem::path> m_ableSetTemplate;
    Output m_clickOutput = Output::ext(3);
    Output m_guideOutput = Output::ext(7);
    Output m_tracksOutput = Output::extStereo(5);
    bool m_trkClick = true;
    bool m_trkGuide = true;
    bool m_trkLoopGuide = true;
    bool m_trkJumpGuide = true;
    bool m_trkLyrics = false;
    bool m_trkNumbers = false;
    bool m_ableSetCues = false;
    bool m_cuesGenerateVoice = true;
    bool m_controlTracksExpanded = false;
};

}  // namespace kestrova
