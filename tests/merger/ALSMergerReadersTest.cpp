/*
 * Feeds hand-written sets to the merger's reading helpers and checks the names, placeholders,
 * timelines and element lists they return. Two of the name helpers also rewrite the tree, so the
 * name test reads the affected tracks again after those calls. The timeline test links envelopes
 * to parameters by number: an envelope's PointeeId must equal the AutomationTarget Id below Tempo
 * or TimeSignature. The last test goes through files on disk.
 */
#include "merger/ALSMergerReaders.h"

#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvy {

namespace {

// A null argument leaves its element out, while an empty string writes it with an empty Value;
// name lookup has to cope with both.
std::string namedTrackXml(const char* tag, const char* effective, const char* user = nullptr)
{
    std::string xml = std::string("<") + tag + "><Name>";
    if (effective) xml += std::string("<EffectiveName Value=\"") + effective + "\"/>";
    if (user) xml += std::string("<UserName Value=\"") + user + "\"/>";
    return xml + "</Name></" + tag + ">";
}

ALSDocument readerSet(const std::string& body) { return ALSDocument::parse("<Ableton><LiveSet>" + body + "</LiveSet></Ableton>", "readers.als"); }

// Volume has target 5, Tempo 8 and TimeSignature 9; an envelope joins one of them by using that
// number as its pointee.
std::string mainTrackXml(const std::string& envelopes)
{
    return "<MainTrack><DeviceChain><Mixer><Volume><AutomationTarget Id=\"5\"/></Volume><Tempo><AutomationTarget Id=\"8\"/></Tempo>"
           "<TimeSignature><AutomationTarget Id=\"9\"/></TimeSignature></Mixer></DeviceChain><AutomationEnvelopes><Envelopes>" +
           envelopes + "</Envelopes></AutomationEnvelopes></MainTrack>";
}

std::string envelopeXml(const char* pointee, const std::string& events)
{
    return std::string("<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"") + pointee + "\"/></EnvelopeTarget><Automation><Events>" + events +
           "</Events></Automation></AutomationEnvelope>";
}

}  // namespace

TEST(MergerReaders, NamesForMatchingAndRewriting)
{
    ALSDocument document = readerSet("<Tracks>" + namedTrackXml("AudioTrack", "x", "A- Bass ") + namedTrackXml("AudioTrack", "b: Keys", "") +
                                     namedTrackXml("ReturnTrack", "A-Reverb", "A-Reverb") + namedTrackXml("ReturnTrack", "A-") +
                                     namedTrackXml("ReturnTrack", "M-Delay") + namedTrackXml("MidiTrack", "song name", "song name") +
                                     namedTrackXml("MidiTrack", "SONG NAMES") + namedTrackXml("AudioTrack", "Keys [NoShift]") +
                                     namedTrackXml("AudioTrack", "Pad  [no shift]  Left") + "</Tracks>");
    const std::vector<pugi::xml_node> tracks = XMLElement::childElements(document.root().child("LiveSet").child("Tracks"));
    // UserName wins over EffectiveName, and the prefix A- and the outer spaces are dropped before
    // upper-casing.
    EXPECT_EQ(ALSMerger::trackMatchName(tracks[0]), "BASS");
    // An empty UserName falls back to EffectiveName. The b: stays, since a colon does not mark a
    // prefix.
    EXPECT_EQ(ALSMerger::trackMatchName(tracks[1]), "B: KEYS");

    // The letter prefix goes from both name elements of a return. A- alone is kept, as nothing
    // would be left of the name, and M- is not taken for a return letter.
    ALSMerger::stripReturnLetters(document.root().child("LiveSet").child("Tracks"));
    EXPECT_EQ(ALSMerger::effectiveName(tracks[2]), "Reverb");
    EXPECT_STREQ(XMLElement::elementAtPath(tracks[2], "Name/UserName").attribute("Value").value(), "Reverb");
    EXPECT_EQ(ALSMerger::effectiveName(tracks[3]), "A-");
    EXPECT_EQ(ALSMerger::effectiveName(tracks[4]), "M-Delay");

    // The match ignores case but needs the whole name, so SONG NAMES below comes back as it is.
    // The result is the name after the call, or nothing for an element without a name.
    EXPECT_EQ(ALSMerger::renameSongNameTrack(tracks[5]), "SONG TITLE");
    EXPECT_STREQ(XMLElement::elementAtPath(tracks[5], "Name/UserName").attribute("Value").value(), "SONG TITLE");
    EXPECT_EQ(ALSMerger::renameSongNameTrack(tracks[6]), "SONG NAMES");
    EXPECT_FALSE(ALSMerger::renameSongNameTrack(document.root()));

    EXPECT_EQ(ALSMerger::noShiftBaseName(tracks[7]), "Keys");
    // The tag may contain a space and stand in mid-name. It goes together with the two spaces on
    // one side, so two remain between Pad and Left.
    EXPECT_EQ(ALSMerger::noShiftBaseName(tracks[8]), "Pad  Left");
}

TEST(MergerReaders, InfoPlaceholders)
{
    EXPECT_EQ(ALSMerger::fillInfoPlaceholder("SONG {INFO}", std::string("E")), "SONG {Key: E}");
    // Without a key the placeholder is removed, and the space it leaves at the end is trimmed. An
    // empty key, as in the next check, also removes it.
    EXPECT_EQ(ALSMerger::fillInfoPlaceholder("SONG {INFO}", std::nullopt), "SONG");
    EXPECT_EQ(ALSMerger::fillInfoPlaceholder("A {INFO} {INFO} B", std::string("")), "A  B");
    // Text without a placeholder is not trimmed or changed in any other way.
    EXPECT_EQ(ALSMerger::fillInfoPlaceholder("No  placeholder ", std::string("E")), "No  placeholder ");
}

TEST(MergerReaders, SongTimelineAndTheTempoOfTheTempoParameter)
{
    const std::string tempoEvents = "<FloatEvent Time=\"-63072000\" Value=\"120\"/><FloatEvent Time=\"16\" Value=\"90\"/>";
    // The later event comes first here, so the expected order by time shows that the reader sorts.
    const std::string meterEvents = "<EnumEvent Time=\"32\" Value=\"302\"/><EnumEvent Time=\"0\" Value=\"201\"/>";
    // Volume events have the same element name as tempo events, so only the pointee keeps this 0.5
    // out of the tempo list.
    const std::string volumeEvents = "<FloatEvent Time=\"0\" Value=\"0.5\"/>";
    const ALSDocument document = readerSet(mainTrackXml(envelopeXml("8", tempoEvents) + envelopeXml("9", meterEvents) + envelopeXml("5", volumeEvents)) +
                                           "<Locators><Locators><Locator><Time Value=\"0\"/><Name Value=\"Intro\"/></Locator>"
                                           "<Locator><Time Value=\"64\"/><Name Value=\"End\"/></Locator><Locator><Time Value=\"16\"/><Name Value=\"V\"/></Locator>"
                                           "</Locators></Locators>");
    const ALSMerger::SongTimeline timeline = ALSMerger::songTimeline(document.root());
    // The locator at 64 gives the end, although another one follows it in the document.
    EXPECT_EQ(timeline.end, 64);
    EXPECT_EQ(timeline.tempoEvents, (std::vector<std::pair<double, std::string>>{{-63072000, "120"}, {16, "90"}}));
    EXPECT_EQ(timeline.meterEvents, (std::vector<std::pair<double, std::string>>{{0, "201"}, {32, "302"}}));
    // 302 is last by time, at beat 32, though it is written first.
    EXPECT_EQ(timeline.lastMeterCode, "302");
    // The event at -63072000 lies before beat 0 and is dropped; its tempo is not carried over to
    // 0.
    EXPECT_EQ(ALSMerger::eventsFromZero(timeline.tempoEvents), (std::vector<std::pair<double, std::string>>{{16, "90"}}));

    const ALSDocument oneLocator = readerSet(
        "<Locators><Locators><Locator><Time Value=\"8\"/><Name Value=\"A\"/></Locator></Locators></Locators><Tracks><AudioTrack><ArrangerAutomation>"
        "<Events><AudioClip><CurrentEnd Value=\"40\"/></AudioClip><MidiClip><CurrentEnd Value=\"x\"/></MidiClip></Events></ArrangerAutomation>"
        "</AudioTrack></Tracks>");
    // A single locator at 8 does not set the end. The readable clip end of 40 does, and x is
    // passed over.
    EXPECT_EQ(ALSMerger::songTimeline(oneLocator.root()).end, 40);
    // Without meter events the code falls back to 201.
    EXPECT_EQ(ALSMerger::songTimeline(oneLocator.root()).lastMeterCode, "201");
    const ALSDocument empty = ALSDocument::parse("<Ableton/>", "empty.als");
    EXPECT_EQ(ALSMerger::songTimeline(empty.root()).end, 0);
}

TEST(MergerReaders, FiltersAndNamesakes)
{
    const ALSDocument document = readerSet("<Tracks>" + namedTrackXml("AudioTrack", "Bass") + namedTrackXml("GroupTrack", "Bass") +
                                           "<AudioClip/><MidiClip/><AudioTrack/><MidiTrack/></Tracks>");
    const std::vector<pugi::xml_node> all = XMLElement::childElements(document.root().child("LiveSet").child("Tracks"));
    EXPECT_EQ(ALSMerger::clipElements(all).size(), 2u);
    EXPECT_EQ(ALSMerger::groupTrackElements(all).size(), 1u);
    // The name decides and the element kind does not, so an audio track matches a group track.
    EXPECT_EQ(ALSMerger::findNamesake(all, all[0]), all[1]);
    EXPECT_EQ(ALSMerger::findNamesake(all, all[4]), all[2]);  // nameless elements match each other
    // An element is not its own namesake.
    EXPECT_FALSE(ALSMerger::findNamesake({all[0]}, all[0]));
}

TEST(MergerReaders, WithSetRootAnswersNothingForAnUnreadableFile)
{
    test::TempDir dir;
    const std::function<std::vector<std::string>(pugi::xml_node)> names = [](pugi::xml_node root) {
        return std::vector<std::string>{root.name()};
    };
    // A file that cannot be read yields an empty result instead of an exception.
    EXPECT_TRUE(ALSMerger::withSetRoot(dir / "missing.als", names).empty());
    ALSDocument::parse("<Ableton><LiveSet/></Ableton>", "set.als").write(dir / "set.als");
    // The callback receives the top element Ableton, not LiveSet, and returns strings of its own
    // that do not depend on the loaded document.
    EXPECT_EQ(ALSMerger::withSetRoot(dir / "set.als", names), (std::vector<std::string>{"Ableton"}));
}

}  // namespace selvy
