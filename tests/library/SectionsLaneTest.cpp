/*
 * Tests the path from a set's locators to clips on the SECTIONS +CC track, called the lane, and
 * back from those clips to the locator names. A test builds a set, adds locators, calls
 * rebuildSectionsClips or nameLocatorsFromSections, and reads the XML back through laneClips,
 * locatorNames and trackNames. Clips have to exist before naming has anything to copy, so
 * rebuilding comes first. Both calls return the number of changes, and repeated calls are expected
 * to return 0. Expected colours are mostly read from the built-in template rather than written
 * out.
 */
#include "library/SectionsLane.h"

#include "foundation/Regex.h"
#include "foundation/Resources.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "music/SetNumbers.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace selvy::library {

namespace {

// Input for addLocators. The name is the raw text: braces mark a song's title, a leading "> "
// marks a section, and SONG END closes the song.
struct Locator {
    double time;
    std::string name;
};

// The parts of a lane clip that the tests compare, taken out of the XML so that whole lanes can be
// checked as vectors.
struct ClipView {
    double start;
    double end;
    std::string name;
    int64_t color;
    // Compares start and end exactly, without a tolerance. That works because the expected times
    // in these tests are whole numbers, which a double holds exactly.
    bool operator==(const ClipView&) const = default;
};

void PrintTo(const ClipView& c, std::ostream* os)
{
    *os << "(" << c.start << "-" << c.end << " '" << c.name << "' colour " << c.color << ")";
}

// Appends the locators in the order given, which need not be time order. Ids start at 0 on each
// call, so call it once on a set whose locator list is still empty. If the list element is
// missing, pugixml ignores the appends on the null node and nothing is added.
void addLocators(pugi::xml_node root, const std::vector<Locator>& locators)
{
    pugi::xml_node list = XMLElement::elementAtPath(root, "LiveSet/Locators/Locators");
    int id = 0;
    for (const Locator& locator : locators) {
        pugi::xml_node element = list.append_child("Locator");
        element.append_attribute("Id") = id++;
        element.append_child("LomId").append_attribute("Value") = "0";
        element.append_child("Time").append_attribute("Value") = music::xmlNumber(locator.time).c_str();
        element.append_child("Name").append_attribute("Value") = locator.name.c_str();
        element.append_child("Annotation").append_attribute("Value") = "";
        element.append_child("IsSongStart").append_attribute("Value") = "false";
    }
}

// Returns names in document order, not sorted by time, so expectations must follow the order
// passed to addLocators. A locator without a name shows up as "?" rather than being skipped, which
// keeps the positions aligned.
std::vector<std::string> locatorNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (auto locator : XMLElement::childrenNamed(XMLElement::elementAtPath(root, "LiveSet/Locators/Locators"), "Locator"))
        names.push_back(XMLElement::valueAtPath(locator, "Name").value_or("?"));
    return names;
}

// Returns the first track with this effective name, of whatever track kind, or a null node that
// tests as false.
pugi::xml_node laneOf(pugi::xml_node root)
{
    for (auto track : XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Tracks")))
        if (XMLElement::valueAtPath(track, "Name/EffectiveName") == "SECTIONS +CC") return track;
    return {};
}

// Needs a numeric CurrentStart and CurrentEnd on each clip, because both optionals are
// dereferenced unchecked. A missing name reads as "?" and a missing colour as -1, so such a clip
// still appears in a failure. Clips keep their document order, so comparing the vectors also
// checks the order in which they were written.
std::vector<ClipView> laneClips(pugi::xml_node root)
{
    std::vector<ClipView> clips;
    for (auto clip : XMLElement::childElements(XMLElement::arrangerEvents(laneOf(root))))
        clips.push_back({*music::parseNumber(*XMLElement::valueAtPath(clip, "CurrentStart")),
                         *music::parseNumber(*XMLElement::valueAtPath(clip, "CurrentEnd")),
                         XMLElement::valueAtPath(clip, "Name").value_or("?"),
                         std::stoll(XMLElement::valueAtPath(clip, "Color").value_or("-1"))});
    return clips;
}

std::vector<std::string> trackNames(pugi::xml_node root)
{
    std::vector<std::string> names;
    for (auto track : XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Tracks")))
        names.push_back(XMLElement::valueAtPath(track, "Name/EffectiveName").value_or("?"));
    return names;
}

// The section colours of the built-in template, read the way the lane writer reads them.
std::map<std::string, int64_t> templateColors()
{
    const ALSDocument set = ALSDocument::load(Resources::require("TracksTemplate", "als"));
    // The map holds its own strings and numbers, so it stays valid after the document is destroyed
    // on return.
    return clipSlotColors(liveset::requireTrack(set.liveSet(), "SECTIONS +CC"));
}

// A small set: one top-level MIDI track (with a device, a session clip and automation of
// both its mixer and its device), an audio track, and the locators given.
std::string smallSet(const std::string& extraTracks = "", const std::string& lane = "")
{
    // The track Grouped has a TrackGroupId of 12, so it is not top-level and must be passed over
    // as a source for the lane; CLICK has no TrackGroupId and counts as top-level. Its two
    // envelopes point at the mixer target 101 and the device target 201. NextPointeeId, 500, lies
    // above both, so a renumbered target can be told from a copied one. The locator list is empty
    // until addLocators fills it.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12049" Creator="Ableton Live 12.0">
	<LiveSet>
		<NextPointeeId Value="500" />
		<Tracks>
			<AudioTrack Id="7">
				<Name><EffectiveName Value="Drums" /><UserName Value="Drums" /></Name>
				<TrackGroupId Value="-1" />
				<DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events /></ArrangerAutomation></Sample></MainSequencer></DeviceChain>
			</AudioTrack>
			<MidiTrack Id="9">
				<LomId Value="3" />
				<Name><EffectiveName Value="Grouped" /><UserName Value="" /></Name>
				<TrackGroupId Value="12" />
				<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events /></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>
			</MidiTrack>
			<MidiTrack Id="12">
				<LomId Value="3" />
				<Name><EffectiveName Value="CLICK" /><UserName Value="CLICK" /></Name>
				<AutomationEnvelopes><Envelopes>
					<AutomationEnvelope Id="0"><EnvelopeTarget><PointeeId Value="101" /></EnvelopeTarget></AutomationEnvelope>
					<AutomationEnvelope Id="1"><EnvelopeTarget><PointeeId Value="201" /></EnvelopeTarget></AutomationEnvelope>
				</Envelopes></AutomationEnvelopes>
				<DeviceChain>
					<Mixer><Volume><AutomationTarget Id="101"><LockEnvelope Value="0" /></AutomationTarget></Volume></Mixer>
					<MainSequencer>
						<ClipSlotList>
							<ClipSlot Id="0"><LomId Value="0" /><ClipSlot><Value><MidiClip Id="0" Time="0"><Name Value="4/4 Acc" /><Color Value="3" /></MidiClip></Value></ClipSlot></ClipSlot>
							<ClipSlot Id="1"><LomId Value="0" /><ClipSlot><Value /></ClipSlot></ClipSlot>
						</ClipSlotList>
						<ClipTimeable><ArrangerAutomation><Events>
							<MidiClip Id="0" Time="0"><CurrentStart Value="0" /><CurrentEnd Value="64" /><Name Value="Click" /></MidiClip>
						</Events></ArrangerAutomation></ClipTimeable>
					</MainSequencer>
					<DeviceChain>
						<Devices><DrumGroupDevice Id="4"><On><AutomationTarget Id="201" /></On></DrumGroupDevice></Devices>
						<SignalModulations />
					</DeviceChain>
				</DeviceChain>
			</MidiTrack>)" + lane + extraTracks + R"(
		</Tracks>
		<Locators>
			<Locators />
		</Locators>
	</LiveSet>
</Ableton>
)";
}

// With this in the set, rebuildSectionsClips finds a lane and writes into it instead of adding
// one. laneWithClips looks for the exact text of the empty Events element, so keep its spelling
// and its single space.
const std::string kEmptyLane = R"(
			<MidiTrack Id="20">
				<Name><EffectiveName Value="SECTIONS +CC" /><UserName Value="SECTIONS +CC" /></Name>
				<TrackGroupId Value="-1" />
				<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events /></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>
			</MidiTrack>)";

// Each tuple is Id, start, end and name. Names go into the markup unescaped, so they must not
// contain quotes, ampersands or angle brackets. All clips get colour 1, which tells them apart
// from clips coloured by the code under test in the expected lists.
std::string laneWithClips(const std::vector<std::tuple<int, double, double, std::string>>& clips)
{
    std::string events;
    for (const auto& [id, start, end, name] : clips)
        events += "<MidiClip Id=\"" + std::to_string(id) + "\" Time=\"" + music::xmlNumber(start) + "\"><CurrentStart Value=\"" +
                  music::xmlNumber(start) + "\" /><CurrentEnd Value=\"" + music::xmlNumber(end) + "\" /><Name Value=\"" + name +
                  "\" /><Color Value=\"1\" /></MidiClip>";
    std::string lane = kEmptyLane;
    // The 10 is the length of the searched text. If that text were missing, find would return npos
    // and replace would throw std::out_of_range.
    lane.replace(lane.find("<Events />"), 10, "<Events>" + events + "</Events>");
    return lane;
}

// Each section runs to the next locator, so this song has sections at 4 to 12, 12 to 28 and 28 to
// 44, with four beats before them for the count-in.
const std::vector<Locator> kOneSong{
    {0, "Amazing Grace {Gmaj}"}, {4, "> Intro"}, {12, "> Verse 1"}, {28, "> Chorus"}, {44, "SONG END"},
};

}  // namespace

TEST(SectionsLane, WritesOneSongsSectionsIntoANewLaneAndNamesItsLocators)
{
    const auto colors = templateColors();
    // Stops early if the template lacks one of these cues; otherwise the at() calls below would
    // throw without saying which cue is missing.
    ASSERT_TRUE(colors.contains("COUNT-IN") && colors.contains("INTRO") && colors.contains("VERSE") &&
                colors.contains("CHORUS"));

    ALSDocument set = ALSDocument::load(Resources::require("Skeleton", "als"));
    const pugi::xml_node root = set.root();
    addLocators(root, kOneSong);
    const int64_t nextBefore = std::stoll(*XMLElement::valueAtPath(set.liveSet(), "NextPointeeId"));
    const auto before = trackNames(root);
    // The lane is expected right behind this first track, so the insert position below depends on
    // it.
    ASSERT_EQ(before.front(), "SONG TITLE");

    // One count-in and three sections make 4. SONG END just closes the last section.
    EXPECT_EQ(rebuildSectionsClips(root), 4);

    auto expectedTracks = before;
    expectedTracks.insert(expectedTracks.begin() + 1, "SECTIONS +CC");
    EXPECT_EQ(trackNames(root), expectedTracks);
    // The count-in fills the gap from the song's start at 0 to the first section at 4. "VERSE 1"
    // takes the colour of the cue VERSE, so the number is left out of the colour lookup.
    EXPECT_EQ(laneClips(root), (std::vector<ClipView>{
                                   {0, 4, "COUNT-IN", colors.at("COUNT-IN")},
                                   {4, 12, "INTRO", colors.at("INTRO")},
                                   {12, 28, "VERSE 1", colors.at("VERSE")},
                                   {28, 44, "CHORUS", colors.at("CHORUS")},
                               }));

    // Fresh Ids: the lane's own Ids are new, unique and below the raised NextPointeeId, and
    // the track Id follows the set's track Ids.
    const pugi::xml_node lane = laneOf(root);
    const int64_t nextAfter = std::stoll(*XMLElement::valueAtPath(set.liveSet(), "NextPointeeId"));
    EXPECT_GT(nextAfter, nextBefore);
    std::set<std::string> laneTargets;
    for (const char* kind : {"AutomationTarget", "ModulationTarget", "Pointee"})
        for (auto target : XMLElement::descendantsNamed(lane, kind)) {
            const int64_t id = std::stoll(target.attribute("Id").value());
            EXPECT_GE(id, nextBefore);
            EXPECT_LT(id, nextAfter);
            // insert reports false for an Id already in the set, so a duplicate fails here.
            EXPECT_TRUE(laneTargets.insert(target.attribute("Id").value()).second);
        }
    // Without this check the loop above would pass on a lane that has no targets at all.
    EXPECT_FALSE(laneTargets.empty());
    std::set<std::string> trackIds;
    for (auto track : XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Tracks")))
        EXPECT_TRUE(trackIds.insert(track.attribute("Id").value()).second);
    std::set<std::string> clipIds;
    for (auto clip : XMLElement::childElements(XMLElement::arrangerEvents(lane)))
        EXPECT_TRUE(clipIds.insert(clip.attribute("Id").value()).second);

    // The song's span now holds clips, so a second run must neither add nor replace anything.
    EXPECT_EQ(rebuildSectionsClips(root), 0);
    EXPECT_EQ(laneClips(root).size(), 4u);

    // Three section locators change case, for example "> Intro" to "> INTRO". The title at 0 keeps
    // its name although the COUNT-IN clip starts there.
    EXPECT_EQ(nameLocatorsFromSections(root), 3);
    EXPECT_EQ(locatorNames(root),
              (std::vector<std::string>{"Amazing Grace {Gmaj}", "> INTRO", "> VERSE 1", "> CHORUS", "SONG END"}));
    EXPECT_EQ(nameLocatorsFromSections(root), 0);

    // The set written back reads again and keeps Live's structure.
    test::TempDir dir;
    set.write(dir / "Song.als");
    const ALSDocument reread = ALSDocument::load(dir / "Song.als");
    EXPECT_EQ(laneClips(reread.root()).size(), 4u);
    // The structure check needs an external tool, so it is skipped when no tools directory is set.
    if (!test::toolsDir().empty()) {
        static const Regex summary("conformance: [0-9.]+% \\(unknown (\\d+), missing (\\d+), idfaults (\\d+)\\)");
        const std::string report = test::livecheck(dir / "Song.als", "live12-sets");
        const auto match = summary.search(report);
        ASSERT_TRUE(match) << report;
        // Group 1, the count of unknown items, is captured but not tested; missing items and Id
        // faults must both be 0.
        EXPECT_EQ(match->group(2), "0") << report;
        EXPECT_EQ(match->group(3), "0") << report;
    }
}

TEST(SectionsLane, TheNewLaneCopiesTheFirstTopLevelMidiTrackWithoutItsContent)
{
    ALSDocument set = ALSDocument::parse(smallSet(), "set");
    const pugi::xml_node root = set.root();
    const pugi::xml_node lane = addSectionsLane(root);
    ASSERT_TRUE(lane);

    // The lane goes directly behind CLICK, the track it was copied from.
    EXPECT_EQ(trackNames(root), (std::vector<std::string>{"Drums", "Grouped", "CLICK", "SECTIONS +CC"}));
    EXPECT_EQ(XMLElement::valueAtPath(lane, "Name/UserName"), "SECTIONS +CC");
    // One above the highest track Id in the set, which is 12.
    EXPECT_STREQ(lane.attribute("Id").value(), "13");
    EXPECT_TRUE(XMLElement::childElements(XMLElement::arrangerEvents(lane)).empty());
    EXPECT_TRUE(XMLElement::descendantsNamed(lane, "MidiClip").empty());
    EXPECT_TRUE(XMLElement::descendantsNamed(lane, "DrumGroupDevice").empty());
    // CLICK itself carries a LomId of 3, so a plain copy would fail here.
    for (auto lom : XMLElement::descendantsNamed(lane, "LomId")) EXPECT_EQ(XMLElement::attributeValue(lom, "Value"), "0");

    // The mixer envelope follows its renumbered target; the device's envelope left with it.
    const auto envelopes = XMLElement::descendantsNamed(lane, "AutomationEnvelope");
    // CLICK has two envelopes. The one for target 201 has to go with the drum device, or it would
    // point at a target that the lane does not contain. The assertion also protects the call to
    // front() below.
    ASSERT_EQ(envelopes.size(), 1u);
    const auto volume = XMLElement::elementAtPath(lane, "DeviceChain/Mixer/Volume/AutomationTarget");
    EXPECT_EQ(XMLElement::valueAtPath(envelopes.front(), "EnvelopeTarget/PointeeId"), volume.attribute("Id").value());
    EXPECT_GE(volume.attribute("Id").as_llong(), 500);
    // The counter must end above the highest Id handed out, or the next new target would reuse
    // one.
    EXPECT_GT(std::stoll(*XMLElement::valueAtPath(set.liveSet(), "NextPointeeId")), volume.attribute("Id").as_llong());

    // The source track is untouched.
    const pugi::xml_node click = XMLElement::childrenNamed(XMLElement::elementAtPath(root, "LiveSet/Tracks"), "MidiTrack")[1];
    // One session clip and one arrangement clip, both of which the lane had to lose without
    // touching the source.
    EXPECT_EQ(XMLElement::descendantsNamed(click, "MidiClip").size(), 2u);
    EXPECT_STREQ(XMLElement::elementAtPath(click, "DeviceChain/Mixer/Volume/AutomationTarget").attribute("Id").value(), "101");
}

TEST(SectionsLane, ASetWithoutATopLevelMidiTrackGetsNoLane)
{
    // The song here is complete, with a section and an end, so the missing lane can be due to the
    // tracks alone: an audio track and a MIDI track inside group 1. doc has to stay in scope
    // because the nodes are handles into it.
    auto doc = parseFragment(
        "<Ableton><LiveSet><Tracks><AudioTrack Id='1'/><MidiTrack Id='2'><TrackGroupId Value='1'/></MidiTrack></Tracks>"
        "<Locators><Locators><Locator><Time Value='0'/><Name Value='A {}'/></Locator>"
        "<Locator><Time Value='4'/><Name Value='> Verse'/></Locator><Locator><Time Value='8'/><Name Value='SONG END'/></Locator>"
        "</Locators></Locators></LiveSet></Ableton>",
        "set");
    const pugi::xml_node root = doc->document_element();
    EXPECT_EQ(rebuildSectionsClips(root), 0);
    EXPECT_EQ(XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Tracks")).size(), 2u);
    EXPECT_FALSE(addSectionsLane(root));
    // A set without a LiveSet element is accepted and changes nothing. The temporary document
    // lives until the end of the full expression, so the node is valid during the call.
    EXPECT_EQ(rebuildSectionsClips(parseFragment("<Ableton/>", "set")->document_element()), 0);
}

TEST(SectionsLane, WritesOnlyTheSongsWhoseSpanHoldsNoClip)
{
    // The first song already has a clip, running into the second song: it is cut where the
    // second song's count-in starts.
    ALSDocument set = ALSDocument::parse(smallSet("", laneWithClips({{5, 0, 48, "OLD"}})), "set");
    const pugi::xml_node root = set.root();
    // Song A spans 0 to 36 and already holds OLD. Song B spans 40 to 60; OLD reaches into it up to
    // 48 but starts before it, so B still gets its clips. Two sections share beat 44, and the
    // later one in the list, Bridge, is the one written.
    addLocators(root, {{0, "A {}"}, {8, "> Verse"}, {36, "SONG END"}, {40, "B {}"}, {44, "> Chorus 2"},
                       {44, "> Bridge"}, {52, "> Solo"}, {60, "SONG END"}});
    EXPECT_EQ(rebuildSectionsClips(root), 3);
    const auto colors = templateColors();
    // OLD is shortened from 48 to 40 and keeps its colour. SOLO is no cue in the template, so it
    // gets the fallback colour 12.
    EXPECT_EQ(laneClips(root), (std::vector<ClipView>{
                                   {0, 40, "OLD", 1},
                                   {40, 44, "COUNT-IN", colors.at("COUNT-IN")},
                                   {44, 52, "BRIDGE", colors.at("BRIDGE")},
                                   {52, 60, "SOLO", 12},
                               }));
    std::vector<std::string> ids;
    for (auto clip : XMLElement::childElements(XMLElement::arrangerEvents(laneOf(root))))
        ids.emplace_back(clip.attribute("Id").value());
    // New clips are numbered on from the highest Id already in the lane, here 5.
    EXPECT_EQ(ids, (std::vector<std::string>{"5", "6", "7", "8"}));
    EXPECT_EQ(rebuildSectionsClips(root), 0);
}

TEST(SectionsLane, SectionShapesAndNames)
{
    const auto colors = templateColors();
    struct Case {
        const char* what;
        std::vector<Locator> locators;
        std::vector<ClipView> clips;
    };
    // The count-in lasts until the first section that starts after the song does, so with sections
    // at 0 and 8 it covers 0 to 8 and the one at 0 gets no clip. Names are put in capitals and
    // known short forms are written out, as "kc up" to "KEY CHANGE UP". A cue has to match as a
    // word: "Encounter" contains one but gets colour 12.
    const std::vector<Case> cases{
        {"a section on the song's start is covered by the count-in",
         {{0, "A {}"}, {0, "> Intro"}, {8, "> Verse"}, {16, "SONG END"}},
         {{0, 8, "COUNT-IN", colors.at("COUNT-IN")}, {8, 16, "VERSE", colors.at("VERSE")}}},
        {"a song whose only section lies on its start gets no clips",
         {{0, "A {}"}, {0, "> Intro"}, {16, "SONG END"}},
         {}},
        {"a numbered section takes its cue's colour; unknown cues get 12",
         {{0, "A {}"}, {4, "> Chorus 2"}, {8, "> Solo"}, {12, "SONG END"}},
         {{0, 4, "COUNT-IN", colors.at("COUNT-IN")}, {4, 8, "CHORUS 2", colors.at("CHORUS")}, {8, 12, "SOLO", 12}}},
        {"names are canonical and escaped text reads back as written",
         {{0, "A {}"}, {4, "> pre c 2 & <more>"}, {8, "> kc up"}, {12, "SONG END"}},
         {{0, 4, "COUNT-IN", colors.at("COUNT-IN")}, {4, 8, "PRE C 2 & <MORE>", 12}, {8, 12, "KEY CHANGE UP", 12}}},
        {"a word that merely contains a cue is not that cue",
         {{0, "A {}"}, {4, "> Encounter"}, {8, "SONG END"}},
         {{0, 4, "COUNT-IN", colors.at("COUNT-IN")}, {4, 8, "ENCOUNTER", 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ALSDocument set = ALSDocument::parse(smallSet("", kEmptyLane), "set");
        addLocators(set.root(), c.locators);
        EXPECT_EQ(rebuildSectionsClips(set.root()), static_cast<int>(c.clips.size()));
        EXPECT_EQ(laneClips(set.root()), c.clips);
        // Reads the written text again, which would fail or change the names if the ampersand or
        // angle brackets were not escaped.
        const ALSDocument reread = ALSDocument::parse(set.xmlText(), "reread");
        EXPECT_EQ(laneClips(reread.root()), c.clips);
    }
}

TEST(SectionsLane, NamesSectionLocatorsAfterTheClipAtTheirTime)
{
    ALSDocument set = ALSDocument::parse(
        smallSet("", laneWithClips({{0, 0, 4, "Count off"}, {1, 4, 8, "Verse 1"}, {2, 8, 12, "Chorus {x2}"},
                                    {3, 12, 16, "Bridge"}, {4, 16, 20, "Tag"}})),
        "set");
    const pugi::xml_node root = set.root();
    // The title and SONG END stay although clips start at 0 and 16, and Outro at 20 has no clip to
    // copy. The unmarked "Chorus" at 8 does gain the section mark. The last locator lies 0.0000005
    // after beat 0, which tests that a tiny rounding difference still matches the clip there.
    addLocators(root, {{0, "My Song {key=G}"}, {4, "> Verse"}, {8, "Chorus"}, {12, "> BRIDGE"}, {16, "SONG END"},
                       {20, "> Outro"}, {0.0000005, ">> Intro"}});
    // Verse, Chorus and Intro change; "> BRIDGE" already has its final name and is not counted.
    // "Count off" is written in its canonical form, COUNT-IN.
    EXPECT_EQ(nameLocatorsFromSections(root), 3);
    EXPECT_EQ(locatorNames(root), (std::vector<std::string>{"My Song {key=G}", "> VERSE 1", "> CHORUS {x2}", "> BRIDGE",
                                                            "SONG END", "> Outro", "> COUNT-IN"}));
    EXPECT_EQ(nameLocatorsFromSections(root), 0);

    // This set has no lane, so there are no clips to take names from and the locator is left
    // alone.
    ALSDocument noLane = ALSDocument::parse(smallSet(), "set");
    addLocators(noLane.root(), {{4, "> Verse"}});
    EXPECT_EQ(nameLocatorsFromSections(noLane.root()), 0);
}

// A locator a musician placed at a section's beat, beside the section's own, kept its name only
// until the next renaming, which gave both the section's name.
TEST(SectionsLane, OnlyTheSectionsOwnLocatorTakesItsNameAtItsTime)
{
    struct Case {
        const char* what;
        std::vector<std::string> atChorus;  ///< the locators at the clip's time, in the set's order
        std::vector<std::string> named;
        // The count expected from both the preview call and the renaming call.
        int renamed;
    };
    // With several locators at one beat, a marked one is taken before an unmarked one, so ">
    // Verse" becomes "> CHORUS" while KEY CHANGE stays. With no marked one, a name that matches
    // the section wins, as "chorus" does over SOLO. A single unmarked locator is renamed whatever
    // it says.
    const Case cases[] = {
        {"a placed locator before the section's", {"KEY CHANGE", "> CHORUS"}, {"KEY CHANGE", "> CHORUS"}, 0},
        {"a placed locator after the section's", {"> Chorus", "KEY CHANGE"}, {"> CHORUS", "KEY CHANGE"}, 1},
        {"the section's renamed in Live, a placed one first", {"KEY CHANGE", "> Verse"}, {"KEY CHANGE", "> CHORUS"}, 1},
        {"neither marked, one named after the section", {"SOLO", "chorus"}, {"SOLO", "> CHORUS"}, 1},
        {"a plain locator alone at the section's time", {"SOLO"}, {"> CHORUS"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ALSDocument set = ALSDocument::parse(smallSet("", laneWithClips({{0, 0, 8, "Verse"}, {1, 8, 16, "Chorus"}})), "set");
        // This title sits at the start of the Verse clip and must survive the renaming as well.
        std::vector<Locator> locators = {{0, "My Song {key=G}"}};
        for (const std::string& name : c.atChorus) locators.push_back({8, name});
        addLocators(set.root(), locators);
        // Has to run before the renaming, since afterwards nothing is left to count. It must also
        // leave the set unchanged, or the next call would return a different number.
        EXPECT_EQ(locatorsToNameFromSections(set.root()), c.renamed);
        EXPECT_EQ(nameLocatorsFromSections(set.root()), c.renamed);
        std::vector<std::string> expected = {"My Song {key=G}"};
        expected.insert(expected.end(), c.named.begin(), c.named.end());
        EXPECT_EQ(locatorNames(set.root()), expected);
        EXPECT_EQ(nameLocatorsFromSections(set.root()), 0);
    }
}

TEST(SectionsLane, ReadsSectionColoursFromSessionClips)
{
    auto doc = parseFragment(
        "<MidiTrack><DeviceChain><MainSequencer><ClipSlotList>"
        "<ClipSlot><ClipSlot><Value><MidiClip><Name Value='VERSE'/><Color Value='5'/></MidiClip></Value></ClipSlot></ClipSlot>"
        "<ClipSlot><ClipSlot><Value><MidiClip><Name Value='verse'/><Color Value='9'/></MidiClip></Value></ClipSlot></ClipSlot>"
        "<ClipSlot><ClipSlot><Value><MidiClip><Name Value='Chorus'/><Color Value='5.0'/></MidiClip></Value></ClipSlot></ClipSlot>"
        "<ClipSlot><ClipSlot><Value><MidiClip><Name Value='Bridge'/><Color Value=''/></MidiClip></Value></ClipSlot></ClipSlot>"
        "<ClipSlot><ClipSlot><Value><MidiClip><Name Value='Tag'/></MidiClip></Value></ClipSlot></ClipSlot>"
        "<ClipSlot><ClipSlot><Value><MidiClip><Color Value='3'/></MidiClip></Value></ClipSlot></ClipSlot>"
        "<ClipSlot><ClipSlot><Value><MidiClip><Name Value=''/><Color Value='+7'/></MidiClip></Value></ClipSlot></ClipSlot>"
        "<ClipSlot><ClipSlot><Value><MidiClip><Name Value='Outro'/><Color Value='-2'/></MidiClip></Value></ClipSlot></ClipSlot>"
        "<ClipSlot><ClipSlot><Value><AudioClip><Name Value='Intro'/><Color Value='1'/></AudioClip></Value></ClipSlot></ClipSlot>"
        "</ClipSlotList></MainSequencer></DeviceChain></MidiTrack>",
        "track");
    // Names are put in capitals, so "verse" replaces the colour of "VERSE" and 9 wins over 5.
    // Clips are left out when the colour is missing, empty or not a whole number, as in "5.0",
    // when there is no Name element, or when the clip is audio. Signed values are accepted: "+7"
    // reads as 7 and "-2" as -2.
    EXPECT_EQ(clipSlotColors(doc->document_element()),
              (std::map<std::string, int64_t>{{"VERSE", 9}, {"", 7}, {"OUTRO", -2}}));
    // A track without session slots gives an empty map, not an error.
    EXPECT_TRUE(clipSlotColors(parseFragment("<MidiTrack/>", "track")->document_element()).empty());
}

}  // namespace selvy::library
