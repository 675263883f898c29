/*
 * Loads the stored build settings into members once, then keeps both in step through the setters.
 * A setter assigns the member, signals if the value changed, and writes to the defaults in either
 * case. Six track toggles share one stored array, which is written whole by writeToggles and read
 * by position in the constructor. The guide toggle and the AbleSet cues toggle together also give
 * the default guide mode. The section methods keep nothing here and work on the same defaults
 * through SectionPreset.
 */
#include "model/SettingsService.h"

#include "foundation/UserDefaults.h"
#include "model/ConvertJob.h"
#include "model/SettingsKeys.h"
#include "model/detail/StoredValues.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;
using nlohmann::json;

SettingsService::SettingsService(selvy::UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    m_ableSetCues = stored::looseBool(m_defaults.object(SettingsKey::ableSetCues));
    // Generating the voice is on until a stored value says otherwise.
    m_cuesGenerateVoice = m_defaults.boolValue(SettingsKey::cuesGenerate).value_or(true);
    // The template folder once chosen here is the built-in template now.
    m_defaults.remove(SettingsKey::legacyTemplate);

    if (auto folder = m_defaults.string(SettingsKey::destination)) m_destination = fs::path(*folder);
    if (auto folder = m_defaults.string(SettingsKey::ableSet)) m_ableSetTemplate = fs::path(*folder);

    // Outputs: read only; nothing is stored back here. A group output for the tracks is no
    // longer offered and becomes the stereo pair it replaced.
    // A code naming a track of one set means nothing for every song; such codes were always
    // read as the first output.
    const auto settingOutput = [](const json& code) {
        const Output output = Output::fromCode(stored::looseInteger(code));
        return output.kind() == Output::Kind::track ? Output::ext(1) : output;
    };
    // A key that is not stored leaves the member's initial value: Output::ext(3) for the click,
    // Output::ext(7) for the guide and Output::extStereo(5) for the tracks.
    if (auto code = m_defaults.object(SettingsKey::clickOut)) m_clickOutput = settingOutput(*code);
    if (auto code = m_defaults.object(SettingsKey::guideOut)) m_guideOutput = settingOutput(*code);
    if (auto code = m_defaults.object(SettingsKey::tracksOut)) m_tracksOutput = settingOutput(*code);
    if (m_tracksOutput == Output::group()) m_tracksOutput = Output::extStereo(5);

    // The jump guide is kept at its own place (5) of the array, so the user's choice survives a
    // restart; arrays written before it was kept hold true there.
    if (auto flags = m_defaults.object(SettingsKey::tracks); flags && flags->is_array() && flags->size() >= 8 &&
                                                             std::all_of(flags->begin(), flags->end(), [](const json& e) { return e.is_boolean(); })) {
        // Reached only for an array of at least eight entries, all booleans; otherwise the initial
        // toggles stand. Each setter also writes the whole array, so the stored one mixes loaded
        // and initial values until the last of the six has run. Keep all six together, and their
        // positions equal to those in writeToggles.
        setTrkClick((*flags)[1].get<bool>());
        setTrkGuide((*flags)[3].get<bool>());
        setTrkLoopGuide((*flags)[4].get<bool>());
        setTrkJumpGuide((*flags)[5].get<bool>());
        setTrkLyrics((*flags)[6].get<bool>());
        setTrkNumbers((*flags)[7].get<bool>());
    }
    m_controlTracksExpanded = stored::looseBool(m_defaults.object(SettingsKey::ctrlExpanded));
}

SettingsService::~SettingsService() = default;

void SettingsService::setDestination(std::optional<fs::path> folder)
{
    // The signal goes out before the store is written, so a listener should take the folder from
    // the signal or the getter, not from the defaults. The argument may have been moved from here,
    // which is why the lines below use the member.
    if (stored::assign(m_destination, std::move(folder))) emit destinationChanged(m_destination);
    if (m_destination) m_defaults.set(SettingsKey::destination, m_destination->string());
    else m_defaults.remove(SettingsKey::destination);
}

void SettingsService::setAbleSetTemplate(std::optional<fs::path> folder)
{
    if (stored::assign(m_ableSetTemplate, std::move(folder))) emit ableSetTemplateChanged(m_ableSetTemplate);
    // Choosing no folder removes the key, so the next start finds none instead of an empty path.
    if (m_ableSetTemplate) m_defaults.set(SettingsKey::ableSet, m_ableSetTemplate->string());
    else m_defaults.remove(SettingsKey::ableSet);
}

// Stores even an unchanged output. With nothing stored the click is already Output::ext(3);
// choosing that same output sends no signal but does write its code, which makes the choice
// explicit.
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
    // This is also where an old group code leaves the store: the constructor replaces it only in
    // memory.
    m_defaults.set(SettingsKey::tracksOut, m_tracksOutput.code());
}

// Writes ten entries by fixed position: click at 1, guide at 3, loop guide at 4, jump guide at 5,
// lyrics at 6 and numbers at 7. Places 0, 2, 8 and 9 are constant and are not read back. The
// initial toggles give true at 0 to 5, false at 6 and 7, and true at 8 and 9.
void SettingsService::writeToggles()
{
    m_defaults.set(SettingsKey::tracks,
                   json::array({true, m_trkClick, true, m_trkGuide, m_trkLoopGuide, m_trkJumpGuide, m_trkLyrics, m_trkNumbers, true, true}));
}

void SettingsService::setTrkClick(bool on)
{
    if (stored::assign(m_trkClick, on)) emit trkClickChanged(on);
    writeToggles();
}

// Besides its track, this toggle decides the default guide mode: when off, guideModeForJob answers
// audio for a job that names no mode.
void SettingsService::setTrkGuide(bool on)
{
    if (stored::assign(m_trkGuide, on)) emit trkGuideChanged(on);
    writeToggles();
}

void SettingsService::setTrkLoopGuide(bool on)
{
    if (stored::assign(m_trkLoopGuide, on)) emit trkLoopGuideChanged(on);
    writeToggles();
}

void SettingsService::setTrkJumpGuide(bool on)
{
    if (stored::assign(m_trkJumpGuide, on)) emit trkJumpGuideChanged(on);
    writeToggles();
}

void SettingsService::setTrkLyrics(bool on)
{
    if (stored::assign(m_trkLyrics, on)) emit trkLyricsChanged(on);
    writeToggles();
}

void SettingsService::setTrkNumbers(bool on)
{
    if (stored::assign(m_trkNumbers, on)) emit trkNumbersChanged(on);
    writeToggles();
}

// Kept under its own key, outside the toggle array, so writeToggles is not called.
void SettingsService::setAbleSetCues(bool on)
{
    if (stored::assign(m_ableSetCues, on)) emit ableSetCuesChanged(on);
    m_defaults.set(SettingsKey::ableSetCues, on);
}

void SettingsService::setCuesGenerateVoice(bool on)
{
    if (stored::assign(m_cuesGenerateVoice, on)) emit cuesGenerateVoiceChanged(on);
    m_defaults.set(SettingsKey::cuesGenerate, on);
}

void SettingsService::setControlTracksExpanded(bool on)
{
    if (stored::assign(m_controlTracksExpanded, on)) emit controlTracksExpandedChanged(on);
    m_defaults.set(SettingsKey::ctrlExpanded, on);
}

// Song title, tempo, time signature and sections are on whatever the user chose, and osc is off;
// the rest follow the toggles.
ControlTracks SettingsService::controlTrackOptions() const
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

// A raw mode on the job wins if guideModeFromRaw knows it; an unknown one falls through to the
// toggles. There, guide off gives audio even with AbleSet cues on, guide on with cues gives cues,
// and guide on without them gives rack.
GuideMode SettingsService::guideModeForJob(const ConvertJob& job) const
{
    if (job.guideModeRaw)
        if (auto mode = guideModeFromRaw(*job.guideModeRaw)) return *mode;
    if (!m_trkGuide) return GuideMode::audio;
    return m_ableSetCues ? GuideMode::cues : GuideMode::rack;
}

void SettingsService::setDefaultGuideMode(GuideMode mode)
{
    switch (mode) {
    // The AbleSet cues toggle is left as it was, so turning only the guide back on returns to the
    // earlier cues or rack mode.
    case GuideMode::audio: setTrkGuide(false); break;
    case GuideMode::rack:
        // Two signals may follow one another here. Going from audio to rack with AbleSet cues
        // still on, a listener to the first one sees the cues mode until the second setter has
        // run.
        setTrkGuide(true);
        setAbleSetCues(false);
        break;
    case GuideMode::cues:
        setTrkGuide(true);
        setAbleSetCues(true);
        break;
    }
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
