/*
 * Keeps the user's control-track choices in step with the stored defaults and turns them into the
 * options and guide mode of a conversion. Construction reads the stored values; after that each
 * setter updates its member, signals a change and writes to the defaults. The track toggles share
 * one stored array, so setting one writes them all, while the other settings have keys of their
 * own.
 */
#include "defaults/ControlTrackSettings.h"

#include "foundation/UserDefaults.h"
#include "job/ConvertJob.h"
#include "common/SettingsKeys.h"
#include "common/StoredValues.h"

#include <algorithm>

namespace kestrova {

using nlohmann::json;

ControlTrackSettings::ControlTrackSettings(selvy::UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    m_ableSetCues = stored::looseBool(m_defaults.object(SettingsKey::ableSetCues));
    m_cuesGenerateVoice = m_defaults.boolValue(SettingsKey::cuesGenerate).value_or(true);

    // The jump guide is kept at its own place (5) of the array, so the user's choice survives a
    // restart; arrays written before it was kept hold true there.
    if (auto flags = m_defaults.object(SettingsKey::tracks); flags && flags->is_array() && flags->size() >= 8 &&
                                                             std::all_of(flags->begin(), flags->end(), [](const json& e) { return e.is_boolean(); })) {
        // The checks above make these reads possible: 7 is the highest place read, and a value
        // that is not a boolean would throw. An array that fails them leaves the toggles at their
        // initial values.
        setTrkClick((*flags)[1].get<bool>());
        setTrkGuide((*flags)[3].get<bool>());
        setTrkLoopGuide((*flags)[4].get<bool>());
        setTrkJumpGuide((*flags)[5].get<bool>());
        setTrkLyrics((*flags)[6].get<bool>());
        setTrkNumbers((*flags)[7].get<bool>());
    }
    m_controlTracksExpanded = stored::looseBool(m_defaults.object(SettingsKey::ctrlExpanded));
}

ControlTrackSettings::~ControlTrackSettings() = default;

void ControlTrackSettings::writeToggles()
{
    // The places must match those the constructor reads. Places 0, 2, 8 and 9 are fixed at true;
    // with only the lyrics off, place 6 alone is false.
    m_defaults.set(SettingsKey::tracks,
                   json::array({true, m_trkClick, true, m_trkGuide, m_trkLoopGuide, m_trkJumpGuide, m_trkLyrics, m_trkNumbers, true, true}));
}

void ControlTrackSettings::setTrkClick(bool on)
{
    // The signal goes out before the write, so a slot called directly finds the new member value
    // but the old stored array.
    if (stored::assign(m_trkClick, on)) emit trkClickChanged(on);
    writeToggles();
}

void ControlTrackSettings::setTrkGuide(bool on)
{
    if (stored::assign(m_trkGuide, on)) emit trkGuideChanged(on);
    writeToggles();
}

void ControlTrackSettings::setTrkLoopGuide(bool on)
{
    if (stored::assign(m_trkLoopGuide, on)) emit trkLoopGuideChanged(on);
    writeToggles();
}

void ControlTrackSettings::setTrkJumpGuide(bool on)
{
    if (stored::assign(m_trkJumpGuide, on)) emit trkJumpGuideChanged(on);
    writeToggles();
}

void ControlTrackSettings::setTrkLyrics(bool on)
{
    if (stored::assign(m_trkLyrics, on)) emit trkLyricsChanged(on);
    writeToggles();
}

void ControlTrackSettings::setTrkNumbers(bool on)
{
    if (stored::assign(m_trkNumbers, on)) emit trkNumbersChanged(on);
    writeToggles();
}

void ControlTrackSettings::setAbleSetCues(bool on)
{
    if (stored::assign(m_ableSetCues, on)) emit ableSetCuesChanged(on);
    m_defaults.set(SettingsKey::ableSetCues, on);
}

void ControlTrackSettings::setCuesGenerateVoice(bool on)
{
    if (stored::assign(m_cuesGenerateVoice, on)) emit cuesGenerateVoiceChanged(on);
    m_defaults.set(SettingsKey::cuesGenerate, on);
}

void ControlTrackSettings::setControlTracksExpanded(bool on)
{
    if (stored::assign(m_controlTracksExpanded, on)) emit controlTracksExpandedChanged(on);
    m_defaults.set(SettingsKey::ctrlExpanded, on);
}

ControlTracks ControlTrackSettings::controlTrackOptions() const
{
    ControlTracks options;
    options.songTitle = true;
    options.tempo = true;
    options.timeSig = true;
    options.click = m_trkClick;
    options.sections = true;
    options.guide = m_trkGuide;
    options.loopGuide = m_trkLoopGuide;
    options.ableSetCues = m_ableSetCues;
    options.jumpGuide = m_trkJumpGuide;
    options.osc = false;
    options.lyrics = m_trkLyrics;
    options.numbers = m_trkNumbers;
    return options;
}

// A job's own mode comes first, but a raw value that gives no mode falls through to the switches.
// Guide off gives audio whatever the cue switch says; guide on gives cues or rack by that switch.
GuideMode ControlTrackSettings::guideModeForJob(const ConvertJob& job) const
{
    if (job.guideModeRaw)
        if (auto mode = guideModeFromRaw(*job.guideModeRaw)) return *mode;
    if (!m_trkGuide) return GuideMode::audio;
    return m_ableSetCues ? GuideMode::cues : GuideMode::rack;
}

void ControlTrackSettings::setDefaultGuideMode(GuideMode mode)
{
    switch (mode) {
    // The cue switch keeps its value here, so turning the guide on later returns to the rack or
    // cues mode it stood for.
    case GuideMode::audio: setTrkGuide(false); break;
    case GuideMode::rack:
        setTrkGuide(true);
        setAbleSetCues(false);
        break;
    case GuideMode::cues:
        setTrkGuide(true);
        setAbleSetCues(true);
        break;
    }
}

}  // namespace kestrova
