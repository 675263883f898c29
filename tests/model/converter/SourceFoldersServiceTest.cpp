// The remembered source folders alone: a defaults store, a file queue, a job list, no model.
#include "foundation/UserDefaults.h"
#include "converter/JobListService.h"
#include "converter/SourceFoldersService.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(SourceFoldersServiceAlone, StoresTheFoldersAndOffersOnlyThoseThatStillExistNextTime)
{
    const fs::path root = fs::temp_directory_path() / "SourceFoldersServiceAlone";
    // A run that was cut short may have left this folder behind, and its content would change
    // which folders exist.
    fs::remove_all(root);
    fs::create_directories(root / "Downloads");
    selvy::InMemoryDefaults defaults;
    QThreadPool fileWork;
    // One thread keeps queued tasks in the order in which they were asked for, so the last list is
    // also the last one stored.
    fileWork.setMaxThreadCount(1);
    JobListService jobs;
    {
        // The block ends this service's life before a second one is made, as between two starts of
        // the app. Only the defaults carry over.
        SourceFoldersService folders(defaults, fileWork, jobs);
        int told = 0;
        QObject::connect(&folders, &SourceFoldersService::scannedFoldersChanged, [&](const auto&) { ++told; });
        folders.remember(root / "Downloads");
        folders.remember(root / "Downloads" / "");
        // This path leads to the root but is kept as written: a trailing separator is evened out,
        // while dots are not resolved.
        folders.remember(root / "Downloads" / "." / "..");
        // A folder that does not exist is remembered all the same. Whether it exists is asked when
        // the folders are offered again.
        folders.remember(root / "Gone");
        // Four calls and one repeat make three changes.
        EXPECT_EQ(told, 3) << "the same folder written with a trailing separator is listed once";
        fileWork.waitForDone();
    }
    EXPECT_EQ(defaults.object("ks12.sourceFolders"),
              nlohmann::json::array({(root / "Downloads").string(), (root / "Downloads" / "." / "..").string(), (root / "Gone").string()}));
    SourceFoldersService again(defaults, fileWork, jobs);
    // "Gone" was stored but is not on disk, so it is left out. The other two keep their order.
    EXPECT_EQ(again.restoredSourceFolders(), (std::vector<fs::path>{root / "Downloads", root / "Downloads" / "." / ".."}));
    EXPECT_TRUE(again.scannedFolders().empty()) << "a new start scans nothing until asked";
    fs::remove_all(root);
}

// A source folder stored relative was offered again as whatever lay at that name in the working
// folder the app started in; it is offered no more.
TEST(SourceFoldersServiceAlone, AFolderStoredRelativeIsNotOfferedAgain)
{
    const fs::path root = fs::temp_directory_path() / "SourceFoldersServiceRelative";
    fs::remove_all(root);
    fs::create_directories(root / "Downloads");
    selvy::InMemoryDefaults defaults;
    defaults.set("ks12.sourceFolders", nlohmann::json::array({"Downloads", (root / "Downloads").string()}));
    QThreadPool fileWork;
    JobListService jobs;
    const fs::path working = fs::current_path();
    // With the root as working folder the relative "Downloads" does exist, so it is refused for
    // being relative and not for being missing.
    fs::current_path(root);
    const std::vector<fs::path> restored = SourceFoldersService(defaults, fileWork, jobs).restoredSourceFolders();
    // Put back before the checks and before the root is removed, because the working folder is
    // shared by the whole process.
    fs::current_path(working);
    EXPECT_EQ(restored, std::vector<fs::path>{root / "Downloads"});
    fs::remove_all(root);
}

TEST(SourceFoldersServiceAlone, AClearOfTheListTakesTheFoldersAlongAndItsUndoBringsThemBackOnce)
{
    selvy::InMemoryDefaults defaults;
    QThreadPool fileWork;
    fileWork.setMaxThreadCount(1);
    JobListService jobs;
    SourceFoldersService folders(defaults, fileWork, jobs);
    ConvertJob song;
    song.alsURL = "/in/A/Song.als";
    // The list needs a song, since clearing an empty list tells nothing and the folders would
    // stay.
    jobs.setJobs({song});
    folders.remember("/in/A");
    folders.remember("/in/B");
    jobs.clearJobs();
    EXPECT_TRUE(folders.scannedFolders().empty());
    // The same folder as the remembered "/in/B", now with a trailing separator. The undo has to
    // see them as one.
    folders.remember("/in/B/");
    jobs.undoClearJobs();
    // The folder added since the clear comes first, and the undo appends just "/in/A", which was
    // missing.
    EXPECT_EQ(folders.scannedFolders(), (std::vector<fs::path>{"/in/B/", "/in/A"})) << "a folder scanned again since stays as written";
    // The stored list is compared only once the queue is empty, so it must match the list after
    // the undo.
    fileWork.waitForDone();
    EXPECT_EQ(defaults.object("ks12.sourceFolders"), nlohmann::json::array({"/in/B/", "/in/A"}));
}

}  // namespace
}  // namespace kestrova
