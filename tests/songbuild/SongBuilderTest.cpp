/*
 * Checks how a song set is opened, named, saved and read back, and how build options turn into the
 * values a set stores. The SongBuilder tests make a small template set in memory, save it into a
 * temporary folder and reopen the file with a second builder, so what they compare has really been
 * through the disk. A few compare the builder in memory as well, because saving edits it too. The
 * BuildOptions tests at the end need no files and check tables of values.
 */
#include "songbuild/BuildOptions.h"
#include "songbuild/OutputChoice.h"
#include "songbuild/SetFiles.h"
#include "songbuild/SongBuilder.h"
#include "songbuild/BuildFixtures.h"
#include "foundation/FileError.h"
#include "liveset/AudioOutput.h"
#include "liveset/SetLocators.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeBytes;

namespace {

// Takes the first FileRef that a depth-first walk of the document meets. The "?" keeps a missing
// element apart from a RelativePath that is present but empty.
std::string relativePathOfTempoSample(const songbuild::SongBuilder& builder)
{
    const pugi::xml_node fileRef = builder.root().find_node([](pugi::xml_node n) { return XMLElement::isNamed(n, "FileRef"); });
    return XMLElement::valueAtPath(fileRef, "RelativePath").value_or("?");
}

// Fills in the first empty RelativePath of the template text, the one relativePathOfTempoSample
// reads back. The template must contain such an element: otherwise find gives npos and replace
// throws std::out_of_range.
songbuild::SongBuilder builderWithSamplePath(const std::string& relativePath)
{
    std::string xml = test::templateSetXML();
    const std::string empty = "<RelativePath Value=\"\" />";
    xml.replace(xml.find(empty), empty.size(), "<RelativePath Value=\"" + relativePath + "\" />");
    return songbuild::SongBuilder(ALSDocument::parse(xml, "template"));
}

}  // namespace

TEST(SongBuilder, RequireTrackFindsOnlyTheExactName)
{
    const std::string others = test::templateTrack("MidiTrack", "CLICK 2") + test::templateTrack("MidiTrack", "click");
    std::string xml = test::templateSetXML();
    // Put the look-alikes before the real one so a prefix or case-blind match would find them.
    xml.insert(xml.find("<Tracks>") + 8, others);
    // The inserted tracks start right after the eight characters of "<Tracks>", which makes "CLICK
    // 2" and "click" the first two tracks the search meets.
    const songbuild::SongBuilder builder(ALSDocument::parse(xml, "template"));
    const pugi::xml_node click = builder.requireTrack("CLICK");
    EXPECT_EQ(XMLElement::valueAtPath(click, "Name/EffectiveName"), "CLICK");
    // A trailing space is part of the name: it is not trimmed away to find CLICK.
    EXPECT_THROW(builder.requireTrack("CLICK "), liveset::BuildError);
}

TEST(SongBuilder, AMissingTrackReadsAsTheUsersSentence)
{
    // This set has a LiveSet element but no Tracks inside it, so the search must cope with the
    // missing list and still report the track by name.
    const songbuild::SongBuilder noTracks(ALSDocument::parse("<Ableton><LiveSet /></Ableton>", "empty"));
    try {
        noTracks.requireTrack("CLICK");
        FAIL() << "no error";
    } catch (const liveset::BuildError& error) {
        EXPECT_STREQ(error.what(), "Template track \u201CCLICK\u201D not found.");
        EXPECT_EQ(error.kind(), liveset::BuildError::Kind::trackNotFound);
    }
    // A document without a root element has to end in the same error type, not in an empty node
    // handed to the caller.
    const songbuild::SongBuilder noRoot(ALSDocument(std::make_unique<pugi::xml_document>()));
    EXPECT_THROW(noRoot.requireTrack("TEMPO"), liveset::BuildError);
}

TEST(SongBuilder, LoadingAnUnreadableFileThrowsAndBuildsNothing)
{
    TempDir dir;
    EXPECT_THROW(songbuild::SongBuilder(dir / "missing.als"), FileError);
    writeBytes(dir / "junk.als", "not a set");
    // A missing file promises FileError, but for content that is no set just the fact of an
    // exception is fixed, not its type.
    EXPECT_ANY_THROW(songbuild::SongBuilder(dir / "junk.als"));
}

// A tagged file name is taken over when it is the single candidate for the session. Two candidates
// are ambiguous, and a file with the plain name, even in other letter case, wins over a tagged
// one; both lead back to the requested name. Hidden files, other extensions and other sessions do
// not count. A match keeps its own spelling, as with "Song - AB #x.ALS".
TEST(SongBuilder, SongSetURLKeepsTheRequestedNameUnlessOneTaggedSetIsThatSession)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string expected;
    };
    const Case cases[] = {
        {"empty folder", {}, "Song - AB.als"},
        {"same name in other letter case", {"song - ab.als", "Song - AB #live.als"}, "Song - AB.als"},
        {"one tagged set", {"Song - AB #live #slow.als", "notes.txt"}, "Song - AB #live #slow.als"},
        {"two tagged sets", {"Song - AB #live.als", "Song - AB #slow.als"}, "Song - AB.als"},
        {"hidden set and other files ignored", {".Song - AB #x.als", "Song - AB #x.wav"}, "Song - AB.als"},
        {"other session", {"Other - AB #x.als"}, "Song - AB.als"},
        {"extension in any case", {"Song - AB #x.ALS"}, "Song - AB #x.ALS"},
    };
    for (const Case& c : cases) {
        // A new folder per case, so that files written for one row cannot count as candidates in
        // the next.
        TempDir dir;
        for (const std::string& file : c.files) writeBytes(dir / file, "x");
        EXPECT_EQ(songbuild::songSetURL(dir.path(), "Song - AB", dir / "UserLib"), dir / c.expected) << c.what;
    }
    // A folder that does not exist is treated like an empty one: the requested name comes back and
    // nothing is thrown.
    EXPECT_EQ(songbuild::songSetURL("/nonexistent/folder", "Song", "/nonexistent/lib"), fs::path("/nonexistent/folder/Song.als"));
}

TEST(SongBuilder, SaveRebasesTemplateSamplesForASetInItsSongFolder)
{
    struct Case {
        const char* what;
        std::string folder;
        std::string before;
        std::string after;
    };
    // Three steps up fit a set in "Song/Song - AB Project". A set directly in "Song" lies one
    // level higher, so two steps reach the same place and save drops one "../". Paths that lead
    // elsewhere, or already have two steps, must come through unchanged.
    const std::string templatePath = "../../../LIVE PLAYING/Tracks Template Project/Samples/Click.wav";
    const Case cases[] = {
        {"song folder", "Song", templatePath, "../../LIVE PLAYING/Tracks Template Project/Samples/Click.wav"},
        {"project folder", "Song/Song - AB Project", templatePath, templatePath},
        {"other folder three up", "Song", "../../../Other/Click.wav", "../../../Other/Click.wav"},
        {"two levels already", "Song", "../../LIVE PLAYING/Tracks Template Project/x.wav",
         "../../LIVE PLAYING/Tracks Template Project/x.wav"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // save does not create missing folders, so the target folder has to exist first.
        fs::create_directories(dir / c.folder);
        const fs::path file = dir / c.folder / "Song - AB.als";
        songbuild::SongBuilder builder = builderWithSamplePath(c.before);
        builder.save(file);
        EXPECT_EQ(relativePathOfTempoSample(songbuild::SongBuilder(file)), c.after) << c.what;
        // The builder in memory must carry the rebased path too, so that it agrees with the file
        // it has just written.
        EXPECT_EQ(relativePathOfTempoSample(builder), c.after) << c.what;
    }
}

TEST(SongBuilder, SaveWritesAGzippedUTF8SetWithClickGroovesCleared)
{
    TempDir dir;
    const fs::path file = dir / "Song.als";
    // An older file under the same name must be replaced as a whole by the save.
    writeBytes(file, "old");
    songbuild::SongBuilder builder(test::templateSet());
    builder.save(file);

    const std::string xml = test::gunzipFile(file);
    // rfind with position 0 can match just at the start, which makes this a check that the text
    // begins with the XML declaration.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    const songbuild::SongBuilder reopened(file);
    for (pugi::xml_node groove : XMLElement::descendantsNamed(reopened.requireTrack("CLICK"), "GrooveId"))
        EXPECT_EQ(XMLElement::attributeValue(groove, "Value"), "-1");
    // Grooves of other tracks are the user's.
    const auto otherGrooves = XMLElement::descendantsNamed(reopened.requireTrack("TIME SIG"), "GrooveId");
    ASSERT_EQ(otherGrooves.size(), 1u);
    EXPECT_EQ(XMLElement::attributeValue(otherGrooves.front(), "Value"), "2");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary file stays";
}

TEST(SongBuilder, AFailedSaveLeavesNoSetBehind)
{
    TempDir dir;
    songbuild::SongBuilder builder(test::templateSet());
    EXPECT_THROW(builder.save(dir / "missing folder" / "Song.als"), FileError);
    // The failed save must not leave the missing parent folder behind either.
    EXPECT_FALSE(fs::exists(dir / "missing folder"));
}

TEST(SongBuilder, APlainWriteKeepsTemplatePathsAsTheyAre)
{
    TempDir dir;
    fs::create_directories(dir / "Song");
    const fs::path file = dir / "Song" / "Song.als";
    const std::string templatePath = "../../../LIVE PLAYING/Tracks Template Project/Samples/Click.wav";
    const songbuild::SongBuilder builder = builderWithSamplePath(templatePath);
    // Writing the document directly skips the edits that save makes. The same path in the same
    // kind of folder would lose one "../" through save.
    builder.doc().write(file);
    EXPECT_EQ(relativePathOfTempoSample(songbuild::SongBuilder(file)), templatePath);
}

TEST(SongBuilder, ReadSetGivesTheEmptyAnswerForAnythingUnreadable)
{
    TempDir dir;
    writeBytes(dir / "junk.als", "junk");
    songbuild::SongBuilder(test::templateSet()).save(dir / "Song.als");
    // Where the SongBuilder constructor throws for a junk or missing file, readSet returns an
    // empty list, so its callers cannot tell an unreadable set from one without locators.
    const auto read = [](const fs::path& file) { return racks::readSet(file, liveset::locatorList); };
    EXPECT_EQ(read(dir / "Song.als").size(), 1u);
    EXPECT_TRUE(read(dir / "junk.als").empty());
    EXPECT_TRUE(read(dir / "missing.als").empty());
}

TEST(BuildOptions, OutputsAreWrittenAsLiveShowsThem)
{
    // Channels count from 1 in the external outputs and from 0 in the stored target: mono 4 is M3.
    // A stereo target is the pair number (n - 1) / 2 rounded down, so 3 and 4 both give S1 and
    // just the lower text, "3/4" or "4/5", tells them apart. Mono 0 is raised to 1. routingOf
    // takes an index from 0: stereo pair 2 starts at channel 2 * 2 + 1 = 5, and mono 2 is channel
    // 3.
    const std::pair<songbuild::AudioOutput, songbuild::AudioOutput> cases[] = {
        {songbuild::AudioOutput::main(), {"AudioOut/Main", "Main", ""}},
        {songbuild::AudioOutput::groupTrack(), {"AudioOut/GroupTrack", "Group", ""}},
        {songbuild::AudioOutput::externalMono(1), {"AudioOut/External/M0", "Ext. Out", "1"}},
        {songbuild::AudioOutput::externalMono(4), {"AudioOut/External/M3", "Ext. Out", "4"}},
        {songbuild::AudioOutput::externalStereo(1), {"AudioOut/External/S0", "Ext. Out", "1/2"}},
        {songbuild::AudioOutput::externalStereo(3), {"AudioOut/External/S1", "Ext. Out", "3/4"}},
        {songbuild::AudioOutput::externalStereo(4), {"AudioOut/External/S1", "Ext. Out", "4/5"}},
        {songbuild::AudioOutput::externalMono(0), {"AudioOut/External/M0", "Ext. Out", "1"}},
        {songbuild::routingOf(selvy::AudioOutput::stereo(2)), songbuild::AudioOutput::externalStereo(5)},
        {songbuild::routingOf(selvy::AudioOutput::mono(2)), songbuild::AudioOutput::externalMono(3)},
        {songbuild::routingOf(selvy::AudioOutput::main()), songbuild::AudioOutput::main()},
    };
    for (const auto& [made, expected] : cases) {
        EXPECT_EQ(made.target, expected.target);
        EXPECT_EQ(made.upper, expected.upper);
        EXPECT_EQ(made.lower, expected.lower);
    }
}

TEST(BuildOptions, DefaultsAndRawValues)
{
    // These are the values a caller gets without setting anything, so a changed default changes
    // the tracks of such builds.
    const songbuild::ControlTracks tracks;
    EXPECT_TRUE(tracks.songTitle && tracks.tempo && tracks.timeSig && tracks.click && tracks.sections && tracks.guide &&
                tracks.loopGuide && tracks.jumpGuide && tracks.osc);
    EXPECT_FALSE(tracks.ableSetCues || tracks.lyrics || tracks.numbers);

    // Raw text and value must convert both ways without loss. The match is exact: "Muted" with a
    // capital gives nullopt, not a near guess.
    for (songbuild::StemKeep keep : {songbuild::StemKeep::leaveOut, songbuild::StemKeep::muted, songbuild::StemKeep::playing})
        EXPECT_EQ(songbuild::stemKeepFromRaw(rawValue(keep)), keep);
    EXPECT_EQ(rawValue(songbuild::StemKeep::leaveOut), "leaveOut");
    EXPECT_EQ(songbuild::stemKeepFromRaw("Muted"), std::nullopt);
}

}  // namespace selvy
