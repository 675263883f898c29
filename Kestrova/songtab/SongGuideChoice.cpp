/*
 * Works out which guide a song plays, and writes the choice into its job. Each question looks the
 * job up again by id, so an edit made elsewhere counts at the next question and no job pointer is
 * kept between calls. A built song answers with the mode it was built with; otherwise the job's
 * own mode wins over the one computed from the main screen's two switches. The only answer stored
 * here is whether a guide stem was found, which a background task works out and the event queue
 * brings back. Highlight, enabling, help and caption derive from these.
 */
#include "songtab/SongGuideChoice.h"

#include "converter/JobListService.h"
#include "defaults/ControlTrackSettings.h"

#include "foundation/HandedOver.h"

#include <QPointer>

namespace kestrova {

const std::vector<SongGuideChoice::GuideOption>& SongGuideChoice::guideModeOptions()
{
    static const std::vector<GuideOption> options{
        {GuideMode::audio, "Audio", "waveform", "Play the song's own guide stem as it is. No cue lanes."},
        {GuideMode::rack, "Drum Rack", "square.grid.3x3.fill", "Spoken cues on a +GUIDE drum rack, filled from the cue family."},
        {GuideMode::cues, "AbleSet Cues", "text.bubble.fill", "Spoken cues through AbleSet's Cues plugin."},
    };
    return options;
}

SongGuideChoice::SongGuideChoice(JobListService& jobs, const ControlTrackSettings& settings, selvy::Uuid jobID, Background background,
                                 QObject* parent)
    : QObject(parent), m_jobs(jobs), m_settings(settings), m_jobID(jobID), m_background(std::move(background))
{
    // The main screen's mode is computed from both switches together, so a change of either one
    // sends the same signal.
    connect(&settings, &ControlTrackSettings::trkGuideChanged, this, &SongGuideChoice::mainScreenGuideModeChanged);
    connect(&settings, &ControlTrackSettings::ableSetCuesChanged, this, &SongGuideChoice::mainScreenGuideModeChanged);
    checkGuideStem();
}

void SongGuideChoice::checkGuideStem()
{
    const ConvertJob* current = m_jobs.job(m_jobID);
    if (!current) return;
    QPointer<SongGuideChoice> guard(this);
    // The task takes its own copy of the job, since the list's job may change or go while the
    // folders are being read.
    auto work = [guard, copy = *current] {
        // Lists the song's stem folders: never on the window's thread.
        const bool found = copy.hasGuideStemFile();
        if (!guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            selvy::HandedOver([guard, found] {
                // Tested again here because the choice can be deleted between the posting of this
                // call and its turn in the event queue. The flag starts true, so a first answer of
                // true emits nothing.
                if (!guard || guard->m_hasGuideAudio == found) return;
                guard->m_hasGuideAudio = found;
                emit guard->hasGuideAudioChanged(found);
            }),
            Qt::QueuedConnection);
    };
    m_background(std::move(work));
}

std::optional<GuideMode> SongGuideChoice::ownGuideMode() const
{
    const ConvertJob* current = m_jobs.job(m_jobID);
    if (!current || !current->guideModeRaw) return std::nullopt;
    return guideModeFromRaw(*current->guideModeRaw);
}

GuideMode SongGuideChoice::mainScreenGuideMode() const
{
    // With Guide off the AbleSet Cues switch has no say: the mode is audio whether it is on or
    // off.
    if (!m_settings.trkGuide()) return GuideMode::audio;
    return m_settings.ableSetCues() ? GuideMode::cues : GuideMode::rack;
}

GuideMode SongGuideChoice::effectiveGuideMode() const
{
    if (const auto own = ownGuideMode()) return *own;
    return mainScreenGuideMode();
}

const ConvertJob* SongGuideChoice::builtJob() const
{
    const ConvertJob* current = m_jobs.job(m_jobID);
    return current && current->loadedFromLibrary ? current : nullptr;
}

bool SongGuideChoice::choosable() const
{
    return m_jobs.job(m_jobID) && !builtJob();
}

bool SongGuideChoice::guideOptionHighlighted(GuideMode mode) const
{
    if (const ConvertJob* built = builtJob()) return built->builtGuideMode == mode;
    return mode == effectiveGuideMode();
}

bool SongGuideChoice::guideOptionEnabled(GuideMode mode) const
{
    if (builtJob()) return false;
    return mode != GuideMode::audio || m_hasGuideAudio;
}

std::string SongGuideChoice::guideOptionHelp(const GuideOption& option) const
{
    // A built song's choices are shown, not offered: each still says what it is.
    if (builtJob()) return option.help;
    return guideOptionEnabled(option.mode) ? option.help : "This song has no guide stem to play";
}

std::string SongGuideChoice::guideCaption() const
{
    if (builtJob())
        return "A built song plays the guide it was built with. Drum Rack and Cues above the Song Library's song list switch the library's "
               "songs between the two.";
    const auto own = ownGuideMode();
    if (!own) return "Following the Guide setting on the main screen. Pick one to set it for this song.";
    if (*own == GuideMode::audio && !m_hasGuideAudio) return "This song has no guide stem: pick Drum Rack or AbleSet Cues.";
    return "Set for this song.";
}

void SongGuideChoice::chooseGuideMode(GuideMode mode)
{
    if (!choosable()) return;
    // Stored as the enum's number, which `ownGuideMode` turns back into a mode. `followMainScreen`
    // clears it, and the main screen's switches decide again.
    m_jobs.updateJob(m_jobID, [mode](ConvertJob& j) { j.guideModeRaw = static_cast<int64_t>(mode); });
}

void SongGuideChoice::followMainScreen()
{
    if (!choosable()) return;
    m_jobs.updateJob(m_jobID, [](ConvertJob& j) { j.guideModeRaw.reset(); });
}

}  // namespace kestrova
