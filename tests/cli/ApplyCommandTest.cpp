// `kestrova apply`: a job's edits written into its built song from the command line.
#include "fixtures/DownloadFixture.h"
#include "foundation/Limits.h"
#include "library/SongBackup.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "merger/SetInvariants.h"
#include "liveset/SetClips.h"
#include "support/LiveAccepts.h"
#include "support/Zlib.h"
#include "support/CliRun.h"
#include "support/ApplyDrafts.h"
#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/StemLinks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <sstream>


namespace selvy {

namespace fs = std::filesystem;

namespace {

// Runs `kestrova apply` on drafts of one built song and judges it by the printed JSON and by the
// bytes on disk. `set`, `dir` and `cli` come from the base fixture. An apply rewrites `set` in
// place, so the applies within a test build on each other and their order matters; bytes to
// compare with have to be read before the apply that may change them.
class ApplyCommand : public test::BuiltEveningSong {
protected:
    /// A job draft of the built song with two sections.
    fs::path writeDraft(const std::string& secondSection, const fs::path& setFile, const std::string& fileName = "job.json",
                        const nlohmann::json& extra = nlohmann::json::object())
    {
        // `update` replaces whole top-level keys, so an `extra` of {"sectionBeats": [0.0, -4.0]}
        // takes the place of the list built here for beats 0 and 8 instead of being merged with
        // it.
        nlohmann::json draft = test::editDraft(setFile, {{0, "Intro", "", ""}, {8, secondSection, "", ""}});
        draft.update(extra);
        // A second draft under the same name overwrites the first. That is harmless when each
        // draft is applied before the next is written, but drafts that must exist side by side
        // need names of their own.
        const fs::path file = dir / fileName;
        test::writeBytes(file, draft.dump());
        return file;
    }

    /// The tags the Song Library opens the built song with, read from its card.
    nlohmann::json cardTags()
    {
        // Reads the tags through a separate run of the command line, so they are what a later
        // reader of the library gets. The check is EXPECT because gtest's fatal ASSERT cannot be
        // used in a function that returns a value.
        const auto opened = cli("library job " + test::q(set));
        EXPECT_EQ(opened.exitCode, 0) << opened.err;
        return nlohmann::json::parse(opened.out)["tags"];
    }
};

}  // namespace

TEST_F(ApplyCommand, WritesTheEditsBehindOneBackupAndASecondRunWritesNothing)
{
    // Read before the first apply: both backup checks, the one after the first run and the one at
    // the end, compare with these bytes.
    const std::string original = test::readBytes(set);
    const fs::path job = writeDraft("Chorus", set);

    auto first = cli("apply " + test::q(job));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto printed = nlohmann::json::parse(first.out);
    EXPECT_EQ(printed["set"], set.string());
    EXPECT_EQ(printed["setWritten"], true);
    EXPECT_EQ(printed["backupMade"], true);
    EXPECT_EQ(printed["backup"], SongBackup::url(set).string());
    EXPECT_EQ(printed["warning"], nullptr);
    EXPECT_EQ(test::readBytes(SongBackup::url(set)), original);

    // The same draft is applied again, so the set has to equal these bytes, not the ones it was
    // built with.
    const std::string applied = test::readBytes(set);
    auto second = cli("apply " + test::q(job));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    printed = nlohmann::json::parse(second.out);
    EXPECT_EQ(printed["setWritten"], false);
    EXPECT_EQ(printed["backupMade"], false);
    EXPECT_EQ(test::readBytes(set), applied) << "an apply without new edits writes nothing";

    // A colour and tags are written once; the same again writes nothing.
    const fs::path coloured = writeDraft("Chorus", set, "coloured.json", {{"color", "Blue"}, {"tags", {"opener"}}});
    auto colour = cli("apply " + test::q(coloured));
    ASSERT_EQ(colour.exitCode, 0) << colour.err;
    EXPECT_EQ(nlohmann::json::parse(colour.out)["cardWritten"], true);
    colour = cli("apply " + test::q(coloured));
    ASSERT_EQ(colour.exitCode, 0) << colour.err;
    // The card and the set are reported separately, and a repeated draft has to leave both flags
    // false.
    EXPECT_EQ(nlohmann::json::parse(colour.out)["cardWritten"], false);
    EXPECT_EQ(nlohmann::json::parse(colour.out)["setWritten"], false);

    // A custom lane is written once; the same lane again keeps the lane and its Ids.
    const nlohmann::json lane = {{"id", "6F1C2B9E-0D4A-4C1B-9E55-2C7A4B1D8E01"}, {"name", "Lights"},
                                 {"spots", {{{"id", "0B8E3F1A-7C2D-4E6F-8A9B-1C2D3E4F5A6B"}, {"beat", 4.0}, {"name", "/lights/go"}}}}};
    // Repeats the colour and tags of the draft before it, so the lane is what differs and a
    // written set can be put down to the lane. In these literals the braces around `lane` make a
    // JSON array with one entry.
    const fs::path withLane = writeDraft("Chorus", set, "lane.json", {{"color", "Blue"}, {"tags", {"opener"}}, {"customLanes", {lane}}});
    auto laned = cli("apply " + test::q(withLane));
    ASSERT_EQ(laned.exitCode, 0) << laned.err;
    EXPECT_EQ(nlohmann::json::parse(laned.out)["setWritten"], true);
    const std::string withLaneBytes = test::readBytes(set);
    laned = cli("apply " + test::q(withLane));
    ASSERT_EQ(laned.exitCode, 0) << laned.err;
    EXPECT_EQ(nlohmann::json::parse(laned.out)["setWritten"], false);
    // Comparing the whole file covers the lane's Ids too: a lane written again with fresh Ids
    // would change the bytes. EXPECT_TRUE on `==` keeps a failure from printing two whole sets.
    EXPECT_TRUE(test::readBytes(set) == withLaneBytes) << "the same custom lane again writes nothing";

    // A further edit rewrites the set; the backup still holds the set as first built.
    auto third = cli("apply " + test::q(writeDraft("Bridge", set)));
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(nlohmann::json::parse(third.out)["setWritten"], true);
    // The set has been rewritten more than once by now, so a backup refreshed at each rewrite
    // would fail here.
    EXPECT_EQ(test::readBytes(SongBackup::url(set)), original);
}

/// The name of the set's first locator, its title locator.
std::string titleLocatorOf(const fs::path& set)
{
    const ALSDocument document = ALSDocument::load(set);
    const std::vector<pugi::xml_node> locators = XMLElement::descendantsNamed(document.root(), "Locator");
    // A set without locators, or a first locator without a name, gives an empty string, so the
    // callers' `starts_with` checks fail with a message instead of reading past the end of an
    // empty list.
    return locators.empty() ? std::string() : XMLElement::valueAtPath(locators.front(), "Name").value_or("");
}

TEST_F(ApplyCommand, TheSongsTagsGoOnItsCardNotIntoItsTitleAndTheLinesOfItsFirstSectionIntoItsLane)
{
    // The names in braces match the draft's sections, which ties "Welcome" to the Intro at beat 0
    // and "Sing" to the Chorus at beat 8. `lineBeats` is empty, so the beat 0 expected further
    // down is not one the draft states for the line.
    const nlohmann::json lane = {{"id", "6F1F1C1A-0000-4000-8000-000000000031"}, {"name", "Lyrics +LYRICS"},
                                 {"body", "{Intro}\nWelcome\n{Chorus}\nSing"}, {"strip", false},
                                 {"lineBeats", nlohmann::json::array()}, {"stops", nlohmann::json::array()}};
    const auto opener = cli("apply " + test::q(writeDraft("Chorus", set, "opener.json",
                                                          {{"tags", {"Opener"}}, {"tagsInTitle", true}, {"textTracks", {lane}}})));
    ASSERT_EQ(opener.exitCode, 0) << opener.err;
    // The title locator carries the #tags typed into the title, and this title has none.
    EXPECT_TRUE(titleLocatorOf(set).starts_with("Evening {")) << titleLocatorOf(set);
    EXPECT_EQ(cardTags(), nlohmann::json({"Opener"}));
    const auto lines = liveset::clipsOnTrack(ALSDocument::load(set).root(), "Lyrics +LYRICS");
    // Has to be fatal: calling `front()` on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), (liveset::TimedName{music::BeatPosition::fromBeats(0), "Welcome"})) << "the Intro at beat 0 keeps its line";
    // Looks at the same lane a second way, through what the library reports about the song and not
    // through the clips in the set.
    const auto shown = cli("library show " + test::q(set));
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const nlohmann::json lanes = nlohmann::json::parse(shown.out)["lyricLanes"];
    ASSERT_EQ(lanes.size(), 1u) << lanes.dump();
    // `lanes` is const, where `[]` with an index past the end is undefined. The size check above
    // covers `lanes[0]`, and `at(0)` throws if the lane has no lines.
    EXPECT_EQ(lanes[0]["lines"].at(0), "Welcome");
    test::expectLiveAccepts(set);

    // Other tags typed in their place: the card takes them, the title stays.
    const auto closer = cli("apply " + test::q(writeDraft("Chorus", set, "closer.json",
                                                          {{"tags", {"Closer"}}, {"tagsInTitle", true}, {"textTracks", {lane}}})));
    ASSERT_EQ(closer.exitCode, 0) << closer.err;
    EXPECT_TRUE(titleLocatorOf(set).starts_with("Evening {")) << titleLocatorOf(set);
    EXPECT_EQ(cardTags(), nlohmann::json({"Closer"}));
    // With tags kept out of the title, none is there.
    const auto off = cli("apply " + test::q(writeDraft("Chorus", set, "off.json",
                                                       {{"tags", {"Closer"}}, {"tagsInTitle", false}, {"textTracks", {lane}}})));
    // The tags are those of the draft before, so the switch `tagsInTitle` is the one field that
    // changes here.
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_TRUE(titleLocatorOf(set).starts_with("Evening {")) << titleLocatorOf(set);
}

TEST_F(ApplyCommand, AnApplyThatOnlyChangesTheTagsWritesTheCardAndLeavesTheSetByteForByte)
{
    // The draft is taken from the library and not from `writeDraft`, so it describes the song as
    // it stands. The two sections `writeDraft` puts in would be an edit of their own and could
    // rewrite the set, hiding what the tags do.
    const auto opened = cli("library job " + test::q(set));
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    nlohmann::json draft = nlohmann::json::parse(opened.out);
    // The test would prove little with this switch off: tags that show in the title are the case
    // in which a change of tags could be expected to reach the set.
    ASSERT_EQ(draft["tagsInTitle"], true) << "tags show in the title";
    const std::string built = test::readBytes(set);

    // Tags given, typed over, then taken off, each as the Song tab leaves the draft.
    for (const nlohmann::json& tags : {nlohmann::json({"Opener", "Fast"}), nlohmann::json({"Closer"}), nlohmann::json::array()}) {
        // The passes build on each other. Each list differs from the one the pass before left on
        // the card, which is why `cardWritten` is expected to be true every time, for the empty
        // list as well.
        SCOPED_TRACE(tags.dump());
        draft["tags"] = tags;
        test::writeBytes(dir / "tags.json", draft.dump());
        const auto applied = cli("apply " + test::q(dir / "tags.json"));
        ASSERT_EQ(applied.exitCode, 0) << applied.err;
        const nlohmann::json printed = nlohmann::json::parse(applied.out);
        EXPECT_EQ(printed["setWritten"], false);
        EXPECT_EQ(printed["backupMade"], false);
        EXPECT_EQ(printed["cardWritten"], true);
        EXPECT_TRUE(test::readBytes(set) == built) << "the set is byte for byte as built";
        EXPECT_FALSE(fs::exists(SongBackup::url(set))) << "and was not backed up";
        EXPECT_EQ(cardTags(), tags);
    }
}

TEST_F(ApplyCommand, AFailedBackupStopsTheRewriteAndSaysSo)
{
    // A directory at the backup's path is what makes the backup fail, since no file can be written
    // under that name while it stands there.
    fs::create_directories(SongBackup::url(set));
    const std::string original = test::readBytes(set);
    const auto result = cli("apply " + test::q(writeDraft("Chorus", set)));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.out.empty()) << result.out;
    EXPECT_NE(result.err.find(set.string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("back up"), std::string::npos) << result.err;
    // Unchanged bytes show that the backup comes before the rewrite: an apply that wrote the set
    // first would have altered it by the time the backup failed.
    EXPECT_EQ(test::readBytes(set), original);
}

TEST_F(ApplyCommand, RefusesWhatIsNoBuiltSong)
{
    const fixtures::Download download = fixtures::writeDownload(dir / "Downloads");
    const std::string downloadSet = test::readBytes(download.set);
    // `name` labels a failure and `says` is a piece of the error text to look for. The exit code
    // tells two kinds of refusal apart: 1 for a draft or set that is turned down, 2 for a command
    // line without its argument.
    struct Case {
        std::string name;
        std::string arguments;
        int exitCode;
        std::string says;
    };
    const fs::path damaged = dir / "damaged.json";
    // This is valid JSON with a number where the set's path belongs, so it gets through the parser
    // and has to be refused when the draft is decoded.
    test::writeBytes(damaged, "{ \"alsURL\": 3 }");
    // The whole list is built before the first command runs, so all its drafts lie on disk
    // together and each needs its own file name. The beat -1e9 is also before the song's start,
    // yet the error expected is the one about lying beyond any song, so that check has to come
    // first. The count-in of 2147483647 is the largest 32-bit signed integer: it still fits an int
    // and has to be refused for its size.
    for (const Case& c : {Case{"a download's own set", "apply " + test::q(writeDraft("Chorus", download.set, "download.json")), 1, "is a MultiTracks download"},
                          Case{"a set that is gone", "apply " + test::q(writeDraft("Chorus", dir / "gone.als", "gone.json")), 1, "does not exist"},
                          Case{"a draft that does not decode", "apply " + test::q(damaged), 1, "is no job draft"},
                          Case{"a section no song can hold",
                               "apply " + test::q(writeDraft("Chorus", set, "far.json", {{"sectionBeats", {-1e9, -5.0}}})), 1,
                               "(sectionBeats: the beat -1000000000 lies beyond any song"},
                          Case{"a count-in no song can have",
                               "apply " + test::q(writeDraft("Chorus", set, "count.json", {{"countInBars", 2147483647}})), 1,
                               "(countInBars: "},
                          Case{"no draft", "apply", 2, "apply needs JOB.json"}}) {
        const auto result = cli(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name << ": " << result.err;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.name << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << c.name;
    }
    // Checked once after the loop, because no case may touch either song: a write in any of them
    // would show here.
    EXPECT_EQ(test::readBytes(download.set), downloadSet);
    EXPECT_FALSE(fs::exists(SongBackup::url(download.set)));
    EXPECT_FALSE(fs::exists(SongBackup::url(set))) << "a refused draft leaves the built song alone";
}

TEST_F(ApplyCommand, NamesHoldingControlCharactersAreWrittenWithoutThemAndTheSetStaysWellFormed)
{
    // One control character sits in a section name, one in a track's new name and one in a note.
    // `dump` escapes them, so the draft itself is valid JSON and they reach the apply intact. The
    // double braces after `trackRenames` make an object, {"Bass": ...}, while `sectionNotes`
    // becomes an array with one note per section, the first of them empty.
    const fs::path job = writeDraft("Cho\u0001rus", set, "control.json",
                                    {{"stems", {"Bass"}}, {"trackRenames", {{"Bass", "Lo\u001Fw"}}}, {"sectionNotes", {"", "soft\u0007ly"}}});
    const auto result = cli("apply " + test::q(job));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A set that loads holds no character XML does not allow: the reader refuses such a set.
    const ALSDocument written = ALSDocument::load(set);
    // The character is dropped and nothing put in its place: "Lo", U+001F, "w" becomes "Low", with
    // no space or substitute between the letters.
    EXPECT_TRUE(liveset::trackNamed(written.root(), "Low"));
    std::vector<std::string> sections;
    for (const liveset::TimedName& clip : liveset::clipsOnTrack(written.root(), liveset::ControlLane::sections)) sections.push_back(clip.name);
    // The clip names are in capitals with the note in braces behind them, so "Chorus" with the
    // note "softly" reads "CHORUS {softly}". The empty note of the Intro adds no braces.
    EXPECT_EQ(sections, (std::vector<std::string>{"INTRO", "CHORUS {softly}"}));
    test::expectLive12Opens(set);

    const auto check = test::kestrova("set check " + test::q(set) + " --live 12");
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_F(ApplyCommand, SetCheckRefusesASetThatIsNoWellFormedXml)
{
    // Works on a copy of the set's XML as text, because the character put in below is one an XML
    // document may not hold.
    std::string xml = ALSDocument::load(set).xmlText();
    const size_t name = xml.find("Value=\"Bass\"");
    ASSERT_NE(name, std::string::npos);
    // The 12 is the length of the text searched for, Value="Bass" with its quotes, so exactly that
    // attribute is replaced. XML 1.0 forbids U+0001 even when it is written as a character
    // reference.
    xml.replace(name, 12, "Value=\"Ba&#01;ss\"");
    // Compressed and written directly, without going through ALSDocument, so the edited text
    // reaches the file as it is. It goes to a file of its own beside the built song.
    test::writeBytes(dir / "hostile.als", test::zlibCompress(xml));
    const auto check = test::kestrova("set check " + test::q(dir / "hostile.als") + " --live 12");
    EXPECT_EQ(check.exitCode, 1) << check.out;
    // A failed check still prints its JSON, so the reason is read from the output and not from the
    // error text.
    EXPECT_EQ(nlohmann::json::parse(check.out)["violations"][0]["rule"], "unreadable") << check.out;
}

TEST_F(ApplyCommand, ARenameOntoAControlLaneOrAnotherTracksNameIsRefusedAndTheSetKept)
{
    const std::string original = test::readBytes(set);
    // The names are declared as `std::string` so that they can be joined into the expected
    // message; the list itself holds plain literals.
    for (const std::string name : {"CLICK", "+GUIDE", "SECTIONS +CC", "Evening"}) {
        SCOPED_TRACE(name);
        const auto result = cli("apply " + test::q(writeDraft("Chorus", set, "rename.json", {{"stems", {"Bass"}}, {"trackRenames", {{"Bass", name}}}})));
        EXPECT_EQ(result.exitCode, 1) << result.out;
        EXPECT_NE(result.err.find("cannot be renamed \u201c" + name + "\u201d"), std::string::npos) << result.err;
        // Checked inside the loop, since the names are tried on the same set one after another and
        // each has to find it as it was built.
        EXPECT_EQ(test::readBytes(set), original);
    }
}

TEST_F(ApplyCommand, EverySetWrittenKeepsLivesPointeeCounterAboveItsIds)
{
    // A set whose counter lies below the Ids its sections will take once they are written again.
    ALSDocument lowered = ALSDocument::load(set);
    // The value 2 is put in the file itself, so the apply starts from a set whose counter is
    // already too low. Keeping the counter it finds would not be enough; it has to raise it.
    XMLElement::setAttributeValue(lowered.liveSet().child("NextPointeeId"), "Value", "2");
    lowered.write(set);
    const auto result = cli("apply " + test::q(writeDraft("Chorus", set)));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The check covers more rules than this one, so violations are filtered by name and others do
    // not fail this test. `checkFiles` is off because the counter does not depend on files being
    // there.
    for (const std::string& violation : ALSMerger::setInvariantViolations(set, {.checkFiles = false}))
        EXPECT_EQ(violation.find("NextPointeeId"), std::string::npos) << violation;
}

TEST_F(ApplyCommand, ADraftListLongerThanASongHoldsIsRefusedInOneLineNamingFileAndField)
{
    // One entry more than the limit, the smallest list that must be refused. The error expected
    // below says 10001 entries, which puts the limit at 10000.
    const std::vector<std::string> names(Limits::maxSongEditListEntries + 1, "Verse");
    std::vector<double> beats;
    // As many beats as names, rising by 4 from 0 to 40000, so neither lists of unequal length nor
    // sections out of order can be the reason for the refusal.
    for (size_t i = 0; i < names.size(); ++i) beats.push_back(4.0 * static_cast<double>(i));
    const fs::path job = writeDraft("Chorus", set, "long.json", {{"sectionNames", names}, {"sectionBeats", beats}});
    const auto result = cli("apply " + test::q(job));
    EXPECT_EQ(result.exitCode, 1);
    // Both lists are too long, yet the error has to stay on a single line. It is `sectionBeats`
    // that it names, although `sectionNames` has as many entries.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(job.string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("(sectionBeats: 10001 entries"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));
}

TEST_F(ApplyCommand, ASectionBeforeTheSongsStartIsRefused)
{
    // The three beats span the range of this refusal: -1e7 is far off but still gets this message
    // and not the "beyond any song" one that -1e9 gets, and -0.001 shows that a beat just below
    // zero is not rounded up to the start.
    for (const double beat : {-1e7, -4.0, -0.001}) {
        SCOPED_TRACE(beat);
        const auto result = cli("apply " + test::q(writeDraft("Chorus", set, "early.json", {{"sectionBeats", {0.0, beat}}})));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("(sectionBeats: a section at beat "), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("starts before the song does"), std::string::npos) << result.err;
    }
    // No backup means that none of the refused drafts got as far as preparing a rewrite.
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));
}

TEST_F(ApplyCommand, ASectionWithoutANameIsRefusedByItsPlaceAndTheSetKept)
{
    const std::string original = test::readBytes(set);
    // A name made of spaces and a tab counts as no name, just like an empty one.
    for (const std::string blank : {"", "  \t "}) {
        SCOPED_TRACE("\"" + blank + "\"");
        // The unnamed section carries a note, and the note holds characters beyond ASCII, so there
        // is content that would be lost if the section were quietly left out.
        const auto result = cli("apply " + test::q(writeDraft(blank, set, "unnamed.json", {{"sectionNotes", {"", "\u00fc \u00f1 \U0001F3B9"}}})));
        EXPECT_EQ(result.exitCode, 1) << result.out;
        // The message counts sections from 1: the blank name is the second entry of the draft, at
        // beat 8, and is called section 2.
        EXPECT_NE(result.err.find("section 2 (at beat 8) has no name, so the set would hold no locator or clip for it, nor its note and lyrics"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(test::readBytes(set), original);
    }
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));
}

// Declared ahead because the two types need each other: the case holds a function that takes the
// fixture, and the fixture is a template instance over the case. It stands outside the unnamed
// namespace, as the definition does; declared inside it, this would name a different class.
class ApplyWithBadBackup;

namespace {

/// What stands at the set's backup path and is no backup of the set: `place` puts it there
/// (moving the library first, for a library moved since its songs were built).
struct BadBackupCase {
    const char* label;
    std::function<void(ApplyWithBadBackup&)> place;
};

// gtest finds this overload through the namespace of its argument. Without it, a failing case
// would be shown as the raw bytes of the struct.
void PrintTo(const BadBackupCase& c, std::ostream* os) { *os << c.label; }

/// A link's target, or a file's bytes: what stood somewhere, to find it again where it was moved.
std::string standing(const fs::path& path)
{
    // Links are tested for first, because reading through one gives the bytes of its target. For a
    // link to the set these change with the apply, so the comparison before and after would fail
    // although the link itself was kept.
    if (fs::is_symlink(path)) return "a link to " + fs::read_symlink(path).string();
    return test::readBytes(path);
}

}  // namespace

// The helpers are public because the `place` functions in the case list call them from outside the
// class.
class ApplyWithBadBackup : public ApplyCommand, public ::testing::WithParamInterface<BadBackupCase> {
public:
    /// Another song built beside the first: its set is valid, but not this song's.
    std::string anotherSongsSet()
    {
        // The second song goes into the library under `dir`, the place the first was built in. It
        // therefore has to be built before `moveLibrary`, which takes that folder away.
        test::writeTone(dir / "Stems" / "Morning" / "Bass.wav");
        const auto built = cli("build " + test::q(dir / "Stems" / "Morning") + " --library " + test::q(dir / "Library") + " --bpm 90");
        EXPECT_EQ(built.exitCode, 0) << built.err;
        return test::readBytes(nlohmann::json::parse(built.out)["set"].get<std::string>());
    }

    void writeBackup(const std::string& bytes) { test::writeBytes(SongBackup::url(set), bytes); }
    // The link's target is a bare file name, which is resolved from the folder the link stands in.
    // It therefore leads to the set, and still does after the link is renamed within that folder.
    void linkBackupToTheSet() { fs::create_symlink(set.filename(), SongBackup::url(set)); }

    /// The library moved to another disk: every path its sets store names the old place.
    void moveLibrary()
    {
        const fs::path moved = dir / "Other Disk" / "Library";
        // Creates the parent and not the library folder itself, because `rename` needs the parent
        // to exist and is to give the library its new name there.
        fs::create_directories(moved.parent_path());
        const fs::path inLibrary = set.lexically_relative(dir / "Library");
        fs::rename(dir / "Library", moved);
        // `set` has to follow the move: the backup's path is derived from it, and the drafts
        // written afterwards name it.
        set = moved / inLibrary;
    }
};

TEST_P(ApplyWithBadBackup, SetsItAsideAndBacksUpTheSetAsItWas)
{
    // Runs before anything is read, because it may move the library and change `set`. A backup
    // path worked out earlier would then point into the old place.
    GetParam().place(*this);
    const fs::path backup = SongBackup::url(set);
    const std::string bad = standing(backup);
    const std::string before = test::readBytes(set);

    const auto result = cli("apply " + test::q(writeDraft("Bridge", set)));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json out = nlohmann::json::parse(result.out);
    EXPECT_TRUE(out["setWritten"].get<bool>());
    EXPECT_TRUE(out["backupMade"].get<bool>()) << out;
    const fs::path aside = backup.string() + ".set-aside";
    EXPECT_EQ(out["backupSetAside"], aside.string()) << out;
    EXPECT_NE(out["warning"].dump().find("no backup of this song"), std::string::npos) << out;
    // This also catches a link that was left standing: the set has been rewritten by now, so
    // reading the backup through such a link would give the new bytes and not `before`.
    EXPECT_TRUE(test::readBytes(backup) == before) << "the backup is the set as it was before the apply";
    EXPECT_TRUE(standing(aside) == bad) << "what stood there is kept, not removed";
}

INSTANTIATE_TEST_SUITE_P(
    Backups, ApplyWithBadBackup,
    ::testing::Values(BadBackupCase{"empty", [](ApplyWithBadBackup& f) { f.writeBackup(""); }},
                      BadBackupCase{"random bytes",
                                    [](ApplyWithBadBackup& f) {
                                        // The formula gives the same 4096 bytes on each run, so a
                                        // failure can be repeated. They begin 13, 151, 38, which
                                        // is not the 31, 139 that opens a gzip file.
                                        std::string bytes;
                                        for (size_t i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 7919 + 13) % 251));
                                        f.writeBackup(bytes);
                                    }},
                      BadBackupCase{"another song's set",
                                    [](ApplyWithBadBackup& f) { f.writeBackup(f.anotherSongsSet()); }},
                      BadBackupCase{"another song's set in a library moved since",
                                    [](ApplyWithBadBackup& f) {
                                        // The order matters. Built and written first, the other
                                        // song and the backup move along with the library; after
                                        // the move, the build would start a second library at the
                                        // old place.
                                        f.writeBackup(f.anotherSongsSet());
                                        f.moveLibrary();
                                    }},
                      BadBackupCase{"a link to the set itself",
                                    [](ApplyWithBadBackup& f) { f.linkBackupToTheSet(); }}),
    test::LabelName{});

TEST_F(ApplyCommand, ThisSongsOlderBackupIsKeptThroughLaterApplies)
{
    const std::string original = test::readBytes(set);
    ASSERT_EQ(cli("apply " + test::q(writeDraft("Chorus", set))).exitCode, 0);
    const fs::path backup = SongBackup::url(set);
    ASSERT_EQ(test::readBytes(backup), original);
    // A different second section makes this a real edit, so the apply has a reason to look at the
    // backup that already stands there.
    const auto again = cli("apply " + test::q(writeDraft("Bridge", set, "again.json")));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(test::readBytes(backup), original);
    EXPECT_FALSE(nlohmann::json::parse(again.out)["backupMade"].get<bool>());
    // An empty list shows that the backup was recognised as this song's own. Setting it aside and
    // making a new one would lose the place of the oldest state.
    EXPECT_TRUE(SongBackup::setAsideCopies(set).empty());
}

namespace {

/// A number JSON cannot hold, where a draft has a beat, and the text naming it.
struct UnreadableNumberCase {
    const char* label;
    const char* written;
    // The text the error must repeat. It equals `written` in the cases below, so the error has to
    // quote the draft, 1e400 for instance, and not the infinity such a number would turn into.
    const char* named;
};

void PrintTo(const UnreadableNumberCase& c, std::ostream* os) { *os << c.label; }

}  // namespace

class ApplyUnreadableNumber : public ApplyCommand, public ::testing::WithParamInterface<UnreadableNumberCase> {};

TEST_P(ApplyUnreadableNumber, IsRefusedNamingTheFieldAndTheValue)
{
    // The number is put in by editing the text, since the JSON library cannot produce it: `dump`
    // writes a NaN or an infinity as null.
    std::string text = test::readBytes(writeDraft("Chorus", set));
    const std::string beats = "\"sectionBeats\":[0.0,8.0]";
    // The replacement relies on how `dump` writes the list, without spaces and with 8.0 for a
    // whole number. Should that differ, this stops the test and prints the draft, where `replace`
    // would throw for a position not found.
    ASSERT_NE(text.find(beats), std::string::npos) << text;
    text.replace(text.find(beats), beats.size(), std::string("\"sectionBeats\":[0.0,") + GetParam().written + "]");
    const fs::path draft = dir / "odd.json";
    test::writeBytes(draft, text);

    const auto result = cli("apply " + test::q(draft));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(draft.string()), std::string::npos) << result.err;
    // The field is named with an index from 0, so [1] is the second beat, the one replaced.
    EXPECT_NE(result.err.find("(sectionBeats[1]: the value " + std::string(GetParam().named)), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(SongBackup::url(set)));
}

// NaN and the two infinities are not JSON at all. 1e400 is a well-formed JSON number but lies
// beyond the largest double, about 1.8e308, so it takes another way to the same refusal.
INSTANTIATE_TEST_SUITE_P(Numbers, ApplyUnreadableNumber,
                         ::testing::Values(UnreadableNumberCase{"NaN", "NaN", "NaN"}, UnreadableNumberCase{"Infinity", "Infinity", "Infinity"},
                                           UnreadableNumberCase{"minus Infinity", "-Infinity", "-Infinity"},
                                           UnreadableNumberCase{"too large", "1e400", "1e400"}),
                         test::LabelName{});

// Whose set a song's ".als.bak" is: the backup the system made of the song is restored wherever
// the library went and whatever the song is called now, and a set of another song at the backup's
// path, one that says nothing about itself included, is never taken for it: `library restore`
// refuses it and leaves the set alone, and `apply` sets it aside and makes a real backup.
namespace {

// Holds what the two suites below share: one puts other songs' sets at the backup's path, the
// other restores the song's own backup after changes to the library.
class OwnedBackup : public ApplyCommand {
protected:
    // Worked out from `dir` each time and not kept up to date: after a move it still names the old
    // place, so a test that moves the library has to carry the new path itself.
    fs::path library() const { return dir / "Library"; }

    /// An apply of a draft with these two sections, which must write the set.
    void apply(const std::string& secondSection)
    {
        // The section's name is part of the file name, so applies in a row leave their drafts side
        // by side.
        const fs::path job = dir / ("job " + secondSection + ".json");
        test::writeBytes(job, test::editDraft(set, {{0, "Intro", "", ""}, {8, secondSection, "", ""}}).dump());
        const auto applied = cli("apply " + test::q(job));
        ASSERT_EQ(applied.exitCode, 0) << applied.err;
        // A draft that changes nothing fails here, so callers have to pass a section name that
        // differs from the last one. A failed ASSERT in a helper leaves the helper and not the
        // test that called it.
        ASSERT_TRUE(nlohmann::json::parse(applied.out)["setWritten"].get<bool>()) << applied.out;
    }

    /// The set of a song built from stems in a library of its own, as its bytes.
    std::string builtElsewhere(const std::string& name, const fs::path& otherLibrary, const std::string& options)
    {
        test::writeTone(dir / "Other Stems" / name / "Bass.wav");
        // `options` is put on the command line as it comes, so the caller quotes any value with
        // spaces, as in --title 'Harvest Day'.
        const auto built = cli("build " + test::q(dir / "Other Stems" / name) + " --library " + test::q(otherLibrary) + " " + options);
        EXPECT_EQ(built.exitCode, 0) << built.err;
        // Returns the bytes and not the path, so the caller can move or delete the other library
        // afterwards.
        return test::readBytes(nlohmann::json::parse(built.out)["set"].get<std::string>());
    }
};

// Declared ahead so that the case can hold a pointer to a member function of a fixture that is
// itself defined over the case.
class ForeignSetAtBackup;

/// Another song's set that names neither its song nor a file of this song's.
struct ForeignBackupCase {
    const char* label;
    // A member pointer and not a ready string, because the set is built in the running test's own
    // folder and so needs that test's fixture.
    std::string (ForeignSetAtBackup::*make)();
};

void PrintTo(const ForeignBackupCase& each, std::ostream* out) { *out << each.label; }

class ForeignSetAtBackup : public OwnedBackup, public ::testing::WithParamInterface<ForeignBackupCase> {
public:
    /// A song of another library built from stems, "Bass | Harvest Day.wav" and so on, whose
    /// library has moved away since: its stems' part names are the ones every such song has.
    std::string songOfALibraryMovedAway()
    {
        const std::string bytes = builtElsewhere("Harvest", dir / "Other Library", "--title 'Harvest Day' --artist 'Other Band' --bpm 96");
        // `rename` does not create missing folders, so the new parent has to be there first.
        fs::create_directories(dir / "Away");
        fs::rename(dir / "Other Library", dir / "Away" / "Other Library");
        return bytes;
    }

    /// The click-only set the set tools lend: no stems, another title.
    std::string clickLoopSet()
    {
        const auto lent = cli("set click-lender --bars 4 --time 4/4 --bpm 100 --out " + test::q(dir / "Click.als"));
        EXPECT_EQ(lent.exitCode, 0) << lent.err;
        return test::readBytes(dir / "Click.als");
    }

    /// Another song's set kept as a Live project, its audio under "Samples/Imported" on a disk
    /// that is not mounted now.
    std::string projectOnADiskNotMounted()
    {
        // Loaded from bytes, so the edits below stay in memory and the set in the other library is
        // not touched.
        ALSDocument project = ALSDocument::loadBytes(builtElsewhere("Evening Song", dir / "Projects", "--title 'Evening Song' --bpm 88"), "project");
        for (const pugi::xpath_node ref : project.xml().select_nodes("//FileRef")) {
            const pugi::xml_node path = XMLElement::firstChildNamed(ref.node(), "Path");
            // Keeps the file name and drops the folders: a path ending in /Bass.wav becomes
            // /Volumes/Show Drive/Evening Song Project/Samples/Imported/Bass.wav. Both the full
            // and the relative path are replaced, as either one left alone would still tell where
            // the stem was really built.
            const std::string file = fs::path(XMLElement::attributeValue(path, "Value").value_or("")).filename().string();
            XMLElement::setAttributeValue(path, "Value", "/Volumes/Show Drive/Evening Song Project/Samples/Imported/" + file);
            XMLElement::setAttributeValue(XMLElement::firstChildNamed(ref.node(), "RelativePath"), "Value", "Samples/Imported/" + file);
        }
        return project.gzipped("project");
    }

    /// The backup of another song of this library, brought here together with the record that
    /// vouches for it in that song's folder: copied as `cp -a` or a sync tool copies, linked as a
    /// hard link, or as the record's lines were written before they named their song.
    std::string anotherSongsBackupWithItsRecordCopied() { return anotherSongsBackupWithItsRecord(RecordBrought::copied); }
    std::string anotherSongsBackupWithItsRecordHardLinked() { return anotherSongsBackupWithItsRecord(RecordBrought::hardLinked); }
    std::string anotherSongsBackupWithItsDigestsAlone() { return anotherSongsBackupWithItsRecord(RecordBrought::digestsAlone); }

private:
    // The member functions above may use this although it is declared after them, since their
    // bodies are compiled as if they stood behind the whole class.
    enum class RecordBrought { copied, hardLinked, digestsAlone };

    std::string anotherSongsBackupWithItsRecord(RecordBrought how)
    {
        test::writeTone(dir / "Stems" / "Morning" / "Bass.wav");
        const auto built = cli("build " + test::q(dir / "Stems" / "Morning") + " --library " + test::q(library()) + " --bpm 90");
        EXPECT_EQ(built.exitCode, 0) << built.err;
        const fs::path other = nlohmann::json::parse(built.out)["set"].get<std::string>();
        // The other song needs a rewrite of its own, because that is what makes its backup and the
        // record beside it. Without it there would be nothing to bring over.
        EXPECT_TRUE(applySections(other, {{0, "Intro"}, {8, "Verse"}})["backupMade"].get<bool>());
        const fs::path record = other.parent_path() / ".selvycore-backups";
        const fs::path here = set.parent_path() / ".selvycore-backups";
        if (how == RecordBrought::hardLinked) {
            // Linking fails if a file already stands at `here`, and so does the plain copy below.
            // This therefore has to run while the song's own folder has no record yet, before its
            // first apply.
            fs::create_hard_link(record, here);
        } else if (how == RecordBrought::copied) {
            fs::copy_file(record, here);
        } else {
            std::istringstream lines(test::readBytes(record));
            std::string digests;
            // Cuts each line at its first space, so "abc Morning" would leave "abc". A line
            // without a space is kept whole, because `find` then gives `npos`.
            for (std::string line; std::getline(lines, line);) digests += line.substr(0, line.find(' ')) + "\n";
            test::writeBytes(here, digests);
        }
        // What comes back is the other song's backup and not its current set, so it is the very
        // file the record brought here speaks for.
        return test::readBytes(SongBackup::url(other));
    }
};

}  // namespace

TEST_P(ForeignSetAtBackup, IsRefusedByRestoreAndSetAsideByApply)
{
    // Runs first, while nothing stands at the backup's path. Some of these makers also leave a
    // record in the song's folder, which has to be there before the restore looks at the backup.
    const std::string foreign = (this->*GetParam().make)();
    const fs::path backup = SongBackup::url(set);
    const std::string current = test::readBytes(set);
    test::writeBytes(backup, foreign);

    // Gives the exit code and the JSON line that was printed, so both can be checked.
    const auto [refused, line] = restore(library(), set);
    EXPECT_EQ(refused, 1) << line;
    EXPECT_EQ(line["status"], "failed") << line;
    EXPECT_NE(line.dump().find("is not a backup of this song"), std::string::npos) << line;
    EXPECT_TRUE(test::readBytes(set) == current) << "the set is left as it was";

    // Nor is it put in the place of a set that is gone.
    fs::rename(set, dir / "kept.als");
    // With the set gone there is nothing to overwrite, which is when a restore might seem
    // harmless. It still has to refuse, or another song would appear under this one's name.
    const auto [refusedGone, lineGone] = restore(library(), set);
    EXPECT_EQ(refusedGone, 1) << lineGone;
    EXPECT_FALSE(fs::exists(set)) << "nothing is put in the set's place";
    // The apply below needs the set, so it is put back with the same bytes, and `current` still
    // describes it.
    fs::rename(dir / "kept.als", set);

    // An apply keeps what stood there, aside, and backs the set up as it was.
    const fs::path job = dir / "job.json";
    test::writeBytes(job, test::editDraft(set, {{0, "Intro", "", ""}, {8, "Bridge", "", ""}}).dump());
    const auto applied = cli("apply " + test::q(job));
    ASSERT_EQ(applied.exitCode, 0) << applied.err;
    const nlohmann::json out = nlohmann::json::parse(applied.out);
    EXPECT_TRUE(out["backupMade"].get<bool>()) << out;
    EXPECT_EQ(out["backupSetAside"], backup.string() + ".set-aside") << out;
    EXPECT_TRUE(test::readBytes(backup) == current) << "the backup is the set as it was before the apply";
    // Together with the check before it, this shows that neither file is lost: the foreign bytes
    // sit under the new name and the song's own under the backup's.
    EXPECT_TRUE(test::readBytes(backup.string() + ".set-aside") == foreign) << "what stood there is kept";
}

INSTANTIATE_TEST_SUITE_P(Sets, ForeignSetAtBackup,
                         ::testing::Values(ForeignBackupCase{"a song of another library moved away", &ForeignSetAtBackup::songOfALibraryMovedAway},
                                           ForeignBackupCase{"the click loop set", &ForeignSetAtBackup::clickLoopSet},
                                           ForeignBackupCase{"a project on a disk not mounted", &ForeignSetAtBackup::projectOnADiskNotMounted},
                                           ForeignBackupCase{"another songs backup copied in with its record",
                                                             &ForeignSetAtBackup::anotherSongsBackupWithItsRecordCopied},
                                           ForeignBackupCase{"another songs backup with its record hard linked",
                                                             &ForeignSetAtBackup::anotherSongsBackupWithItsRecordHardLinked},
                                           ForeignBackupCase{"another songs backup with its record of digests alone",
                                                             &ForeignSetAtBackup::anotherSongsBackupWithItsDigestsAlone}),
                         test::LabelName{});

namespace {

class SongsOwnBackup;

/// What happened to the song and its library after its first rewrite made the backup; gives
/// the library and the set to restore.
struct SinceTheBackup {
    const char* label;
    // Gives both paths because a move changes both, and `set` and `library()` go on naming the old
    // place.
    std::pair<fs::path, fs::path> (SongsOwnBackup::*change)();
    // Decides how the restored set is compared: by its bytes, or by its text with the stem links
    // adjusted.
    bool stemsRenamed = false;  ///< the song's stems were renamed with it
};

void PrintTo(const SinceTheBackup& each, std::ostream* out) { *out << each.label; }

class SongsOwnBackup : public OwnedBackup, public ::testing::WithParamInterface<SinceTheBackup> {
public:
    std::pair<fs::path, fs::path> moved() { return movedTo(false); }
    std::pair<fs::path, fs::path> copied() { return movedTo(true); }

    std::pair<fs::path, fs::path> movedTo(bool copy)
    {
        const fs::path other = dir / "Other Disk" / "Library";
        fs::create_directories(other.parent_path());
        // A recursive copy takes the backup and whatever else lies in the song's folder along. The
        // original stays, so the same song then exists twice and the copy is the one to be
        // restored.
        if (copy) fs::copy(library(), other, fs::copy_options::recursive);
        else fs::rename(library(), other);
        // `lexically_relative` works on the text of the paths, so this holds even after the old
        // library was renamed away. The song keeps its place below the library folder, and the new
        // root is put in front.
        return {other, other / set.lexically_relative(library())};
    }

    // The base class has to be named: inside this class, `renamed` finds the member without
    // parameters and hides the one that takes a set and options.
    std::pair<fs::path, fs::path> renamed() { return {library(), test::BuiltEveningSong::renamed(set, "--title Dusk")}; }

    std::pair<fs::path, fs::path> appliedTwiceMore()
    {
        // Two rewrites with different sections, so the set is two states further on while the
        // backup has to hold the one before the first apply.
        apply("Bridge");
        apply("Outro");
        return {library(), set};
    }
};

}  // namespace

TEST_P(SongsOwnBackup, IsRestoredByteForByte)
{
    const std::string original = test::readBytes(set);
    // The unpacked text is needed for the renamed song, whose links are changed in the text before
    // comparing. It has to be read here, before the first apply alters the set.
    const std::string originalText = test::gunzipFile(set);
    apply("Chorus");
    // Makes sure the starting point is right: if the backup did not hold the first state, a
    // failure further down would wrongly point at the restore.
    ASSERT_TRUE(test::readBytes(SongBackup::url(set)) == original);

    const auto [libraryNow, setNow] = (this->*GetParam().change)();
    // Without a difference at this point, a restore that did nothing would pass the test.
    ASSERT_FALSE(test::readBytes(setNow) == original);
    const auto [restored, line] = restore(libraryNow, setNow);
    EXPECT_EQ(restored, 0) << line;
    if (GetParam().stemsRenamed) {
        // Apart from the stem links, which lead to the stems as the rename named them.
        EXPECT_TRUE(test::gunzipFile(setNow) == test::withStemsRenamed(originalText, set, setNow)) << "the song's set as it was";
        // The text comparison shows that the links were rewritten as expected; this shows that
        // they also lead to files, with no clip left silent.
        EXPECT_EQ(test::clipsPlayingNothing(setNow), std::vector<std::string>{});
    } else {
        EXPECT_TRUE(test::readBytes(setNow) == original) << "the song's set as it was before its first rewrite";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SongsOwnBackup,
    ::testing::Values(SinceTheBackup{"library moved to another folder", &SongsOwnBackup::moved},
                      SinceTheBackup{"library copied with the original still there", &SongsOwnBackup::copied},
                      SinceTheBackup{"song renamed", &SongsOwnBackup::renamed, true},
                      SinceTheBackup{"two more applies", &SongsOwnBackup::appliedTwiceMore}),
    test::LabelName{});

}  // namespace selvy
