/*
 * Keeps three lists in memory, loaded from the user defaults at construction, with built-in lanes
 * or an empty library where nothing usable is stored. A setter replaces the list in memory,
 * signals if it differs, and then writes it out as JSON. The load functions change neither the
 * memory nor the store, and the save functions write without touching the lists in memory.
 */
#include "defaults/LaneDefaultsService.h"

#include "foundation/UserDefaults.h"
#include "job/JobParts.h"
#include "common/SettingsKeys.h"
#include "common/StoredValues.h"

namespace kestrova {

// The loaders read through `m_defaults`, so it must stay declared ahead of the three lists.
LaneDefaultsService::LaneDefaultsService(selvy::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_lyricDefaults(loadLyricDefaults()), m_commandLibrary(loadCommandLibrary()),
      m_customLaneDefaults(loadCustomLaneDefaults())
{
}

LaneDefaultsService::~LaneDefaultsService() = default;

std::vector<LyricDefault> LaneDefaultsService::loadLyricDefaults() const
{
    // A missing value and one that fails to decode both lead to the built-in lanes. A list that
    // decodes but holds no lanes is returned as it is, so the built-ins do not come back after the
    // user removes them all.
    if (auto list = stored::jsonData(m_defaults.object(SettingsKey::lyricDefaults)))
        if (auto lanes = decodeList<LyricDefault>(*list, lyricDefaultFromJSON)) return *lanes;
    // The ids are random and nothing is stored here, so each load gives these lanes other ids
    // until a list is saved.
    return {LyricDefault{selvy::Uuid::random(), "Lyrics +LYRICS [top+2] [small]", true},
            LyricDefault{selvy::Uuid::random(), "Numbers +LYRICS [top+1] [tiny]", false}};
}

std::vector<CommandDef> LaneDefaultsService::loadCommandLibrary() const
{
    if (auto list = stored::jsonData(m_defaults.object(SettingsKey::commandLibrary)))
        if (auto commands = decodeList<CommandDef>(*list, commandDefFromJSON)) return *commands;
    return {};
}

std::vector<LaneDefault> LaneDefaultsService::loadCustomLaneDefaults() const
{
    if (auto list = stored::jsonData(m_defaults.object(SettingsKey::customLaneDefaults)))
        if (auto lanes = decodeList<LaneDefault>(*list, laneDefaultFromJSON)) return *lanes;
    return {LaneDefault{selvy::Uuid::random(), "OSC Commands +OSC"}};
}

// Writes the given list without a signal; `lyricDefaults()` keeps answering the list in memory.
void LaneDefaultsService::saveLyricDefaults(const std::vector<LyricDefault>& lanes)
{
    stored::storeJSONData(m_defaults, SettingsKey::lyricDefaults, toJSONArray(lanes));
}

void LaneDefaultsService::saveCommandLibrary(const std::vector<CommandDef>& commands)
{
    stored::storeJSONData(m_defaults, SettingsKey::commandLibrary, toJSONArray(commands));
}

void LaneDefaultsService::saveCustomLaneDefaults(const std::vector<LaneDefault>& lanes)
{
    stored::storeJSONData(m_defaults, SettingsKey::customLaneDefaults, toJSONArray(lanes));
}

void LaneDefaultsService::setLyricDefaults(std::vector<LyricDefault> lanes)
{
    if (stored::assign(m_lyricDefaults, std::move(lanes))) emit lyricDefaultsChanged(m_lyricDefaults);
    // Saves the member, since `lanes` has been moved from. If a listener set another list during
    // the signal, that newer list is what gets written.
    saveLyricDefaults(m_lyricDefaults);
}

void LaneDefaultsService::setCommandLibrary(std::vector<CommandDef> commands)
{
    if (stored::assign(m_commandLibrary, std::move(commands))) emit commandLibraryChanged(m_commandLibrary);
    saveCommandLibrary(m_commandLibrary);
}

void LaneDefaultsService::setCustomLaneDefaults(std::vector<LaneDefault> lanes)
{
    if (stored::assign(m_customLaneDefaults, std::move(lanes))) emit customLaneDefaultsChanged(m_customLaneDefaults);
    // Runs for an equal list too, so built-in lanes handed back unchanged are stored with their
    // present ids.
    saveCustomLaneDefaults(m_customLaneDefaults);
}

}  // namespace kestrova
