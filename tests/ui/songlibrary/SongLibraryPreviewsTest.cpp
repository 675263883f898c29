// The Song Library as the app makes it: its map's waveform from the audio a song's set plays, the
// preview warm-up of a song opened for editing over the song's own stems, and the click check
// against the click sounds chosen now; the app reads the maps through its one peak cache, the one
// its editors' tabs get.
#include "SelvyUI/WaveformPeaks.h"
#include "shell/views/AppShell.h"
#include "songlibrary/views/LibraryDetailPage.h"
#include "songlibrary/views/SongLibraryPreviews.h"
#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "cuelibrary/ClickSoundsService.h"
#include "converter/JobListService.h"
#include "model/ModelHarness.h"
#include "model/ModelTestSupport.h"
#include "songlibrary/SongLibraryModel.h"
#include "packs/ClickLibrary.h"
#include "packs/HostEnvironment.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "preview/MixCache.h"
#include "support/PackTestFiles.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using testing::waitUntil;

/// One audio track of a set playing `file` (by its full path).
std::string audioTrack(const std::string& name, const fs::path& file)
{
    // The path goes in whole as Path while RelativePath stays empty, so the set finds its stem by
    // the full path alone. Name and path are joined in as they are, without XML escaping, so keep
    // characters such as & and quotes out of them.
    return "<AudioTrack Id=\"1\"><Name><EffectiveName Value=\"" + name +
           "\"/></Name><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events><AudioClip Id=\"1\"><SampleRef><FileRef>"
           "<RelativePathType Value=\"1\"/><RelativePath Value=\"\"/><Path Value=\"" +
           file.string() + "\"/></FileRef></SampleRef></AudioClip></Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
}

/// A built song's folder: its stems in "_MultiTracks" and a set whose tracks play them.
fs::path writeSong(const fs::path& folder, const std::vector<std::pair<std::string, long>>& stems)
{
    // Each stem is a pair of name and length in frames. The name serves both as the file name and
    // as the track's name, which is how a test makes a click or guide stem.
    std::string tracks;
    for (const auto& [name, frames] : stems) {
        const fs::path file = folder / "_MultiTracks" / (name + ".wav");
        selvy::test::writeTone(file, frames);
        tracks += audioTrack(name, file);
    }
    // The set takes its folder's name: a folder "Played" holds "Played.als".
    const fs::path set = folder / (folder.filename().string() + ".als");
    selvy::ALSDocument::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>", "song").write(set);
    return set;
}

// Covers the two outcomes of songMapPeaks: one list of peaks for the whole set, or nullopt, which
// callers must tell apart from a list of silence.
TEST(SongMapPeaks, ThePeaksOfTheStemsTheSetPlaysOrNoneWithoutAny)
{
    selvy::test::TempDir dir;
    selvy::InMemoryDefaults defaults;
    selvy::ui::WaveformPeaks peaks(std::nullopt);

    // The stems differ in length, one being half the other, and still give a single list of 1400
    // values rather than one list a stem.
    const fs::path played = writeSong(dir / "Played", {{"Bass", 44100}, {"Keys", 22050}});
    const auto map = songMapPeaks(peaks, played, defaults);
    ASSERT_TRUE(map.has_value());
    ASSERT_EQ(map->size(), 1400u);
    // A list of the right size could still be all zeros; a peak above 0.4 shows that the written
    // tones were really read.
    EXPECT_GT(*std::max_element(map->begin(), map->end()), 0.4f);

    // Guide and click stems are no part of the song's sound.
    EXPECT_EQ(songMapPeaks(peaks, writeSong(dir / "Only Click", {{"Click", 4410}, {"Guide", 4410}}), defaults), std::nullopt);
    EXPECT_EQ(songMapPeaks(peaks, dir / "Missing" / "Missing.als", defaults), std::nullopt);
    // Unlike the missing set above, this file exists but cannot be parsed; that too must end in
    // nullopt and not in an exception.
    selvy::test::writeBytes(dir / "Broken" / "Broken.als", "not a set");
    EXPECT_EQ(songMapPeaks(peaks, dir / "Broken" / "Broken.als", defaults), std::nullopt);
}

/// The app's Song Library (the converter model's) with the previews connected as the app does.
class AppSongLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The harness starts first because library() reaches through its model.
        harness.start();
        // With one thread the renders run one after another, so rendered lists them in the order
        // they ran.
        renders.setMaxThreadCount(1);
        // Stands in for the real mixdown: it notes which stems were asked for, writes a small file
        // where the mix belongs and reports success. It runs away from the test's thread, so
        // rendered is touched only under the lock.
        const auto record = [this](const std::vector<fs::path>& stems, const fs::path& destination) {
            std::lock_guard lock(renderedMutex);
            rendered.push_back(stems);
            selvy::test::writeBytes(destination, "mix");
            return true;
        };
        SongLibraryPreviewServices services;
        services.peaks = std::make_shared<selvy::ui::WaveformPeaks>(std::nullopt);
        services.mixCache = std::make_shared<preview::MixCache>(harness.root() / "Support", preview::statFileStamp, record);
        services.defaults = &harness.settings();
        services.renders = &renders;
        // The services are connected before the library gets its folder, so they are in place by
        // the time a song is listed.
        connectSongLibraryPreviews(library(), std::move(services));
        library().setLibraryRootPath((harness.root() / "Songs").string());
    }
    void TearDown() override
    {
        // The wait must come here and not be left to the pool's destructor. Members are destroyed
        // in reverse order, so rendered and its mutex would be gone before the pool, while a late
        // render could still be writing to them.
        harness.stop();
        renders.waitForDone();
    }

    SongLibraryModel& library() { return harness.model().songLibrary(); }
    void listSongs()
    {
        // Write the songs before calling this: the wait also asks for a list that is not empty, so
        // over an empty library it runs out and fails.
        library().rescan();
        ASSERT_TRUE(waitUntil([&] { return !library().songs().empty() && !library().scanning() && !library().pass().refreshing(); }));
    }

    // Declared first and so destroyed last, because the preview services keep a pointer to its
    // settings.
    testing::ModelHarness harness{"song-library-previews"};
    QThreadPool renders;
    std::mutex renderedMutex;
    std::vector<std::vector<fs::path>> rendered;
};

TEST_F(AppSongLibrary, TheSelectedSongsMapShowsItsWaveform)
{
    const fs::path set = writeSong(harness.root() / "Songs" / "Alpha | | 120 BPM | 4:4", {{"Bass", 44100}});
    listSongs();
    LibraryDetailPage page(library(), {});
    page.resize(900, 700);
    page.show();
    // There is no song list here to pass a click on, so the test does both halves itself: it
    // selects the song in the model and shows it on the page.
    library().selection().select(set);
    page.showSong(set);
    ASSERT_TRUE(waitUntil([&] { return library().selection().mapPeaks(set) != nullptr; }));
    EXPECT_EQ(library().selection().mapPeaks(set)->size(), 1400u);
    // The peaks reaching the model does not mean the page has taken them in, so the page's own
    // reading is waited for before the two are compared.
    ASSERT_TRUE(waitUntil([&] { return !page.isReading(); }));
    EXPECT_EQ(page.map()->content().peaks, *library().selection().mapPeaks(set));
}

TEST_F(AppSongLibrary, OpeningASongWarmsThePreviewOfItsOwnStems)
{
    const fs::path folder = harness.root() / "Songs" / "Alpha | | 120 BPM | 4:4";
    const fs::path set = writeSong(folder, {{"Bass", 4410}, {"Click", 4410}});
    // A sound file beside the song, in "MultiTracks" without the underscore, that no track plays.
    // Warming by folder contents instead of by the set's tracks would pick it up.
    selvy::test::writeTone(folder / "MultiTracks" / "Stray.wav", 4410);
    listSongs();
    library().editing().openInSongEditor(set);
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(renderedMutex);
        return !rendered.empty();
    }));
    // Held to the end of the test, since a render could still add to the list while it is being
    // read.
    std::lock_guard lock(renderedMutex);
    EXPECT_EQ(rendered[0], std::vector<fs::path>{folder / "_MultiTracks" / "Bass.wav"}) << "the click is no part of the preview";
}

TEST_F(AppSongLibrary, TheClickCheckComparesTheSongWithTheClickSoundsChosenNow)
{
    const fs::path samples = selvy::GuidePack::clickSamplesFolderURL(harness.userLibrary());
    // The contents are no real audio; the check needs only that the files are there under these
    // names.
    for (const char* file : {"Wood/Wood Accent.wav", "Wood/Wood Quarter.wav", "Wood/Wood Eighth.wav"}) selvy::test::writeBytes(samples / file, "x");
    harness.model().clickSounds().setClickPadFamilies({{"ACCENT", "Wood"}, {"QUARTER", "Wood"}, {"EIGHTH", "Wood"}, {"SIXTEENTH", "Wood"}});

    const fs::path set = writeSong(harness.root() / "Songs" / "Alpha | | 120 BPM | 4:4", {{"Bass", 4410}});
    selvy::songcard::SongCard card;
    card.version = selvy::songcard::SongCard::currentVersion;
    card.liveMajor = 12;
    // Wood has no sixteenth, so that pad is not compared.
    card.clickPads = {{"ACCENT", "wood accent"}, {"QUARTER", "Classic Quarter"}, {"EIGHTH", "Classic Eighth"}, {"SIXTEENTH", "Classic Sixteenth"}};
    ASSERT_TRUE(selvy::songcard::writeSongCard(*selvy::songcard::encodeSongCard(card), set,
                                               selvy::environmentFor(harness.userLibrary(), &harness.settings())));
    listSongs();
    LibraryDetailPage page(library(), {});
    page.show();
    library().selection().select(set);
    page.showSong(set);
    ASSERT_TRUE(waitUntil([&] { return library().selection().inspection(set) && !page.isReading(); }));
    // ACCENT agrees although the card writes "wood accent" in lower case. QUARTER and EIGHTH name
    // Classic sounds while Wood is chosen, so both are off. They come back in alphabetical order,
    // not in the card's order.
    EXPECT_EQ(library().selection().inspection(set)->clickOffPads, (std::vector<std::string>{"EIGHTH", "QUARTER"}));
    EXPECT_EQ(page.clickStatus()->text(), "2 pads differ");

    // Choosing the sounds the song plays turns the check around without selecting it again.
    for (const char* file : {"Classic/Classic Quarter.wav", "Classic/Classic Eighth.wav"}) selvy::test::writeBytes(samples / file, "x");
    // The Classic files are written before this choice, so the check it sets off finds them.
    // SIXTEENTH has no family now, so the card's "Classic Sixteenth" still does not count as a
    // difference.
    harness.model().clickSounds().setClickPadFamilies({{"ACCENT", "Wood"}, {"QUARTER", "Classic"}, {"EIGHTH", "Classic"}});
    // The inspection can be null while it is read again, so it is tested before it is looked into.
    ASSERT_TRUE(waitUntil([&] { return library().selection().inspection(set) && library().selection().inspection(set)->clickOffPads.empty(); }));
    EXPECT_EQ(page.clickStatus()->text(), "Matches selection");
}

TEST(AppPeakCache, TheSongMapsAndTheEditorsTabsReadTheAppsOneCache)
{
    testing::ModelHarness harness{"app-peak-cache"};
    harness.start();
    {
        // The shell works on the harness's model and settings, so this block ends its life before
        // the harness is stopped.
        AppShell shell(harness.model(), harness.settings(), harness.root() / "support");
        // Compares the caches' identity: two separate caches set up alike would not pass.
        EXPECT_EQ(shell.songEditorHooks().peaks, shell.sharedPeaks()) << "the editor's tabs get the app's cache";
        const fs::path set = writeSong(harness.root() / "Songs" / "Alpha | | 120 BPM | 4:4", {{"Bass", 44100}});
        SongLibraryModel& library = harness.model().songLibrary();
        library.setLibraryRootPath((harness.root() / "Songs").string());
        library.rescan();
        ASSERT_TRUE(waitUntil([&] { return !library.songs().empty() && !library.scanning() && !library.pass().refreshing(); }));
        library.selection().select(set);
        // No detail page is open here to ask for the song's data, so the test asks for it.
        library.selection().refreshInspection(set);
        ASSERT_TRUE(waitUntil([&] { return library.selection().mapPeaks(set) != nullptr; }));
        // The song map was read through the app's cache, and kept in the preview player's folder.
        EXPECT_EQ(shell.peaks().fileReads(), 1);
        const fs::path folder = harness.root() / "support" / "Kestrova12" / "Waveforms";
        ASSERT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::is_empty(folder));
        // Lets running background work finish while the shell and its cache still exist.
        harness.model().backgroundWork().waitForDone();
    }
    harness.stop();
}

}  // namespace

}  // namespace kestrova
