// The Song Library's scan and the card pass that follows it list each song folder once: the
// pass finds the cards from the scan's listings. Counted on the file-system calls of every
// thread (the scan and the pass run on workers).
#include "shell/ConverterModel.h"
#include "model/ModelHarness.h"
#include "model/ModelTestSupport.h"
#include "songlibrary/SongLibraryModel.h"

#include "packs/HostEnvironment.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "ui/GuiThreadFileCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::waitUntil;
using testing::writeFileBytes;

// The match is on text anywhere in the call, so a folder's path also matches calls on paths below
// it: "opendir <folder>" would count a listing of that folder's _MultiTracks as well.
size_t countWith(const std::vector<std::string>& calls, const std::string& part)
{
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) { return call.find(part) != std::string::npos; }));
}

TEST(SongLibraryReadsOnce, ARescanAndItsCardPassListEachSongFolderOnce)
{
    ModelHarness harness{"library-reads-once"};
    harness.start();
    const selvy::Environment environment = selvy::environmentFor(harness.userLibrary(), &harness.settings());
    const fs::path root = harness.root() / "Songs";

    // Songs as the system builds them: set, current card beside it, project info and stems.
    std::vector<fs::path> folders;
    // A title must hold no space, because the checks below rebuild each set's file name from the
    // part of the folder name before the first space.
    for (const std::string title : {"Alpha", "Beta", "Gamma"}) {
        const fs::path folder = root / (title + " | | 120 BPM | 4:4");
        const fs::path set = folder / (title + ".als");
        // These bytes do not parse as a set, so what the test later reads about the song has to
        // come from its card.
        writeFileBytes(set, "not a set");
        // Dating the set an hour back makes the card written below the newer of the two files.
        fs::last_write_time(set, fs::file_time_type::clock::now() - std::chrono::hours(1));
        fs::create_directories(folder / "Ableton Project Info");
        writeFileBytes(folder / "_MultiTracks" / "Bass.wav", "x");
        selvy::songcard::SongCard card;
        card.version = selvy::songcard::SongCard::currentVersion;
        card.guide = "drumRack";
        ASSERT_TRUE(selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(card), set, environment));
        folders.push_back(folder);
    }

    // Services is moved into the model, so watching has to be turned off before the model is
    // built.
    SongLibraryModel::Services services = harness.libraryServices();
    services.watch = false;
    SongLibraryModel library(std::move(services));

    // The watch list holds a bare pointer into this string, so the string needs a name and must
    // outlive the recording.
    const std::string watched = root.string();
    const char* roots[] = {watched.c_str()};
    // Recording starts after the fixture's files are written and before the library gets its root,
    // so only the library's work is counted. Where calls cannot be recorded the test is skipped,
    // since zero calls would prove nothing.
    if (!kestrova::testing::GuiThreadFileCalls::startOnEveryThread(roots, 1)) GTEST_SKIP() << "file calls cannot be watched in this build";
    library.setLibraryRootPath(root.string());
    library.rescan();
    // All three must be false at once. Stopping between the scan and the pass would leave the
    // pass's listings out of the count.
    const bool done = waitUntil([&] { return !library.scanning() && !library.pass().refreshing() && !library.pass().refreshPending(); });
    // Recording stops before the wait's result is asserted, so it also ends when the wait timed
    // out.
    const int count = kestrova::testing::GuiThreadFileCalls::stop();
    ASSERT_TRUE(done);
    std::vector<std::string> calls;
    for (int i = 0; i < count; ++i) calls.push_back(kestrova::testing::GuiThreadFileCalls::call(i));

    ASSERT_EQ(library.songs().size(), 3u);
    for (const fs::path& folder : folders) {
        // For "Alpha | | 120 BPM | 4:4" the first space is at 5, which gives "Alpha" and so
        // Alpha.als.
        const fs::path set = folder / (folder.filename().string().substr(0, folder.filename().string().find(' ')) + ".als");
        const auto* facts = library.pass().facts(set);
        ASSERT_TRUE(facts) << set;
        EXPECT_TRUE(facts->cardCurrent) << set;
        // A second listing by the card pass would make this 2, and so would listing a folder
        // inside the song's.
        EXPECT_EQ(countWith(calls, "opendir " + folder.string()), 1u) << folder;
    }
    // No "opendir" is asked for here, so any recorded call on the stems folder fails the test, not
    // just a listing.
    EXPECT_EQ(countWith(calls, "MultiTracks"), 0u);
    EXPECT_EQ(countWith(calls, "Ableton Project Info"), 0u);
    EXPECT_EQ(library.setsParsed(), 0);
}

}  // namespace
}  // namespace kestrova
