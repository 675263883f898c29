#pragma once

#include <QObject>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

struct ConvertJob;

/// The user's choices kept per song and the order of cue names, in the app's own defaults:
/// "ks12.songVoiceOverride" (set path → guide voice), "ks12.timingWarningDismissed" (set path →
/// the warning put away) and "ks12.cueOrder". Constructing it reads them, moving the entries of
/// sets that left a " Project" folder to their new path. Assigning stores at once (also when
/// the value is equal) and tells the value's signal only when it changed. Main thread.
class SongChoicesService : public QObject {
    Q_OBJECT
public:
    explicit SongChoicesService(selvy::UserDefaults& defaults, QObject* parent = nullptr);

    const std::map<std::string, std::string>& songVoiceOverride() const { return m_songVoiceOverride; }
    const std::map<std::string, std::string>& timingWarningDismissed() const { return m_timingWarningDismissed; }
    const std::vector<std::string>& cueOrder() const { return m_cueOrder; }
    void setSongVoiceOverride(std::map<std::string, std::string> voices);
    void setTimingWarningDismissed(std::map<std::string, std::string> warnings);
    /// Stores the names upper-cased.
    void setCueOrder(std::vector<std::string> names);

    /// The job's voice, else the voice remembered for its set, else `appVoice`.
    std::string guideVoiceForJob(const ConvertJob& job, const std::string& appVoice) const;
    /// Cue names sorted by `cueOrder` (names not in it keep their order, after the others).
    std::vector<std::string> sortedByCueOrder(std::vector<std::string> names) const;

signals:
    void songVoiceOverrideChanged(const std::map<std::string, std::string>& voices);
    void timingWarningDismissedChanged(const std::map<std::string, std::string>& warnings);
    void cueOrderChanged(const std::vector<std::string>& names);

private:
    void loadPerSongMap(std::string_view key, std::map<std::string, std::string>& target,
                        void (SongChoicesService::*told)(const std::map<std::string, std::string>&));

    selvy::UserDefaults& m_defaults;
    std::map<std::string, std::string> m_songVoiceOverride;
    std::map<std::string, std::string> m_timingWarningDismissed;
    std::vector<std::string> m_cueOrder;
};

}  // namespace kestrova
