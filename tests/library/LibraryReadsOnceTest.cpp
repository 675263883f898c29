// The library's scans, and the card reads that follow a scan, read each folder once and the
// artist-initials store once: counted on the file-system calls the test's thread makes.
#include "cards/LibraryCards.h"
#include "foundation/Environment.h"
#include "foundation/UserDefaults.h"
#include "library/ArtistInitials.h"
#include "library/FinishedSongs.h"
#include "library/LibraryScan.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "support/TestSupport.h"
#include "ui/GuiThreadFileCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selvy {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

/// The calls ("open /path", "opendir /path", "stat /path", ...) the test's thread makes below
/// `roots` while `work` runs; none when the watch is not available (sanitizer builds).
std::optional<Strings> fileCallsOf(const std::vector<fs::path>& roots, const std::function<void()>& work)
{
    Strings texts;
    for (const fs::path& root : roots) texts.push_back(root.string());
    std::vector<const char*> names;
    for (const std::string& text : texts) names.push_back(text.c_str());
    if (!kestrova::testing::GuiThreadFileCalls::start(names.data(), static_cast<int>(names.size()))) return std::nullopt;
    work();
    const int count = kestrova::testing::GuiThreadFileCalls::stop();
    Strings calls;
    for (int i = 0; i < count; ++i) calls.push_back(kestrova::testing::GuiThreadFileCalls::call(i));
    EXPECT_LE(count, 256) << "more calls than the watch keeps";
    return calls;
}

size_t countWith(const Strings& calls, const std::string& part)
{
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) { return call.find(part) != std::string::npos; }));
}

/// A library of songs built by the system: each song folder holds its set, its current card
/// beside it, "Ableton Project Info" and the "_MultiTracks" stems; the artist has initials of
/// the user's own.
class LibraryReadsOnce : public ::testing::Test {
protected:
    void SetUp() override
    {
        environment.userLibrary = userLibrary;
        ASSERT_TRUE(ArtistInitials::set("North Choir", "NoCh", userLibrary));
        for (const std::string title : {"Alpha", "Beta", "Gamma"}) songFolders.push_back(builtSong(title));
    }

    fs::path builtSong(const std::string& title)
    {
        const fs::path folder = library / (title + " - North Choir | Gmaj | 72 BPM | 4:4");
        const fs::path set = folder / (title + " - NoCh #live.als");
        test::writeBytes(set, "set");
        fs::last_write_time(set, fs::file_time_type::clock::now() - std::chrono::hours(1));
        fs::create_directories(folder / "Ableton Project Info");
        test::writeBytes(folder / "_MultiTracks" / ("Bass | " + title + " - NoCh.wav"), "x");
        songcard::SongCard card;
        card.version = songcard::SongCard::currentVersion;
        card.voice = "Stock/Alex";
        EXPECT_TRUE(songcard::writeSongCard(*songcard::encodeSongCard(card), set, environment));
        return folder;
    }

    test::TempDir dir;
    fs::path library = dir / "Library";
    fs::path userLibrary = dir / "User Library";
    Environment environment;
    std::vector<fs::path> songFolders;
};

}  // namespace

TEST_F(LibraryReadsOnce, AScanListsEachFolderOnceAndReadsTheInitialsOnce)
{
    std::vector<Song> songs;
    const auto calls = fileCallsOf({library, userLibrary}, [&] { songs = LibraryScanner::scan(library, userLibrary); });
    if (!calls) GTEST_SKIP() << "file calls cannot be watched in this build";
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0].nameTags, Strings{"live"});

    // One listing of the library and one of each song folder, and nothing else below it: the
    // listing tells each entry's kind, and a folder's only set is not dated against others.
    Strings expected{"opendir " + library.string()};
    for (const fs::path& folder : songFolders) expected.push_back("opendir " + folder.string());
    Strings inLibrary;
    for (const std::string& call : *calls)
        if (call.find(userLibrary.string()) == std::string::npos) inLibrary.push_back(call);
    EXPECT_EQ(inLibrary, expected);
    EXPECT_EQ(countWith(*calls, "open " + ArtistInitials::file(userLibrary).string()), 1u);
}

TEST_F(LibraryReadsOnce, CardsReadAfterTheFinishedSongScanLookAtItsListings)
{
    cards::LibraryCardRead read;
    FolderListing::KeptListings listed;
    read.listed = &listed;
    LibraryScanner::FinishedSongScan scan;
    std::vector<cards::LibraryCardFacts> facts;
    const auto calls = fileCallsOf({library, userLibrary}, [&] {
        scan = LibraryScanner::scanFinishedSongs(library, userLibrary, &listed);
        for (const auto& song : scan.songs) facts.push_back(cards::readLibraryCardFacts(song.als, read, environment));
    });
    if (!calls) GTEST_SKIP() << "file calls cannot be watched in this build";
    ASSERT_EQ(scan.songs.size(), 3u);
    EXPECT_EQ(listed.size(), 3u);

    // The card of each song is found from the scan's listing: no "MultiTracks" is opened, no
    // "Ableton Project Info" looked up, and each song folder is listed once.
    EXPECT_EQ(countWith(*calls, "MultiTracks"), 0u);
    EXPECT_EQ(countWith(*calls, "Ableton Project Info"), 0u);
    for (const fs::path& folder : songFolders) EXPECT_EQ(countWith(*calls, "opendir " + folder.string()), 1u) << folder;
    EXPECT_EQ(countWith(*calls, "open " + ArtistInitials::file(userLibrary).string()), 1u);

    // What the cards say is what a read without the listings finds.
    for (size_t i = 0; i < scan.songs.size(); ++i) {
        const cards::LibraryCardFacts alone = cards::readLibraryCardFacts(scan.songs[i].als, {}, environment);
        EXPECT_TRUE(facts[i].cardCurrent);
        EXPECT_EQ(facts[i].cardCurrent, alone.cardCurrent);
        ASSERT_TRUE(facts[i].card && alone.card);
        EXPECT_EQ(songcard::encodeSongCard(*facts[i].card), songcard::encodeSongCard(*alone.card));
    }
}

TEST_F(LibraryReadsOnce, AReadThatMayWriteLooksAtTheFolderAgain)
{
    // A song whose card is moved aside while the scan lists it, and put back after.
    const fs::path set = songFolders[0] / "Alpha - NoCh #live.als";
    const fs::path card = songcard::cardURLForWriting(set, environment);
    fs::rename(card, dir / "aside.json");
    FolderListing::KeptListings listed;
    (void)LibraryScanner::scanFinishedSongs(library, userLibrary, &listed);
    fs::rename(dir / "aside.json", card);

    cards::LibraryCardRead read;
    read.listed = &listed;
    EXPECT_FALSE(cards::readLibraryCardFacts(set, read, environment).card) << "a read-only pass trusts the listing";

    // A refreshing read would rebuild the card from what it finds: it finds the card there now,
    // and its set (no Live set) cannot be read, so the card is kept as it is.
    InMemoryDefaults defaults;
    environment.defaults = &defaults;
    read.refreshCards = true;
    const cards::LibraryCardFacts refreshed = cards::readLibraryCardFacts(set, read, environment);
    ASSERT_TRUE(refreshed.card);
    EXPECT_EQ(refreshed.card->voice, "Stock/Alex");
    EXPECT_FALSE(refreshed.cardRebuilt);
}

}  // namespace selvy
