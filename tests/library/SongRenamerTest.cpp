/*
 * Checks how a song is renamed on disk and how its Live set is relinked, by building small songs
 * in temporary folders and comparing names, bytes and XML values before and after. The helper
 * functions assemble set XML from clips, tracks and locators; the two fixtures write that XML
 * through ALSDocument and put stem files beside it. A test then asks for a plan, which only reads,
 * and hands it to the applying call, which backs up, moves and rewrites. Several tests slip a
 * blocking file or folder in between these steps, so the place where they do it decides which
 * error they see.
 */
#include "library/SongRenamer.h"

#include "library/SongCardLocation.h"
#include "foundation/UserDefaults.h"
#include "packs/HostEnvironment.h"
#include "library/SetIdentity.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"
#include "support/TestValues.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using LibraryConverter::Meta;
using SongRenamer::Move;
using SongRenamer::RenameError;

namespace {

// Escapes text for a double-quoted XML attribute. The loop reads the input, never the output, so
// the ampersand of an escape already added is not escaped again. A plain > is legal there and
// passes unchanged, which the locator ">>> Chorus {x}" relies on.
std::string attr(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

/// An audio clip playing one stem: `relative` is its RelativePath, `absolute` its Path.
std::string stemClip(const std::string& clipName, const std::string& relative, const std::string& absolute)
{
    return "<AudioClip Id=\"0\" Time=\"0\"><CurrentStart Value=\"0\"/><Name Value=\"" + attr(clipName) +
           "\"/><SampleRef><FileRef><RelativePathType Value=\"3\"/><RelativePath Value=\"" + attr(relative) +
           "\"/><Path Value=\"" + attr(absolute) + "\"/><Type Value=\"1\"/></FileRef></SampleRef></AudioClip>";
}

// The kind decides the element around the clips: an AudioTrack holds them under Sample, any other
// kind, group tracks included, under ClipTimeable. The Id is 1 for each track, so tests find
// tracks by their position in the document and not by Id.
std::string trackWithClips(const std::string& kind, const std::string& name, const std::string& clips, const std::string& userName = "")
{
    const std::string sequencer = kind == "AudioTrack" ? "Sample" : "ClipTimeable";
    return "<" + kind + " Id=\"1\"><Name><EffectiveName Value=\"" + attr(name) + "\"/><UserName Value=\"" + attr(userName) +
           "\"/></Name><DeviceChain><MainSequencer><" + sequencer + "><ArrangerAutomation><Events>" + clips +
           "</Events></ArrangerAutomation></" + sequencer + "></MainSequencer></DeviceChain></" + kind + ">";
}

// The time doubles as the Id, so locators of one set need different times to stay distinct.
std::string locatorAt(const std::string& name, int time)
{
    return "<Locator Id=\"" + std::to_string(time) + "\"><Time Value=\"" + std::to_string(time) + "\"/><Name Value=\"" +
           attr(name) + "\"/></Locator>";
}

// The locator list sits in a Locators element inside another Locators element; both levels are
// part of the fixture's shape.
std::string setXML(const std::string& tracks, const std::string& locators)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12402\"><LiveSet><Tracks>" +
           tracks + "</Tracks><Locators><Locators>" + locators + "</Locators></Locators></LiveSet></Ableton>";
}

// Goes through ALSDocument rather than writing the text itself, so the file holds whatever bytes
// the document class produces. Tests that compare bytes therefore read the file back first instead
// of comparing with the XML string.
void writeParsedSet(const fs::path& file, const std::string& xml)
{
    fs::create_directories(file.parent_path());
    ALSDocument::parse(xml, "fixture").write(file);
}

// The index counts matching elements over the whole document, not within one track: EffectiveName
// 0 is the first track's name. An index past the end throws out of at() and fails the test, while
// an element without a Value gives "?".
std::string nthValue(const ALSDocument& document, const std::string& element, size_t index)
{
    return XMLElement::attributeValue(XMLElement::descendantsNamed(document.root(), element).at(index), "Value").value_or("?");
}

// An element without a Value still yields an entry, "?", so the list keeps one entry per element
// and a missing value shows up as a mismatch instead of shortening the list.
std::vector<std::string> values(const ALSDocument& document, const std::string& element)
{
    std::vector<std::string> result;
    for (pugi::xml_node node : XMLElement::descendantsNamed(document.root(), element)) {
        result.push_back(XMLElement::attributeValue(node, "Value").value_or("?"));
    }
    return result;
}

/// The names of the set's clips (audio, then MIDI) or of its locators.
std::vector<std::string> namesOf(const ALSDocument& document, const std::string& element)
{
    std::vector<std::string> result;
    for (pugi::xml_node node : XMLElement::descendantsNamed(document.root(), element)) {
        result.push_back(XMLElement::valueAtPath(node, "Name").value_or("?"));
    }
    return result;
}

using test::namesIn;

/// All entries below the folder, as sorted relative paths: the whole state of a song on disk.
std::vector<std::string> treeOf(const fs::path& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no specified order, so two listings of the same tree can be compared
    // only after sorting.
    std::sort(paths.begin(), paths.end());
    return paths;
}

/// A library with one converted song: "Song - Alpha Beta | Gmaj | 120 BPM | 4:4", its set
/// nested in "Song - AB Project" with the stems beside it, a card, Live's project info and a
/// hidden file; a group track named after the song, a SONG TITLE lane and a title locator.
class RenameSong : public ::testing::Test {
protected:
    void SetUp() override { makeSong(); }

    // Separate from SetUp so that a test can delete the library and build the song afresh. The
    // paths are assigned from the outermost folder inward and must be set before originalSetXML
    // runs, since that builds its absolute links from m_stems.
    void makeSong()
    {
        fs::create_directories(m_library);
        fs::create_directories(userLibrary());
        m_oldSong = m_library / "Song - Alpha Beta | Gmaj | 120 BPM | 4:4";
        m_project = m_oldSong / "Song - AB Project";
        m_stems = m_project / "_MultiTracks";
        m_set = m_project / "Song - AB.als";
        // Click, its analysis file and Bass carry the short name "Song - AB" and should be
        // renamed. The Keys stem belongs to another short name and the hidden file starts with a
        // dot, so both should stay. Each file's content repeats its original name, which lets a
        // test tell which file ended up where.
        for (const std::string name : {"Click | Song - AB.wav", "Click | Song - AB.wav.asd", "Bass | Song - AB.wav",
                                       "Keys | Other Song.wav", ".hidden | Song - AB.wav"}) {
            test::writeBytes(m_stems / name, "audio " + name);
        }
        test::writeBytes(m_project / "Song - AB.selvycore.json", R"({"storedTagsInTitle": true})");
        test::writeBytes(m_project / "Ableton Project Info" / "info.cfg", "x");
        writeParsedSet(m_set, originalSetXML());
    }

    // The absolute links point into m_stems even when a test writes this XML to another folder.
    // The links to stems are mixed with one sample outside _MultiTracks, which a rename must leave
    // alone.
    std::string originalSetXML() const
    {
        const std::string clips = stemClip("Click | Song - AB", "_MultiTracks/Click | Song - AB.wav", (m_stems / "Click | Song - AB.wav").string());
        // This clip is called plain "Bass" although its file is "Bass | Song - AB.wav". After a
        // rename it must be "Bass | New Song - AB", which shows that the name comes from the file
        // and not from a text replacement in the old clip name.
        const std::string bass = stemClip("Bass", "_MultiTracks/Bass | Song - AB.wav", (m_stems / "Bass | Song - AB.wav").string());
        const std::string other = stemClip("Samples", "Samples/Imported/x.wav", "/elsewhere/x.wav");
        // Two lanes begin with SONG TITLE, but only the one with exactly that name may take the
        // new title. In the same way the locator at 0 is the title, while the one at 16 also has
        // braces and must stay as it is.
        return setXML(trackWithClips("GroupTrack", "Song - AB", "", "Song - AB") + trackWithClips("AudioTrack", "Click", clips) +
                          trackWithClips("AudioTrack", "Bass", bass + other) +
                          trackWithClips("MidiTrack", "SONG TITLE", "<MidiClip Id=\"0\" Time=\"0\"><Name Value=\"Song\"/></MidiClip>") +
                          trackWithClips("MidiTrack", "SONG TITLE 2", "<MidiClip Id=\"0\" Time=\"0\"><Name Value=\"Keep\"/></MidiClip>"),
                      locatorAt("Song {Someone / Key: Gmaj}", 0) + locatorAt(">>> Chorus {x}", 16) + locatorAt("Intro", 32));
    }

    fs::path userLibrary() const { return m_dir / "User Library"; }
    std::optional<SongRenamer::Plan> plan(const Meta& meta) const { return SongRenamer::plan(m_set, meta, userLibrary()); }

    // The artist "Alpha Beta" shortens to the initials AB, so these values give the short name
    // "Song - AB" and the folder name that makeSong uses.
    static Meta oldMeta() { return {"Song", "Alpha Beta", "Gmaj", 120, "4:4"}; }
    // Title and key differ from the old values. The title changes both the short name and the song
    // folder's name, the key only the folder's.
    static Meta newMeta() { return {"New Song", "Alpha Beta", "Amaj", 120, "4:4"}; }

    // Members are initialised in the order declared: m_library and m_environment are built from
    // m_dir, so it has to come first.
    test::TempDir m_dir;
    fs::path m_library = m_dir / "Library";
    fs::path m_oldSong;
    fs::path m_project;
    fs::path m_stems;
    fs::path m_set;
    InMemoryDefaults m_defaults;
    // Built once per test by a lambda called on the spot. It receives the address of m_defaults,
    // so that member must be declared earlier, and a setting changed later in a test still reaches
    // the rename.
    Environment m_environment = [this] {
        Environment environment = environmentFor(userLibrary(), &m_defaults);
        environment.cardsFolder = m_dir / "Cards";
        return environment;
    }();
};

}  // namespace

TEST(SongRenamerNames, RenameStemFileReplacesTheShortNameAfterTheLastBar)
{
    struct Case {
        const char* name;
        const char* expected;
    };
    // The match is case-sensitive and needs a bar before the short name. With several bars the
    // last one counts, so "A | B | Song - AB (2).wav" keeps "A | B" and its "(2)" and changes only
    // the part between. A name that is just the short name, or an empty one, comes back unchanged.
    const Case cases[] = {
        {"Click | Song - AB.wav", "Click | Song - CD.wav"},
        {"Click | Song - AB.wav.asd", "Click | Song - CD.wav.asd"},
        {"A | B | Song - AB (2).wav", "A | B | Song - CD (2).wav"},
        {"Click | song - ab.wav", "Click | song - ab.wav"},
        {"Click | Other.wav", "Click | Other.wav"},
        {"Song - AB.wav", "Song - AB.wav"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SongRenamer::renameStemFile(c.name, "Song - AB", "Song - CD"), c.expected) << c.name;
}

TEST(SongRenamerNames, ErrorsSayWhatHappened)
{
    // Messages show only the last part of a path: "/a/x.wav" is reported as "x.wav". For a failed
    // move it is the source that is named, not the destination.
    EXPECT_STREQ(RenameError::collision({"/a/x.wav", "/b/Y Project"}).what(), "Already exists: x.wav, Y Project");
    EXPECT_STREQ(RenameError::moveFailed("/a/Click | S.wav", "/a/b", "Permission denied").what(),
                 "Couldn't rename “Click | S.wav”: Permission denied");
    EXPECT_STREQ(RenameError::sessionRewriteFailed("no root element").what(),
                 "Files were renamed, but the session's sample links couldn't be rewritten: no root element. Re-run the rename to finish.");
    EXPECT_STREQ(RenameError::declined("no").what(), "no");
    EXPECT_EQ(RenameError::notALibrarySong().description(),
              "This doesn't look like a converted song folder (expected “<Title> - <Artist> | …/<Short>.als”).");
    EXPECT_EQ(RenameError::moveFailed("/a", "/b", "m").kind(), RenameError::Kind::moveFailed);
}

TEST_F(RenameSong, PlansNothingOutsideAConvertedSongFolder)
{
    // The set's own name is a good short name here, so it is the folder "Loose" that makes the
    // planner return nothing.
    const fs::path loose = m_dir / "Loose" / "Song - AB.als";
    writeParsedSet(loose, originalSetXML());
    EXPECT_FALSE(SongRenamer::plan(loose, newMeta(), userLibrary()));

    // A folder ending " Project" in a folder without a song folder's name may be a song folder
    // directly in a library (Live names a set saved there so): the folder above is no song's.
    const fs::path nested = m_dir / "Loose" / "Song - AB Project" / "Song - AB.als";
    writeParsedSet(nested, originalSetXML());
    EXPECT_FALSE(SongRenamer::plan(nested, newMeta(), userLibrary()));

    // The key between the bars is empty, and the folder still counts as a song folder. This is the
    // same nesting as above, so the difference in result comes from the upper folder's name alone.
    const fs::path inSong = m_dir / "Song - Artist |  | 120 BPM | 4:4" / "Song - AB Project" / "Song - AB.als";
    writeParsedSet(inSong, originalSetXML());
    const auto nestedPlan = SongRenamer::plan(inSong, newMeta(), userLibrary());
    ASSERT_TRUE(nestedPlan);
    EXPECT_EQ(nestedPlan->songFolder, inSong.parent_path().parent_path());
}

TEST_F(RenameSong, TheSameNamesPlanNothing)
{
    // The set does hold links with "Song - AB" in them, yet sampleRefs is 0: links are counted
    // only when the names they hold have to change.
    const auto same = plan(oldMeta());
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->isNoOp());
    EXPECT_EQ(same->fileCount(), 0u);
    EXPECT_EQ(same->sampleRefs, 0);
    EXPECT_EQ(same->finalALS, m_set);
    EXPECT_EQ(same->oldShort, "Song - AB");
    EXPECT_EQ(same->newShort, "Song - AB");
}

TEST_F(RenameSong, ATempoChangeMovesOnlyTheSongFolder)
{
    // The short name is made of title and initials, so tempo has no part in it. Only the song
    // folder spells out the tempo, and the links relative to the set stay right when that folder
    // moves as a whole.
    Meta faster = oldMeta();
    faster.bpm = 132;
    const auto tempo = plan(faster);
    ASSERT_TRUE(tempo);
    const fs::path newSong = m_library / "Song - Alpha Beta | Gmaj | 132 BPM | 4:4";
    EXPECT_EQ(tempo->moves, (std::vector<Move>{{m_oldSong, newSong, "song folder"}}));
    EXPECT_EQ(tempo->sampleRefs, 0);
    EXPECT_FALSE(tempo->isNoOp());
    EXPECT_EQ(tempo->finalALS, newSong / "Song - AB Project" / "Song - AB.als");
}

TEST_F(RenameSong, ATitleChangePlansStemsSetNeighboursThenFolders)
{
    // Written before planning, because the plan lists only neighbours of the set that exist at
    // that moment.
    test::writeBytes(m_set.string() + ".bak", "old copy");
    const auto renamed = plan(newMeta());
    ASSERT_TRUE(renamed);
    const fs::path newSong = m_library / "New Song - Alpha Beta | Amaj | 120 BPM | 4:4";
    const fs::path newProject = m_oldSong / "New Song - AB Project";
    // The order matters: contents move before the folders that hold them. The source paths are all
    // spelled with the old folder names, so moving a folder earlier would leave later sources
    // pointing nowhere. For the same reason newProject still lies under m_oldSong, as the song
    // folder goes last. The stems come sorted by name, and the Keys and hidden files do not
    // appear.
    const std::vector<Move> expected = {
        {m_stems / "Bass | Song - AB.wav", m_stems / "Bass | New Song - AB.wav", "stem"},
        {m_stems / "Click | Song - AB.wav", m_stems / "Click | New Song - AB.wav", "stem"},
        {m_stems / "Click | Song - AB.wav.asd", m_stems / "Click | New Song - AB.wav.asd", "stem analysis"},
        {m_project / "Song - AB.als", m_project / "New Song - AB.als", "session"},
        {m_project / "Song - AB.als.bak", m_project / "New Song - AB.als.bak", "session backup"},
        {m_project / "Song - AB.selvycore.json", m_project / "New Song - AB.selvycore.json", "song card"},
        {m_project, newProject, "project folder"},
        {m_oldSong, newSong, "song folder"},
    };
    EXPECT_EQ(renamed->moves, expected);
    EXPECT_EQ(renamed->sampleRefs, 2) << "the two stem links mention the old short name";
    // The moves name each step's own position, while finalALS combines all of them: new song
    // folder, new project folder and new file name.
    EXPECT_EQ(renamed->finalALS, newSong / "New Song - AB Project" / "New Song - AB.als");
    EXPECT_TRUE(renamed->collisions.empty());
    EXPECT_EQ(renamed->oldFolderName, "Song - Alpha Beta | Gmaj | 120 BPM | 4:4");
    EXPECT_EQ(renamed->newFolderName, "New Song - Alpha Beta | Amaj | 120 BPM | 4:4");
}

TEST_F(RenameSong, PlanKeepsTagsAndMakesSlashesSafe)
{
    // A flat song, with the set directly in the song folder. There is no project folder to rename,
    // and no stems or card were written, so only the set and the song folder move.
    const fs::path flatSong = m_library / "Flat - Alpha Beta | Gmaj | 120 BPM | 4:4";
    const fs::path tagged = flatSong / "Flat - AB #live.als";
    writeParsedSet(tagged, originalSetXML());
    // The slash cannot stand in a file name and becomes an underscore in both the short and the
    // long name. The tag " #live" follows the old short name in the file and is carried over
    // behind the new one.
    const auto renamed = SongRenamer::plan(tagged, {"Either/Or", "Alpha Beta", "Gmaj", 120, "4:4"}, userLibrary());
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->newShort, "Either_Or - AB");
    EXPECT_EQ(renamed->newFolderName, "Either_Or - Alpha Beta | Gmaj | 120 BPM | 4:4");
    EXPECT_EQ(renamed->finalALS, m_library / renamed->newFolderName / "Either_Or - AB #live.als");
    ASSERT_EQ(renamed->moves.size(), 2u);
    EXPECT_EQ(renamed->moves[0], (Move{tagged, flatSong / "Either_Or - AB #live.als", "session"}));
    EXPECT_EQ(renamed->moves[1].kind, "song folder");
}

TEST_F(RenameSong, ADestinationHeldByAnotherItemIsACollision)
{
    // The file is there before planning, so the plan itself reports it. A plan with collisions is
    // still returned, so a caller can show them, and apply is what refuses it.
    test::writeBytes(m_stems / "Click | New Song - AB.wav", "someone else's");
    const auto renamed = plan(newMeta());
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->collisions, (std::vector<fs::path>{m_stems / "Click | New Song - AB.wav"}));

    const std::vector<std::string> before = treeOf(m_library);
    try {
        SongRenamer::apply(*renamed, newMeta(), m_environment);
        FAIL() << "a collision must stop the rename";
    } catch (const RenameError& error) {
        EXPECT_EQ(error.kind(), RenameError::Kind::collision);
        EXPECT_STREQ(error.what(), "Already exists: Click | New Song - AB.wav");
    }
    // The unchanged listing also shows that the collision check comes before the backup, since a
    // .bak file would appear in the tree.
    EXPECT_EQ(treeOf(m_library), before) << "nothing moved, no backup made";
}

TEST_F(RenameSong, RenamesEverythingAndRelinksTheSetAtItsNewPlace)
{
    const std::string originalBytes = test::readBytes(m_set);
    const auto renamed = plan(newMeta());
    ASSERT_TRUE(renamed);
    const fs::path finalSet = SongRenamer::apply(*renamed, newMeta(), m_environment);
    EXPECT_EQ(finalSet, renamed->finalALS);

    const fs::path newSong = m_library / "New Song - Alpha Beta | Amaj | 120 BPM | 4:4";
    const fs::path newProject = newSong / "New Song - AB Project";
    const fs::path newStems = newProject / "_MultiTracks";
    EXPECT_FALSE(fs::exists(m_oldSong));
    // The plan was made when no backup existed, so it has no move for one. The backup that apply
    // makes still ends up under the new name beside the set.
    EXPECT_EQ(namesIn(newProject), (std::vector<std::string>{"Ableton Project Info", "New Song - AB.als", "New Song - AB.als.bak",
                                                             "New Song - AB.selvycore.json", "_MultiTracks"}));
    EXPECT_EQ(namesIn(newStems), (std::vector<std::string>{".hidden | Song - AB.wav", "Bass | New Song - AB.wav", "Click | New Song - AB.wav",
                                                           "Click | New Song - AB.wav.asd", "Keys | Other Song.wav"}));
    EXPECT_EQ(test::readBytes(newProject / "New Song - AB.als.bak"), originalBytes) << "the backup holds the set as it was";

    const ALSDocument set = ALSDocument::load(finalSet);
    EXPECT_EQ(values(set, "RelativePath"), (std::vector<std::string>{"_MultiTracks/Click | New Song - AB.wav",
                                                                      "_MultiTracks/Bass | New Song - AB.wav", "Samples/Imported/x.wav"}));
    // Absolute links have to name the final song and project folders, not just the new file names,
    // so they depend on where the set ends up after the last move.
    EXPECT_EQ(values(set, "Path"), (std::vector<std::string>{(newStems / "Click | New Song - AB.wav").string(),
                                                              (newStems / "Bass | New Song - AB.wav").string(), "/elsewhere/x.wav"}));
    const std::vector<std::string> clipNames = {"Click | New Song - AB", "Bass | New Song - AB", "Samples", "New Song", "Keep"};
    std::vector<std::string> names = namesOf(set, "AudioClip");
    for (const std::string& name : namesOf(set, "MidiClip")) names.push_back(name);
    EXPECT_EQ(names, clipNames) << "stem clips follow their files, only the first SONG TITLE lane takes the title";
    EXPECT_EQ(nthValue(set, "EffectiveName", 0), "New Song - AB") << "the group named after the song follows it";
    EXPECT_EQ(nthValue(set, "UserName", 0), "New Song - AB");

    // Artist and key come from the new values, so "Someone" in the old locator gives way to "Alpha
    // Beta" rather than being kept.
    EXPECT_EQ(namesOf(set, "Locator"), (std::vector<std::string>{"New Song {Alpha Beta / Key: Amaj}", ">>> Chorus {x}", "Intro"}));

    // The backup is taken once: later rewrites keep the copy from before the first one.
    const auto again = SongRenamer::plan(finalSet, newMeta(), userLibrary());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isNoOp());
    // Applying a plan without work must be harmless: the backup still holds the bytes from before
    // the first rename, not the renamed set.
    SongRenamer::apply(*again, newMeta(), m_environment);
    EXPECT_EQ(test::readBytes(SongBackup::url(finalSet)), originalBytes);
}

TEST_F(RenameSong, StemsOfTheOldLayoutAreRenamedBesideTheProjectFolder)
{
    // The stems sit beside the project folder and the set reaches them through "..".
    fs::rename(m_stems, m_oldSong / "_MultiTracks");
    // The old absolute path leads to a folder that has nothing to do with this song. The rewrite
    // must replace it with the stem's real place, not just swap the short name inside it.
    writeParsedSet(m_set, setXML(trackWithClips("AudioTrack", "Click",
                                 stemClip("Click | Song - AB", "../_MultiTracks/Click | Song - AB.wav", "/old/Click | Song - AB.wav")),
                           ""));
    const auto renamed = plan(newMeta());
    ASSERT_TRUE(renamed);
    // Bass is planned although the set links only Click, so stems are found by listing the folder
    // and not by following the links.
    EXPECT_EQ(renamed->moves.front(),
              (Move{m_oldSong / "_MultiTracks/Bass | Song - AB.wav", m_oldSong / "_MultiTracks/Bass | New Song - AB.wav", "stem"}));
    const ALSDocument set = ALSDocument::load(SongRenamer::apply(*renamed, newMeta(), m_environment));
    const fs::path newStems = m_library / "New Song - Alpha Beta | Amaj | 120 BPM | 4:4" / "_MultiTracks";
    EXPECT_EQ(nthValue(set, "RelativePath", 0), "../_MultiTracks/Click | New Song - AB.wav");
    EXPECT_EQ(nthValue(set, "Path", 0), (newStems / "Click | New Song - AB.wav").string());
    EXPECT_TRUE(fs::exists(newStems / "Click | New Song - AB.wav"));
}

TEST_F(RenameSong, TitleLocatorWithoutArtistShowsOnlyTheKey)
{
    Meta noArtist = newMeta();
    // An artist of blanks counts as no artist: the separator " / " goes with it, and the braces
    // hold the key alone.
    noArtist.artist = "  ";
    const auto renamed = plan(noArtist);
    ASSERT_TRUE(renamed);
    const ALSDocument set = ALSDocument::load(SongRenamer::apply(*renamed, noArtist, m_environment));
    EXPECT_EQ(namesOf(set, "Locator").front(), "New Song {Key: Amaj}");
}

TEST_F(RenameSong, TitleLocatorsTakeTheFormChosenInSettings)
{
    struct Case {
        bool key;
        const char* card;
        const char* title;
        const char* expected;
    };
    // The first case turns the key off, so only the artist stays in the braces. The others vary
    // the card: true keeps "#acoustic" in the title, false drops it, and a card that is not JSON
    // behaves like true.
    const Case cases[] = {
        {false, R"({"storedTagsInTitle": true})", "New Song", "New Song {Alpha Beta}"},
        {true, R"({"storedTagsInTitle": true})", "New Song #acoustic", "New Song #acoustic {Alpha Beta / Key: Amaj}"},
        {true, R"({"storedTagsInTitle": false})", "New Song #acoustic", "New Song {Alpha Beta / Key: Amaj}"},
        {true, "not json", "New Song #acoustic", "New Song #acoustic {Alpha Beta / Key: Amaj}"},
    };
    for (const Case& c : cases) {
        // Each case needs an untouched song, because the previous one has renamed it. The card is
        // written after makeSong, which would otherwise put its own card over it.
        fs::remove_all(m_library);
        makeSong();
        m_defaults.set("titles.key", c.key);
        test::writeBytes(m_project / "Song - AB.selvycore.json", c.card);
        Meta meta = newMeta();
        meta.title = c.title;
        const auto renamed = plan(meta);
        ASSERT_TRUE(renamed);
        const ALSDocument set = ALSDocument::load(SongRenamer::apply(*renamed, meta, m_environment));
        EXPECT_EQ(namesOf(set, "Locator").front(), c.expected) << c.title << " " << c.card;
    }
}

TEST_F(RenameSong, AFailedMoveLeavesTheSongAsItWas)
{
    const auto renamed = plan(newMeta());
    ASSERT_TRUE(renamed);
    // Something takes the new song folder's name after the plan was shown: a file where the
    // folder must go. It is the last move, so every earlier one has to be undone.
    const fs::path blocker = m_library / "New Song - Alpha Beta | Amaj | 120 BPM | 4:4";
    // This has to happen after planning. A blocker present earlier would be listed as a collision,
    // and the moves would never start.
    test::writeBytes(blocker, "not yours");
    const std::string setBytes = test::readBytes(m_set);
    std::vector<std::string> before = treeOf(m_library);

    try {
        SongRenamer::apply(*renamed, newMeta(), m_environment);
        FAIL() << "the move must fail";
    } catch (const RenameError& error) {
        EXPECT_EQ(error.kind(), RenameError::Kind::moveFailed);
        // The error carries source and destination of the move that failed, which identifies it as
        // the song folder's.
        EXPECT_EQ(error.urls(), (std::vector<fs::path>{m_oldSong, blocker}));
        EXPECT_STREQ(error.what(), ("Couldn't rename “" + m_oldSong.filename().string() + "”: File exists").c_str());
    }
    EXPECT_EQ(test::readBytes(blocker), "not yours") << "never replaced";
    EXPECT_EQ(test::readBytes(m_set), setBytes);
    // The listing was taken before the run, so the two entries a backup adds are put in by hand.
    // They are not undone with the moves, and the list is sorted again to match treeOf.
    before.push_back((m_oldSong / "Song - AB Project" / "Song - AB.als.bak").lexically_relative(m_library).string());
    before.push_back(SongBackup::recordURL(m_set).lexically_relative(m_library).string());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(treeOf(m_library), before) << "every file is back under its old name; only the backup and its record are new";
}

TEST_F(RenameSong, AStemThatAppearsAfterPlanningIsNeverReplaced)
{
    const auto renamed = plan(newMeta());
    ASSERT_TRUE(renamed);
    // Bass sorts before Click and has already moved when this name turns out to be taken. That
    // makes the test cover the undoing of a partly finished run, not just a refusal at the start.
    const fs::path blocker = m_stems / "Click | New Song - AB.wav";
    test::writeBytes(blocker, "recorded meanwhile");
    EXPECT_THROW(SongRenamer::apply(*renamed, newMeta(), m_environment), RenameError);
    EXPECT_EQ(test::readBytes(blocker), "recorded meanwhile");
    EXPECT_EQ(test::readBytes(m_stems / "Click | Song - AB.wav"), "audio Click | Song - AB.wav");
    EXPECT_TRUE(fs::exists(m_stems / "Bass | Song - AB.wav")) << "the stem moved before the failure is back";
}

TEST_F(RenameSong, AFailedBackupStopsTheRenameBeforeAnythingMoves)
{
    // A folder with the backup's name keeps the backup file from being written. It is created
    // before the listing below, so the two listings can be equal only if nothing moved.
    fs::create_directories(m_project / "Song - AB.als.bak");
    const auto renamed = plan(newMeta());
    ASSERT_TRUE(renamed);
    const std::vector<std::string> before = treeOf(m_library);
    try {
        SongRenamer::apply(*renamed, newMeta(), m_environment);
        FAIL() << "the backup must fail";
    } catch (const RenameError& error) {
        EXPECT_EQ(error.kind(), RenameError::Kind::backupFailed);
        EXPECT_EQ(error.urls(), (std::vector<fs::path>{m_set}));
    }
    EXPECT_EQ(treeOf(m_library), before);
}

TEST_F(RenameSong, ARenameWhoseRewriteFailedIsFinishedByRunningItAgain)
{
    const std::string goodSet = test::readBytes(m_set);
    // Planning and moving need only names, so an unreadable set gets through both and fails at the
    // rewrite. Unlike a failed move, this failure does not bring the files back: they stay under
    // their new names.
    test::writeBytes(m_set, "not a set");
    const auto renamed = plan(newMeta());
    ASSERT_TRUE(renamed);
    try {
        SongRenamer::apply(*renamed, newMeta(), m_environment);
        FAIL() << "the rewrite must fail";
    } catch (const RenameError& error) {
        EXPECT_EQ(error.kind(), RenameError::Kind::sessionRewriteFailed);
        EXPECT_TRUE(std::string(error.what()).ends_with(". Re-run the rename to finish.")) << error.what();
    }
    ASSERT_TRUE(fs::exists(renamed->finalALS)) << "the files were moved";

    // The user puts a readable set back (it still links the old stem names), then renames again
    // with the same names: the plan must still find work, and the run must relink.
    test::writeBytes(renamed->finalALS, goodSet);
    const auto again = SongRenamer::plan(renamed->finalALS, newMeta(), userLibrary());
    ASSERT_TRUE(again);
    // Names on disk already match, so there is nothing to move. The two stale links alone keep the
    // plan from being a no-op; if isNoOp looked only at moves, the song would stay half renamed.
    EXPECT_TRUE(again->moves.empty());
    EXPECT_EQ(again->sampleRefs, 2) << "two stale stem links";
    EXPECT_FALSE(again->isNoOp());
    SongRenamer::apply(*again, newMeta(), m_environment);

    const fs::path newStems = renamed->finalALS.parent_path() / "_MultiTracks";
    const ALSDocument set = ALSDocument::load(renamed->finalALS);
    EXPECT_EQ(nthValue(set, "RelativePath", 0), "_MultiTracks/Click | New Song - AB.wav");
    EXPECT_EQ(nthValue(set, "Path", 1), (newStems / "Bass | New Song - AB.wav").string());
    EXPECT_EQ(nthValue(set, "Path", 2), "/elsewhere/x.wav");
    // Planning once more shows that the links are no longer counted as stale after the second run.
    const auto done = SongRenamer::plan(renamed->finalALS, newMeta(), userLibrary());
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->isNoOp());
}

TEST_F(RenameSong, ALetterCaseRenameNeverReplacesADistinctFile)
{
    // A flat song whose names differ from the new ones only in letter case.
    const fs::path library = m_dir / "Case";
    const fs::path song = library / "song - alpha beta | Gmaj | 120 BPM | 4:4";
    const fs::path set = song / "song - ab.als";
    writeParsedSet(set, setXML(trackWithClips("AudioTrack", "Click",
                               stemClip("Click | song - ab", "_MultiTracks/Click | song - ab.wav", (song / "_MultiTracks/Click | song - ab.wav").string())),
                         ""));
    test::writeBytes(song / "_MultiTracks" / "Click | song - ab.wav", "lower");
    // The old values spell the names with capitals, so against this lower-case song they are the
    // new names, and nothing but letter case differs.
    const Meta upper = oldMeta();

    // On a case-sensitive volume a second file with the new spelling is another stem.
    test::writeBytes(song / "_MultiTracks" / "Click | Song - AB.wav", "upper");
    const auto blocked = SongRenamer::plan(set, upper, userLibrary());
    ASSERT_TRUE(blocked);
    // The old short name is read from the file as it is spelled, not from the song's values, or
    // the change of case would not be noticed.
    EXPECT_EQ(blocked->oldShort, "song - ab");
    EXPECT_EQ(blocked->collisions, (std::vector<fs::path>{song / "_MultiTracks" / "Click | Song - AB.wav"}));
    EXPECT_THROW(SongRenamer::apply(*blocked, upper, m_environment), RenameError);
    EXPECT_EQ(test::readBytes(song / "_MultiTracks" / "Click | song - ab.wav"), "lower");
    EXPECT_EQ(test::readBytes(song / "_MultiTracks" / "Click | Song - AB.wav"), "upper");

    fs::remove(song / "_MultiTracks" / "Click | Song - AB.wav");
    const auto renamed = SongRenamer::plan(set, upper, userLibrary());
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(renamed->collisions.empty());
    const fs::path finalSet = SongRenamer::apply(*renamed, upper, m_environment);
    const fs::path newSong = library / "Song - Alpha Beta | Gmaj | 120 BPM | 4:4";
    EXPECT_EQ(finalSet, newSong / "Song - AB.als");
    // One entry means that the folder was really renamed and no second folder with the other
    // spelling was left behind.
    EXPECT_EQ(namesIn(library), (std::vector<std::string>{"Song - Alpha Beta | Gmaj | 120 BPM | 4:4"}));
    EXPECT_EQ(namesIn(newSong), (std::vector<std::string>{".selvycore-backups", "Song - AB.als", "Song - AB.als.bak", "_MultiTracks"}));
    EXPECT_EQ(namesIn(newSong / "_MultiTracks"), (std::vector<std::string>{"Click | Song - AB.wav"}));
    EXPECT_EQ(nthValue(ALSDocument::load(finalSet), "RelativePath", 0), "_MultiTracks/Click | Song - AB.wav");
}

TEST(SongRenamerDisplayNames, ClipsFollowTheirSamplesAndTracksTheShortName)
{
    const std::string xml = setXML(
        trackWithClips("GroupTrack", "Song - AB", "", "Song - AB") +
            trackWithClips("AudioTrack", "Click",
                  stemClip("Click | Song - AB", "../_MultiTracks/Click | Song - CD.wav", "/x") +
                      stemClip("Pad", "Samples/Pad.wav", "/y")),
        "");
    // The function gets nothing but the XML. The new short name can be learnt only from the stem's
    // file, "Song - CD", and the group track follows because its name equals the old one in the
    // clip, "Song - AB".
    ALSDocument set = ALSDocument::parse(xml, "set");
    // The clip counts once and the group track twice, for EffectiveName and UserName. The Pad clip
    // plays a sample outside _MultiTracks and is not counted.
    EXPECT_EQ(SongRenamer::repairDisplayNames(set.root()), 3) << "one clip and two track names";
    EXPECT_EQ(namesOf(set, "AudioClip"), (std::vector<std::string>{"Click | Song - CD", "Pad"}));
    EXPECT_EQ(nthValue(set, "EffectiveName", 0), "Song - CD");
    EXPECT_EQ(nthValue(set, "UserName", 0), "Song - CD");
    EXPECT_EQ(nthValue(set, "EffectiveName", 1), "Click");
    // A second pass finds nothing, so the repair can be repeated without further changes.
    EXPECT_EQ(SongRenamer::repairDisplayNames(set.root()), 0);
}

TEST(SongRenamerDisplayNames, TheFileFormWritesOnlyWhenANameChangesAndBacksUpFirst)
{
    test::TempDir dir;
    const fs::path file = dir / "Song - CD.als";
    writeParsedSet(file, setXML(trackWithClips("AudioTrack", "Click", stemClip("Click | Song - CD", "_MultiTracks/Click | Song - CD.wav", "/x")), ""));
    const std::string bytes = test::readBytes(file);
    // The clip already matches its file. With 0 changes the set is not written and no backup is
    // made, so running this on a sound song leaves no trace.
    EXPECT_EQ(SongRenamer::repairDisplayNames(file), 0);
    EXPECT_EQ(test::readBytes(file), bytes);
    EXPECT_FALSE(fs::exists(SongBackup::url(file)));

    writeParsedSet(file, setXML(trackWithClips("AudioTrack", "Click", stemClip("Old", "_MultiTracks/Click | Song - CD.wav", "/x")), ""));
    const std::string stale = test::readBytes(file);
    // Again a folder stands where the backup must go. The name "Old" does need a repair, so the
    // error comes from the backup, and the set must keep its stale bytes.
    fs::create_directories(SongBackup::url(file));
    EXPECT_THROW(SongRenamer::repairDisplayNames(file), RenameError) << "no backup, no write";
    EXPECT_EQ(test::readBytes(file), stale);
    // The folder is empty, so a plain remove is enough to free the name for the real backup.
    fs::remove(SongBackup::url(file));

    EXPECT_EQ(SongRenamer::repairDisplayNames(file), 1);
    EXPECT_EQ(test::readBytes(SongBackup::url(file)), stale);
    EXPECT_EQ(namesOf(ALSDocument::load(file), "AudioClip"), std::vector<std::string>{"Click | Song - CD"});
}

namespace {

/// A flat song "Song - AB" whose set links the given stems (relative "_MultiTracks/NAME").
class RepairStems : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_dir / "User Library"); }

    // What the set links and what lies on disk are given separately, so a test can build a song
    // where the two disagree. A name may be linked more than once. Calling this again replaces the
    // set but leaves stems from the earlier call in the folder.
    void makeSong(const std::vector<std::string>& linked, const std::vector<std::string>& onDisk)
    {
        std::string clips;
        for (const std::string& name : linked) {
            // The clip is named after its file without the last extension: "Click | Old Name.wav"
            // gives "Click | Old Name". The clips thus start out in step with their files.
            clips += stemClip(fs::path(name).stem().string(), "_MultiTracks/" + name, (stems() / name).string());
        }
        writeParsedSet(m_set, setXML(trackWithClips("AudioTrack", "Stems", clips), ""));
        for (const std::string& name : onDisk) test::writeBytes(stems() / name, name);
    }

    fs::path stems() const { return m_song / "_MultiTracks"; }
    // With false the moves are only worked out and returned; with true they are also carried out
    // and the set is relinked. Both return the same list for the same state.
    std::vector<Move> repair(bool apply) { return SongRenamer::repairStemNames(m_set, apply, m_dir / "User Library"); }

    test::TempDir m_dir;
    fs::path m_song = m_dir / "Song - Alpha Beta | Gmaj | 120 BPM | 4:4";
    fs::path m_set = m_song / "Song - AB.als";
};

}  // namespace

TEST_F(RepairStems, PlansStemsNamedAfterAnotherSongOnceEach)
{
    // Click is linked twice but may be moved only once, since a second move would find its source
    // gone. Keys already has the right name, and Bass has no bar, so the short name is added
    // behind it: "Bass.wav" becomes "Bass | Song - AB.wav".
    makeSong({"Click | Old Name.wav", "Click | Old Name.wav", "Keys | Song - AB.wav", "Bass.wav"},
             {"Click | Old Name.wav", "Click | Old Name.wav.asd", "Keys | Song - AB.wav", "Bass.wav"});
    const std::string setBytes = test::readBytes(m_set);
    // The order follows the links in the set, so Click comes before Bass. The analysis file is not
    // linked anywhere; it is planned right after the stem it belongs to.
    const std::vector<Move> expected = {
        {stems() / "Click | Old Name.wav", stems() / "Click | Song - AB.wav", "stem"},
        {stems() / "Click | Old Name.wav.asd", stems() / "Click | Song - AB.wav.asd", "stem analysis"},
        {stems() / "Bass.wav", stems() / "Bass | Song - AB.wav", "stem"},
    };
    EXPECT_EQ(repair(false), expected);
    EXPECT_EQ(test::readBytes(m_set), setBytes);
    EXPECT_TRUE(fs::exists(stems() / "Click | Old Name.wav"));
    EXPECT_FALSE(fs::exists(SongBackup::url(m_set)));

    EXPECT_EQ(repair(true), expected);
    EXPECT_EQ(namesIn(stems()), (std::vector<std::string>{"Bass | Song - AB.wav", "Click | Song - AB.wav", "Click | Song - AB.wav.asd",
                                                          "Keys | Song - AB.wav"}));
    EXPECT_EQ(test::readBytes(SongBackup::url(m_set)), setBytes);
    const ALSDocument set = ALSDocument::load(m_set);
    // Both links to Click must be rewritten although its file moved once.
    EXPECT_EQ(values(set, "RelativePath"), (std::vector<std::string>{"_MultiTracks/Click | Song - AB.wav", "_MultiTracks/Click | Song - AB.wav",
                                                                      "_MultiTracks/Keys | Song - AB.wav", "_MultiTracks/Bass | Song - AB.wav"}));
    EXPECT_EQ(nthValue(set, "Path", 3), (stems() / "Bass | Song - AB.wav").string());
    EXPECT_EQ(namesOf(set, "AudioClip").at(3), "Bass | Song - AB");
    EXPECT_TRUE(repair(true).empty()) << "nothing left to do";
}

TEST_F(RepairStems, RefusesWhatWouldLoseOrMixStems)
{
    // Both names lead to "Bass | Song - AB.wav": one gains the short name, the other has "X"
    // replaced. No such file exists yet, so the collision is between two planned moves, and it is
    // reported even when nothing is to be applied.
    makeSong({"Bass.wav", "Bass | X.wav"}, {"Bass.wav", "Bass | X.wav"});
    try {
        repair(false);
        FAIL();
    } catch (const RenameError& error) {
        EXPECT_EQ(error.kind(), RenameError::Kind::collision);
        EXPECT_STREQ(error.what(), "Already exists: Bass | Song - AB.wav");
    }

    // Here both the linked old file and the file with the new name exist. Moving would destroy the
    // second, so the repair throws.
    makeSong({"Click | Other.wav"}, {"Click | Other.wav", "Click | Song - AB.wav"});
    EXPECT_THROW(repair(true), RenameError) << "an existing stem of the new name is another stem";
    EXPECT_EQ(test::readBytes(stems() / "Click | Song - AB.wav"), "Click | Song - AB.wav");

    const fs::path plain = m_dir / "Plain" / "Song.als";
    // The set's short name is just "Song", while the stem's ends in the initials AB. Following the
    // set would strip the initials from the stems, so the repair declines and asks for an artist.
    writeParsedSet(plain, setXML(trackWithClips("AudioTrack", "Stems", stemClip("c", "_MultiTracks/Click | Song - AB.wav", "/x")), ""));
    try {
        SongRenamer::repairStemNames(plain, false, m_dir / "User Library");
        FAIL();
    } catch (const RenameError& error) {
        EXPECT_EQ(error.kind(), RenameError::Kind::declined);
        EXPECT_STREQ(error.what(),
                     "the session has no artist initial but its stems do; rename the song with an artist first, then run this again");
    }
}

TEST_F(RepairStems, AFailedBackupMovesNothing)
{
    makeSong({"Click | Old.wav"}, {"Click | Old.wav"});
    // The backup comes before the first move here too, so its failure leaves the stem under its
    // old name.
    fs::create_directories(SongBackup::url(m_set));
    try {
        repair(true);
        FAIL();
    } catch (const RenameError& error) {
        EXPECT_EQ(error.kind(), RenameError::Kind::backupFailed);
    }
    EXPECT_TRUE(fs::exists(stems() / "Click | Old.wav"));
}

TEST_F(RepairStems, ARepairThatStoppedAfterItsMovesIsFinishedByTheNextRun)
{
    // The stem already carries its new name but the set still links the old one.
    makeSong({"Click | Old.wav"}, {"Click | Song - AB.wav"});
    // An empty list means that no file moved, not that nothing was written: the set is still
    // relinked, as the next check shows.
    EXPECT_TRUE(repair(true).empty());
    EXPECT_EQ(nthValue(ALSDocument::load(m_set), "RelativePath", 0), "_MultiTracks/Click | Song - AB.wav");
}

}  // namespace selvy
