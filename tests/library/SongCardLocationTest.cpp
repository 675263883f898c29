/*
 * Checks where a Live set's card is kept and which of several cards is found for it. A set in a
 * project with its stems in "_MultiTracks" keeps its card beside it; a download, or a set with no
 * project around it, gets one in the Cards folder of the User Library. The fixture builds both
 * kinds of song in a temporary folder, and the tests ask for paths through an Environment that
 * names the library. The parameterized suite puts the same question to the disk and to a folder
 * listing and wants one answer.
 */
#include "library/SongCardLocation.h"

#include "packs/HostEnvironment.h"
#include "support/ParamNames.h"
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
    // printf %s adds no newline, so the digest covers exactly the bytes of the text; echo would
    // hash one byte more. The quoting keeps a path with spaces in one argument.
    const test::RunResult result = test::run("printf %s " + test::shellQuote(text) + " | sha256sum");
    return result.out.substr(0, 10);
}

// Member order matters: library is built from dir and environment from library, and C++
// initializes members in the order they are declared. Each test gets a fresh fixture and so its
// own temporary folder.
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
        // No underscore in this folder name. Audio in a folder called "MultiTracks" sends the card
        // to the Cards folder even though project info is present; with "_MultiTracks" the card
        // stays beside the set.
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
    // Two downloads can both hold a MultiTrack.als, so the name alone would give them one card.
    // Ten digits from the hash of the full path keep them apart.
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
    // The choice is made on a copy, so the last check can show that the fixture's own environment
    // still answers with its library.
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
        // Both arms are lvalues, so mine refers to one of the two environments and not to a copy.
        // The lambda's reference stays good after this pass of the loop, because the environments
        // outlive the futures, whose destructors wait for their tasks.
        const Environment& mine = i % 2 ? other : environment;
        const fs::path expected = (i % 2 ? dir / "Other Library" : library) / "SelvyCore/Cards";
        // The async policy gives each check its own thread; the default policy may put the work
        // off until get(), and then nothing would overlap. Even numbers ask for the fixture's
        // library and odd ones for the other, up to 50 times each, so a location kept in shared
        // state would tend to show as a wrong folder.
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
    // The cards are added from the lowest rank to the highest, so each one has to win over those
    // already there: for a download first the older name, then the sidecar, then the card in the
    // Cards folder.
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

/// A set's folder laid out one way, and which card a look for the set's card finds there.
struct CardPlaceCase {
    const char* label;
    std::vector<std::string> tree;                              ///< below the song folder; "x/" is a folder
    std::vector<std::pair<std::string, std::string>> links;     ///< name in the song folder → target
    bool cardsFolderCard = false;                               ///< a card of the set lies in the Cards folder
    const char* found;                                          ///< "sidecar", "legacy", "library" or "none"
};

void PrintTo(const CardPlaceCase& c, std::ostream* os) { *os << c.label; }

class CardPlaceFromAListing : public SongCardLocation, public ::testing::WithParamInterface<CardPlaceCase> {};

// A listing of the set's folder made by a scan answers where the card is exactly as the disk does.
TEST_P(CardPlaceFromAListing, FindsTheCardTheDiskFinds)
{
    const CardPlaceCase& c = GetParam();
    const fs::path folder = dir / "Song";
    const fs::path set = folder / "Song.als";
    test::writeBytes(set, "x");
    test::makeTree(folder, c.tree);
    test::makeTree(dir.path(), {"Stems/Bass.wav", "card.json"});
    // Relative targets are resolved from the link's own folder, so "../Stems" in the song folder
    // means the Stems folder made above.
    for (const auto& [name, target] : c.links) fs::create_symlink(target, folder / name);
    // libraryCardURL names the place in the Cards folder whatever the layout, where songCardURL
    // would give the sidecar for a built song. So a row can hold both cards and show which one
    // wins.
    if (c.cardsFolderCard) test::writeBytes(libraryCardURL(set, environment), "{}");

    const auto listing = FolderListing::tryEntries(folder, {.skipHidden = false, .order = FolderListing::Order::codePoint});
    ASSERT_TRUE(listing);
    // Held as a std::string so that == compares the text; between two char pointers it would
    // compare addresses.
    const std::string found = c.found;
    const std::optional<fs::path> expected = found == "sidecar" ? std::optional(sidecarCardURL(set))
                                             : found == "legacy"  ? std::optional(legacyCardURL(set))
                                             : found == "library" ? std::optional(libraryCardURL(set, environment))
                                                                  : std::nullopt;
    EXPECT_EQ(existingSongCardURL(set, environment), expected);
    EXPECT_EQ(existingSongCardURL(set, environment, *listing), expected);
    EXPECT_EQ(songCardURL(set, environment, *listing), songCardURL(set, environment));
}

// With a sidecar and a library card both present, project info decides for the sidecar, and audio
// in MultiTracks turns the choice back to the library. A MultiTracks folder that holds just
// notes.txt has no such effect. The folder names count in other letter cases too, but a card named
// "song.selvycore.json" is not found for Song.als.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CardPlaceFromAListing,
    ::testing::Values(
        CardPlaceCase{"built song", {"Ableton Project Info/", "_MultiTracks/Bass.wav", "Song.selvycore.json"}, {}, true, "sidecar"},
        CardPlaceCase{"built song with only the older card", {"Ableton Project Info/", "Song.kestrova.json"}, {}, false, "legacy"},
        CardPlaceCase{"set outside a project", {"Song.selvycore.json"}, {}, true, "library"},
        CardPlaceCase{"set outside a project with only a sidecar", {"Song.selvycore.json"}, {}, false, "sidecar"},
        CardPlaceCase{"download opened as a project", {"Ableton Project Info/", "MultiTracks/Bass.m4a", "Song.selvycore.json"}, {}, true,
                      "library"},
        CardPlaceCase{"project whose MultiTracks holds no audio", {"Ableton Project Info/", "MultiTracks/notes.txt", "Song.selvycore.json"},
                      {}, true, "sidecar"},
        CardPlaceCase{"project whose MultiTracks is a link to stems", {"Ableton Project Info/", "Song.selvycore.json"},
                      {{"MultiTracks", "../Stems"}}, true, "library"},
        CardPlaceCase{"project info that is a broken link", {"Song.selvycore.json"}, {{"Ableton Project Info", "../nowhere"}}, true,
                      "sidecar"},
        CardPlaceCase{"sidecar that is a link to a card", {"Ableton Project Info/"}, {{"Song.selvycore.json", "../card.json"}}, false,
                      "sidecar"},
        CardPlaceCase{"sidecar that is a folder", {"Ableton Project Info/", "Song.selvycore.json/", "Song.kestrova.json"}, {}, false,
                      "legacy"},
        CardPlaceCase{"project info and stems in other letter cases", {"ableton project info/", "multitracks/Bass.wav", "Song.selvycore.json"},
                      {}, true, "library"},
        CardPlaceCase{"sidecar in another letter case", {"Ableton Project Info/", "song.selvycore.json"}, {}, false, "none"},
        CardPlaceCase{"no card anywhere", {"Ableton Project Info/", "_MultiTracks/Bass.wav"}, {}, false, "none"}),
    test::LabelName{});

}  // namespace selvy
