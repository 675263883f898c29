#pragma once

#include "cuenames/CueVocabulary.h"
#include "foundation/Executor.h"
#include "foundation/NamedFile.h"
#include "foundation/Progress.h"
#include "liveset/ALSDocument.h"
#include "liveset/OpenSet.h"
#include "liveset/ParsedSetCache.h"
#include "liveset/TempoAutomation.h"
#include "liveset/TempoMap.h"
#include "liveset/TimedName.h"
#include "music/MusicalTime.h"
#include "packs/GuidePackIndex.h"
#include "songbuild/SongSettings.h"
#include "songbuild/detail/BuildSteps.h"

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <vector>

namespace selvy {
class UserDefaults;
}

/// The one assembler both song sources feed: each source turns its input into a `SongPlan`,
/// and `assembleSong` writes every plan into the track template the same way.
namespace selvy::songbuild {

/// What the guide-stem analysis is asked: find the spoken cues of the guide stem.
struct GuideAnalysisRequest {
    std::filesystem::path guideStem{};
    std::vector<TempoMap::Point> tempo{};
    std::vector<liveset::TimedName> sections{};
    std::vector<liveset::TimeSignatureEvent> meters{};
    std::vector<std::string> candidateCueNames{};  ///< the family's cues; empty without a pack or voice
    std::string language = "en";
    double threshold = cuenames::defaultAudioThreshold;
    bool speechRecognition = false;
    /// The recordings of the job's guide family; empty: the analyzer's own family listens.
    std::vector<GuidePack::NamedFile> familyCues{};
    /// The build's token: a stopped build does not wait for a whole analysis.
    CancelToken cancel{};
};

/// Finds cues (beat, name) in a guide stem; throws nothing but `Cancelled`, once the request's
/// token is cancelled. A build runs it in the background while it fills the template, so it
/// must not touch shared state unguarded.
using GuideStemAnalyzer = std::function<std::vector<liveset::TimedName>(const GuideAnalysisRequest&)>;

/// Starts on `background` the work on a guide stem that a `GuideStemAnalyzer` will ask for,
/// so that it runs beside the build's reading of the package; the futures end when it is done,
/// soon after the build's token `cancel` is cancelled. Never throws from the work.
using GuideStemPreparer = std::function<std::vector<std::future<void>>(const std::filesystem::path& guideStem, const Executor& background,
                                                                       const CancelToken& cancel)>;

/// A read of a track template started before the build asked for it, by a caller that knew
/// the file early. The build's first request for that file takes it over.
struct StartedTemplate {
    std::filesystem::path file{};
    JoinedFuture<ALSDocument> load{};  ///< invalid once taken over
    std::mutex taking{};
};

/// Starts reading the template at `file` on `background`: parsed now, or copied from
/// `templates`. Only values are captured, and the read never runs on its own: dropped before
/// it was asked for (a build that failed first), the future waits for it.
JoinedFuture<ALSDocument> startTemplateLoad(const std::filesystem::path& file, const Executor& background,
                                           std::shared_ptr<ParsedSetCache> templates);

/// What a build takes from its surroundings.
struct BuildServices {
    std::filesystem::path userLibrary{};       ///< the user's Ableton User Library
    const UserDefaults* defaults = nullptr;    ///< title fields and song cards; none: their defaults
    GuideStemAnalyzer analyzeGuideStem{};      ///< none: guide stems are not analysed
    const Executor* executor = nullptr;        ///< runs the template load and the analysis; none: inline
    Progress progress{};                       ///< where the build reports; its token cancels it
    /// Where a batch keeps the template parsed once; none: each build reads it. Shared, as the
    /// template is read in the background and may outlive a build that fails early.
    std::shared_ptr<ParsedSetCache> templates{};
    /// A template read already under way, taken by `loadTemplate` when it asks for that file;
    /// none: every request starts its own read.
    std::shared_ptr<StartedTemplate> startedTemplate{};
    /// Started on the guide stem as soon as the build knows it, before `analyzeGuideStem` is
    /// asked; none: the analysis does all its work itself.
    GuideStemPreparer prepareGuideStem{};
    /// Work that only reads the finished set (its song card), run on the building thread while
    /// the set is written; none: nothing runs beside the write. It must not change the tree.
    /// What it throws reaches the build's caller once the set is saved.
    std::function<void(const SetView& set)> besideWrite{};

    /// The executor to run background work on.
    const Executor& background() const;
    /// The read of the template at `file`: the started one when it is that file and not yet
    /// taken, else one started now in the background (`startTemplateLoad`).
    JoinedFuture<ALSDocument> loadTemplate(const std::filesystem::path& file) const;
};

/// Everything a source decides about its song, in song-set beats, ready to be written.
struct SongPlan {
    // Timing.
    std::vector<TempoMap::Point> tempo{};         ///< the tempo track's points
    double bpm = 120;                             ///< the song's tempo, for the tempo track's clip
    std::vector<liveset::TimeSignatureEvent> meters{};     ///< the meter changes, the first at beat 0
    music::BeatPosition songEnd{};                ///< where the control clips and locators end
    music::BeatPosition clickEnd{};               ///< where the click clips stop

    // Sections: the SECTIONS clips, the locators and the lyric lanes line up with them.
    std::vector<liveset::TimedName> sections{};            ///< as the guide family spells them
    std::string sectionFamily{};                  ///< the family the SECTIONS clips are named after ("" for none)
    std::map<music::BeatPosition, std::string> sectionNotes{};
    std::map<music::BeatPosition, int64_t> sectionColors{};

    // The guide lanes.
    std::shared_ptr<const GuidePackIndex> pack{};  ///< the job's guide pack, indexed; none without one
    std::string guideFamily{};                     ///< the family whose recordings the guide clips play
    /// The "+GUIDE" cues. Called once, when the lane is written: a download's may wait for the
    /// guide-stem analysis running beside the build.
    std::function<std::vector<CueEntry>()> guideCues{};
    std::set<std::string> disabledCueNames{};      ///< written deactivated (AbleSet Cues count-ins)
    std::vector<liveset::TimedName> loopSections{};         ///< "+LOOPGUIDE" callouts before these sections
    std::vector<CueEntry> loopCues{};              ///< "+LOOPGUIDE" cues; empty when the loop guide is off
    std::vector<CueEntry> jumpCues{};              ///< "+JUMPGUIDE" cues (AbleSet Cues only)
    /// With AbleSet Cues: the guide lanes are also set up for the plug-in from the pack (a
    /// download's are; a stem folder's guide gets nothing more in that host).
    bool setUpCueLanes = false;

    // Lanes and stems.
    std::vector<CustomLane> customLanes{};
    std::vector<TextTrack> lyricLanes{};
    /// Places the source's stems into the filled template.
    std::function<void(pugi::xml_node root, const detail::SongFolders& folders)> placeStems{};
    /// Copies the source's files beside the set (album art, an extra folder); never throws.
    std::function<void(const detail::SongFolders& folders)> copyFiles{};
};

/// Waits, when it goes away, for the background work a build started (the template's load, the
/// guide-stem analysis) and no longer needs because it failed: the work reads the build's files,
/// and a build returns only once nothing it started still runs. Declare it after the futures it
/// waits for.
class BackgroundWorkWait {
public:
    BackgroundWorkWait() = default;
    BackgroundWorkWait(const BackgroundWorkWait&) = delete;
    BackgroundWorkWait& operator=(const BackgroundWorkWait&) = delete;
    ~BackgroundWorkWait()
    {
        for (const std::function<void()>& wait : m_waits) wait();
    }

    template <typename Result>
    void add(const std::future<Result>& work)
    {
        m_waits.push_back([&work] {
            if (work.valid()) work.wait();
        });
    }
    template <typename Result>
    void add(const JoinedFuture<Result>& work)
    {
        m_waits.push_back([&work] {
            if (work.valid()) work.wait();
        });
    }
    template <typename Result>
    void add(const std::shared_future<Result>& work)
    {
        m_waits.push_back([&work] {
            if (work.valid()) work.wait();
        });
    }

private:
    std::vector<std::function<void()>> m_waits;
};

/// Fills the track template (being loaded in `templateLoad`) with the plan and the settings,
/// saves the set into `folders` once, atomically, and returns it still open. `undo` is kept when
/// the set is saved. Throws the template's load error, a writer's `BuildError`, the stems
/// placement's error, the save error, or `Cancelled` when the services' token is cancelled;
/// the caller's `undo` then takes back what the build made.
OpenSet assembleSong(JoinedFuture<ALSDocument>& templateLoad, SongPlan plan, const SongSettings& settings,
                     const detail::SongFolders& folders, detail::SongFoldersUndo& undo, const BuildServices& services);

}  // namespace selvy::songbuild
