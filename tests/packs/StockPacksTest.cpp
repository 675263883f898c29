/*
 * Installs the stock guide and click packs into temporary libraries and checks what is added,
 * kept, replaced or refused. The first test uses the archives made by the build; the others put a
 * TestBundle in front of them, which redirects the resource lookup to a folder holding small
 * archives with known contents. An install returns the top-level folders it added, so an empty
 * list means there was nothing to do or the archive could not be used, and stockGuidesInstall also
 * gives the reason for a failure.
 */
#include "packs/StockPacks.h"

#include "packs/ClickLibrary.h"
#include "packs/GuideFamilies.h"
#include "packs/PackFixtures.h"
#include "packs/SoundLibrary.h"
#include "packs/ZipArchive.h"
#include "cuenames/KnownCueNames.h"
#include "cuenames/CueNames.h"
#include "support/PackTestFiles.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// Points the core's resources at a folder of the test's own for the life of the object.
class TestBundle {
public:
    TestBundle()
    {
        // Copied into a string because the setenv below may invalidate the pointer. An optional
        // keeps a variable that was unset distinct from one that was empty.
        if (const char* old = std::getenv("SELVYCORE_RESOURCES")) m_old = old;
        setenv("SELVYCORE_RESOURCES", m_dir.path().c_str(), 1);
    }
    // Runs before m_dir is destroyed, so the variable is back to its old state by the time the
    // folder goes. The variable belongs to the whole process, so leaving it changed would affect
    // later tests.
    ~TestBundle()
    {
        if (m_old)
            setenv("SELVYCORE_RESOURCES", m_old->c_str(), 1);
        else
            unsetenv("SELVYCORE_RESOURCES");
    }
    /// Packs `files` (relative path → bytes) as the resource `name`.zip.
    void archive(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        // The files are staged outside m_dir, so the resource folder receives only the finished
        // zip.
        test::TempDir stage;
        for (const auto& [path, bytes] : files) test::writeBytes(stage / path, bytes);
        ZipArchive::write(stage.path(), m_dir / (name + ".zip"));
    }

private:
    test::TempDir m_dir;
    std::optional<std::string> m_old;
};

fs::file_time_type stamp(const fs::path& path) { return fs::last_write_time(path); }

}  // namespace

TEST(StockPacks, TheBuiltInPacksGiveAVoiceForEveryKnownCueAndTheClassicClicks)
{
    // A missing archive is a failure here, whereas the cancel tests skip.
    ASSERT_TRUE(GuidePack::bundledArchiveURL("GuidePacks")) << "the build makes GuidePacks.zip";
    test::TemporaryLibrary lib;

    EXPECT_EQ(GuidePack::installStockGuides(lib.library()), std::vector<std::string>{"Stock"});
    EXPECT_EQ(GuidePack::installStockClicks(lib.library()), std::vector<std::string>{"Classic"});
    EXPECT_EQ(GuidePack::installedFamilies(lib.library()), std::vector<std::string>{"Stock/English"});
    EXPECT_EQ(GuidePack::defaultFamily(lib.library()), "Stock/English");

    const auto index = GuidePackIndex::build(lib.packs());
    ASSERT_TRUE(index);
    std::vector<std::string> cues = cuenames::knownCueNames();
    for (const std::string& cue : cuenames::cueTableNames()) cues.push_back(cue);
    // The names come from three lists that may overlap; a repeated cue is merely looked up again.
    for (const auto& group : SoundLibrary::defaultCueGroups()) cues.insert(cues.end(), group.cues.begin(), group.cues.end());
    for (const std::string& cue : cues) {
        const auto file = index->sampleURL(cue, "Stock/English");
        ASSERT_TRUE(file) << cue;
        EXPECT_GT(test::audioFrames(*file), 4410) << cue;
    }

    const fs::path clicks = GuidePack::clickSamplesFolderURL(lib.library());
    for (const char* sound : {"accents", "quarter", "eighth", "sixteenth"}) {
        const auto file = GuidePack::clickSampleURL(clicks, "Classic", sound);
        ASSERT_TRUE(file) << sound;
        EXPECT_GT(test::audioFrames(*file), 0) << sound;
    }

    // A folder's write time changes when entries are added or removed, so an equal stamp after the
    // second install shows that it did not rewrite the samples.
    const auto guides = stamp(lib.packs() / "Stock/English/MAIN");
    EXPECT_TRUE(GuidePack::installStockGuides(lib.library()).empty());
    EXPECT_TRUE(GuidePack::installStockClicks(lib.library()).empty());
    EXPECT_EQ(stamp(lib.packs() / "Stock/English/MAIN"), guides);
}

TEST(StockPacks, AStockFolderWithoutEnglishGetsEnglishBackAndKeepsTheRest)
{
    TestBundle bundle;
    bundle.archive("GuidePacks", {{"Stock/English/MAIN/CHORUS.wav", "stock chorus"}, {"Stock/Spanish/MAIN/CORO.wav", "stock coro"}});
    test::TemporaryLibrary lib;
    // The same path as in the archive but with other bytes, so the read below tells whether the
    // user's file or the stock one is there.
    test::writeBytes(lib.packs() / "Stock/Spanish/MAIN/CORO.wav", "my coro");
    test::writeBytes(lib.packs() / "Stock/Spanish/_Imported/TAG.wav", "my tag");

    // The result names the top-level folder, even though only its English part was added.
    EXPECT_EQ(GuidePack::installStockGuides(lib.library()), std::vector<std::string>{"Stock"});
    EXPECT_EQ(test::readBytes(lib.packs() / "Stock/English/MAIN/CHORUS.wav"), "stock chorus");
    EXPECT_EQ(test::readBytes(lib.packs() / "Stock/Spanish/MAIN/CORO.wav"), "my coro");
    EXPECT_EQ(test::readBytes(lib.packs() / "Stock/Spanish/_Imported/TAG.wav"), "my tag");
    EXPECT_TRUE(GuidePack::installStockGuides(lib.library()).empty()) << "the marker is there now";

    EXPECT_EQ(GuidePack::installStockGuides(lib.library(), true), std::vector<std::string>{"Stock"});
    EXPECT_EQ(test::readBytes(lib.packs() / "Stock/Spanish/MAIN/CORO.wav"), "stock coro") << "forced: replaced";
    // A forced install replaces the whole Stock folder, so even a file that the archive does not
    // contain is gone.
    EXPECT_FALSE(fs::exists(lib.packs() / "Stock/Spanish/_Imported/TAG.wav"));
}

TEST(StockPacks, ClicksInstallUnlessAClassicQuarterIsThere)
{
    TestBundle bundle;
    bundle.archive("ClickPacks", {{"Classic/quarter.wav", "q"}, {"loose.wav", "not copied"}});
    test::TemporaryLibrary lib;
    // The Classic folder exists but has no quarter.wav, which is the file the install looks for,
    // so the stock sounds are added beside the user's own.
    test::writeBytes(lib.system() / "Click Samples/Classic/beat.wav", "mine");

    EXPECT_EQ(GuidePack::installStockClicks(lib.library()), std::vector<std::string>{"Classic"});
    // "loose.wav" is absent from the listing because only content inside a top-level folder of the
    // archive is copied.
    EXPECT_EQ(test::treeListing(lib.system() / "Click Samples"),
              (std::vector<std::string>{"Classic", "Classic/beat.wav", "Classic/quarter.wav"}));
    EXPECT_TRUE(GuidePack::installStockClicks(lib.library()).empty());
}

TEST(StockPacks, AMissingOrDamagedArchiveInstallsNothing)
{
    TestBundle bundle;
    test::TemporaryLibrary lib;
    EXPECT_TRUE(GuidePack::installStockClicks(lib.library()).empty());
    // The check for the archive comes before anything is created, so a failed install does not
    // leave an empty system folder.
    EXPECT_FALSE(fs::exists(lib.system()));

    test::TempDir stage;
    // The second entry climbs out of the target folder. The whole archive is refused because of
    // it, including the first entry, which would be fine alone.
    test::writeRawZip(stage / "GuidePacks.zip", {{"Stock/English/MAIN/CHORUS.wav", "x"}, {"../evil.wav", "x"}});
    fs::copy_file(stage / "GuidePacks.zip", fs::path(std::getenv("SELVYCORE_RESOURCES")) / "GuidePacks.zip");
    EXPECT_TRUE(GuidePack::installStockGuides(lib.library()).empty());
    EXPECT_TRUE(GuidePack::installedFamilies(lib.library()).empty());
}

TEST(StockPacks, AnInstallRepairsARecordingLeftTwiceByInstallsThatRanAtOnce)
{
    TestBundle bundle;
    bundle.archive("GuidePacks", {{"Stock/English/MAIN/English Female - CHORUS.wav", "stock chorus"},
                                  {"Stock/English/MAIN/English Female - VERSE.wav", "stock verse"}});
    test::TemporaryLibrary lib;
    const fs::path main = lib.packs() / "Stock/English/MAIN";
    ASSERT_EQ(GuidePack::installStockGuides(lib.library()), std::vector<std::string>{"Stock"});
    // The install drops the "English Female - " prefix from the recordings, so the names on disk
    // differ from those in the archive.
    ASSERT_EQ(test::treeListing(main), (std::vector<std::string>{"CHORUS.wav", "VERSE.wav"}));

    // What a second install running beside the first left: the recordings again under their
    // stock names, and a take of the user's under one of them.
    test::writeBytes(main / "English Female - CHORUS.wav", "stock chorus");
    test::writeBytes(main / "English Female - VERSE.wav", "my own verse");
    // No folder is added, so the list is empty, but the repair still runs. It compares contents:
    // the prefixed CHORUS has the same bytes as CHORUS.wav and is removed, while the prefixed
    // VERSE differs from VERSE.wav and stays.
    EXPECT_TRUE(GuidePack::installStockGuides(lib.library()).empty());
    EXPECT_EQ(test::treeListing(main), (std::vector<std::string>{"CHORUS.wav", "English Female - VERSE.wav", "VERSE.wav"}))
        << "the duplicate goes; a different take stays";
}

TEST(StockPacks, AnInstallThatFailsSaysWhy)
{
    TestBundle bundle;
    test::TemporaryLibrary lib;
    // Called directly because installStockGuides returns just the folder names, which could not
    // tell a missing archive from a pack already in place.
    const GuidePack::StockInstall missing = GuidePack::stockGuidesInstall(lib.library());
    ASSERT_TRUE(missing.problem);
    EXPECT_NE(missing.problem->find("\"GuidePacks.zip\""), std::string::npos) << *missing.problem;

    test::TempDir stage;
    // Written entry by entry because a staging folder cannot hold two files under one path. The
    // contents differ, so neither copy could be chosen without losing the other.
    test::writeRawZip(stage / "GuidePacks.zip",
                      {{"Stock/English/MAIN/BRIDGE 1.wav", "a recording"}, {"Stock/English/MAIN/BRIDGE 1.wav", "a text file"}});
    fs::copy_file(stage / "GuidePacks.zip", fs::path(std::getenv("SELVYCORE_RESOURCES")) / "GuidePacks.zip");
    const GuidePack::StockInstall refused = GuidePack::stockGuidesInstall(lib.library());
    EXPECT_TRUE(refused.folders.empty());
    ASSERT_TRUE(refused.problem);
    // The message has to name the entry at fault, so the reader knows which recording made the
    // archive unusable.
    EXPECT_NE(refused.problem->find("\"Stock/English/MAIN/BRIDGE 1.wav\" comes twice"), std::string::npos) << *refused.problem;
    EXPECT_TRUE(GuidePack::installedFamilies(lib.library()).empty());
}

}  // namespace selvy
