#pragma once

#include <QObject>

#include "foundation/Progress.h"
#include "foundation/Uuid.h"
#include "converter/BuildContext.h"
#include "job/BuildInputs.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QThreadPool;

namespace selvy {
class ParsedSetCache;
class UserDefaults;
}  // namespace selvy
namespace selvy::sources {
class KeptSets;
}

namespace kestrova {

class ClickSoundsService;
class DraftService;
class EditsService;
class JobListService;
class OscService;
class PlacesService;
class SettingsService;
class SongChoicesService;
class SoundLibraryService;
class TemplatePads;
struct ConvertRun;

/// The services a Convert run reads its settings from as it starts, and the job list it
/// builds and reports into.
struct ConvertRunSources {
    JobListService& jobs;
    const SettingsService& settings;
    const OscService& osc;
    const PlacesService& places;
    const SoundLibraryService& sounds;
    const ClickSoundsService& clicks;
    /// Lent the click pads a run reads from the template.
    TemplatePads& pads;
    const SongChoicesService& choices;
    /// Lent the section colours a run reads from the template.
    EditsService& edits;
    /// The app's defaults: the cue engine and the title-lane rule.
    const selvy::UserDefaults& defaults;
    /// Deletes the draft of each song that built.
    DraftService& drafts;
};

/// What a run asks of its host.
struct ConvertRunHooks {
    /// Asks for the song library folder when none is set; the run starts only once one is.
    std::function<void()> chooseLibraryFolder{};
    /// Shows the last song built once a run ends.
    std::function<void(const std::filesystem::path&)> reveal{};
};

/// The Convert run: every ready job built into the song library, one after another off the
/// main thread, each card told its step, its outcome and the status line a summary. The run
/// owns the cancel token its builds check, so a stop ends it between songs or inside the song
/// in hand, every song left either built or as it was. Main thread.
class ConvertRunService : public QObject {
    Q_OBJECT
public:
    /// Every service of `sources`, `workers`, `templates` and `kept` must outlive the service,
    /// and `workers` must be joined before it goes. `templateSet` empty: the installed
    /// template. Once `quitting` is cancelled no run starts.
    ConvertRunService(ConvertRunSources sources, QThreadPool& workers, BuildContext context,
                      std::filesystem::path templateSet, std::shared_ptr<selvy::ParsedSetCache> templates,
                      std::shared_ptr<selvy::sources::KeptSets> kept, selvy::CancelToken quitting, ConvertRunHooks hooks = {},
                      QObject* parent = nullptr);
    ~ConvertRunService() override;

    /// Whether a run is under way.
    bool converting() const { return m_run != nullptr; }
    /// Builds every job that is not done (only those of `only` when given); one failure never
    /// stops the run. Nothing while a run is under way or the list is empty; without a library
    /// folder it asks for one first, and nothing happens when none is chosen.
    void convert(const std::optional<std::set<selvy::Uuid>>& only = std::nullopt);
    /// Asks for the song library folder when none is set; true when one is set afterwards
    /// (false when the chooser was cancelled or there is none to ask with).
    bool ensureLibraryFolder();
    /// Stops the run: no further song starts, and with `songInHandToo` the song being built
    /// stops where the build checks, taking back what it made. Every song is then either built
    /// or as it was, and its card says which. Nothing without a run.
    void stopConverting(bool songInHandToo);
    /// The settings a run over the `ready` jobs builds with, taken now from the services alone:
    /// the guide pack unchecked, no samples and no section colours, the click pads only when
    /// the template was read before. The run's worker adds what files tell.
    ConvertSnapshot takeSnapshot(const std::vector<selvy::Uuid>& ready) const;

signals:
    void convertingChanged(bool converting);
    /// The build of a job reached a step; its card's detail names it too.
    void convertStep(const selvy::Uuid& id, double fraction, const std::string& step);

private:
    /// Files the run needs before its first build: the guide pack's existence and samples, the
    /// template's click pads and section colours; read on a worker thread.
    struct RunFiles;
    /// The template is read through `templates`, once for these and for the run's builds.
    static RunFiles readRunFiles(const ConvertSnapshot& snapshot, const std::filesystem::path& userLibrary, bool needClickPads,
                                 bool needSectionColors, selvy::ParsedSetCache& templates);
    void takeRunFiles(ConvertSnapshot& snapshot, const std::map<selvy::Uuid, ConvertJob>& started, RunFiles files);
    void buildNext(std::shared_ptr<ConvertRun> run);
    void convertSummary(const ConvertRun& run);

    ConvertRunSources m_sources;
    QThreadPool& m_workers;
    BuildContext m_context;
    std::filesystem::path m_templateSet;
    std::shared_ptr<selvy::ParsedSetCache> m_templates;
    std::shared_ptr<selvy::sources::KeptSets> m_keptSets;
    selvy::CancelToken m_quitting;
    ConvertRunHooks m_hooks;
    /// The run under way; none between runs.
    std::shared_ptr<ConvertRun> m_run;
};

}  // namespace kestrova
