/*
 * Holds the per-song choices and the cue order in memory, loaded once at construction and written
 * back whole by each setter. The two maps are keyed by a set's path as text and share one loader,
 * which also moves old paths. The cue order then ranks names for sorting, and the voice map
 * supplies a song's guide voice when the job itself names none.
 */
#include "defaults/SongChoicesService.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/SongLayoutMigrations.h"
#include "job/ConvertJob.h"
#include "common/SettingsKeys.h"
#include "common/StoredValues.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace kestrova {

SongChoicesService::SongChoicesService(selvy::UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    if (auto order = stored::stringArray(m_defaults.object(SettingsKey::cueOrder))) m_cueOrder = std::move(*order);
    loadPerSongMap(SettingsKey::songVoiceOverride, m_songVoiceOverride, &SongChoicesService::songVoiceOverrideChanged);
    loadPerSongMap(SettingsKey::timingWarningDismissed, m_timingWarningDismissed, &SongChoicesService::timingWarningDismissedChanged);
}

// The member pointer told names the signal that belongs to target, so one loader serves both maps.
// Data that is missing or does not decode returns early, leaving target empty and the stored value
// untouched.
void SongChoicesService::loadPerSongMap(std::string_view key, std::map<std::string, std::string>& target,
                                        void (SongChoicesService::*told)(const std::map<std::string, std::string>&))
{
    const auto data = stored::jsonData(m_defaults.object(key));
    if (!data) return;
    const auto entries = stored::stringDictionary(*data);
    if (!entries) return;
    // Sets moved out of a " Project" folder keep their entry under the new path. When two
    // stored paths end up at one path, the entry already stored under that path wins, so a
    // choice made for the song where it now lies is never replaced by an older one.
    std::map<std::string, std::string> relocated;
    // Entries that stay where they are go in first, so the emplace of the second pass cannot
    // replace them. When two moved entries meet at one path, the first visited is kept.
    for (const auto& [path, value] : *entries)
        if (!selvy::SongLayout::flattenedTwin(path)) relocated[path] = value;
    for (const auto& [path, value] : *entries)
        if (const auto moved = selvy::SongLayout::flattenedTwin(path)) relocated.emplace(*moved, value);
    if (stored::assign(target, std::move(relocated))) emit(this->*told)(target);
    // Written even when no path moved, so the stored form matches the map in memory after each
    // successful load.
    stored::storeJSONData(m_defaults, key, nlohmann::json(target));
}

void SongChoicesService::setSongVoiceOverride(std::map<std::string, std::string> voices)
{
    if (stored::assign(m_songVoiceOverride, std::move(voices))) emit songVoiceOverrideChanged(m_songVoiceOverride);
    // Written from the member, because the argument may have been moved from by now.
    stored::storeJSONData(m_defaults, SettingsKey::songVoiceOverride, nlohmann::json(m_songVoiceOverride));
}

void SongChoicesService::setTimingWarningDismissed(std::map<std::string, std::string> warnings)
{
    if (stored::assign(m_timingWarningDismissed, std::move(warnings))) emit timingWarningDismissedChanged(m_timingWarningDismissed);
    stored::storeJSONData(m_defaults, SettingsKey::timingWarningDismissed, nlohmann::json(m_timingWarningDismissed));
}

void SongChoicesService::setCueOrder(std::vector<std::string> names)
{
    // The sort upper-cases only the name it looks up, so the stored names must already be upper
    // case to match.
    for (std::string& name : names) name = selvy::Text::upper(name);
    if (stored::assign(m_cueOrder, std::move(names))) emit cueOrderChanged(m_cueOrder);
    m_defaults.set(SettingsKey::cueOrder, m_cueOrder);
}

std::vector<std::string> SongChoicesService::sortedByCueOrder(std::vector<std::string> names) const
{
    // The rank is the first position in the order, or the order's size when absent. With VERSE,
    // CHORUS stored, Verse is 0, chorus 1 and Bridge 2, so Bridge comes after both.
    const auto rank = [&](const std::string& name) {
        const auto found = std::find(m_cueOrder.begin(), m_cueOrder.end(), selvy::Text::upper(name));
        return found == m_cueOrder.end() ? m_cueOrder.size() : static_cast<size_t>(found - m_cueOrder.begin());
    };
    // Names outside the order follow it, in Finder order.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        const size_t left = rank(a), right = rank(b);
        if (left != right) return left < right;
        // Equal ranks inside the order mean the same name apart from case; neither is less, and
        // the stable sort keeps them as given.
        return left == m_cueOrder.size() && selvy::Text::finderLess(selvy::Text::upper(a), selvy::Text::upper(b));
    });
    return names;
}

std::string SongChoicesService::guideVoiceForJob(const ConvertJob& job, const std::string& appVoice) const
{
    if (!job.guideVoice.empty()) return job.guideVoice;
    if (!job.alsURL.empty()) {
        // The path must match the stored key exactly. An empty remembered voice counts as none and
        // falls through to appVoice.
        const auto found = m_songVoiceOverride.find(job.alsURL.string());
        if (found != m_songVoiceOverride.end() && !found->second.empty()) return found->second;
    }
    return appVoice;
}

}  // namespace kestrova
