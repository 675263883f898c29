#pragma once

#include <QObject>

#include "job/Routing.h"

#include <vector>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

/// The lanes a new song starts with (lyric lanes and lanes of the user's own) and the user's
/// library of lane commands. Owns "ks12.lyricDefaults.v2", "ks12.commandLibrary.v1" and
/// "ks12.customLaneDefaults.v2". Assigning stores at once; each list tells its signal when it
/// changed. Main thread.
class LaneDefaultsService : public QObject {
    Q_OBJECT
public:
    /// Reads the stored lists (the built-in lanes where none is stored); `defaults` must outlive
    /// the service.
    explicit LaneDefaultsService(selvy::UserDefaults& defaults, QObject* parent = nullptr);
    ~LaneDefaultsService() override;

    const std::vector<LyricDefault>& lyricDefaults() const { return m_lyricDefaults; }
    const std::vector<CommandDef>& commandLibrary() const { return m_commandLibrary; }
    const std::vector<LaneDefault>& customLaneDefaults() const { return m_customLaneDefaults; }
    void setLyricDefaults(std::vector<LyricDefault> lanes);
    void setCommandLibrary(std::vector<CommandDef> commands);
    void setCustomLaneDefaults(std::vector<LaneDefault> lanes);
    std::vector<LyricDefault> loadLyricDefaults() const;
    std::vector<CommandDef> loadCommandLibrary() const;
    std::vector<LaneDefault> loadCustomLaneDefaults() const;
    void saveLyricDefaults(const std::vector<LyricDefault>& lanes);
    void saveCommandLibrary(const std::vector<CommandDef>& commands);
    void saveCustomLaneDefaults(const std::vector<LaneDefault>& lanes);

signals:
    void lyricDefaultsChanged(const std::vector<kestrova::LyricDefault>& lanes);
    void commandLibraryChanged(const std::vector<kestrova::CommandDef>& commands);
    void customLaneDefaultsChanged(const std::vector<kestrova::LaneDefault>& lanes);

private:
    selvy::UserDefaults& m_defaults;
    std::vector<LyricDefault> m_lyricDefaults;
    std::vector<CommandDef> m_commandLibrary;
    std::vector<LaneDefault> m_customLaneDefaults;
};

}  // namespace kestrova
