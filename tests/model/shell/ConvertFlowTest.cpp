// Adding source folders, unzipping downloads and converting them, through the model as the
// main window drives it.
#include "fixtures/ArchiveFixture.h"
#include "fixtures/DownloadFixture.h"
#include "cuelibrary/SpeechModel.h"
#include "foundation/HandedOver.h"
#include "library/LibraryConverter.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetClips.h"
#include "liveset/SetTracks.h"
#include "sections/SectionsTimeline.h"
#include "sections/lanes/SectionsLoopGuide.h"
#include "model/ModelHarness.h"
#include "songcard/SongCardFile.h"
#include "support/PackTestFiles.h"
#include "support/StoredTimeValues.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace kestrova {

namespace fs = std::filesystem;
using testing::ModelHarness;
using testing::waitUntil;

namespace {

// Drives a model over a scratch folder: a test writes downloads, adds them, waits for the scan,
// converts, and then reads the job list, the status line and the files on disk. Scans and builds
// end later than the calls that start them, so the helpers wait before a test looks at the
// results.
class ConvertFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(downloads);
        startModel();
    }

    // Runs from SetUp, and again in a test that needs a later session over the same folders. The
    // destination is set each time, so both sessions build into the same library.
    void startModel()
    {
        ConverterServices services;
        // Records each path the model asks to show instead of opening anything, so tests can count
        // the requests and compare the paths.
        services.reveal = [this](const fs::path& file) { revealed.push_back(file); };
        harness.start(std::move(services));
        model().settings().setDestination(library);
    }

    ConverterModel& model() { return harness.model(); }

    /// Adds the folder and waits until its scan, and every set's meter read, has ended.
    void addAndWait(const fs::path& folder)
    {
        model().sources().addSourceFolder(folder);
        // A timed-out assert ends only this helper, not the test that called it. The scan is
        // waited for before the loads because an empty list passes the second wait at once, which
        // is right only when the scan has already added what it found.
        ASSERT_TRUE(waitUntil([&] { return !model().sources().scanningInput(); }));
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(model().jobs().list().begin(), model().jobs().list().end(), [](const ConvertJob& job) { return job.loaded; });
        }));
    }

    // With no set given, the whole list is offered to the run. The wait relies on converting()
    // being true by the time convert returns; a run that began later would let it end at once.
    void convertAndWait(const std::optional<std::set<selvy::Uuid>>& only = std::nullopt)
    {
        model().convertRun().convert(only);
        ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }));
    }

    // The reference points into the model's own list, so callers take the id from it and look the
    // job up again after the list has changed. A missing title throws, which fails the test with
    // the title in the message.
    const ConvertJob& jobTitled(const std::string& title)
    {
        const auto found = std::find_if(model().jobs().list().begin(), model().jobs().list().end(),
                                        [&](const ConvertJob& job) { return job.meta.title == title; });
        if (found == model().jobs().list().end()) throw std::runtime_error("no job titled " + title);
        return *found;
    }

    /// A download whose name carries F#m and 72 bpm but no meter; its set is in 6/8 and has a
    /// "Count Off" locator.
    selvy::fixtures::Download writeSongDownload(const fs::path& parent, const std::string& name = "Night Song - Test Band - F#m - 72 BPM")
    {
        selvy::fixtures::DownloadSpec spec;
        spec.folderName = name;
        spec.meterEvents = {{-63072000, 302}};
        // The locators are out of beat order and one has a blank name: the job is expected to list
        // them by beat, 0 then 4, and to leave out the blank one at 6.
        spec.locators = {{4, "verse"}, {0, "Count Off"}, {6, "   "}};
        spec.stems = {{"Click.wav", selvy::fixtures::FixtureStem::Sound::clicks, 0},
                      {"Guide.wav", selvy::fixtures::FixtureStem::Sound::silence, 0},
                      {"Drums.wav", selvy::fixtures::FixtureStem::Sound::tone, 110},
                      {"Bass.wav", selvy::fixtures::FixtureStem::Sound::tone, 55}};
        spec.seconds = 2;
        return selvy::fixtures::writeDownload(parent, spec);
    }

    // Members are built in the order they are declared, and both paths ask the harness for its
    // root, so the harness has to stay ahead of them.
    ModelHarness harness{"convert"};
    fs::path downloads = harness.root() / "Downloads";
    fs::path library = harness.root() / "Library";
    std::vector<fs::path> revealed;
};

}  // namespace

// A run listens to a guide's speech with a speech engine, the built-in recognizer being the one
// a musician who chose nothing gets.
TEST_F(ConvertFlow, ARunListensToTheGuidesSpeechWithASpeechEngineTheBuiltInOneByDefault)
{
    EXPECT_TRUE(model().convertRun().takeSnapshot({}).speechCues) << "nothing stored";
    // The older value "off" counts as an engine without speech, just like "audio" and "sections",
    // so a store that still holds it does not turn listening on.
    const std::pair<const char*, bool> cases[] = {
        {"apple", true}, {"whisper", true}, {"audio", false}, {"sections", false}, {"off", false}};
    for (const auto& [engine, speech] : cases) {
        harness.settings().set(asrEngineKey, std::string(engine));
        EXPECT_EQ(model().convertRun().takeSnapshot({}).speechCues, speech) << engine;
    }
}

TEST_F(ConvertFlow, ADownloadBecomesAJobNamedFromItsFolderWithItsSetsMeterAndLocators)
{
    const auto download = writeSongDownload(downloads);
    addAndWait(downloads);

    ASSERT_EQ(model().jobs().list().size(), 1u);
    const ConvertJob& job = model().jobs().list().front();
    EXPECT_EQ(job.meta.title, "Night Song");
    EXPECT_EQ(job.meta.artist, "") << "the user sets the artist";
    EXPECT_EQ(job.meta.key, "Gbmin");
    EXPECT_EQ(job.meta.bpm, 72);
    EXPECT_EQ(job.meta.timeSig, "6:8") << "read from the set, as the name gives no meter";
    // Sorted by beat and upper-cased, with Count Off turned into COUNT-IN and the blank locator
    // gone. Names and beats are parallel lists, so an entry dropped from one has to go from the
    // other as well.
    EXPECT_EQ(job.sectionNames, (std::vector<std::string>{"COUNT-IN", "VERSE"}));
    EXPECT_EQ(job.sectionBeats, (std::vector<double>{0, 4}));
    EXPECT_EQ(job.sourceFolder, download.folder);
    EXPECT_EQ(job.alsURL, download.set);
    EXPECT_TRUE(job.noShift.count("Drums"));
    EXPECT_FALSE(job.noShift.count("Bass"));
    EXPECT_EQ(model().jobs().status(), "Found 1 song in \u201cDownloads\u201d: set the artist for each, then Convert.");
    EXPECT_EQ(model().sourceFolders().scannedFolders(), std::vector<fs::path>{downloads});

    addAndWait(downloads);
    EXPECT_EQ(model().jobs().list().size(), 1u) << "the same download found again adds nothing";
    EXPECT_EQ(model().sourceFolders().scannedFolders().size(), 1u);
}

TEST_F(ConvertFlow, EmptyAndSetOnlyFoldersSayWhatTheyHold)
{
    fs::create_directories(downloads / "Empty");
    addAndWait(downloads / "Empty");
    EXPECT_EQ(model().jobs().status(), "No MultiTracks downloads found in \u201cEmpty\u201d.");
    // The file holds a single letter and is no readable set, so this wording is chosen because an
    // .als file is there, not from what it contains.
    testing::writeFileBytes(downloads / "Sets/Misc/thing.als", "x");
    addAndWait(downloads / "Sets");
    EXPECT_EQ(model().jobs().status(), "Found Ableton sets but no MultiTracks stems in \u201cSets\u201d: expected a "
                                "\u201cMultiTracks\u201d folder next to \u201cMultiTrack.als\u201d.");
    EXPECT_TRUE(model().jobs().list().empty());
    EXPECT_TRUE(model().sourceFolders().scannedFolders().empty());
}

TEST_F(ConvertFlow, StemFoldersBecomeManualJobs)
{
    // The job is named after the folder that holds the stems, Solo, not after the folder that was
    // added.
    selvy::test::writeTone(downloads / "One/Solo/Bass.wav");
    addAndWait(downloads / "One");
    ASSERT_EQ(model().jobs().list().size(), 1u);
    EXPECT_TRUE(model().jobs().list().front().isManual);
    EXPECT_EQ(model().jobs().status(), "Added \u201cSolo\u201d: set the tempo, key, and sections in the Song Editor, then Convert.");
    EXPECT_EQ(model().jobs().openEditorForJobID(), model().jobs().list().front().id);

    for (const char* name : {"A", "B", "C"}) selvy::test::writeTone(downloads / "Three" / name / "Keys.wav");
    addAndWait(downloads / "Three");
    EXPECT_EQ(model().jobs().list().size(), 4u);
    EXPECT_EQ(model().jobs().status(), "Added 3 new songs from \u201cThree\u201d: open each one's Song Editor to set it up.");
    EXPECT_TRUE(model().sourceFolders().scannedFolders().empty()) << "folders of plain stems are not remembered";

    model().sources().addStemFolder(downloads / "Three" / "B", false);
    EXPECT_EQ(model().jobs().status(), "\u201cB\u201d is already in the list.");
}

TEST_F(ConvertFlow, ADraftIsResumedOnlyWhenItBelongsToItsFolder)
{
    const fs::path own = downloads / "Own";
    const fs::path copied = downloads / "Copied";
    selvy::test::writeTone(own / "Bass.wav");
    selvy::test::writeTone(copied / "Bass.wav");

    ConvertJob draft;
    draft.sourceFolder = own;
    // For a manual job both paths name the stem folder itself, as there is no set to point at.
    draft.alsURL = own;
    draft.isManual = true;
    draft.loaded = true;
    draft.meta = Meta{"Edited Title", "", "", 90, "3:4"};
    testing::writeFileBytes(own / ".kestrova-draft.json", draft.draftBytes());
    // The same draft inside another folder points outside it: it is not that folder's draft.
    draft.copyFolder = harness.root() / "elsewhere";
    testing::writeFileBytes(copied / ".kestrova-draft.json", draft.draftBytes());

    model().sources().addStemFolder(own, false);
    EXPECT_EQ(model().jobs().status(), "Resumed your in-progress edits for \u201cEdited Title\u201d.");
    EXPECT_EQ(model().jobs().editedJobIDs().size(), 1u);

    model().sources().addStemFolder(copied, false);
    EXPECT_EQ(model().jobs().status(), "Added \u201cCopied\u201d: set the tempo, key, and sections in the Song Editor, then Convert.");
    // Still one: the refused draft gives the new job neither its title nor an edited mark, and the
    // job starts from the folder's name.
    EXPECT_EQ(model().jobs().editedJobIDs().size(), 1u);

    // A draft that cannot be parsed is passed over, and the folder is added as if it had none.
    testing::writeFileBytes(downloads / "Damaged/.kestrova-draft.json", "{ not json");
    selvy::test::writeTone(downloads / "Damaged/Bass.wav");
    model().sources().addStemFolder(downloads / "Damaged", false);
    EXPECT_EQ(model().jobs().list().back().meta.title, "Damaged");
}

TEST_F(ConvertFlow, ZippedDownloadsAreOfferedAndUnzippedIntoTheirFolders)
{
    // The song is written outside the added folder, so the scan can meet it only as a zip.
    const auto download = writeSongDownload(harness.root() / "staging", "Zipped Song - Band - C - 100 BPM");
    selvy::fixtures::zipFolder(downloads / "Zipped Song.zip", download.folder);
    // Photos.zip holds nothing that looks like a download and is not offered. Evil.zip is offered
    // because of its MultiTrack.als entry, but its second entry points above the folder being
    // filled, so its extraction fails. That leaves two zips in the prompt.
    selvy::test::writeRawZip(downloads / "Photos.zip", {{"a.jpg", "x"}});
    selvy::test::writeRawZip(downloads / "Evil.zip", {{"Evil/MultiTrack.als", "x"}, {"../escape.txt", "x"}});

    addAndWait(downloads);
    EXPECT_EQ(model().jobs().status(), "2 MultiTracks downloads are still zipped in \u201cDownloads\u201d.");
    ASSERT_TRUE(model().sources().zipPrompt().has_value());
    EXPECT_EQ(model().sources().zipPrompt()->zips.size(), 2u);
    EXPECT_EQ(model().sources().zipPrompt()->bytes,
              static_cast<int64_t>(fs::file_size(downloads / "Zipped Song.zip") + fs::file_size(downloads / "Evil.zip")));

    // False keeps the zips after unzipping; true asks for those that gave a song to go to the
    // Trash. The prompt is cleared by the call itself, before the unzipping has to be waited for.
    model().sources().resolveZipPrompt(false);
    EXPECT_FALSE(model().sources().zipPrompt().has_value());
    // The end of the scan alone does not say that the song has arrived and its set has been read,
    // so both are part of the wait. The emptiness check has to come before front().
    ASSERT_TRUE(waitUntil([&] { return !model().sources().scanningInput() && !model().jobs().list().empty() && model().jobs().list().front().loaded; }));
    EXPECT_EQ(model().jobs().list().size(), 1u);
    EXPECT_EQ(model().jobs().list().front().meta.title, "Zipped Song");
    const std::string status = model().jobs().status();
    // Only the opening is compared word for word. The rest carries the reason for the failure, in
    // which the zip's name and the refused entry are looked for.
    EXPECT_TRUE(status.starts_with("Found 1 song in \u201cDownloads\u201d: set the artist for each, then Convert. 1 zip didn't "
                                   "unzip into a song and was left alone."))
        << status;
    EXPECT_NE(status.find("Evil.zip"), std::string::npos) << status;
    EXPECT_NE(status.find("../escape.txt"), std::string::npos) << status;
    EXPECT_FALSE(fs::exists(harness.root() / "escape.txt"));
    EXPECT_FALSE(fs::exists(downloads / "Evil")) << "the failed extraction's own folder is removed";
    EXPECT_TRUE(fs::exists(downloads / "Zipped Song.zip")) << "the plain answer keeps every zip";

    // The unpacked song now lies beside its zip, which is therefore no longer offered. The failed
    // zip left no folder, so it is still waiting.
    addAndWait(downloads);
    ASSERT_TRUE(model().sources().zipPrompt().has_value()) << "only the zip that failed is offered again";
    EXPECT_EQ(model().sources().zipPrompt()->zips.size(), 1u);
    EXPECT_EQ(model().jobs().list().size(), 1u);
}

TEST_F(ConvertFlow, AZipUnzippedBesideASongCountsBothSongsOfTheFolder)
{
    writeSongDownload(downloads);
    const auto zipped = writeSongDownload(harness.root() / "staging", "Zipped Song - Band - C - 100 BPM");
    selvy::fixtures::zipFolder(downloads / "Zipped Song.zip", zipped.folder);
    addAndWait(downloads);
    EXPECT_EQ(model().jobs().status(), "Found 1 song in \u201cDownloads\u201d: set the artist for each, then Convert.");
    ASSERT_TRUE(model().sources().zipPrompt().has_value());

    model().sources().resolveZipPrompt(false);
    ASSERT_TRUE(waitUntil([&] { return !model().sources().scanningInput() && model().jobs().list().size() == 2; }));
    // The second job can be listed before the closing status is written, so the wording has a wait
    // of its own.
    ASSERT_TRUE(waitUntil([&] { return model().jobs().status().starts_with("Found"); }));
    // The count covers the whole folder, the earlier song plus the unzipped one, rather than the
    // one new job.
    EXPECT_EQ(model().jobs().status(), "Found 2 songs in \u201cDownloads\u201d: set the artist for each, then Convert.");
    EXPECT_EQ(model().jobs().list().size(), 2u) << "the song listed before stays one job";
}

TEST_F(ConvertFlow, ZipsWithoutASongAreCountedAndTheirFoldersKept)
{
    // A MultiTracks folder in the zip is enough for it to be offered, but it holds no audio, so
    // unpacking it gives no song.
    selvy::test::writeRawZip(downloads / "A.zip", {{"MultiTracks/readme.txt", "x"}});
    selvy::test::writeRawZip(downloads / "B.zip", {{"MultiTracks/readme.txt", "x"}});
    addAndWait(downloads);
    // The Trash is asked for here, yet both zips are left alone, because neither gave a song. The
    // unpacked folder stays too, unlike that of an extraction that failed.
    model().sources().resolveZipPrompt(true);
    ASSERT_TRUE(waitUntil([&] { return !model().sources().scanningInput() && model().jobs().status().find("left alone") != std::string::npos; }));
    EXPECT_EQ(model().jobs().status(), "No MultiTracks downloads found in \u201cDownloads\u201d. 2 zips didn't unzip into a song and were left alone.");
    EXPECT_TRUE(fs::exists(downloads / "A"));
    EXPECT_TRUE(fs::exists(downloads / "A.zip")) << "only zips that gave a song go to the Trash";
}

TEST_F(ConvertFlow, ConvertBuildsEachSongReportsEachAndKeepsGoingAfterAFailure)
{
    const auto download = writeSongDownload(downloads);
    addAndWait(downloads);
    selvy::test::writeTone(harness.root() / "Loose/Untitled/Bass.wav");
    selvy::test::writeTone(harness.root() / "Loose/Broken/Bass.wav");
    model().sources().addStemFolder(harness.root() / "Loose/Untitled", false);
    model().sources().addStemFolder(harness.root() / "Loose/Broken", false);
    const selvy::Uuid songID = jobTitled("Night Song").id;
    const selvy::Uuid untitledID = jobTitled("Untitled").id;
    const selvy::Uuid brokenID = jobTitled("Broken").id;
    model().jobs().updateJob(untitledID, [](ConvertJob& job) { job.meta.title = " \t"; });
    model().drafts().saveDraft(songID);
    model().drafts().saveDraft(brokenID);
    // Drafts are written on the file queue. Waiting for it puts them on disk before the run, so
    // the later checks can tell a deleted draft from one that was not written yet.
    selvy::waitForDoneHandedOver(model().fileWork());
    ASSERT_TRUE(fs::exists(download.folder / ".kestrova-draft.json"));
    fs::remove(harness.root() / "Loose/Broken/Bass.wav");  // its stems are gone by the time it builds

    convertAndWait();
    const ConvertJob& song = *model().jobs().job(songID);
    EXPECT_EQ(song.status, ConvertJob::Status::done);
    Meta built = song.meta;
    EXPECT_EQ(song.detail, "\u2713 " + selvy::LibraryConverter::folderName(built));
    const fs::path songFolder = library / selvy::LibraryConverter::folderName(built);
    ASSERT_TRUE(fs::is_directory(songFolder)) << songFolder;
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed.front().parent_path(), songFolder);
    EXPECT_EQ(model().jobs().lastConverted(), revealed.front());
    selvy::Environment environment = model().buildEnvironment();
    const auto card = selvy::songcard::readSongCard(revealed.front(), environment);
    ASSERT_TRUE(card.has_value());
    // The card records the signature of the download's audio, by which the later session at the
    // end of this test recognises the folder as converted.
    EXPECT_EQ(card->sourceSig, selvy::songcard::sourceSignature(download.folder));
    EXPECT_FALSE(fs::exists(download.folder / ".kestrova-draft.json")) << "a built song's draft is deleted";

    EXPECT_EQ(model().jobs().job(untitledID)->status, ConvertJob::Status::failed);
    EXPECT_EQ(model().jobs().job(untitledID)->detail, "Needs a title: its folder and session are named from it.");
    EXPECT_EQ(model().jobs().job(brokenID)->status, ConvertJob::Status::failed);
    EXPECT_TRUE(model().jobs().job(brokenID)->detail.starts_with("\u26a0\ufe0f ")) << model().jobs().job(brokenID)->detail;
    EXPECT_TRUE(fs::exists(harness.root() / "Loose/Broken/.kestrova-draft.json")) << "a failed song keeps its draft";
    EXPECT_EQ(model().jobs().status(), "Finished: 1 done, 2 failed.");

    // Asked for by itself, an untitled song is refused before a run starts, so the status can be
    // read without waiting.
    model().convertRun().convert(std::set<selvy::Uuid>{untitledID});
    EXPECT_EQ(model().jobs().status(), "Give this song a title before converting.");
    // The job is copied into a new list first, because setJobs replaces the list the pointer looks
    // into. With only a built song left, convert has nothing to do and says so.
    std::vector<ConvertJob> left{*model().jobs().job(songID)};
    model().jobs().setJobs(left);
    model().convertRun().convert();
    EXPECT_EQ(model().jobs().status(), "All songs are already built: click a song\u2019s green check to rebuild it.");

    // A later session finds the download again: it is already in the library.
    startModel();
    addAndWait(downloads);
    ASSERT_EQ(model().jobs().list().size(), 1u);
    EXPECT_EQ(model().jobs().list().front().detail, "Already converted");
    EXPECT_EQ(model().jobs().list().front().status, ConvertJob::Status::done);
}

TEST_F(ConvertFlow, ADraftSaveStillQueuedWhenItsSongBuildsNeitherMarksItEditedNorLeavesItsDraft)
{
    const auto download = writeSongDownload(downloads);
    addAndWait(downloads);
    ASSERT_EQ(model().jobs().list().size(), 1u);
    const selvy::Uuid id = model().jobs().list().front().id;
    selvy::waitForDoneHandedOver(model().fileWork());
    // The file queue is held, so the editor's last save is still queued when its song has built.
    std::atomic<bool> held{true};
    // The task spins until held is cleared, which blocks the queue and keeps the draft save behind
    // it. It holds a reference to a local, so the flag has to be cleared before the test can
    // return.
    model().fileWork().start([&held] {
        while (held) QThread::msleep(2);
    });
    model().drafts().saveDraft(id);
    model().convertRun().convert();
    // The result is kept rather than asserted at once: a failed assert would return with held
    // still true, leaving the queue spinning on a variable that no longer exists.
    const bool ended = waitUntil([&] { return !model().convertRun().converting(); });
    held = false;
    ASSERT_TRUE(ended);
    ASSERT_EQ(model().jobs().job(id)->status, ConvertJob::Status::done) << model().jobs().job(id)->detail;
    // The queued save gets its turn now, and whatever it posts back to this thread is delivered by
    // processEvents. Without both steps the checks below could pass before a late report had
    // arrived.
    selvy::waitForDoneHandedOver(model().fileWork());
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().jobs().editedJobIDs().count(id)) << "a built song is not marked edited by a save made before it built";
    EXPECT_FALSE(fs::exists(download.folder / ".kestrova-draft.json")) << "nor does that save leave its draft";
    // Drafts have a second place besides the source folder, given by draftStoreURL, and nothing
    // may be left there either.
    EXPECT_FALSE(fs::exists(DraftService::draftStoreURL(download.folder)));
}

TEST_F(ConvertFlow, ASongTakenOffTheListDuringTheRunIsStillBuilt)
{
    for (const char* name : {"First", "Second"}) selvy::test::writeTone(downloads / "Stems" / name / "Bass.wav");
    addAndWait(downloads / "Stems");
    ASSERT_EQ(model().jobs().list().size(), 2u);
    model().convertRun().convert();
    // The list is cut to its first job while the run is under way: Second is still to be built but
    // no longer has a row.
    std::vector<ConvertJob> first{model().jobs().list().front()};
    model().jobs().setJobs(first);
    ASSERT_TRUE(waitUntil([&] { return !model().convertRun().converting(); }));
    EXPECT_EQ(model().jobs().list().front().status, ConvertJob::Status::done);
    // The run builds what it started with; only the song still listed is counted.
    EXPECT_EQ(model().jobs().status(), "\u2705 Converted 1 song.");
    // The folder name is worked out from what a new manual job starts with: no artist or key, 120
    // bpm and 4:4.
    const fs::path second = library / selvy::LibraryConverter::folderName(Meta{"Second", "", "", 120, "4:4"});
    EXPECT_TRUE(fs::is_directory(second));
    ASSERT_EQ(revealed.size(), 1u) << "the last song built is shown";
    EXPECT_TRUE(revealed.front().string().starts_with(second.string())) << revealed.front();
}

TEST_F(ConvertFlow, ACardRecordingTheDownloadsAudioOrNoSignatureMarksItConverted)
{
    const auto download = writeSongDownload(downloads);
    const std::string signature = selvy::songcard::sourceSignature(download.folder);
    ASSERT_FALSE(signature.empty());
    const auto cardWith = [](const std::string& sig) { return R"({"version":12,"sourceSig":")" + sig + R"("})"; };
    const fs::path card = download.folder / "Old" / "Song.selvycore.json";

    // Inside the download's own folder a card with an empty signature is enough, while one with a
    // different signature is not.
    testing::writeFileBytes(card, cardWith(""));
    EXPECT_TRUE(model().sources().isAlreadyConverted(download.folder, download.set)) << "a card of an earlier version, without a signature";
    testing::writeFileBytes(card, cardWith("123abc"));
    EXPECT_FALSE(model().sources().isAlreadyConverted(download.folder, download.set));
    testing::writeFileBytes(card, cardWith(signature));
    EXPECT_TRUE(model().sources().isAlreadyConverted(download.folder, download.set));
    fs::create_directories(download.folder / "a" / "b");
    // The card's folder moves from one level below the download to three, out of reach. It stays
    // there for the checks below, so only a library card can turn them true.
    fs::rename(download.folder / "Old", download.folder / "a" / "b" / "Old");
    EXPECT_FALSE(model().sources().isAlreadyConverted(download.folder, download.set)) << "cards are looked for two levels down only";

    // In the song library, a card marks the download converted only when it records its audio.
    const std::string source = download.set.parent_path().filename().string();
    const fs::path built = library / "Night Song - Test Band | Gbmin | 72 BPM | 4:4" / "Night Song.selvycore.json";
    testing::writeFileBytes(built, R"({"version":12,"source":")" + source + R"(","sourceSig":""})");
    EXPECT_FALSE(model().sources().isAlreadyConverted(download.folder, download.set)) << "a library card without a signature";
    testing::writeFileBytes(built, R"({"version":12,"source":")" + source + R"(","sourceSig":")" + signature + R"("})");
    EXPECT_TRUE(model().sources().isAlreadyConverted(download.folder, download.set));
}

TEST_F(ConvertFlow, TheJobsOwnChoicesReachTheBuiltSetAndItsCard)
{
    const fs::path stems = downloads / "Stems" / "Evening";
    selvy::test::writeTone(stems / "Bass.wav");
    selvy::test::writeTone(stems / "Keys.wav");
    model().sources().addStemFolder(stems, false);
    const selvy::Uuid id = model().jobs().list().back().id;
    // The choices are set on the job itself, and the run has to carry them into the set and its
    // card. Section names and beats are parallel lists, one beat to each name.
    model().jobs().updateJob(id, [](ConvertJob& job) {
        job.meta.bpm = 100;
        job.trackRenames = {{"Bass", "BASS GTR"}};
        job.mutedStems = std::set<std::string>{"Keys"};
        job.tags = std::vector<std::string>{"opener"};
        job.sectionNames = {"Intro", "Verse"};
        job.sectionBeats = {0, 8};
    });
    convertAndWait();
    const ConvertJob& built = *model().jobs().job(id);
    ASSERT_EQ(built.status, ConvertJob::Status::done) << built.detail;
    ASSERT_TRUE(model().jobs().lastConverted().has_value());
    const fs::path set = *model().jobs().lastConverted();
    const selvy::ALSDocument document = selvy::ALSDocument::load(set);
    EXPECT_TRUE(selvy::liveset::trackNamed(document.root(), "BASS GTR")) << "the job's track names are built";
    const auto card = selvy::songcard::readSongCard(set, model().buildEnvironment());
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->tags(), (std::vector<std::string>{"opener"})) << "the job's tags reach the card";
}

// The Loop Guide cues the Sections tab seeds are the song's own, and the build writes them at
// exactly their beats: a section in 6/8 has its cue one 6/8 bar before it in the tab and in the
// set, a section starting in mid-bar too.
TEST_F(ConvertFlow, TheLoopGuideCuesTheSectionsTabSeedsAreBuiltAtTheirBeats)
{
    const fs::path stems = downloads / "Stems" / "Daybreak";
    selvy::test::writeTone(stems / "Bass.wav");
    model().sources().addStemFolder(stems, false);
    const selvy::Uuid id = model().jobs().list().back().id;
    model().jobs().updateJob(id, [](ConvertJob& job) {
        job.meta.bpm = 96;
        job.meta.timeSig = "4:4";
        job.countInOn = false;
        // From beat 8 on, a bar lasts 6 * 4 / 8 = 3 beats, which is how far ahead of its section a
        // cue is placed.
        job.meterChanges = {MeterChange{.beat = storedBeat(8), .num = 6, .den = 8}};
        job.sectionNames = {"Intro", "Verse 1", "Chorus", "Bridge"};
        job.sectionBeats = {0, 8, 16, 20};  // 6/8 bars start at 8, 11, 14, 17 and 20
        job.loopGuideCues.clear();
    });
    sections::TimelineSource source;
    source.fileDuration = selvy::music::Seconds(60);
    std::set<std::string> derived;
    model().jobs().updateJob(id, [&](ConvertJob& job) {
        EXPECT_TRUE(sections::seedLoopGuideCues(job, sections::SectionsTimeline(job, source), 1, true, derived));
    });
    std::vector<double> shown;
    for (const ManualCue& cue : model().jobs().job(id)->loopGuideCues) shown.push_back(cue.beat.beats());
    // Chorus at 16 gets its cue at 16 - 3 = 13, inside the bar from 11 to 14, and Bridge at 20
    // gets 17, a bar start. Intro and Verse 1 get none.
    EXPECT_EQ(shown, (std::vector<double>{13, 17}));

    convertAndWait();
    ASSERT_EQ(model().jobs().job(id)->status, ConvertJob::Status::done) << model().jobs().job(id)->detail;
    const selvy::ALSDocument document = selvy::ALSDocument::load(*model().jobs().lastConverted());
    std::vector<double> built;
    for (const selvy::liveset::TimedName& clip : selvy::liveset::clipsOnTrack(document.root(), "+LOOPGUIDE")) built.push_back(clip.beat.beats());
    EXPECT_EQ(built, shown);
}

TEST_F(ConvertFlow, ATitleLaneColourThatCannotBeWrittenAfterTheBuildFailsTheSongWithTheReason)
{
    const fs::path stems = downloads / "Stems" / "Evening";
    selvy::test::writeTone(stems / "Bass.wav");
    model().sources().addStemFolder(stems, false);
    const selvy::Uuid id = model().jobs().list().back().id;
    // The first build succeeds, so the later failure can come only from what changes in between:
    // the blocked backup path and the other colour.
    model().jobs().updateJob(id, [](ConvertJob& job) { job.color = "red"; });
    convertAndWait();
    ASSERT_EQ(model().jobs().job(id)->status, ConvertJob::Status::done) << model().jobs().job(id)->detail;
    const fs::path set = *model().jobs().lastConverted();

    // Built again in another colour, with a folder where the set's backup goes: the build
    // saves the set, and the colour's rewrite cannot back it up first.
    fs::remove(selvy::SongBackup::url(set));
    // create_directories cannot make a folder where a file stands, so a backup left by the first
    // build has to be removed before it.
    fs::create_directories(selvy::SongBackup::url(set));
    model().jobs().updateJob(id, [](ConvertJob& job) { job.color = "blue"; });
    // A song marked done is passed over by the next run, so it is set back to ready to be built
    // again.
    model().jobs().setJobStatus(id, ConvertJob::Status::ready, "");
    model().drafts().saveDraft(id);
    selvy::waitForDoneHandedOver(model().fileWork());
    convertAndWait();
    const ConvertJob& song = *model().jobs().job(id);
    EXPECT_EQ(song.status, ConvertJob::Status::failed);
    EXPECT_TRUE(song.detail.starts_with("\u26a0\ufe0f Built, but its title lanes could not take the song\u2019s color: Could not back up"))
        << song.detail;
    EXPECT_EQ(model().jobs().status(), "Finished: 0 done, 1 failed.");
    EXPECT_EQ(model().jobs().lastConverted(), set) << "the song was built";
    EXPECT_TRUE(fs::exists(stems / ".kestrova-draft.json")) << "the song keeps its draft for the next run";
}

}  // namespace kestrova

namespace kestrova {
namespace {

// Adds what tests of several songs in one run need: a list whose order is known and a look at
// which song folders exist in the library.
class ConvertRunFlow : public ConvertFlow {
protected:
    /// Three songs listed in order, their artist set so each builds its own folder.
    std::vector<selvy::Uuid> listThreeSongs()
    {
        for (const char* name : {"Alpha Song - Band - C - 100 BPM", "Beta Song - Band - D - 110 BPM", "Gamma Song - Band - E - 120 BPM"})
            writeSongDownload(downloads, name);
        addAndWait(downloads);
        // The ids follow the order of the titles, and the stop test relies on the songs being
        // built in that order.
        std::vector<selvy::Uuid> ids;
        for (const char* title : {"Alpha Song", "Beta Song", "Gamma Song"}) {
            const selvy::Uuid id = jobTitled(title).id;
            model().jobs().updateJob(id, [](ConvertJob& job) { job.meta.artist = "Band"; });
            ids.push_back(id);
        }
        return ids;
    }

    bool hasSongFolder(const std::string& title) const
    {
        // With the error code, a library folder that does not exist reads as an empty one instead
        // of throwing. The title is matched as a prefix because the folder name goes on with
        // further parts of the song's data.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(library, error))
            if (entry.path().filename().string().starts_with(title)) return true;
        return false;
    }
};

}  // namespace

TEST_F(ConvertRunFlow, StoppingInsideTheSecondSongKeepsTheFirstAndLeavesTheOthersAsTheyWere)
{
    const std::vector<selvy::Uuid> ids = listThreeSongs();
    std::map<selvy::Uuid, std::vector<std::string>> steps;
    // The handler stays connected through both runs of this test and records each step under its
    // song, in locals captured by reference.
    QObject::connect(&model().convertRun(), &ConvertRunService::convertStep, [&](const selvy::Uuid& id, double, const std::string& step) {
        steps[id].push_back(step);
        // The card names the step its song is on.
        EXPECT_NE(model().jobs().job(id)->detail.find(step), std::string::npos);
        // Stops at Beta's first step only. The map is not cleared between the runs, so in the
        // second one this song's count is already above 1 and the handler lets it finish.
        if (id == ids[1] && steps[id].size() == 1) model().convertRun().stopConverting(true);
    });
    convertAndWait();

    const ConvertJob* first = model().jobs().job(ids[0]);
    const ConvertJob* second = model().jobs().job(ids[1]);
    const ConvertJob* third = model().jobs().job(ids[2]);
    EXPECT_EQ(first->status, ConvertJob::Status::done);
    ASSERT_TRUE(first->builtSet.has_value());
    EXPECT_TRUE(fs::exists(*first->builtSet));
    EXPECT_FALSE(steps[ids[0]].empty()) << "the run reports each song's steps";

    // A stopped song goes back to ready, not failed, and has no built set, so the next run takes
    // it up again.
    EXPECT_EQ(second->status, ConvertJob::Status::ready);
    EXPECT_EQ(second->detail, "Not converted: stopped while it was being built.");
    EXPECT_FALSE(second->builtSet.has_value());
    EXPECT_FALSE(hasSongFolder("Beta Song")) << "the stopped build takes back its folder";

    EXPECT_EQ(third->status, ConvertJob::Status::ready);
    EXPECT_EQ(third->detail, "Not converted: the run was stopped.");
    EXPECT_FALSE(hasSongFolder("Gamma Song"));
    // Indexing the map adds an empty list for a song that reported nothing, so the check needs no
    // lookup first.
    EXPECT_TRUE(steps[ids[2]].empty()) << "the third song never started";
    EXPECT_EQ(model().jobs().status(), "Stopped: 1 done, 2 left as they were.");

    // The songs left as they were build in the next run.
    convertAndWait();
    EXPECT_EQ(model().jobs().job(ids[1])->status, ConvertJob::Status::done);
    EXPECT_EQ(model().jobs().job(ids[2])->status, ConvertJob::Status::done);
}

TEST_F(ConvertRunFlow, ADownloadListedTwiceIsBuiltOnceAndCalledADuplicate)
{
    // The same download lies under two parent folders. The paths differ, so both are listed, and
    // only the run finds that they hold the same song.
    writeSongDownload(downloads / "One");
    writeSongDownload(downloads / "Two");
    addAndWait(downloads / "One");
    addAndWait(downloads / "Two");
    ASSERT_EQ(model().jobs().list().size(), 2u);
    // Both jobs get the same artist, so they would build into the same library folder.
    for (const ConvertJob& job : model().jobs().list()) model().jobs().updateJob(job.id, [](ConvertJob& each) { each.meta.artist = "Band"; });

    convertAndWait();
    const ConvertJob& built = model().jobs().list()[0];
    const ConvertJob& duplicate = model().jobs().list()[1];
    EXPECT_EQ(built.status, ConvertJob::Status::done);
    EXPECT_EQ(duplicate.status, ConvertJob::Status::ready);
    EXPECT_TRUE(duplicate.detail.starts_with("Duplicate of ")) << duplicate.detail;
    EXPECT_EQ(model().jobs().status(), "\u2705 Converted 1 song. 1 duplicate was left out.");
    size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(library)) folders += entry.path().filename().string().starts_with("Night Song");
    EXPECT_EQ(folders, 1u);
}

}  // namespace kestrova
