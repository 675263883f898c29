// The Convert run alone: the job list and the services it reads its settings from, each over a
// defaults store in memory, its own pools and no converter model. Its songs fail at once (their
// folders and the template are not there), so what is seen is the run's own state: when it is
// under way, what each card says and the summary.
#include "foundation/UserDefaults.h"
#include "liveset/ParsedSetCache.h"
#include "cuelibrary/ClickSoundsService.h"
#include "converter/ConvertRunService.h"
#include "converter/DraftService.h"
#include "converter/EditsService.h"
#include "converter/JobListService.h"
#include "model/ModelTestSupport.h"
#include "osc/OscService.h"
#include "defaults/PlacesService.h"
#include "defaults/SettingsService.h"
#include "defaults/SongChoicesService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "cuelibrary/TemplatePads.h"
#include "packs/GuidePack.h"
#include "sources/KeptSets.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::waitUntil;

// The members stand in the order they depend on each other: the services are constructed from what
// is declared above them, while sounds and run are built in the constructor body, once their
// parameters are filled in.
class ConvertRunAlone : public ::testing::Test {
protected:
    ConvertRunAlone()
    {
        fs::create_directories(scratch.path() / "User Library");
        defaults.set(selvy::GuidePack::userLibraryDefaultsKey, (scratch.path() / "User Library").string());
        fileWork.setMaxThreadCount(1);
        SoundLibraryServices lent;
        lent.defaults = &defaults;
        lent.fileWork = &fileWork;
        lent.pads = &pads;
        lent.clicks = &clicks;
        lent.installStockPacks = false;
        lent.watchSoundLibrary = false;
        sounds = std::make_unique<SoundLibraryService>(std::move(lent));
        BuildContext context{{}, {&defaults, nullptr}};
        context.environment.defaults = &defaults;
        ConvertRunHooks hooks;
        // Answers the question for a library folder in the user's place. The answer goes into the
        // settings, and an empty one is a cancel; the count shows whether the question was asked
        // at all.
        hooks.chooseLibraryFolder = [this] {
            ++askedForLibrary;
            settings.setDestination(libraryAnswer);
        };
        hooks.reveal = [this](const fs::path& set) { revealed.push_back(set); };
        run = std::make_unique<ConvertRunService>(
            ConvertRunSources{jobs, settings, osc, places, *sounds, clicks, pads, choices, edits, defaults, drafts}, workers, context,
            templateSet, templates, std::make_shared<selvy::sources::KeptSets>(), quitting, std::move(hooks));
        // Each change of state is recorded in order, so a repeated or missing signal shows up as a
        // wrong list, which converting() alone couldn't reveal.
        QObject::connect(run.get(), &ConvertRunService::convertingChanged, [this](bool on) { told.push_back(on); });
    }
    ~ConvertRunAlone() override
    {
        // Tasks in both pools may still use the services, so they have to end before the members
        // are destroyed.
        workers.waitForDone();
        fileWork.waitForDone();
    }

    /// A song built from a folder of stems that is not there.
    ConvertJob song(const std::string& title)
    {
        ConvertJob job;
        job.isManual = true;
        // Nothing creates the Gone folder, so a build of this song fails. The title is part of the
        // path, so songs with different titles get different folders.
        job.sourceFolder = scratch.path() / "Gone" / title;
        job.alsURL = job.sourceFolder;
        job.meta.title = title;
        job.meta.bpm = 120;
        job.meta.timeSig = "4:4";
        job.loaded = true;
        return job;
    }

    void convertAndWait()
    {
        run->convert();
        ASSERT_TRUE(waitUntil([&] { return !run->converting(); }));
    }

    ScratchFolder scratch{"convert-run-alone"};
    const fs::path templateSet = scratch.path() / "Missing Template.als";
    std::optional<fs::path> libraryAnswer = scratch.path() / "Library";
    selvy::InMemoryDefaults defaults;
    QThreadPool fileWork;
    QThreadPool workers;
    std::shared_ptr<selvy::ParsedSetCache> templates = std::make_shared<selvy::ParsedSetCache>();
    JobListService jobs;
    SettingsService settings{defaults};
    OscService osc{defaults, nullptr};
    PlacesService places{defaults};
    TemplatePads pads{templateSet, templates, workers};
    ClickSoundsService clicks{pads, {&defaults, nullptr}};
    SongChoicesService choices{defaults};
    EditsService edits{jobs, fileWork, workers, templates, templateSet, {}};
    DraftService drafts{jobs, fileWork};
    std::unique_ptr<SoundLibraryService> sounds;
    selvy::CancelToken quitting;
    std::unique_ptr<ConvertRunService> run;
    int askedForLibrary = 0;
    std::vector<bool> told;
    std::vector<fs::path> revealed;
};

TEST_F(ConvertRunAlone, ARunThatCannotStartSaysWhyAndIsNeverUnderWay)
{
    run->convert();
    EXPECT_EQ(askedForLibrary, 0) << "an empty list asks nothing";

    ConvertJob built = song("Built");
    built.status = ConvertJob::Status::done;
    jobs.setJobs({built});
    libraryAnswer.reset();
    // The only song is already built, yet the library is asked for: the question comes before the
    // look at what there is to build.
    run->convert();
    EXPECT_EQ(askedForLibrary, 1);
    EXPECT_FALSE(settings.destination()) << "a cancelled library question ends it";

    libraryAnswer = scratch.path() / "Library";
    run->convert();
    EXPECT_EQ(jobs.status(), "All songs are already built: click a song\u2019s green check to rebuild it.");

    // A title of a blank and a tab counts as no title. The song is marked failed with the reason
    // on its card, without the run getting under way.
    jobs.setJobs({song(" \t")});
    run->convert();
    EXPECT_EQ(jobs.list()[0].status, ConvertJob::Status::failed);
    EXPECT_EQ(jobs.list()[0].detail, "Needs a title: its folder and session are named from it.");
    EXPECT_EQ(jobs.status(), "Give this song a title before converting.");

    // The cancel comes last, as it would keep the earlier calls from getting as far as the checks
    // they are meant for.
    quitting.cancel();
    jobs.setJobs({song("Late")});
    run->convert();
    EXPECT_EQ(jobs.list()[0].status, ConvertJob::Status::ready) << "no run starts once the app is quitting";
    // None of the five calls above reported a run, not even the one that marked a song as failed.
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(run->converting());
}

TEST_F(ConvertRunAlone, ARunTellsItIsUnderWayOnceEachWayAndSumsUpFailuresAndDuplicates)
{
    settings.setDestination(scratch.path() / "Library");
    ConvertJob again = song("One");
    // Only the folder differs; title, tempo and time signature are the same, so the song is a
    // duplicate although it comes from another place.
    again.sourceFolder = scratch.path() / "Gone" / "One again";
    jobs.setJobs({song("One"), song("Two"), again});
    run->convert();
    // These states are read straight after the call: convert() returns with the run under way, the
    // songs to build counted (2 of 3) and the duplicate marked.
    EXPECT_TRUE(run->converting());
    EXPECT_EQ(jobs.status(), "Converting 2 songs\u2026");
    EXPECT_EQ(jobs.list()[2].detail, "Duplicate of \u201cOne\u201d: the same song, built once.");
    ASSERT_TRUE(waitUntil([&] { return !run->converting(); }));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(jobs.list()[0].status, ConvertJob::Status::failed);
    EXPECT_EQ(jobs.list()[1].status, ConvertJob::Status::failed);
    // The duplicate keeps its ready status and isn't counted as failed, which is why the summary
    // gives 2 failures and 1 duplicate for three songs.
    EXPECT_EQ(jobs.list()[2].status, ConvertJob::Status::ready);
    EXPECT_EQ(jobs.status(), "Finished: 0 done, 2 failed. 1 duplicate was left out.");
    EXPECT_TRUE(revealed.empty()) << "nothing built, nothing shown";
}

TEST_F(ConvertRunAlone, AStopBeforeTheFirstSongLeavesEverySongAsItWas)
{
    settings.setDestination(scratch.path() / "Library");
    jobs.setJobs({song("One"), song("Two")});
    run->convert();
    // Both stops follow the start at once, with no wait in between, so the run ends with no song
    // built or failed. Asking twice does the same as asking once.
    run->stopConverting(false);
    run->stopConverting(false);
    ASSERT_TRUE(waitUntil([&] { return !run->converting(); }));
    for (const ConvertJob& each : jobs.list()) {
        EXPECT_EQ(each.status, ConvertJob::Status::ready);
        EXPECT_EQ(each.detail, "Not converted: the run was stopped.");
    }
    EXPECT_EQ(jobs.status(), "Stopped: 0 done, 2 left as they were.");
    run->stopConverting(true);
    EXPECT_EQ(told, (std::vector<bool>{true, false})) << "a stop without a run changes nothing";
}

}  // namespace
}  // namespace kestrova
