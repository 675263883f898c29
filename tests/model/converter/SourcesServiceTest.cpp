// The scans of source folders alone: a defaults store, a file queue, the job list and the
// services a new song is listed with; no model.
#include "foundation/UserDefaults.h"
#include "converter/JobListService.h"
#include "model/ModelTestSupport.h"
#include "osc/OscService.h"
#include "defaults/PlacesService.h"
#include "defaults/SettingsService.h"
#include "converter/SourceFoldersService.h"
#include "converter/SourcesService.h"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

// Builds the scanning service on real lists and an in-memory defaults store, with one worker
// thread, and records each change of the scanning state. Tests call start() first, since `sources`
// is null until then.
class SourcesServiceAlone : public ::testing::Test {
protected:
    SourcesServiceAlone()
    {
        fs::remove_all(root);
        // A single thread runs the queued scans one after another, so a test can hold them all
        // back with one blocking task.
        fileWork.setMaxThreadCount(1);
        context.lookup = {&defaults, nullptr};
        context.environment.defaults = &defaults;
    }
    ~SourcesServiceAlone() override
    {
        // Scans still running would read the folder while it is removed and use members that are
        // about to be destroyed, so the pool is drained first.
        fileWork.waitForDone();
        fs::remove_all(root);
    }

    // A second call replaces the service but keeps the lists, the settings and the states recorded
    // so far. References returned earlier are then dangling.
    SourcesService& start(FolderChoosers choosers = {})
    {
        sources = std::make_unique<SourcesService>(SourcesService::Lists{jobs, folders, settings, osc, places}, fileWork, context,
                                                   nullptr, quitting, std::move(choosers));
        QObject::connect(sources.get(), &SourcesService::scanningInputChanged, [this](bool on) { scanning.push_back(on); });
        return *sources;
    }

    /// A folder holding one audio file, made under `root`.
    fs::path stemFolder(const fs::path& relative)
    {
        const fs::path folder = root / relative;
        fs::create_directories(folder);
        std::ofstream(folder / "Keys.wav") << "RIFF";
        return folder;
    }

    // The order of these members matters: `folders` is built from `defaults`, `fileWork` and
    // `jobs`, and `sources` borrows the lists above it. Destruction runs in reverse, so the
    // service goes before whatever it borrows.
    const fs::path root = fs::temp_directory_path() / "SourcesServiceAlone";
    selvy::InMemoryDefaults defaults;
    QThreadPool fileWork;
    JobListService jobs;
    SourceFoldersService folders{defaults, fileWork, jobs};
    SettingsService settings{defaults};
    OscService osc{defaults, nullptr};
    PlacesService places{defaults};
    BuildContext context;
    selvy::CancelToken quitting;
    std::unique_ptr<SourcesService> sources;
    std::vector<bool> scanning;
};

// The folder passed in holds no audio itself, only two subfolders that do, so each subfolder
// becomes a manual song titled after its folder name.
TEST_F(SourcesServiceAlone, AScanOfStemFoldersTellsItsStartAndEndAndListsEachWithoutRememberingTheFolder)
{
    start();
    stemFolder("Stems/One");
    stemFolder("Stems/Two");
    sources->addSourceFolder(root / "Stems");
    EXPECT_TRUE(sources->scanningInput()) << "the scan is out as soon as it is asked for";
    EXPECT_EQ(jobs.status(), "Reading \u201cStems\u201d\u2026");
    ASSERT_TRUE(waitUntil([&] { return !sources->scanningInput(); }));
    // Two songs still make one scan: a single true and a single false.
    EXPECT_EQ(scanning, (std::vector<bool>{true, false}));
    ASSERT_EQ(jobs.list().size(), 2u);
    EXPECT_EQ(jobs.list()[0].meta.title, "One");
    EXPECT_TRUE(jobs.list()[0].isManual);
    EXPECT_EQ(jobs.status(), "Added 2 new songs from \u201cStems\u201d: open each one's Song Editor to set it up.");
    EXPECT_FALSE(jobs.openEditorForJobID()) << "no editor opens for one of several songs";
    EXPECT_TRUE(folders.scannedFolders().empty()) << "only a folder of downloads is remembered";
}

// Three scans of one folder queue up behind a blocked thread. The first was asked for before the
// clear and is dropped for that. The second is overtaken by the third, so exactly one song is
// listed.
TEST_F(SourcesServiceAlone, ScansBackAfterAClearOrOvertakenByANewerScanOfTheFolderAreDropped)
{
    start();
    const fs::path folder = stemFolder("Stems");
    QSemaphore hold;
    // The task occupies the only pool thread, so no scan can finish before all three requests and
    // the clear are made. It must be released before the fixture goes, or waiting for the pool
    // would never end.
    fileWork.start([&hold] { hold.acquire(); });
    sources->addSourceFolder(folder);
    jobs.clearJobs();
    // Appending an empty path adds a trailing separator. The service has to see both spellings as
    // the same folder, or this scan would not count as overtaken by the next.
    sources->addSourceFolder(folder / "");
    sources->addSourceFolder(folder);
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return !sources->scanningInput(); }));
    EXPECT_EQ(scanning, (std::vector<bool>{true, false})) << "overlapping scans are one stretch of scanning";
    ASSERT_EQ(jobs.list().size(), 1u) << "the scan from before the clear lists nothing";
    EXPECT_EQ(jobs.status(), "Added \u201cStems\u201d: set the tempo, key, and sections in the Song Editor, then Convert.")
        << "only the newest scan of the folder comes back";
}

// The token is cancelled after the service was built, so it has to be looked at when a scan is
// requested, not just at construction.
TEST_F(SourcesServiceAlone, NoScanStartsOnceTheAppIsQuitting)
{
    start();
    quitting.cancel();
    sources->addSourceFolder(stemFolder("Stems"));
    fileWork.waitForDone();
    // A result sent back to this thread would be delivered here. Without this step the empty lists
    // could merely mean that it had not arrived yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(scanning.empty());
    EXPECT_TRUE(jobs.list().empty());
}

// The first service has only the library question, the second only the general folder chooser.
// This shows which requests use which, and that a request with nothing to ask leaves its setting
// unset and starts no scan.
TEST_F(SourcesServiceAlone, TheLibraryChooserFallsBackToTheHostsLibraryQuestionAndTheAbleSetChooserStoresItsFolder)
{
    FolderChoosers choosers;
    int askedForLibrary = 0;
    choosers.chooseLibraryFolder = [&] {
        ++askedForLibrary;
        return std::optional<fs::path>(root / "Library");
    };
    start(std::move(choosers));
    sources->chooseLibraryFolder();
    sources->chooseAbleSetFolder();
    sources->chooseSourceFolder();
    EXPECT_EQ(askedForLibrary, 1);
    EXPECT_EQ(settings.destination(), root / "Library");
    EXPECT_FALSE(settings.ableSetTemplate()) << "without a folder chooser the others ask nothing";
    EXPECT_TRUE(scanning.empty());

    // The first field of the braces is the general folder chooser, and the library question stays
    // empty.
    start({[&](const std::string&, const std::optional<fs::path>&) { return std::optional<fs::path>(root / "AbleSet"); }, {}});
    sources->chooseAbleSetFolder();
    EXPECT_EQ(settings.ableSetTemplate(), root / "AbleSet");
}

}  // namespace
}  // namespace kestrova
