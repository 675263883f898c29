// The Song Library screen over a library of 2,000 songs whose cards are current, as a user
// meets it: the list comes up, a search narrows it, a song is selected and its page shows, and
// another app changes the shared sound library meanwhile. The scan, the pass over the cards,
// the watcher's start, the song's reads and the sound library's re-read all stay off the
// window's thread (how long its event loop stood still is the benchmarks' figure).
#include <QMessageBox>  // before the view's header, which holds a pointer to one

#include "ui/GuiThreadFileCallsCheck.h"
#include "ui/LoopWatch.h"
#include "songlibrary/views/LibraryDetailPage.h"
#include "songlibrary/views/LibrarySongList.h"
#include "songlibrary/views/SongLibraryView.h"
#include "model/ModelHarness.h"
#include "songlibrary/SongLibraryModel.h"
#include "cuelibrary/ClickSoundsService.h"
#include "cuelibrary/SoundLibraryService.h"
#include "packs/HostEnvironment.h"
#include "packs/SoundLibrary.h"
#include "packs/SoundLibraryWatcher.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::LoopWatch;
using testing::waitUntil;

constexpr int kSongs = 2000;

/// A current card as a built song carries it: four sections, a guide, click pads, map lanes.
selvy::songcard::SongCard songCard(int index)
{
    selvy::songcard::SongCard card;
    card.version = selvy::songcard::SongCard::currentVersion;
    card.liveMajor = 12;
    card.guide = index % 3 == 0 ? "ableSetCues" : "drumRack";
    card.click = "drumRack";
    card.sections = {{0, "INTRO"}, {16, "VERSE 1"}, {48, "CHORUS"}, {80, "BRIDGE"}};
    card.cues = card.sections;
    card.clickPads = {{"ACCENT", "accent"}, {"QUARTER", "quarter"}};
    card.mapLanes = {{"+GUIDE", false, {{0, "INTRO", 4}, {16, "VERSE 1", 4}, {48, "CHORUS", 4}, {80, "BRIDGE", 4}}}};
    card.mapMeter = {{0, "4/4"}};
    return card;
}

TEST(SongLibraryLargeFlow, TwoThousandSongsListFilterAndSelectWithNoFileWorkOnTheWindowsThread)
{
    testing::ModelHarness harness{"library-large"};
    // The watcher too: its start walks every folder of the library.
    harness.watch(true);
    harness.queueSaves(true);
    const fs::path root = harness.root() / "Songs";
    const selvy::Environment environment = selvy::environmentFor(harness.userLibrary(), &harness.settings());
    fs::path chosen;
    for (int i = 0; i < kSongs; ++i) {
        const std::string title = "Song " + std::to_string(i);
        const fs::path set = root / (title + " | Band | Gmaj | 72 BPM | 4:4") / (title + ".als");
        fs::create_directories(set.parent_path());
        std::ofstream(set) << "x";
        ASSERT_TRUE(selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(songCard(i)), set, environment));
        if (i == 1234) chosen = set;
    }
    // Started over the written library, as the app starts over a library it finds.
    ConverterModel& model = harness.start();
    SongLibraryModel& library = model.songLibrary();
    library.setLibraryRootPath(root.string());

    SongLibraryView view(library, {});
    view.resize(1100, 720);
    const std::string watched = harness.root().string();
    const char* roots[] = {watched.c_str()};
    const bool watching = testing::GuiThreadFileCalls::start(roots, 1);
    std::optional<LoopWatch> loop(std::in_place);

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(waitUntil([&] { return !library.scanning() && !library.pass().refreshing() && !library.pass().refreshPending(); }));
    loop->mark("listed");
    EXPECT_EQ(view.rows()->rowCount(), kSongs);
    EXPECT_EQ(library.setsParsed(), 0);
    ASSERT_NE(library.pass().facts(chosen), nullptr);
    EXPECT_TRUE(library.pass().facts(chosen)->cardCurrent);

    QTest::keyClicks(view.searchField(), "Song 1234");
    loop->mark("searched");
    ASSERT_EQ(view.rows()->rowCount(), 1);
    EXPECT_EQ(view.rows()->shownRow(0).set, chosen);

    QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, view.list()->visualRect(view.rows()->index(0)).center());
    ASSERT_TRUE(waitUntil([&] { return library.selection().inspection(chosen) && library.selection().mapData(chosen) && !view.detail()->isReading(); }));
    loop->mark("selected");
    EXPECT_EQ(library.selection().selectedSet(), chosen);
    EXPECT_EQ(view.detail()->shownSet(), chosen);
    EXPECT_EQ(library.selection().inspection(chosen)->sections.size(), 4u);
    EXPECT_EQ(library.setsParsed(), 0);

    // Another app changes the click sounds in the shared sound-library file. The file is read
    // on the file queue, the new choice taken in, and the shown song's click check read again
    // off this thread; the family folders are read there too.
    const std::map<std::string, std::string> families{{"ACCENT", "Wood"}, {"QUARTER", "Wood"}};
    ASSERT_TRUE(model.soundLibrary().hasSoundWatcher());
    const int64_t filesRead = model.soundLibrary().soundWatcher()->filesRead();
    std::thread([&] {
        selvy::SoundLibrary shared = selvy::SoundLibrary::load(harness.userLibrary());
        shared.clickPadFamilies = families;
        selvy::SoundLibrary::save(shared, harness.userLibrary());
    }).join();
    ASSERT_TRUE(waitUntil([&] { return model.clickSounds().clickPadFamilies() == families; }));
    ASSERT_TRUE(waitUntil([&] { return library.selection().inspection(chosen) && !view.detail()->isReading(); }));
    loop->mark("sounds re-read");
    EXPECT_GT(model.soundLibrary().soundWatcher()->filesRead(), filesRead);
    EXPECT_EQ(view.detail()->shownSet(), chosen);
    EXPECT_EQ(library.setsParsed(), 0);
    QTest::qWait(50);

    loop.reset();
    if (watching) testing::expectNoGuiThreadFileCalls();
    view.hide();
}

}  // namespace
}  // namespace kestrova
