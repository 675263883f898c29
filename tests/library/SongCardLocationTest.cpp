#include "library/SongCardLocation.h"

#include "packs/HostEnvironment.h"
#include "support/TestSupport.h"

#include <future>
#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using namespace library;

namespace {

/// The first 10 hex digits of the SHA-256 of the text, computed by the system's own tool.
std::string sha256Prefix(const std::string& text)
{
    const test::RunResult result = test::run("printf %s " + test::shellQuote(text) + " | sha256sum");
    return result.out.substr(0, 10);
}

struct SongCardLocation : ::testing::Test {
    test::TempDir dir;
    fs::path library = dir / "User Library";
    Environment environment = environmentFor(library, nullptr);

    void SetUp() override { fs::create_directories(library); }

    /// A built song: the set in a project folder, stems in "_MultiTracks".
    fs::path builtSong()
    {
        const fs::path project = dir / "Song - AB" / "Song - AB Project";
        test::writeBytes(project / "Ableton Project Info/Project.cfg", "x");
        test::writeBytes(project / "_MultiTracks/Bass.wav", "x");
        test::writeBytes(project / "Song - AB.als", "x");
        return project / "Song - AB.als";
    }

    /// A MultiTracks download: the vendor's set beside its stems.
    fs::path download()
    {
        const fs::path folder = dir / "Song - Artist - Ab - 72 BPM";
        test::writeBytes(folder / "Ableton Project Info/Project.cfg", "x");
        test::writeBytes(folder / "MultiTracks/Bass.m4a", "x");
        test::writeBytes(folder / "MultiTrack.als", "x");
        return folder / "MultiTrack.als";
    }
};

}  // namespace

TEST_F(SongCardLocation, BuiltSongKeepsItsCardBesideTheSet)
{
    const fs::path set = builtSong();
    EXPECT_EQ(songCardURL(set, environment), set.parent_path() / "Song - AB.selvycore.json");
    EXPECT_EQ(legacyCardURL(set), set.parent_path() / "Song - AB.kestrova.json");
}

TEST_F(SongCardLocation, OtherSetsKeepTheirCardInTheCardsFolderUnderANameFromTheirPath)
{
    const fs::path set = download();
    const fs::path card = songCardURL(set, environment);
    EXPECT_EQ(card, library / "SelvyCore/Cards" / ("MultiTrack-" + sha256Prefix(set.string()) + ".selvycore.json"));
    EXPECT_FALSE(fs::exists(library / "SelvyCore/Cards")) << "the folder is not created";

    // The same set named through ".." gives the same card; the same name elsewhere another.
    const fs::path roundabout = set.parent_path() / ".." / set.parent_path().filename() / "MultiTrack.als";
    EXPECT_EQ(songCardURL(roundabout, environment), card);
    test::writeBytes(dir / "Elsewhere/MultiTrack.als", "x");
    EXPECT_NE(songCardURL(dir / "Elsewhere/MultiTrack.als", environment), card);
    EXPECT_EQ(songCardURL(dir / "Elsewhere/MultiTrack.als", environment).parent_path(), card.parent_path());
}

TEST_F(SongCardLocation, ACardsFolderOfTheEnvironmentMovesOnlyLibraryCards)
{
    EXPECT_EQ(cardsFolder(environment), library / "SelvyCore/Cards");
    Environment chosen = environment;
    chosen.cardsFolder = dir / "Chosen";
    const fs::path set = download();
    EXPECT_EQ(songCardURL(set, chosen).parent_path(), dir / "Chosen");
    EXPECT_EQ(songCardURL(builtSong(), chosen).parent_path(), builtSong().parent_path());
    EXPECT_EQ(songCardURL(set, environment).parent_path(), library / "SelvyCore/Cards") << "a copy's choice stays its own";
}

TEST_F(SongCardLocation, EachEnvironmentFindsItsOwnCardsFromManyThreadsAtOnce)
{
    // Two hosts in one process (the app's sessions, tests run side by side) never see each
    // other's User Library.
    const fs::path set = download();
    const Environment other = environmentFor(dir / "Other Library", nullptr);
    std::vector<std::future<bool>> checks;
    for (int i = 0; i < 8; ++i) {
        const Environment& mine = i % 2 ? other : environment;
        const fs::path expected = (i % 2 ? dir / "Other Library" : library) / "SelvyCore/Cards";
        checks.push_back(std::async(std::launch::async, [&mine, expected, set] {
            for (int round = 0; round < 50; ++round)
                if (songCardURL(set, mine).parent_path() != expected) return false;
            return true;
        }));
    }
    for (std::future<bool>& check : checks) EXPECT_TRUE(check.get());
}

TEST_F(SongCardLocation, ExistingCardIsFoundInItsOrderOfNames)
{
    const fs::path set = download();
    EXPECT_FALSE(existingSongCardURL(set, environment));

    const fs::path legacy = set.parent_path() / "MultiTrack.kestrova.json";
    test::writeBytes(legacy, "{}");
    EXPECT_EQ(existingSongCardURL(set, environment), legacy);

    const fs::path sidecar = set.parent_path() / "MultiTrack.selvycore.json";
    test::writeBytes(sidecar, "{}");
    EXPECT_EQ(existingSongCardURL(set, environment), sidecar) << "a card an earlier version kept beside the set";

    test::writeBytes(songCardURL(set, environment), "{}");
    EXPECT_EQ(existingSongCardURL(set, environment), songCardURL(set, environment));

    fs::create_directories(builtSong().parent_path() / "Song - AB.selvycore.json");
    EXPECT_FALSE(existingSongCardURL(builtSong(), environment)) << "a folder is not a card";
}

}  // namespace selvy
