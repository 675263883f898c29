#include "library/SongCardLocation.h"

#include "foundation/UserDefaults.h"
#include "packs/GuidePack.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using namespace TemplateSongBuilder;

namespace {

/// The first 10 hex digits of the SHA-256 of the text, computed by the system's own tool.
std::string sha256Prefix(const std::string& text)
{
    const test::RunResult result = test::run("printf %s " + test::shellQuote(text) + " | sha256sum");
    return result.out.substr(0, 10);
}

struct SongCardLocation : ::testing::Test {
    test::TempDir dir;
    InMemoryDefaults defaults;
    fs::path library = dir / "User Library";

    void SetUp() override
    {
        fs::create_directories(library);
        GuidePack::setUserLibraryFromDefaults(defaults, library);
    }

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
    EXPECT_EQ(songCardURL(set, defaults), set.parent_path() / "Song - AB.selvycore.json");
    EXPECT_EQ(legacyCardURL(set), set.parent_path() / "Song - AB.kestrova.json");
}

TEST_F(SongCardLocation, OtherSetsKeepTheirCardInTheCardsFolderUnderANameFromTheirPath)
{
    const fs::path set = download();
    const fs::path card = songCardURL(set, defaults);
    EXPECT_EQ(card, library / "SelvyCore/Cards" / ("MultiTrack-" + sha256Prefix(set.string()) + ".selvycore.json"));
    EXPECT_FALSE(fs::exists(library / "SelvyCore/Cards")) << "the folder is not created";

    // The same set named through ".." gives the same card; the same name elsewhere another.
    const fs::path roundabout = set.parent_path() / ".." / set.parent_path().filename() / "MultiTrack.als";
    EXPECT_EQ(songCardURL(roundabout, defaults), card);
    test::writeBytes(dir / "Elsewhere/MultiTrack.als", "x");
    EXPECT_NE(songCardURL(dir / "Elsewhere/MultiTrack.als", defaults), card);
    EXPECT_EQ(songCardURL(dir / "Elsewhere/MultiTrack.als", defaults).parent_path(), card.parent_path());
}

TEST_F(SongCardLocation, CardsFolderOverrideMovesOnlyLibraryCards)
{
    setCardsFolderOverride(dir / "Override");
    const fs::path set = download();
    EXPECT_EQ(songCardURL(set, defaults).parent_path(), dir / "Override");
    EXPECT_EQ(songCardURL(builtSong(), defaults).parent_path(), builtSong().parent_path());
    setCardsFolderOverride(std::nullopt);
    EXPECT_EQ(cardsFolder(defaults), library / "SelvyCore/Cards");
}

TEST_F(SongCardLocation, ExistingCardIsFoundInItsOrderOfNames)
{
    const fs::path set = download();
    EXPECT_FALSE(existingSongCardURL(set, defaults));

    const fs::path legacy = set.parent_path() / "MultiTrack.kestrova.json";
    test::writeBytes(legacy, "{}");
    EXPECT_EQ(existingSongCardURL(set, defaults), legacy);

    const fs::path sidecar = set.parent_path() / "MultiTrack.selvycore.json";
    test::writeBytes(sidecar, "{}");
    EXPECT_EQ(existingSongCardURL(set, defaults), sidecar) << "a card an earlier version kept beside the set";

    test::writeBytes(songCardURL(set, defaults), "{}");
    EXPECT_EQ(existingSongCardURL(set, defaults), songCardURL(set, defaults));

    fs::create_directories(builtSong().parent_path() / "Song - AB.selvycore.json");
    EXPECT_FALSE(existingSongCardURL(builtSong(), defaults)) << "a folder is not a card";
}

}  // namespace selvy
