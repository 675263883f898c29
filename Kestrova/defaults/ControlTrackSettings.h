#pragma once

#include <QObject>

#include "job/CoreTypes.h"
#include "job/JobParts.h"

namespace selvy {
class UserDefaults;
}

namespace kestrova {

struct ConvertJob;

/// The control tracks a new song gets and how its guide is made (rack, AbleSet Cues, AbleSet's
/// own voice), with the main window's control-track section open or closed. Owns "ks12.tracks",
/// "ks12.ableSetCues", "ks12.cuesGenerate" and "ks12.ctrlExpanded". Assigning stores at once
/// (also when the value is equal) and tells the value's signal only when it changed. Main thread.
class ControlTrackSettings : public QObject {
    Q_OBJECT
public:
    /// Reads the stored toggles; an array of toggles read is stored back in today's form.
    /// `defaults` must outlive the settings.
    explicit ControlTrackSettings(selvy::UserDefaults& defaults, QObject* parent = nullptr);
    ~ControlTrackSettings() override;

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
