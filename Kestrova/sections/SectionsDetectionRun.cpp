/*
 * Turns a guide stem into stored guide cues: a request is put together, a worker listens to the
 * stem, and the result is written into the job back on the GUI thread. A chosen file's request is
 * built up front, while a folder is searched and its set read on the worker; both ways go through
 * start and end in finish. A generation number decides which run may store. Meanwhile the
 * binding's guideCues announcements keep a record of beats, which shows what the user dragged.
 */
#include "sections/SectionsDetectionRun.h"

#include "common/OffMainThread.h"

#include <QCoreApplication>

namespace kestrova::sections {

namespace fs = std::filesystem;

GuideDetectionRun::GuideDetectionRun(SectionsController& controller, DetectionServices services, QObject* parent)
    : QObject(parent), m_controller(controller), m_services(std::move(services)), m_self(std::make_shared<GuideDetectionRun*>(this))
{
    // Seeded with the cues the song already has, so that the first drag has a beat to be compared
    // with.
    for (const GuideCue& cue : controller.job().guideCues) m_beats[cue.id] = cue.beat.beats();
    connect(&controller.binding(), &SectionsJobBinding::fieldChanged, this, [this](JobField field) {
        if (field == JobField::guideCues) guideCuesChanged();
    });
}

GuideDetectionRun::~GuideDetectionRun()
{
    // Posted results hold a weak pointer to this; once it is reset their lock fails and they are
    // dropped.
    m_self.reset();
}

void GuideDetectionRun::run(std::function<void()> task) const
{
    m_services.runInBackground(std::move(task));
}

// A cue last seen at beat 16 and now at 20 counts as moved; a new id is just recorded.
void GuideDetectionRun::guideCuesChanged()
{
    std::map<selvy::Uuid, double> beats;
    for (const GuideCue& cue : m_controller.job().guideCues) {
        beats[cue.id] = cue.beat.beats();
        if (m_storing) continue;
        const auto seen = m_beats.find(cue.id);
        if (seen != m_beats.end() && seen->second != cue.beat.beats()) m_moved.insert(cue.id);
    }
    if (m_storing) m_moved.clear();
    // Replaced whole, so deleted cues drop out of the next comparison.
    m_beats = std::move(beats);
}

bool GuideDetectionRun::wouldDropUserCues() const
{
    const ConvertJob& job = m_controller.job();
    if (detectionDropsUserCues(job)) return true;
    // m_moved may still hold ids of cues deleted since, so an id counts while the job has its cue.
    for (const GuideCue& cue : job.guideCues)
        if (m_moved.count(cue.id)) return true;
    return false;
}

void GuideDetectionRun::detectFile(const fs::path& guideStem)
{
    const ConvertJob& job = m_controller.job();
    GuideDetectionRequest request = editorDetectionRequest(job, m_controller.timeline(), guideStem,
                                                           m_services.engine ? m_services.engine() : std::string(),
                                                           m_services.appVoice ? m_services.appVoice() : std::string());
    start([request = std::move(request)] { return request; }, true, false, {});
}

void GuideDetectionRun::autoDetect(const fs::path& stemFolder, bool force)
{
    if (!detectsOnOpening(m_controller.job(), force)) return;
    start({}, false, true, stemFolder);
}

// The old cues are gone at once, whatever the new run finds, so wouldDropUserCues has to be asked
// before this call.
void GuideDetectionRun::rematch(const fs::path& stemFolder)
{
    m_controller.edit([](ConvertJob& job) {
        job.guideCues.clear();
        job.guideCuesLoaded = false;
    });
    autoDetect(stemFolder, true);
}

void GuideDetectionRun::start(std::function<GuideDetectionRequest()> request, bool shifted, bool fromFolder, const fs::path& folder)
{
    const std::uint64_t generation = ++m_generation;
    m_detecting = true;
    m_problem.reset();
    // The worker gets copies of the job and settings, so edits made while it listens do not reach
    // it.
    const ConvertJob job = m_controller.job();
    const std::string engine = m_services.engine ? m_services.engine() : std::string();
    const std::string appVoice = m_services.appVoice ? m_services.appVoice() : std::string();
    run([self = std::weak_ptr(m_self), request = std::move(request), analyze = m_services.analyze, readTiming = m_services.readSetTiming,
         job, engine, appVoice, shifted, fromFolder, folder, generation] {
        GuideDetectionResult result;
        std::vector<selvy::TempoMap::Point> tempo;
        bool found = true;
        GuideDetectionRequest asked;
        if (fromFolder) {
            // The listing and the set are read here, never on the window's thread.
            const std::optional<fs::path> stem = firstGuideStem(folder);
            // A folder without a stem is no problem to report: finish then ends the run and stores
            // nothing.
            found = stem.has_value();
            if (stem) {
                SetTiming timing;
                if (readTiming && !job.alsURL.empty()) timing = readTiming(job.alsURL);
                asked = songDetectionRequest(job, *stem, timing, engine, appVoice);
            }
        } else {
            asked = request();
        }
        if (found) {
            tempo = asked.tempoPoints;
            if (analyze) result = analyze(asked);
        }
        // Posted to the application object because this run may be gone by then; whether it still
        // lives is asked when the call arrives.
        postToThreadOf(QCoreApplication::instance(), [self, generation, result = std::move(result), shifted, tempo = std::move(tempo), found]() mutable {
            if (const std::shared_ptr<GuideDetectionRun*> alive = self.lock())
                (*alive)->finish(generation, std::move(result), shifted, tempo, found);
        });
    });
    emit changed();
}

void GuideDetectionRun::finish(std::uint64_t generation, GuideDetectionResult result, bool shifted,
                               const std::vector<selvy::TempoMap::Point>& tempo, bool found)
{
    if (generation != m_generation) return;  // a newer run is under way and will store its own cues
    m_detecting = false;
    if (found) {
        if (result.problem) {
            m_problem = std::move(result.problem);
        } else {
            // The shift comes from the job as it stands now, not from the copy the worker listened
            // with.
            const std::optional<double> shift = shifted ? placementShift(m_controller.job()) : std::nullopt;
            std::vector<GuideCue> cues = cuesFromPlacements(result.placements, shift, tempo);
            // edit announces the change before it returns, so guideCuesChanged sees this flag and
            // does not take the new beats for drags.
            m_storing = true;
            m_controller.edit([&](ConvertJob& job) { storeDetectedCues(job, std::move(cues), true); });
            m_storing = false;
            // Needed as well as the clearing in guideCuesChanged: when the detection equals the
            // cues already held, edit announces nothing.
            m_moved.clear();
        }
    }
    emit changed();
}

}  // namespace kestrova::sections
