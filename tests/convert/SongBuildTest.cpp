/*
 * Runs whole song builds in a temporary folder and checks what reaches the disk, how many set
 * files are loaded and written, and which requests are refused. Tests write a download with the
 * fixture, turn its folder, set or stems into a request, call buildSong and inspect the returned
 * set or the thrown error. File counts are compared as differences between two snapshots, so where
 * a snapshot is taken decides what is counted. Tests of refused or cancelled builds look for files
 * below the Library folder afterwards, so that a stop must leave none there.
 */
#include "convert/SongBuild.h"

#include "cards/SongCardRebuild.h"
#include "fixtures/DownloadFixture.h"
#include "foundation/Executor.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "liveset/ALSDocument.h"
#include "liveset/OpenSet.h"
#include "liveset/XMLElement.h"
#include "packs/StockPacks.h"
#include "songbuild/BuildChecks.h"
#include "songcard/SongCardFile.h"
#include "songcard/SongCardJSON.h"
#include "sources/DownloadFacts.h"
#include "sources/KeptSets.h"
#include "support/LiveAccepts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvy {

namespace fs = std::filesystem;

namespace {

/// Every file below `folder` (none when it is missing).
std::vector<fs::path> filesLeftBelow(const fs::path& folder)
{
    std::vector<fs::path> files;
    // A refused build may never have created the folder, and the iterator below would throw on a
    // missing one.
    if (!fs::exists(folder)) return files;
    // Regular files alone are listed, so an empty folder left behind does not fail a test.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

class SongBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "downloads");
        // Holds no guides or clicks until a test installs the stock ones, which several tests do
        // before they build.
        m_environment.userLibrary = m_dir / "User Library";
        // The environment keeps a plain pointer, so the defaults must live as long as it does;
        // they are declared before it and therefore destroyed after it.
        m_environment.defaults = &m_defaults;
    }

    // The other fields keep their defaults. Tests that need a title, tempo, choices or shared
    // caches set them on the returned copy.
    convert::SongRequest requestFor(const fs::path& source) const { return {.source = source, .libraryFolder = m_dir / "Library"}; }

    // Declared first and so destroyed last, after the members that may refer to paths inside it.
    test::TempDir m_dir;
    InMemoryDefaults m_defaults;
    Environment m_environment;
};

}  // namespace

TEST_F(SongBuildTest, ADownloadBuildReadsTheDownloadSetAndTheTemplateOnceAndWritesTheSetOnce)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    // With the stock guides and clicks installed, as the app's first start installs them, so the
    // guide stem is analysed and the click rack filled as in a real build.
    GuidePack::installStockGuides(m_environment.userLibrary);
    GuidePack::installStockClicks(m_environment.userLibrary);
    // Taken after the packs are installed, so that no set read while preparing is counted.
    const SetFileCounts before = setFileCounts();
    const convert::BuiltSong song = convert::buildSong(requestFor(download.folder), m_environment);
    // Taken before the checks, so that whatever readSongCard loads below stays out of the
    // difference.
    const SetFileCounts after = setFileCounts();

    EXPECT_EQ(song.kind, convert::SourceKind::multiTracksDownload);
    EXPECT_TRUE(fs::exists(song.set));
    EXPECT_EQ(after.loads - before.loads, 2u) << "the download set once, the track template once";
    EXPECT_EQ(after.writes - before.writes, 1u) << "the song's set, once";
    EXPECT_TRUE(songcard::readSongCard(song.set, m_environment).has_value()) << "the card is read from the set in memory";
}

TEST_F(SongBuildTest, TheDownloadSetItsScanReadIsNotReadAgainByItsBuild)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    // The scan and the build must be given the same object: the scan gets it as a plain pointer,
    // the request shares ownership of it.
    const auto kept = std::make_shared<sources::KeptSets>();
    convert::SongRequest request = requestFor(download.set);
    request.keptSets = kept;
    request.templates = std::make_shared<ParsedSetCache>();
    const SetFileCounts before = setFileCounts();
    (void)sources::readDownloadFacts(download.folder, download.set, kept.get());
    const convert::BuiltSong song = convert::buildSong(request, m_environment);
    EXPECT_TRUE(fs::exists(song.set));
    // The one read is the scan's, made before the build began; the build found the set already
    // kept.
    EXPECT_EQ(kept->fileReads(), 1u);
    // Without the shared object the scan would load the download set once and the build would load
    // it again, which with the template makes three.
    EXPECT_EQ(setFileCounts().loads - before.loads, 2u) << "the download set once, for the scan and the build; the template once";
}

TEST_F(SongBuildTest, WorkStartedBeforeTheSourceIsRecognisedChangesNothingTheBuildWrites)
{
    // The template read and the guide stem's decoding start before the source is known. With
    // background threads the build takes both over: nothing is read twice, and the set is the
    // one built with every step run in turn.
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    GuidePack::installStockGuides(m_environment.userLibrary);
    GuidePack::installStockClicks(m_environment.userLibrary);
    // The reference build, run while the environment has no thread executor.
    const convert::BuiltSong inTurn = convert::buildSong(requestFor(download.folder), m_environment);
    const std::string inTurnXml = OpenSet::open(inTurn.set).document().xmlText();
    // The second build has to start from an empty library as the first did, since the returned
    // paths are compared too.
    fs::remove_all(m_dir / "Library");

    // The environment holds only its address, so it has to outlive the build that uses it.
    ThreadExecutor threads;
    m_environment.executor = &threads;
    // Taken after the reference set was opened for its text, which is a load of its own.
    const SetFileCounts before = setFileCounts();
    const convert::BuiltSong sideBySide = convert::buildSong(requestFor(download.folder), m_environment);
    EXPECT_EQ(setFileCounts().loads - before.loads, 2u) << "the download set once, the track template once";
    EXPECT_EQ(sideBySide.set, inTurn.set);
    // Compares the whole document as text, so a difference in order or in a single value fails as
    // well.
    EXPECT_EQ(OpenSet::open(sideBySide.set).document().xmlText(), inTurnXml);
}

TEST_F(SongBuildTest, AChosenTemplateIsTheOnlyTemplateRead)
{
    // The choices are known before the build starts its early work, so the template it reads
    // beside the recognition is the chosen one, and no other.
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    const fs::path chosen = m_dir / "Chosen Template.als";
    // A copy of the stock template under another path gives the build a working template. Reading
    // the stock one besides it would show as a third load.
    fs::copy_file(MultiTracksImporter::tracksTemplateURL(), chosen);
    ThreadExecutor threads;
    m_environment.executor = &threads;
    convert::SongRequest request = requestFor(download.folder);
    // Set before buildSong is called, as the early template read depends on it.
    request.choices = convert::BuildChoices{.templateSet = chosen};
    const SetFileCounts before = setFileCounts();
    const convert::BuiltSong song = convert::buildSong(request, m_environment);
    EXPECT_EQ(setFileCounts().loads - before.loads, 2u) << "the download set and the chosen template";
    EXPECT_TRUE(fs::exists(song.set));
}

TEST_F(SongBuildTest, TheCardMadeWhileTheSetIsWrittenIsTheCardOfTheSavedSet)
{
    // The card is read from the tree while the set is serialised on another thread; read again
    // from the saved file it must come out the same.
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    GuidePack::installStockGuides(m_environment.userLibrary);
    const convert::BuiltSong song = convert::buildSong(requestFor(download.folder), m_environment);
    const std::optional<songcard::SongCard> stored = songcard::readSongCard(song.set, m_environment);
    ASSERT_TRUE(stored.has_value());
    // These three values are handed to the card rather than read from the tree, so they are copied
    // from the stored card. What is left to compare is what comes from the set.
    cards::CardInputs inputs;
    inputs.updated = stored->updated;
    inputs.source = stored->source;
    inputs.sourceSig = stored->sourceSig;
    const OpenSet saved = OpenSet::open(song.set);
    std::optional<songcard::SongCard> again = cards::songCardFromSet(saved.view(), inputs, m_environment);
    ASSERT_TRUE(again.has_value());
    // Comparing the encoded text covers every field the encoder writes, without listing them here.
    EXPECT_EQ(songcard::encodeSongCard(*again), songcard::encodeSongCard(*stored));
    // Checked on its own because the signature was copied above: were it missing, both cards would
    // lack it and still be equal.
    EXPECT_FALSE(stored->sourceSig.empty());
}

TEST_F(SongBuildTest, AFolderOfStemsIsBuiltAsOne)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    // The stems lie inside an ordinary download; pointing the request at that folder instead of
    // its parent is what changes the kind found.
    const convert::BuiltSong song = convert::buildSong(requestFor(download.stems), m_environment);
    EXPECT_EQ(song.kind, convert::SourceKind::stemFolder);
    EXPECT_TRUE(fs::exists(song.set));
    // Without a tempo given, the song plays at the tempo a new song starts with and is named so.
    EXPECT_EQ(song.songFolder.filename(), download.stems.filename().string() + " |  | 120 BPM | 4:4");
}

TEST_F(SongBuildTest, ADamagedDownloadSetIsNamedAndNothingIsBuilt)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    // The second string is given its length because it contains zero bytes; built from the literal
    // alone it would end at the first of them, after three bytes. The last entry makes an empty
    // file.
    for (const std::string& bytes : {std::string("not a set"), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8), std::string()}) {
        // Overwrites the fixture's set, so each round starts from the same download with other
        // damage.
        test::writeBytes(download.set, bytes);
        try {
            convert::buildSong(requestFor(download.folder), m_environment);
            // Records the failure and goes on without throwing, so the handler does not swallow it
            // and the library check still runs.
            ADD_FAILURE() << "a damaged download set was built";
        } catch (const std::exception& error) {
            // The full path has to appear in the message, not just the file's name.
            EXPECT_NE(std::string(error.what()).find(download.set.string()), std::string::npos) << error.what();
        }
        EXPECT_TRUE(filesLeftBelow(m_dir / "Library").empty()) << "nothing is built from a damaged download";
    }
}

TEST_F(SongBuildTest, AChosenTempoLiveDoesNotPlayIsRefusedAndNothingIsBuiltAtAnother)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    // 0 and below are no "tempo left to the source" once asked for: each is named as 1000 is.
    for (const double bpm : {0.0, -5.0, 19.5, 1000.0}) {
        SCOPED_TRACE(bpm);
        // A download and a plain stem folder are different source kinds, and both have to refuse
        // the tempo.
        for (const fs::path& source : {download.folder, download.stems}) {
            convert::SongRequest request = requestFor(source);
            request.title = "Harbor";
            request.bpm = bpm;
            try {
                convert::buildSong(request, m_environment);
                ADD_FAILURE() << "built with a tempo Live does not play";
            } catch (const songbuild::NamingError& error) {
                // The text is matched up to the tempo only, because the value after it changes
                // with each round.
                EXPECT_NE(std::string(error.what()).find("The song \"Harbor\" cannot be built: the tempo "), std::string::npos)
                    << error.what();
            }
            EXPECT_TRUE(filesLeftBelow(m_dir / "Library").empty());
        }
    }
}

TEST_F(SongBuildTest, ASectionGivenWithoutANameIsRefusedByItsPlaceAndNothingIsBuilt)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    for (const std::string blank : {"", "   ", " \t\n"}) {
        SCOPED_TRACE("\"" + blank + "\"");
        // The second entry is the blank one, at beat 4. The message counts sections from one,
        // hence "section 2 (at beat 4)".
        const std::vector<liveset::TimedName> sections = {{music::BeatPosition::fromBeats(0), "Intro"}, {music::BeatPosition::fromBeats(4), blank}};
        for (const fs::path& source : {download.folder, download.stems}) {
            convert::SongRequest request = requestFor(source);
            request.title = "Harbor";
            request.choices = convert::BuildChoices{};
            // The choices have a separate place for each source kind. Both are filled, so the same
            // request works for whichever source this round uses.
            request.choices->download.sections = sections;
            request.choices->folder.sectionStarts = sections;
            try {
                convert::buildSong(request, m_environment);
                ADD_FAILURE() << "built without the section's locator, clip, note and lyrics";
            } catch (const songbuild::NamingError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "The song \"Harbor\" cannot be built: section 2 (at beat 4) has no name, so the set would hold no locator or "
                          "clip for it, nor its note and lyrics. Give the section a name, then build again.");
            }
            EXPECT_TRUE(filesLeftBelow(m_dir / "Library").empty());
        }
    }
}

/// The names of the built set's tracks, in order.
std::vector<std::string> trackNamesOf(const fs::path& set)
{
    // Reads the saved file, so the names are those on disk and not those of a tree in memory.
    const ALSDocument document = ALSDocument::load(set);
    std::vector<std::string> names;
    // A track without the name element adds an empty string, so the list keeps one entry per track
    // and its order.
    for (pugi::xml_node track : XMLElement::childElements(XMLElement::firstChildNamed(document.liveSet(), "Tracks")))
        names.push_back(XMLElement::valueAtPath(track, "Name/EffectiveName").value_or(""));
    return names;
}

TEST_F(SongBuildTest, ControlTracksTakeTheNamesGivenWhereOneStartsWithAnotherLanesName)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    for (const fs::path& source : {download.folder, download.stems}) {
        SCOPED_TRACE(source.filename().string());
        convert::SongRequest request = requestFor(source);
        request.choices = convert::BuildChoices{};
        // The sections' name starts as the title's own; the title's track is given one as well.
        request.choices->settings.trackNames = {{"SECTIONS +CC", "SONG TITLE 2"}, {"SONG TITLE", "Opening"}};
        // Only the path is kept from the result, as the checks read the file again.
        const fs::path set = convert::buildSong(request, m_environment).set;
        const std::vector<std::string> names = trackNamesOf(set);
        // Exactly one of each: none would mean the name was not applied, two that it also reached
        // another track. If renaming matched by prefix, the title's "Opening" could land on the
        // track just called "SONG TITLE 2".
        for (const char* given : {"Opening", "SONG TITLE 2"})
            EXPECT_EQ(std::count(names.begin(), names.end(), given), 1) << given;
        test::expectLiveAccepts(set);
        // The second source then builds into an empty library as well.
        fs::remove_all(m_dir / "Library");
    }
}

/// A control track given a name another track of the song has, and what the refusal names.
struct SharedNameCase {
    const char* label;
    // Keyed by the control track's own name, with the name asked for as the value.
    std::map<std::string, std::string> given;
    const char* sentence;
};

TEST_F(SongBuildTest, AControlTrackGivenTheNameOfAnotherTrackOfTheSongIsRefusedAndNothingIsBuilt)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    // Names are compared without regard to case or surrounding spaces: " keys " meets "Keys", and
    // the sentence shows the given name trimmed and the existing one in its own spelling. When two
    // given names collide, as with CLICK and TEMPO both called "Lanes", the refusal falls on TEMPO
    // and names CLICK as the holder.
    const SharedNameCase cases[] = {
        {"a stem", {{"SONG TITLE", "Keys"}},
         "The SONG TITLE track cannot be named \"Keys\": the track \"Keys\" of the song has that name, and the set "
         "would hold two tracks of it. Give the SONG TITLE track a name of its own under Control tracks, then build again."},
        {"a stem, in other letters", {{"TIME SIG", " keys "}},
         "The TIME SIG track cannot be named \"keys\": the track \"Keys\" of the song has that name, and the set "
         "would hold two tracks of it. Give the TIME SIG track a name of its own under Control tracks, then build again."},
        {"another lane's own name", {{"TIME SIG", "TEMPO"}},
         "The TIME SIG track cannot be named \"TEMPO\": the track \"TEMPO\" of the song has that name, and the set "
         "would hold two tracks of it. Give the TIME SIG track a name of its own under Control tracks, then build again."},
        {"the return", {{"CLICK", "Tracks +G:Tracks"}},
         "The CLICK track cannot be named \"Tracks +G:Tracks\": the return \"TRACKS +G:TRACKS\" of the song has that name, and "
         "the set would hold two tracks of it. Give the CLICK track a name of its own under Control tracks, then build again."},
        {"the group", {{"SONG TITLE", "Harbor"}},
         "The SONG TITLE track cannot be named \"Harbor\": the group track \"Harbor\" of the song has that name, and the set "
         "would hold two tracks of it. Give the SONG TITLE track a name of its own under Control tracks, then build again."},
        {"another lane's given name", {{"CLICK", "Lanes"}, {"TEMPO", "Lanes"}},
         "The TEMPO track cannot be named \"Lanes\": the CLICK track of the song has that name, and the set would hold two "
         "tracks of it. Give the TEMPO track a name of its own under Control tracks, then build again."},
    };
    for (const SharedNameCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (const fs::path& source : {download.folder, download.stems}) {
            convert::SongRequest request = requestFor(source);
            // The case of the group depends on this title, since the group track is called after
            // the song.
            request.title = "Harbor";
            request.choices = convert::BuildChoices{};
            request.choices->settings.trackNames = c.given;
            try {
                convert::buildSong(request, m_environment);
                ADD_FAILURE() << "built with two tracks of one name";
            } catch (const songbuild::NamingError& error) {
                // The whole sentence is compared, so a change of wording in the build has to be
                // made in the table too.
                EXPECT_EQ(std::string(error.what()), c.sentence);
            }
            EXPECT_TRUE(filesLeftBelow(m_dir / "Library").empty());
        }
    }
}

TEST_F(SongBuildTest, ASourceThatIsNeitherIsRefusedByName)
{
    fs::create_directories(m_dir / "empty");
    try {
        // The folder exists, so the refusal comes from what it holds and not from a missing path.
        convert::buildSong(requestFor(m_dir / "empty"), m_environment);
        ADD_FAILURE() << "an empty folder was built";
    } catch (const convert::SourceError& error) {
        EXPECT_NE(std::string(error.what()).find("empty"), std::string::npos);
    }
}

namespace {

/// Records every report, and cancels the token once a report names `cancelAt`.
class RecordingProgress : public ProgressSink {
public:
    // The sink keeps its own copy of the token. Copies share one state, which is how cancelling
    // here stops a build that was handed another copy.
    RecordingProgress(CancelToken token, std::string cancelAt) : m_token(std::move(token)), m_cancelAt(std::move(cancelAt)) {}
    void report(double fraction, std::string_view step) override
    {
        // Recorded before the token is cancelled, so the step that triggers the cancel is in the
        // list too.
        fractions.push_back(fraction);
        // The step must match in full; a part of its name does not cancel.
        if (step == m_cancelAt) m_token.cancel();
    }
    std::vector<double> fractions;

private:
    CancelToken m_token;
    std::string m_cancelAt;
};

}  // namespace

TEST_F(SongBuildTest, ProgressOnlyMovesForwardAndEndsWhenTheSetIsSaved)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    CancelToken token;
    RecordingProgress sink(token, "");
    convert::buildSong(requestFor(download.folder), m_environment, {.sink = &sink, .cancel = token});
    // An assertion, because back() on an empty vector is undefined.
    ASSERT_FALSE(sink.fractions.empty());
    // Equal neighbours pass, so a step may report the same fraction twice; only a step back fails.
    EXPECT_TRUE(std::is_sorted(sink.fractions.begin(), sink.fractions.end()));
    EXPECT_EQ(sink.fractions.back(), 1.0);
}

TEST_F(SongBuildTest, ACancelledBuildLeavesNothingInTheLibrary)
{
    const fixtures::Download download = fixtures::writeDownload(m_dir / "downloads");
    // Cancelled before it starts, while the template is filled, and just before the stems are
    // copied: each stops with nothing of the song left.
    for (const std::string step : {"Reading the download", "Filling the track template", "Placing the stems", "Finishing the set"}) {
        // A new token for each round, since a cancelled one would stop the next build before its
        // step is reached.
        CancelToken token;
        RecordingProgress sink(token, step);
        EXPECT_THROW(convert::buildSong(requestFor(download.folder), m_environment, {.sink = &sink, .cancel = token}), Cancelled) << step;
        // Checked after every step, late ones included, where the build may already have put files
        // into the library that it must take away again.
        EXPECT_TRUE(filesLeftBelow(m_dir / "Library").empty()) << "cancelled at \"" << step << "\"";
    }
}

}  // namespace selvy
