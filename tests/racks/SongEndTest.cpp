/*
 * Builds small Live sets from XML strings and checks how the song's end is reported, repaired and
 * measured. Most tests go the same way: helpers join locators and tracks into a parsed
 * ALSDocument, songEndStatus judges it, repairSongEnd edits that same document, and the locators
 * are read again. The default tracks put the end of the audio at beat 200, which is where that
 * number in the expectations comes from. The last two tests cover writing locator names and
 * turning section names into cue names.
 */
#include "racks/SongEnd.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"
#include "packs/PackFixtures.h"
#include "cuenames/ForeignSectionWords.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selvy {

namespace {

using namespace racks;
using XMLElement::attributeValue;
using XMLElement::valueAtPath;

std::string locatorXml(const std::string& id, const std::string& time, const std::string& name)
{
    return "<Locator Id=\"" + id + "\"><LomId Value=\"0\" /><Time Value=\"" + time + "\" /><Name Value=\"" + name +
           "\" /><Annotation Value=\"\" /><IsSongStart Value=\"false\" /></Locator>";
}

// Takes the clip ends as comma-separated text and writes one clip for each: "120,200" gives two
// clips, and empty text gives a track with no clips.
std::string groupedAudioTrack(const std::string& group, const std::string& clipEnds)
{
    std::string clips;
    // The loop has no step of its own: the last statement moves start past the comma, or to the
    // end of the text when no comma is left.
    for (size_t start = 0; start < clipEnds.size();) {
        const size_t comma = clipEnds.find(',', start);
        const std::string end = clipEnds.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        clips += "<AudioClip Time=\"0\"><CurrentEnd Value=\"" + end + "\" /></AudioClip>";
        start = comma == std::string::npos ? clipEnds.size() : comma + 1;
    }
    return "<AudioTrack><TrackGroupId Value=\"" + group + "\" /><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events>" +
           clips + "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>";
}

// Grouped stems end at 200, an ungrouped audio track at 300.
const std::string kTracks = "<Tracks>" + groupedAudioTrack("5", "120,200") + groupedAudioTrack("-1", "300") + "</Tracks>";

ALSDocument setWithLocators(const std::string& locators, const std::string& tracks = kTracks)
{
    // Either part may be empty, which gives a set with no Locators or no Tracks element at all.
    return ALSDocument::parse("<Ableton><LiveSet>" + tracks + locators + "</LiveSet></Ableton>", "set");
}

std::string locators(const std::string& inner) { return "<Locators><Locators>" + inner + "</Locators></Locators>"; }

// The nodes are handles into the set's own XML, so the set must outlive them, and the list has to
// be fetched again to see a locator added later.
std::vector<pugi::xml_node> locatorsOf(const ALSDocument& set)
{
    return XMLElement::childrenNamed(XMLElement::elementAtPath(set.liveSet(), "Locators/Locators"), "Locator");
}

}  // namespace

TEST(SongEnd, RenamesAClosingStopLocator)
{
    ALSDocument set = setWithLocators(locators(locatorXml("0", "0", "Title") + locatorXml("1", "388", " Stop ")));
    // The first value is the end of the audio, the second the beat of the STOP that could be
    // renamed. The blanks and mixed case of " Stop " don't keep it from being recognised.
    EXPECT_EQ(songEndStatus(set.root()), SongEndStatus::missing(200, 388.0));
    EXPECT_EQ(repairSongEnd(set.root()), "STOP at 388 renamed SONG END");
    EXPECT_EQ(valueAtPath(locatorsOf(set)[1], "Name"), "SONG END");
    EXPECT_EQ(locatorsOf(set).size(), 2u);
    EXPECT_EQ(songEndStatus(set.root()), SongEndStatus::ok(388));
    // A second repair finds nothing to do, so repairing a set twice is harmless.
    EXPECT_EQ(repairSongEnd(set.root()), std::nullopt);
}

TEST(SongEnd, AddsSongEndAtTheEndOfTheGroupedStems)
{
    // With no Locators element at all, the repair has to create both nested levels before it can
    // add the locator, and numbering starts at 0.
    ALSDocument set = setWithLocators("");
    EXPECT_EQ(repairSongEnd(set.root()), "SONG END added at 200, the end of the audio");
    const auto added = locatorsOf(set);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(attributeValue(added[0], "Id"), "0");
    EXPECT_EQ(valueAtPath(added[0], "Time"), "200");
    EXPECT_EQ(valueAtPath(added[0], "Name"), "SONG END");
    EXPECT_EQ(valueAtPath(added[0], "IsSongStart"), "false");

    // The Ids are 0, 3, x and 9. The x can't be read and is passed over, so the new locator takes
    // 9 + 1 = 10.
    ALSDocument numbered = setWithLocators(locators(locatorXml("0", "0", "Title") + locatorXml("3", "16", "> VERSE") +
                                            locatorXml("x", "32", "> CHORUS") + locatorXml("9", "nan", "Broken")));
    EXPECT_EQ(repairSongEnd(numbered.root()), "SONG END added at 200, the end of the audio");
    EXPECT_EQ(attributeValue(locatorsOf(numbered).back(), "Id"), "10") << "the largest readable Id, even of a locator without a time";

    // Here the outer element exists without the inner list, so only the inner level has to be
    // created.
    ALSDocument outerOnly = setWithLocators("<Locators />");
    repairSongEnd(outerOnly.root());
    EXPECT_EQ(locatorsOf(outerOnly).size(), 1u);
}

TEST(SongEnd, ReportsLocatorsAfterSongEndAndLeavesThem)
{
    // The later SONG END, at 400, is the one judged, so the one at 100 is no problem. TAG and
    // OUTRO are reported in time order although OUTRO is written first.
    ALSDocument set = setWithLocators(locators(locatorXml("0", "100", "song end") + locatorXml("1", "400", "SONG END") +
                                       locatorXml("2", "402.5", "OUTRO") + locatorXml("3", "401", "TAG")));
    EXPECT_EQ(songEndStatus(set.root()), SongEndStatus::notLast(400, {"TAG at 401", "OUTRO at 402.5"}));
    const std::string before = set.xmlText();
    EXPECT_EQ(repairSongEnd(set.root()), std::nullopt);
    EXPECT_EQ(set.xmlText(), before);

    // OUTRO at 300 follows the first SONG END but not the one at 400, so nothing comes after the
    // end.
    ALSDocument twice = setWithLocators(locators(locatorXml("0", "100", "SONG END") + locatorXml("1", "300", "OUTRO") + locatorXml("2", "400", "Song End")));
    EXPECT_EQ(songEndStatus(twice.root()), SongEndStatus::ok(400)) << "the later SONG END counts";
}

TEST(SongEnd, ANameWithBlanksAroundOrBetweenItsWordsIsNoSongEndAndTheRealOneIsAdded)
{
    // AbleSet and the set's readers take the song's end by its exact name, nothing trimmed: a
    // near miss ends nothing, so the set gets a "SONG END" of its own and the musician's
    // locator stays as named.
    for (const std::string typed : {"SONG END ", " SONG END", "&#9;Song End&#9;", "\xC2\xA0SONG END", "SONG  END", "Song&#9;End",
                                    "SONG\xC2\xA0" "END", "song &#9; end", "SONGEND"}) {
        SCOPED_TRACE(typed);
        ALSDocument set = setWithLocators(locators(locatorXml("0", "0", "Title") + locatorXml("1", "16", "> INTRO") + locatorXml("2", "240", typed)));
        // The name is read back through the parser, which turns &#9; into a tab. Comparing with
        // the typed text would fail for those cases.
        const std::optional<std::string> named = valueAtPath(locatorsOf(set)[2], "Name");
        // No STOP beat is given either: a near miss is not offered for renaming.
        EXPECT_EQ(songEndStatus(set.root()), SongEndStatus::missing(200, std::nullopt));
        EXPECT_EQ(repairSongEnd(set.root()), "SONG END added at 200, the end of the audio");
        // New locators go to the end of the list whatever their time, so the added one is at index
        // 3 although its beat, 200, is before 240.
        const std::vector<pugi::xml_node> after = locatorsOf(set);
        ASSERT_EQ(after.size(), 4u);
        EXPECT_EQ(valueAtPath(after[2], "Time"), "240") << "the musician's locator stays where it was";
        EXPECT_EQ(valueAtPath(after[2], "Name"), named) << "and keeps its name";
        EXPECT_EQ(valueAtPath(after[3], "Name"), "SONG END");
        // The near miss at 240 now lies behind the new end at 200, so it is reported like any
        // other late locator.
        EXPECT_EQ(songEndStatus(set.root()), SongEndStatus::notLast(200, {valueAtPath(after[2], "Name").value_or("") + " at 240"}));
    }
}

TEST(SongEnd, FindsTheEndOfTheAudio)
{
    struct Case {
        std::string tracks;
        double expected;
    };
    const std::string midi = "<MidiTrack><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events>"
                             "<MidiClip><CurrentEnd Value=\"64\" /></MidiClip></Events></ArrangerAutomation></ClipTimeable>"
                             "</MainSequencer></DeviceChain></MidiTrack>";
    // Grouped stems decide when there are any, so 200 wins over the ungrouped 300. Without them
    // the largest end counts: 96 out of 96, 48 and the MIDI clip's 64. A track without clips
    // leaves the MIDI clip's 64, and an unreadable end counts as 0.
    const Case cases[] = {
        {kTracks, 200},
        {"<Tracks>" + groupedAudioTrack("-1", "96,48") + midi + "</Tracks>", 96},
        {"<Tracks><AudioTrack>" + groupedAudioTrack("-1", "") + "</AudioTrack>" + midi + "</Tracks>", 64},
        {"<Tracks>" + groupedAudioTrack("-1", "x") + "</Tracks>", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        const ALSDocument set = setWithLocators("", c.tracks);
        EXPECT_EQ(lastClipEndBeat(set.root()), c.expected) << c.tracks;
    }
    // Without a LiveSet there is nowhere to put a locator, so the repair reports no change.
    const ALSDocument noSet = ALSDocument::parse("<Ableton />", "none");
    EXPECT_EQ(songEndStatus(noSet.root()), SongEndStatus::missing(0, std::nullopt));
    EXPECT_EQ(repairSongEnd(noSet.root()), std::nullopt);
}

TEST(SongEnd, WritesLocatorNamesThatSurviveASave)
{
    ALSDocument set = setWithLocators(locators(""));
    pugi::xml_node list = XMLElement::elementAtPath(set.liveSet(), "Locators/Locators");
    // appendLocator takes the next Id from this counter and advances it, so consecutive calls give
    // 0 and 1.
    int64_t nextId = 0;
    appendLocator("Tom & Jerry <live> \"x\"", nextId, list, 0);
    // XML 1.0 can't hold these control characters, so they must be dropped for the saved set to
    // load again.
    appendLocator("> VERSE\x01\x02", nextId, list, 16.5);
    appendLocator("never", nextId, list, std::nan(""));
    // The locator with a NaN time was refused and used up no Id.
    EXPECT_EQ(nextId, 2);
    const std::string text = set.xmlText();
    for (const char* entity : {"Tom &amp; Jerry", "&lt;live", "&quot;x&quot;"}) EXPECT_NE(text.find(entity), std::string::npos) << entity;

    test::TempDir dir;
    set.write(dir / "set.als");
    const ALSDocument back = ALSDocument::load(dir / "set.als");
    const auto read = locatorsOf(back);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(valueAtPath(read[0], "Name"), "Tom & Jerry <live> \"x\"");
    EXPECT_EQ(valueAtPath(read[1], "Name"), "> VERSE");
    EXPECT_EQ(valueAtPath(read[1], "Time"), "16.5");
    EXPECT_EQ(attributeValue(read[1], "Id"), "1");
}

TEST(SongEnd, NamesTheCueASectionStandsFor)
{
    struct Case {
        const char* section;
        const char* cue;
    };
    // A trailing number and outer blanks are dropped before the lookup: "Coro 2" becomes Coro and
    // then CHORUS. Names that are already cues only lose their number and case.
    const Case cases[] = {{"Coro 2", "CHORUS"}, {"  Puente ", "BRIDGE"}, {"Pre-Coro", "PRE-CHORUS"}, {"Verse 2", "VERSE"},
                          {"Intro", "INTRO"}};
    for (const Case& c : cases) EXPECT_EQ(canonicalSectionCue(c.section, nullptr, ""), c.cue) << c.section;

    test::PackRoot pack;
    pack.add("Fam/Hook.wav");
    // The alias maps a cue to the family's own spelling, so a section is looked up in reverse:
    // "Hook 2" loses its number, HOOK is found as a spelling, and BRIDGE is returned.
    pack.add("Fam/aliases.json", R"({"BRIDGE": "HOOK"})");
    const GuidePackIndex index = pack.index();
    EXPECT_EQ(canonicalSectionCue("Hook 2", &index, "Fam"), "BRIDGE");
    EXPECT_EQ(canonicalSectionCue("Coro", &index, "Fam"), "CHORUS") << "the family has no spelling for it";
    // An empty family name makes the index count for nothing.
    EXPECT_EQ(canonicalSectionCue("Hook", &index, ""), canonicalSectionCue("Hook", nullptr, ""));

    EXPECT_EQ(withoutTrailingNumber(" Verse   12 "), "Verse   12") << "the number must end the text";
    EXPECT_EQ(withoutTrailingNumber("Verse   12"), "Verse");
    EXPECT_EQ(withoutTrailingNumber("Verse2"), "Verse2");
    EXPECT_EQ(ChartParser::foreignSectionWords().at("CORO"), "CHORUS");
    EXPECT_FALSE(ChartParser::foreignSectionWords().count("INTRO"));
}

}  // namespace selvy
