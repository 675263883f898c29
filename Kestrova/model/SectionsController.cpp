/*
 * Keeps the player, the previews and the guide-lane cues in step with the job of one song. Work on
 * files goes through run() with copies of what it needs, and postBackTo brings the result back to
 * the controller. The timeline and the lane cues are built on demand and kept until an input
 * changes; inputs outside the memo's key have to drop them by hand. loadSong starts the chain:
 * song files, loop guide seeding, lead-in, guide recording, then the scoring of library cues.
 * Later job edits arrive in fieldChanged, which refreshes what depends on the field.
 */
#include "model/SectionsController.h"

#include "model/SectionsLoopGuide.h"
#include "model/SectionsWaveform.h"
#include "model/detail/OffMainThread.h"

#include <algorithm>

namespace kestrova::sections {

SectionsController::SectionsController(ConvertJob job, SectionsPlayerPort& player, PreviewRenderers renderers, SectionsServices services,
                                       QObject* parent)
    : QObject(parent),
      m_binding(std::move(job)),
      m_player(player),
      m_services(std::move(services)),
      m_previews(player, std::move(renderers),
                 SectionsPreviews::Sources{
                     // The click's pads are files: they are only ever looked up on a worker.
                     nullptr,
                     [this] { return guidePreviewSchedule(laneCues(), timeline(), m_guideSamples, audioSeconds()); },
                     [this] { return clickPreviewParams(timeline(), {}, audioSeconds()); },
                     [this]() -> std::function<preview::ClickLane::PadSetup()> {
                         // With no pad service the previews still get a callable, one that yields
                         // a default PadSetup.
                         if (!m_services.padSetup) return [] { return preview::ClickLane::PadSetup{}; };
                         // The job is copied here, when the setup is asked for, so the returned
                         // function can run on a worker without reading the live job.
                         return [padSetup = m_services.padSetup, song = this->job()] { return padSetup(song); };
                     }}),
      m_self(std::make_shared<SectionsController*>(this))
{
    // Remembers how the switch stood at the start, so a song that opens with its loop guide
    // already on does not count as just turned on in fieldChanged.
    m_loopGuideOnSeen = this->job().loopGuideOn;
    connect(&m_binding, &SectionsJobBinding::fieldChanged, this, &SectionsController::fieldChanged);
    connect(&m_binding, &SectionsJobBinding::edited, this, &SectionsController::jobEdited);
}

SectionsController::~SectionsController()
{
    // Background tasks hold weak pointers to m_self. Letting go of it before the members are
    // destroyed makes those pointers expire, so a late result finds no controller to write to.
    m_self.reset();
}

void SectionsController::run(std::function<void()> task) const
{
    // The other services are tested before use; this one is called directly and has to be set.
    m_services.runInBackground(std::move(task));
}

// Rebuilds the timeline when the job's revision, the file duration or the audio offset differs
// from the remembered one. If the duration goes from 0 to 200 as audio arrives, the timeline is
// rebuilt though the revision stayed the same. m_songTiming and m_placeSpacing are not compared,
// so whoever changes them must reset m_timeline. The returned reference lasts only until the next
// rebuild or reset.
const SectionsTimeline& SectionsController::timeline() const
{
    const double duration = m_player.fileDuration();
    const double offset = m_player.audioOffset();
    if (!m_timeline || m_memoRevision != m_binding.revision() || m_memoDuration != duration || m_memoOffset != offset) {
        TimelineSource source = m_songTiming;
        source.fileDuration = music::Seconds(duration);
        source.audioOffset = music::Seconds(offset);
        source.placeSpacing = m_placeSpacing;
        m_timeline.emplace(job(), std::move(source));
        // Lane cues are worked out from the timeline, so they go whenever it is replaced.
        m_laneCues.reset();
        m_memoRevision = m_binding.revision();
        m_memoDuration = duration;
        m_memoOffset = offset;
    }
    return *m_timeline;
}

const std::vector<LaneCue>& SectionsController::laneCues() const
{
    // Must come before the test of m_laneCues: this call may drop cues that belong to an older
    // timeline.
    const SectionsTimeline& current = timeline();
    if (!m_laneCues) m_laneCues = sections::laneCues(job(), current, laneContext());
    return *m_laneCues;
}

GuideLaneSettings SectionsController::laneSettings() const
{
    return m_services.laneSettings ? m_services.laneSettings(job()) : GuideLaneSettings{};
}

LaneCueContext SectionsController::laneContext() const
{
    LaneCueContext context;
    context.guideMode = laneSettings().guideMode;
    context.libraryScores = m_libraryScores;
    return context;
}

void SectionsController::setPlaceSpacing(double beats)
{
    if (beats == m_placeSpacing) return;
    m_placeSpacing = beats;
    // The spacing is not part of the memo's key; without this reset the old timeline would be
    // returned.
    m_timeline.reset();
    emit stateChanged();
}

void SectionsController::selectLane(std::optional<LaneSel> lane)
{
    if (lane == m_selectedLane) return;
    m_selectedLane = std::move(lane);
    emit stateChanged();
}

// Hands the timeline's present lead-in to the player. Call it after an edit that can move the
// song's start.
void SectionsController::syncLeadIn()
{
    m_player.setLeadSeconds(timeline().leadInSeconds());
}

void SectionsController::loadSong()
{
    if (m_loaded) return;
    m_loaded = true;
    const ConvertJob& song = job();
    // Set before a timeline is built for the loaded song, since timeline() reads the offset back
    // from the player. Only a manual song has a start of its own; others begin at 0.
    m_player.setAudioOffset(song.isManual ? song.audioStartSec.value_or(0) : 0);
    m_laneFamily = m_services.guideFamily ? m_services.guideFamily(song) : std::string();
    loadSamples();
    if (!m_services.readSong) return;
    // The worker reads its own copy of the job, so edits made during the read do not touch it.
    run([self = std::weak_ptr(m_self), read = m_services.readSong, song = song] {
        SongFiles files = read(song);
        postBackTo(self, [files = std::move(files)](SectionsController& controller) mutable {
            controller.m_songRead = true;
            controller.m_problems = std::move(files.problems);
            // A manual job keeps the tempo and meters it was given; only its imported guide, if
            // there is one, is taken as the stem.
            if (!controller.job().isManual) {
                controller.m_songTiming.songTempo = std::move(files.songTempo);
                controller.m_songTiming.songMeters = std::move(files.songMeters);
                controller.m_guideStem = std::move(files.guideStem);
            } else if (controller.job().guideImportURL) {
                controller.m_guideStem = controller.job().guideImportURL;
            }
            // The song's tempo and meters have just changed outside the memo's key. The reset has
            // to precede the seeding below, which places cues by controller.timeline().
            controller.m_timeline.reset();
            controller.m_player.loadStems(files.stems);
            controller.edit([&](ConvertJob& job) {
                seedLoopGuideCues(job, controller.timeline(), controller.laneSettings().guideMode, controller.guideLanes().loopGuideLane,
                                  controller.m_lastDerivedLoop);
            });
            controller.syncLeadIn();
            controller.readGuide();
            // A player that already holds the mix gets its previews now; else when it arrives.
            controller.playerChanged();
            emit controller.stateChanged();
        });
    });
}

void SectionsController::loadSamples()
{
    if (!m_services.sampleMap) return;
    // Numbers each read so that a slow one cannot overwrite a later one: if read 1 finishes after
    // read 2 was started, 1 no longer equals the counter and its samples are dropped.
    const uint64_t generation = ++m_samplesGeneration;
    run([self = std::weak_ptr(m_self), read = m_services.sampleMap, family = m_laneFamily, generation] {
        std::map<std::string, std::filesystem::path> samples = read(family);
        postBackTo(self, [samples = std::move(samples), generation](SectionsController& controller) mutable {
            if (generation != controller.m_samplesGeneration) return;  // a newer family is being read
            controller.m_guideSamples = std::move(samples);
            controller.m_previews.refreshGuidePreview();
            emit controller.stateChanged();
        });
    });
}

void SectionsController::readGuide()
{
    if (!m_guideStem || !m_services.readGuide) return;
    run([self = std::weak_ptr(m_self), read = m_services.readGuide, stem = *m_guideStem] {
        GuideRecording recording = read(stem);
        postBackTo(self, [recording = std::move(recording)](SectionsController& controller) mutable {
            controller.m_guide = std::move(recording);
            // Claims are worked out at once from the cues as they stand; if scoring then runs, its
            // result works them out again. Both need m_guide to be assigned first.
            controller.updateClaimedPhrases();
            controller.scoreLibraryCues();
            emit controller.stateChanged();
        });
    });
}

void SectionsController::updateClaimedPhrases()
{
    // The recording starts at the song's audio start: every use of the phrases (drawing,
    // matching, teaching) goes through the one rule.
    m_songPhrases.clear();
    const SectionsTimeline& current = timeline();
    for (const GuidePhrase& phrase : m_guide.phrases) {
        const double start = current.secondsAt(guideRecordingBeat(job(), current, phrase.start)).value();
        m_songPhrases.push_back({start, start + (phrase.end - phrase.start)});
    }
    m_claimed = sections::claimedPhrases(laneCues(), m_songPhrases, current);
}

void SectionsController::scoreLibraryCues()
{
    // Scoring needs a library song, a guide stem, a scorer and a recording that has been read; a
    // duration of 0 means there is nothing to compare with.
    if (!job().loadedFromLibrary || !m_guideStem || !m_services.scoreCues || m_guide.duration <= 0) return;
    m_libraryScoring = true;
    const uint64_t generation = ++m_scoreGeneration;
    ScoreRequest request{job(), *m_guideStem, timeline().tempoMap(), m_laneFamily};
    run([self = std::weak_ptr(m_self), score = m_services.scoreCues, request = std::move(request), generation] {
        std::map<selvy::Uuid, float> scores = score(request);
        postBackTo(self, [scores = std::move(scores), generation](SectionsController& controller) mutable {
            if (generation != controller.m_scoreGeneration) return;
            controller.m_libraryScoring = false;
            controller.m_libraryScores = std::move(scores);
            // The scores reach the cues through laneContext() and are not in the memo's key, so
            // the cues must be dropped before the claims are worked out from them.
            controller.m_laneCues.reset();
            controller.updateClaimedPhrases();
            emit controller.stateChanged();
        });
    });
    emit stateChanged();
}

// Teaches from the given cues on a worker, one run at a time: a call made while m_teaching is set
// is ignored. Afterwards the old scores and the job's cue confirmations are cleared and the
// library cues are scored again.
void SectionsController::teachLaneCues(const std::vector<LaneCue>& cues)
{
    if (!m_guideStem || cues.empty() || m_laneFamily.empty() || !m_services.teach || m_teaching) return;
    m_teaching = true;
    // The beat conversion carries its own job and timeline, so the worker can call it without
    // reaching into the controller.
    TeachRequest request{*m_guideStem, m_laneFamily, cues, m_guide.phrases, laneCues(),
                         [song = job(), current = timeline()](double seconds) { return guideRecordingBeat(song, current, seconds); },
                         job().alsURL};
    run([self = std::weak_ptr(m_self), teach = m_services.teach, request = std::move(request)] {
        teach(request);
        postBackTo(self, [](SectionsController& controller) {
            controller.m_teaching = false;
            controller.m_libraryScores.clear();
            controller.m_laneCues.reset();
            controller.edit([](ConvertJob& job) { job.cueConfirmations.clear(); });
            controller.scoreLibraryCues();
            emit controller.stateChanged();
        });
    });
    emit stateChanged();
}

void SectionsController::leaveTab()
{
    m_player.pause();
}

void SectionsController::playerChanged()
{
    // Previews are prepared once, when both the song's files have been read and the player has
    // audio. Either may come last, so both paths call this method.
    if (m_previewsPrepared || !m_songRead || audioSeconds() <= 0) return;
    m_previewsPrepared = true;
    m_previews.prepareInitialPreviews();
}

void SectionsController::guideFamilyChanged()
{
    const std::string family = m_services.guideFamily ? m_services.guideFamily(job()) : std::string();
    if (family == m_laneFamily) return;
    m_laneFamily = family;
    // The old family's samples go at once, so the guide is not rebuilt from them while the new
    // ones load. loadSamples refreshes the guide preview when they arrive.
    m_guideSamples.clear();
    m_laneCues.reset();
    m_previews.forgetGuide();
    if (m_previews.guideOn()) m_player.setGuide(nullptr);
    loadSamples();
    emit stateChanged();
}

void SectionsController::chooseGuideVoice(const std::string& family)
{
    if (family == job().guideVoice) return;
    // The job is edited first because guideFamilyChanged asks the service for the family of the
    // current job.
    edit([&](ConvertJob& job) { job.guideVoice = family; });
    guideFamilyChanged();
}

void SectionsController::settingsVoiceChanged()
{
    guideFamilyChanged();
    // Needed even if the family stayed the same, as guideFamilyChanged then returns without
    // refreshing anything.
    m_previews.refreshPreviewAudio();
}

void SectionsController::fieldChanged(JobField field)
{
    switch (field) {
    case JobField::sections:
        edit([&](ConvertJob& job) {
            syncLoopGuideCues(job, timeline(), m_songRead, laneSettings().guideMode, guideLanes().loopGuideLane, m_lastDerivedLoop);
        });
        syncLeadIn();
        m_previews.refreshGuidePreview();
        break;
    case JobField::guideLaneSwitches: {
        // The song's own Loop Guide switch turning on (the "Add lane" menu) seeds an empty lane
        // from the sections; cues the lane kept from before it was removed come back instead.
        // Before the song is read its load does the seeding, with the song's own meters.
        const bool turnedOn = job().loopGuideOn == true && m_loopGuideOnSeen != true;
        // Updated on each switch change, before the edit below, so turning the lane off and on
        // again counts as a new turn-on, while true followed by true does not.
        m_loopGuideOnSeen = job().loopGuideOn;
        if (turnedOn && m_songRead)
            edit([&](ConvertJob& job) {
                seedLoopGuideCues(job, timeline(), laneSettings().guideMode, guideLanes().loopGuideLane, m_lastDerivedLoop);
            });
        m_previews.refreshGuidePreview();
        break;
    }
    case JobField::perfCues:
    case JobField::guideCues:
        // Every edit that changes what the guide says is heard at once: drags, deletes, the
        // callouts switch.
        m_previews.refreshGuidePreview();
        break;
    case JobField::countIn:
    case JobField::meterChanges:
    case JobField::tempoPoints:
    case JobField::audioStart:
    case JobField::clickImport:
        // The player gets the new lead-in before the preview audio is refreshed for the changed
        // timing.
        syncLeadIn();
        m_previews.refreshPreviewAudio();
        break;
    default: break;
    }
}

}  // namespace kestrova::sections
