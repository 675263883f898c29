/*
 * Reads the song's guide stem, places its phrases in the song and keeps scores of the song's cues
 * against it; teaching throws those scores away and starts the scoring again. Slow work follows
 * one pattern: a task takes its inputs along to the worker, and postBackTo brings the result back
 * to this object, where the members are written. The scoring and teaching flags keep a second run
 * of the same kind from starting.
 */
#include "sections/SectionsGuideRecording.h"

#include "sections/SectionsController.h"
#include "sections/SectionsScores.h"
#include "sections/SectionsWaveform.h"
#include "common/OffMainThread.h"

namespace kestrova::sections {

SectionsGuideRecording::SectionsGuideRecording(SectionsController& controller, GuideRecordingServices services)
    : m_controller(controller), m_services(std::move(services)), m_self(std::make_shared<SectionsGuideRecording*>(this))
{
}

SectionsGuideRecording::~SectionsGuideRecording()
{
    // Tasks hold a weak pointer to this, so results that come back later find nothing to write to.
    m_self.reset();
}

void SectionsGuideRecording::run(std::function<void()> task) const
{
    m_services.runInBackground(std::move(task));
}

void SectionsGuideRecording::setStem(std::optional<std::filesystem::path> stem)
{
    m_stem = std::move(stem);
    read();
}

void SectionsGuideRecording::read()
{
    if (!m_stem || !m_services.read) return;
    // The path goes along as a copy, since m_stem may be set anew while the worker reads.
    run([self = std::weak_ptr(m_self), read = m_services.read, stem = *m_stem] {
        GuideRecording contents = read(stem);
        postBackTo(self, [contents = std::move(contents)](SectionsGuideRecording& recording) mutable {
            // The contents go in first: the claims need their phrases, and scoring starts nothing
            // while the duration is 0.
            recording.m_contents = std::move(contents);
            recording.updateClaimedPhrases();
            recording.scoreLibraryCues();
            emit recording.changed();
        });
    });
}

void SectionsGuideRecording::updateClaimedPhrases()
{
    // The recording starts at the song's audio start: every use of the phrases (drawing,
    // matching, teaching) goes through the one rule.
    m_songPhrases.clear();
    const ConvertJob& job = m_controller.job();
    const SectionsTimeline& current = m_controller.timeline();
    for (const GuidePhrase& phrase : m_contents.phrases) {
        // The start is mapped through the song's tempo, and the phrase keeps its length in
        // seconds. A phrase from 2.0 to 3.5 whose start lands at 10.0 becomes 10.0 to 11.5. Order
        // and count stay those of m_contents.phrases, so an index fits both lists.
        const double start = current.secondsAt(guideRecordingBeat(job, current, phrase.start)).value();
        m_songPhrases.push_back({start, start + (phrase.end - phrase.start)});
    }
    m_claimed = sections::claimedPhrases(m_controller.laneCues(), m_songPhrases, current);
}

void SectionsGuideRecording::scoreLibraryCues()
{
    const ConvertJob& job = m_controller.job();
    // One rule decides: a second call while scores stand or a run is on (teaching that ends
    // during a run) starts nothing, and a song without enabled cues is never scored.
    if (!needsLibraryScores(job, !m_libraryScores.empty(), m_libraryScoring, m_stem.has_value())) return;
    if (!m_services.scoreCues || m_contents.duration <= 0) return;
    m_libraryScoring = true;
    const uint64_t generation = ++m_scoreGeneration;
    ScoreRequest request{job, *m_stem, m_controller.timeline().tempoMap(), m_controller.laneFamily()};
    run([self = std::weak_ptr(m_self), score = m_services.scoreCues, request = std::move(request), generation] {
        std::map<selvy::Uuid, float> scores = score(request);
        postBackTo(self, [scores = std::move(scores), generation](SectionsGuideRecording& recording) mutable {
            // A result of an older generation leaves the flag and the scores to the newer run.
            if (generation != recording.m_scoreGeneration) return;
            recording.m_libraryScoring = false;
            recording.m_libraryScores = std::move(scores);
            // Told before the claims are updated, because the lane's cues are worked out again on
            // this signal and the claims are read from them.
            emit recording.scoresChanged();
            recording.updateClaimedPhrases();
            emit recording.changed();
        });
    });
    emit changed();
}

void SectionsGuideRecording::teachLaneCues(const std::vector<LaneCue>& cues)
{
    const std::string& family = m_controller.laneFamily();
    if (!m_stem || cues.empty() || family.empty() || !m_services.teach || m_teaching) return;
    // Without the guide pack there is nothing to learn against: the song keeps its scores and
    // the confirmations stored with it.
    const std::shared_ptr<const selvy::GuidePackIndex>& pack = m_controller.guidePack();
    if (!pack) return;
    m_teaching = true;
    // The beat lookup holds its own copies of the job and timeline, so the worker does not reach
    // into the controller while the user edits.
    TeachRequest request{*m_stem, family, cues, m_contents.phrases, m_controller.laneCues(),
                         [song = m_controller.job(), current = m_controller.timeline()](double seconds) {
                             return guideRecordingBeat(song, current, seconds);
                         },
                         m_controller.job().alsURL, pack};
    run([self = std::weak_ptr(m_self), teach = m_services.teach, request = std::move(request)] {
        teach(request);
        postBackTo(self, [](SectionsGuideRecording& recording) {
            recording.m_teaching = false;
            // Cleared before scoreLibraryCues is called, which starts nothing while scores stand.
            recording.m_libraryScores.clear();
            emit recording.scoresChanged();
            // The confirmations go before the new scoring starts, so the job given to that run no
            // longer carries them.
            recording.m_controller.edit([](ConvertJob& job) { job.cueConfirmations.clear(); });
            recording.scoreLibraryCues();
            emit recording.changed();
        });
    });
    emit changed();
}

}  // namespace kestrova::sections
