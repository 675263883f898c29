#include "sections/SectionsController.h"

#include "sections/lanes/SectionsLoopGuide.h"
#include "sections/SectionsScores.h"
#include "sections/SectionsSectionList.h"
#include "sections/SectionsWaveform.h"
#include "common/OffMainThread.h"
#include "cuenames/CueLanguages.h"
#include "packs/GuidePackIndex.h"

#include <algorithm>
#include <utility>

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
                         if (!m_services.padSetup) return [] { return preview::ClickLane::PadSetup{}; };
                         return [padSetup = m_services.padSetup, song = this->job()] { return padSetup(song); };
                     }}),
      m_self(std::make_shared<SectionsController*>(this))
{
    m_recording = std::make_unique<SectionsGuideRecording>(
        *this, GuideRecordingServices{m_services.runInBackground, m_services.readGuide, m_services.scoreCues, m_services.teach});
    // The lane's cues carry the library scores.
    connect(m_recording.get(), &SectionsGuideRecording::scoresChanged, this, [this] { m_laneCues.reset(); });
    connect(m_recording.get(), &SectionsGuideRecording::changed, this, &SectionsController::stateChanged);
    m_loopGuideOnSeen = this->job().loopGuideOn;
    connect(&m_binding, &SectionsJobBinding::fieldChanged, this, &SectionsController::fieldChanged);
    connect(&m_binding, &SectionsJobBinding::edited, this, &SectionsController::jobEdited);
}

SectionsController::~SectionsController()
{
    m_self.reset();
}

void SectionsController::run(std::function<void()> task) const
{
    m_services.runInBackground(std::move(task));
}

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
        m_laneCues.reset();
        m_memoRevision = m_binding.revision();
        m_memoDuration = duration;
        m_memoOffset = offset;
    }
    return *m_timeline;
}

const std::vector<LaneCue>& SectionsController::laneCues() const
{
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
    context.libraryScores = m_recording->libraryScores();
    context.laneLang = m_laneLang;
    return context;
}

void SectionsController::setPlaceSpacing(double beats)
{
    if (beats == m_placeSpacing) return;
    m_placeSpacing = beats;
    m_timeline.reset();
    emit stateChanged();
}

void SectionsController::selectLane(std::optional<LaneSel> lane)
{
    if (lane == m_selectedLane) return;
    m_selectedLane = std::move(lane);
    emit stateChanged();
}

void SectionsController::syncLeadIn()
{
    m_player.setLeadSeconds(timeline().leadInSeconds());
}

void SectionsController::loadSong()
{
    if (m_loaded) return;
    m_loaded = true;
    const ConvertJob& song = job();
    m_player.setAudioOffset(song.isManual ? song.audioStartSec.value_or(0) : 0);
    m_laneFamily = m_services.guideFamily ? m_services.guideFamily(song) : std::string();
    loadSamples();
    refreshLaneLanguage();
    loadSpellingPack();
    if (!m_services.readSong) return;
    run([self = std::weak_ptr(m_self), read = m_services.readSong, song = song] {
        SongFiles files = read(song);
        postBackTo(self, [files = std::move(files)](SectionsController& controller) mutable {
            controller.m_songRead = true;
            controller.m_problems = std::move(files.problems);
            controller.m_stemsFolder = std::move(files.stemsFolder);
            std::optional<std::filesystem::path> guideStem;
            if (!controller.job().isManual) {
                controller.m_songTiming.songTempo = std::move(files.songTempo);
                controller.m_songTiming.songMeters = std::move(files.songMeters);
                guideStem = std::move(files.guideStem);
            } else {
                controller.m_foundClick = std::move(files.foundClick);
                controller.m_foundGuide = std::move(files.foundGuide);
                // Without an imported recording the strip stays away, even with a guide found.
                guideStem = controller.job().guideImportURL;
            }
            controller.m_timeline.reset();
            controller.m_player.loadStems(files.stems);
            // A stem-folder song counts in with its Count-in switch, never with a section.
            controller.edit([](ConvertJob& job) { dropCountInSections(job); });
            controller.edit([&](ConvertJob& job) {
                seedLoopGuideCues(job, controller.timeline(), controller.laneSettings().guideMode, controller.guideLanes().loopGuideLane,
                                  controller.m_lastDerivedLoop);
            });
            controller.syncLeadIn();
            controller.m_recording->setStem(std::move(guideStem));
            // A player that already holds the mix gets its previews now; else when it arrives.
            controller.playerChanged();
            emit controller.stateChanged();
        });
    });
}

void SectionsController::loadSamples()
{
    if (!m_services.sampleMap) return;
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

void SectionsController::loadSpellingPack()
{
    if (!m_services.spellingPack) return;
    run([self = std::weak_ptr(m_self), read = m_services.spellingPack] {
        std::shared_ptr<const selvy::GuidePackIndex> pack = read();
        postBackTo(self, [pack = std::move(pack)](SectionsController& controller) mutable {
            if (!pack) return;
            controller.m_spellingPack = std::move(pack);
            ++controller.m_spellingRevision;
            // The pack may know the family's language where its name does not say it.
            if (controller.refreshLaneLanguage()) controller.m_previews.refreshGuidePreview();
            emit controller.stateChanged();
        });
    });
}

bool SectionsController::refreshLaneLanguage()
{
    const std::string language = m_spellingPack ? m_spellingPack->language(m_laneFamily) : selvy::GuidePack::languageCode(m_laneFamily);
    if (language == m_laneLang) return false;
    m_laneLang = language;
    // The lane's labels, and the names the section list shows, are spelled anew.
    m_laneCues.reset();
    ++m_spellingRevision;
    return true;
}

void SectionsController::cropApplied()
{
    refreshLaneLanguage();
    // The map may name the same file as before with a new recording in it: the render goes.
    m_previews.forgetGuide();
    loadSamples();
    emit stateChanged();
}

std::string SectionsController::familySpelling(std::string_view label) const
{
    // The pack is an index in memory: a look-up reads no file.
    if (!m_spellingPack || m_laneFamily.empty()) return std::string(label);
    return m_spellingPack->sampleBaseName(label, m_laneFamily);
}

void SectionsController::importGuide(const std::filesystem::path& recording)
{
    edit([&](ConvertJob& job) { job.guideImportURL = recording; });
    m_recording->setStem(recording);
    emit stateChanged();
}

void SectionsController::scrub(double seconds, bool ended)
{
    // The player's own clock would pull the playhead back while the pointer holds it: the song
    // pauses for the scrub and plays on from where it is let go.
    if (m_player.isPlaying()) {
        m_wasPlaying = true;
        m_player.pause();
    }
    if (seconds != m_player.position()) m_player.setPosition(seconds);
    if (!ended) return;
    m_player.seek(m_player.position());
    if (m_wasPlaying) {
        m_wasPlaying = false;
        m_player.play(m_player.position());
    }
}

void SectionsController::leaveTab()
{
    m_player.pause();
}

void SectionsController::playerChanged()
{
    if (m_previewsPrepared || !m_songRead || audioSeconds() <= 0) return;
    m_previewsPrepared = true;
    m_previews.prepareInitialPreviews();
}

bool SectionsController::guideFamilyChanged()
{
    const std::string family = m_services.guideFamily ? m_services.guideFamily(job()) : std::string();
    const std::string previous = std::exchange(m_laneFamily, family);
    m_guideSamples.clear();
    m_laneCues.reset();
    m_previews.forgetGuide();
    if (m_previews.guideOn()) m_player.setGuide(nullptr);
    loadSamples();
    refreshLaneLanguage();
    ++m_spellingRevision;
    // Labels already in the family stay as they are; a re-spelling on its way goes on.
    if (job().loadedFromLibrary && previous != family) respellLibraryLabels(previous);
    emit stateChanged();
    return previous != family;
}

void SectionsController::respellLibraryLabels(const std::string& previous)
{
    if (!m_services.guidePack) return;
    // A change while one is on its way starts from the spelling the labels still have: the
    // earlier result is dropped, so its family never reaches the song.
    if (!m_labelFamily) m_labelFamily = previous;
    const uint64_t generation = ++m_respellGeneration;
    run([self = std::weak_ptr(m_self), read = m_services.guidePack, from = *m_labelFamily, to = m_laneFamily, generation] {
        std::shared_ptr<const selvy::GuidePackIndex> pack = read();
        if (pack) {
            // Built here, so the window's thread only looks names up.
            pack->spellingMap(from);
            pack->spellingMap(to);
        }
        postBackTo(self, [pack = std::move(pack), from, to, generation](SectionsController& controller) {
            if (generation != controller.m_respellGeneration) return;  // a newer family is being read
            controller.m_labelFamily.reset();
            if (pack) controller.edit([&](ConvertJob& job) { relabelCuesForFamily(job, from, to, *pack); });
        });
    });
}

void SectionsController::chooseGuideVoice(const std::string& family)
{
    const uint64_t spelling = m_spellingRevision;
    edit([&](ConvertJob& job) { job.guideVoice = family; });
    // The song's family watcher ran the change when the family moved; choosing the family in
    // use runs it all the same.
    if (m_spellingRevision == spelling) guideFamilyChanged();
}

bool SectionsController::settingsVoiceChanged()
{
    // A song with a family of its own keeps speaking in it.
    const bool follows = job().guideVoice.empty();
    if (follows) guideFamilyChanged();
    m_previews.refreshPreviewAudio();
    return follows;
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
    case JobField::audioStart:
        // The click import's new bar 1 (or its removal): stems, click and guide play from it at once.
        if (job().isManual) m_player.setAudioOffset(job().audioStartSec.value_or(0));
        syncLeadIn();
        m_previews.refreshPreviewAudio();
        break;
    case JobField::countIn:
    case JobField::meterChanges:
    case JobField::tempoPoints:
    case JobField::clickImport:
    case JobField::baseTempo:
    case JobField::baseMeter:
        syncLeadIn();
        m_previews.refreshPreviewAudio();
        break;
    case JobField::clickMutes:
        // Pads muted or unmuted on the Song tab are heard (or not) in the click at once.
        m_previews.refreshPreviewAudio();
        break;
    case JobField::guideMode:
        // The song's own guide choice decides which lanes hold the cues the guide plays.
        m_laneCues.reset();
        m_previews.refreshGuidePreview();
        break;
    case JobField::guideVoice:
        // A family set for the song elsewhere (a reload) is the one the lanes speak in; before
        // the load the load reads it.
        if (m_loaded && m_services.guideFamily && m_services.guideFamily(job()) != m_laneFamily) guideFamilyChanged();
        break;
    default: break;
    }
}

}  // namespace kestrova::sections
