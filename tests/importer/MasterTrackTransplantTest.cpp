/*
 * Tests the replacement of a Live 12 <MainTrack> by a <MasterTrack> copied from a Live 11
 * skeleton. String builders make both sets as small XML texts with chosen Ids. Fixture writes the
 * skeleton to a temporary folder, because the transplant takes it as a path, and keeps the Live 12
 * set in memory, where it is changed in place. The tests then compare the report, the carried
 * values and envelopes, the new Ids and the order of siblings, and check that a failure leaves the
 * set as it was.
 */
#include "liveset/ALSDocument.h"
#include "importer/MasterTrackTransplant.h"
#include "liveset/XMLElement.h"
#include "liveset/ALSMergerElements.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <map>

namespace selvy {

namespace {

// Builds one mixer parameter: its value sits in Manual, and the Id of its AutomationTarget is what
// an envelope names to control it. Callers choose `id`, so an envelope can be tied to the
// parameter or left without one.
std::string parameter(const std::string& name, const std::string& manual, const std::string& id)
{
    return "<" + name + "><LomId Value=\"0\" /><Manual Value=\"" + manual + "\" /><AutomationTarget Id=\"" + id +
           "\"><LockEnvelope Value=\"0\" /></AutomationTarget></" + name + ">";
}

// Builds an envelope with `events` points at times 0, 1, 2 and so on. It belongs to a parameter
// only because `target` equals the Id of that parameter's AutomationTarget; `id` merely numbers it
// within its list. The number of points comes back in the report.
std::string envelope(const std::string& id, const std::string& target, int events)
{
    std::string xml = "<AutomationEnvelope Id=\"" + id + "\"><EnvelopeTarget><PointeeId Value=\"" + target +
                      "\" /></EnvelopeTarget><Automation><Events>";
    for (int i = 0; i < events; ++i) xml += "<FloatEvent Id=\"" + std::to_string(i) + "\" Time=\"" + std::to_string(i) + "\" Value=\"1\" />";
    return xml + "</Events></Automation></AutomationEnvelope>";
}

/// A small Live 11 set whose master track has the parts a transplant uses, with Ids that
/// collide with the Live 12 fixture below.
std::string skeletonXml(const std::string& mixer)
{
    // The skeleton's own envelope aims at 22, its Tempo target, and must not survive.
    // ModulationLink names 22 too and has to follow Tempo to its new Id, whereas 999 names nothing
    // in the copy. LomId and LomIdView hold values other than 0 so that their reset shows. `mixer`
    // is a parameter so that a test can leave the mixer out.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="11.0_11300" SchemaChangeCount="3" Creator="Ableton Live 11.3.22">
	<LiveSet>
		<NextPointeeId Value="40" />
		<Tracks />
		<MasterTrack>
			<LomId Value="5" />
			<LomIdView Value="3" />
			<Name><EffectiveName Value="Master" /></Name>
			<Color Value="10" />
			<AutomationEnvelopes><Envelopes>)" +
           envelope("0", "22", 1) + R"(</Envelopes></AutomationEnvelopes>
			<DeviceChain>
				<AutomationLanes><AutomationLanes><AutomationLane Id="0"><LomId Value="9" /></AutomationLane></AutomationLanes></AutomationLanes>
				<ClipSlotList><ClipSlot Id="3"><Pointee Id="4" /></ClipSlot></ClipSlotList>
				<ExpressionLane Id="1" />
				<Zero Id="0" />
				<AudioOutputRouting><Target Value="AudioOut/Master" /><UpperDisplayString Value="Master" /><LowerDisplayString Value="" /></AudioOutputRouting>
				)" + mixer + R"(
				<ModulationLink><PointeeId Value="22" /><Other><PointeeId Value="999" /></Other></ModulationLink>
			</DeviceChain>
		</MasterTrack>
	</LiveSet>
</Ableton>
)";
}

// The values here are the base for the report: a main track value is listed as carried only where
// it differs. The targets 20 to 23 lie below the Ids that the copy receives.
const std::string kSkeletonMixer = "<Mixer>" + parameter("Volume", "1", "20") + parameter("Pan", "0", "21") +
                                   parameter("Tempo", "120", "22") + parameter("TimeSignature", "201", "23") +
                                   "<ViewStateSesstionTrackWidth Value=\"93\" /></Mixer>";

/// A Live 12 set whose main track has mixer values, mixer and device envelopes, a routing,
/// a colour and two devices.
std::string live12Xml(const std::string& mainMixer, const std::string& picker)
{
    // The envelopes aim at 60, 61 and 70. With kMainMixer the first two are Tempo and
    // TimeSignature, and the third is the Limiter's Ceiling, which is no mixer parameter. The
    // AudioTrack holds 150 although NextPointeeId says 100, so the declared next number is lower
    // than an Id already in use.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="2" Creator="Ableton Live 12.4.2">
	<LiveSet>
		<NextPointeeId Value="100" />
		<Tracks>
			<AudioTrack Id="5"><AutomationTarget Id="150" /></AudioTrack>
		</Tracks>
		<MainTrack>
			<LomId Value="0" />
			<Color Value="7" />
			<AutomationEnvelopes><Envelopes>)" +
           envelope("0", "60", 2) + envelope("1", "61", 1) + envelope("2", "70", 3) + R"(</Envelopes></AutomationEnvelopes>
			<DeviceChain>
				<AudioOutputRouting><Target Value="AudioOut/External/S1" /><UpperDisplayString Value="Ext. Out" /><LowerDisplayString Value="3/4" /></AudioOutputRouting>
				)" + mainMixer + R"(
				<DeviceChain><Devices><Limiter Id="0"><Ceiling><AutomationTarget Id="70" /></Ceiling></Limiter><Eq8 Id="1" /></Devices></DeviceChain>
			</DeviceChain>
		</MainTrack>
		<PreHearTrack />
		)" + picker + R"(
	</LiveSet>
</Ableton>
)";
}

// Volume 0.5 and Tempo 128 differ from the skeleton's 1 and 120. Pan and TimeSignature equal
// theirs and so stay out of the carried line.
const std::string kMainMixer = "<Mixer>" + parameter("Volume", "0.5", "62") + parameter("Pan", "0", "63") +
                               parameter("Tempo", "128", "60") + parameter("TimeSignature", "201", "61") + "</Mixer>";
// NextColorIndex is the only child, which is the condition for the picker to be renamed.
const std::string kPlainPicker =
    "<AutoColorPickerForReturnAndMainTracks><NextColorIndex Value=\"3\" /></AutoColorPickerForReturnAndMainTracks>";

// One Live 12 set in memory and one skeleton on disk, made anew for each run. `dir` has to be
// declared first: `skeleton` is built from it, and members are destroyed in reverse, so the folder
// goes last.
struct Fixture {
    test::TempDir dir;
    std::filesystem::path skeleton;
    ALSDocument set;

    explicit Fixture(const std::string& setXml, const std::string& skeletonText = skeletonXml(kSkeletonMixer))
        : skeleton(dir / "Skeleton11.als"), set(ALSDocument::parse(setXml, "set"))
    {
        ALSDocument::parse(skeletonText, "skeleton").write(skeleton);
    }
    // Changes `set` in place and returns the report. Nodes taken from <MainTrack> before a
    // successful call must not be used after it.
    std::vector<std::string> transplant() { return MasterTrackTransplant::toLive11(set.root(), skeleton); }
    // Looked up at each call because the element appears only with the transplant; until then the
    // result is an empty node.
    pugi::xml_node master() const { return XMLElement::firstChildNamed(set.liveSet(), "MasterTrack"); }
};

// The Id an envelope must name to control this parameter. Tests compare with it where only the
// link matters and not the number. A missing target gives an empty text.
std::string mixerAutomationId(pugi::xml_node track, const std::string& parameterName)
{
    return XMLElement::attributeValue(XMLElement::elementAtPath(track, "DeviceChain/Mixer/" + parameterName + "/AutomationTarget"), "Id")
        .value_or("");
}

}  // namespace

TEST(MasterTrackTransplant, ReportsWhatWasCarriedAndWhatWasLeftBehind)
{
    Fixture f(live12Xml(kMainMixer, kPlainPicker));
    // Both the order and the wording of the lines count. Envelopes 60 and 61 move and 70 stays
    // behind with the Limiter. The Eq8 counts as a device although it has no target, and one event
    // is written in the singular.
    EXPECT_EQ(f.transplant(), (std::vector<std::string>{
                                  "transplanted <MainTrack> into a native Live 11 <MasterTrack>",
                                  "carried mixer values: Volume 0.5, Tempo 128",
                                  "moved envelopes: Tempo (2 events), TimeSignature (1 event)",
                                  "NOT carried: 1 envelope(s) on a target that is not a mixer parameter",
                                  "output AudioOut/External/S1",
                                  "NOT carried: 2 device(s) on the master",
                              }));
    EXPECT_FALSE(XMLElement::firstChildNamed(f.set.liveSet(), "MainTrack"));
    // The search covers the whole set, so the devices must be gone and not just moved elsewhere.
    EXPECT_TRUE(XMLElement::descendantsNamed(f.set.root(), "Limiter").empty());
}

TEST(MasterTrackTransplant, TempoAndMeterEnvelopesPointAtTheNewMastersOwnTargets)
{
    Fixture f(live12Xml(kMainMixer, kPlainPicker));
    f.transplant();
    const pugi::xml_node master = f.master();
    ASSERT_TRUE(master);
    const auto envelopes = XMLElement::childElements(XMLElement::elementAtPath(master, "AutomationEnvelopes/Envelopes"));
    ASSERT_EQ(envelopes.size(), 2u);  // the skeleton's own envelope is gone
    // Neither the old main target 60 nor the skeleton's 22 is valid now, so the expected Id is
    // read from the new master.
    EXPECT_EQ(XMLElement::valueAtPath(envelopes[0], "EnvelopeTarget/PointeeId"), mixerAutomationId(master, "Tempo"));
    EXPECT_EQ(XMLElement::valueAtPath(envelopes[1], "EnvelopeTarget/PointeeId"), mixerAutomationId(master, "TimeSignature"));
    // Two events prove that this envelope came from the main track, as the skeleton's own had one.
    EXPECT_EQ(XMLElement::childElements(XMLElement::elementAtPath(envelopes[0], "Automation/Events")).size(), 2u);

    EXPECT_EQ(XMLElement::valueAtPath(master, "DeviceChain/Mixer/Volume/Manual"), "0.5");
    EXPECT_EQ(XMLElement::valueAtPath(master, "DeviceChain/Mixer/Tempo/Manual"), "128");
    // The main track's 7 replaces the skeleton's 10.
    EXPECT_EQ(XMLElement::valueAtPath(master, "Color"), "7");
    EXPECT_EQ(XMLElement::valueAtPath(master, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/S1");
    // The display texts have to come over with the target, or Live would show "Master" for an
    // external output.
    EXPECT_EQ(XMLElement::valueAtPath(master, "DeviceChain/AudioOutputRouting/UpperDisplayString"), "Ext. Out");
    EXPECT_EQ(XMLElement::valueAtPath(master, "DeviceChain/AudioOutputRouting/LowerDisplayString"), "3/4");
}

TEST(MasterTrackTransplant, NoCarriedLineWhenTheMixerMatchesTheSkeleton)
{
    // Volume and Tempo equal the skeleton's. Pan and TimeSignature are missing altogether, which
    // must not count as a difference either.
    const std::string sameMixer = "<Mixer>" + parameter("Volume", "1", "62") + parameter("Tempo", "120", "60") + "</Mixer>";
    Fixture f(live12Xml(sameMixer, kPlainPicker));
    const auto report = f.transplant();
    // The line has to be left out and not written with an empty list, which is why the envelopes
    // follow at index 1.
    for (const auto& line : report) EXPECT_FALSE(line.starts_with("carried mixer values: ")) << line;
    // The TimeSignature envelope's target is no parameter of this main mixer.
    EXPECT_EQ(report[1], "moved envelopes: Tempo (2 events)");
    // Targets 61 and 70, where the full mixer leaves only 70.
    EXPECT_EQ(report[2], "NOT carried: 2 envelope(s) on a target that is not a mixer parameter");
}

TEST(MasterTrackTransplant, TheMasterTakesTheMainTracksPlaceAndNothingElseMoves)
{
    Fixture f(live12Xml(kMainMixer, kPlainPicker));
    const pugi::xml_node liveSet = f.set.liveSet();
    // This index is applied to the list from shape(), so both have to count the same children,
    // text between elements included.
    const size_t position = *XMLElement::indexOfChild(liveSet, XMLElement::firstChildNamed(liveSet, "MainTrack"));
    // Lists the direct children in order, with text kept as entries of its own, so a lost or added
    // line break shows as well as a moved element. It reads the tree at each call and can
    // therefore be used before and after.
    const auto shape = [&] {
        std::vector<std::string> nodes;
        for (pugi::xml_node n = liveSet.first_child(); n; n = n.next_sibling())
            nodes.push_back(n.type() == pugi::node_element ? std::string(n.name()) : "text:" + std::string(n.value()));
        return nodes;
    };
    auto expected = shape();
    expected[position] = "MasterTrack";
    // The colour picker is the last element and is followed by one piece of white space, which
    // makes it the second entry from the end.
    expected[expected.size() - 2] = "AutoColorPickerForReturnAndMasterTracks";
    f.transplant();
    EXPECT_EQ(shape(), expected);
    EXPECT_EQ(XMLElement::indexOfChild(liveSet, f.master()), position);
}

TEST(MasterTrackTransplant, CopiedIdsStartAboveEveryIdInTheSet)
{
    Fixture f(live12Xml(kMainMixer, kPlainPicker));
    f.transplant();
    const pugi::xml_node master = f.master();
    // NextPointeeId 100 is below the AudioTrack's 150: numbering starts at 151.
    EXPECT_EQ(XMLElement::attributeValue(XMLElement::elementAtPath(master, "DeviceChain/ClipSlotList/ClipSlot/Pointee"), "Id"), "151");
    // Numbers are given in document order. The Pointee in the clip slot comes first, then Volume
    // 152, Pan 153, Tempo 154 and TimeSignature 155.
    EXPECT_EQ(mixerAutomationId(master, "Volume"), "152");
    EXPECT_EQ(mixerAutomationId(master, "TimeSignature"), "155");

    // Counts the users of each Id across the whole set, other tracks included. Two elements with
    // one Id would leave it open which of them an envelope controls.
    std::map<std::string, int> uses;
    int64_t highest = 0;
    for (pugi::xml_node n : XMLElement::descendantsNamed(f.set.root(), "AutomationTarget")) ++uses[n.attribute("Id").value()];
    for (pugi::xml_node n : XMLElement::descendantsNamed(f.set.root(), "Pointee")) ++uses[n.attribute("Id").value()];
    for (const auto& [id, n] : uses) {
        EXPECT_EQ(n, 1) << "Id " << id;
        highest = std::max<int64_t>(highest, std::stoll(id));
    }
    // The expected number comes from the project's own maxId, so the next line also compares with
    // the highest Id gathered here, which does not rest on that function.
    EXPECT_EQ(XMLElement::valueAtPath(f.set.liveSet(), "NextPointeeId"), std::to_string(ALSMerger::maxId(f.set.root()) + 1));
    EXPECT_GT(std::stoll(*XMLElement::valueAtPath(f.set.liveSet(), "NextPointeeId")), highest);

    // List-local Ids and "0" stay; references into the copy follow it; Live's object ids reset.
    EXPECT_EQ(XMLElement::attributeValue(XMLElement::elementAtPath(master, "DeviceChain/ClipSlotList/ClipSlot"), "Id"), "3");
    EXPECT_EQ(XMLElement::attributeValue(XMLElement::elementAtPath(master, "DeviceChain/ExpressionLane"), "Id"), "1");
    EXPECT_EQ(XMLElement::attributeValue(XMLElement::elementAtPath(master, "DeviceChain/Zero"), "Id"), "0");
    // The skeleton's 22 was its Tempo target, so this reference must now read 154. The 999 below
    // was never renumbered and passes through unchanged.
    EXPECT_EQ(XMLElement::valueAtPath(master, "DeviceChain/ModulationLink/PointeeId"), mixerAutomationId(master, "Tempo"));
    EXPECT_EQ(XMLElement::valueAtPath(master, "DeviceChain/ModulationLink/Other/PointeeId"), "999");
    for (const char* name : {"LomId", "LomIdView"}) {
        // The search goes to any depth, so it reaches the 9 inside the AutomationLane as well as
        // the 5 and 3 directly under the track.
        for (pugi::xml_node n : XMLElement::descendantsNamed(master, name)) EXPECT_EQ(XMLElement::attributeValue(n, "Value"), "0");
    }
}

TEST(MasterTrackTransplant, RenumberingKeepsListLocalIdsAndMapsTheLastOldValue)
{
    auto doc = parseFragment("<T Id=\"4\"><ClipSlot Id=\"4\"><A Id=\"4\" /></ClipSlot><GroupTrackSlot Id=\"2\" /><B Id=\"0\" /></T>", "t");
    int64_t next = 10;
    std::unordered_map<std::string, std::string> map;
    // T takes 10, ClipSlot keeps 4, A takes 11, GroupTrackSlot keeps 2 and B keeps 0, which leaves
    // `next` at 12, the first free number. The old 4 is mapped to 10 and then to 11, so a
    // reference to 4 would follow A and not T.
    MasterTrackTransplant::renumberIds(doc->document_element(), next, map);
    EXPECT_EQ(next, 12);
    EXPECT_EQ(map, (std::unordered_map<std::string, std::string>{{"4", "11"}}));
    EXPECT_EQ(doc->document_element().attribute("Id").as_string(), std::string("10"));
    EXPECT_EQ(XMLElement::elementAtPath(doc->document_element(), "ClipSlot/A").attribute("Id").as_string(), std::string("11"));
}

TEST(MasterTrackTransplant, TheColourPickerIsRenamedOnlyWhenItHoldsJustTheNextIndex)
{
    Fixture plain(live12Xml(kMainMixer, kPlainPicker));
    plain.transplant();
    EXPECT_TRUE(XMLElement::firstChildNamed(plain.set.liveSet(), "AutoColorPickerForReturnAndMasterTracks"));

    // A second child is enough for the picker to keep its Live 12 name; the transplant must still
    // finish without an error.
    Fixture rich(live12Xml(kMainMixer, "<AutoColorPickerForReturnAndMainTracks><NextColorIndex Value=\"3\" /><Other />"
                                       "</AutoColorPickerForReturnAndMainTracks>"));
    rich.transplant();
    EXPECT_TRUE(XMLElement::firstChildNamed(rich.set.liveSet(), "AutoColorPickerForReturnAndMainTracks"));
}

TEST(MasterTrackTransplant, ASetWithoutMainTrackIsLeftAlone)
{
    const std::string live11 = "<Ableton><LiveSet><MasterTrack><DeviceChain><Mixer /></DeviceChain></MasterTrack></LiveSet></Ableton>";
    Fixture f(live11);
    // The whole text is compared, so even a changed Id or a lost blank would show.
    const std::string before = f.set.xmlText();
    EXPECT_TRUE(f.transplant().empty());
    EXPECT_EQ(f.set.xmlText(), before);
    // Nothing is loaded either: a missing skeleton is no matter then.
    EXPECT_TRUE(MasterTrackTransplant::toLive11(f.set.root(), f.dir / "absent.als").empty());
}

TEST(MasterTrackTransplant, FailuresThrowAndLeaveTheSetUnchanged)
{
    struct Case {
        std::string name;
        std::string set;
        std::string skeleton;
        // 1 when the skeleton offers no master track to copy, 2 when either of the two tracks
        // lacks its mixer.
        int code;
        std::string message;
    };
    // Skeleton11 in the messages matches the name that Fixture gives the file, without its ending.
    // The two mixer cases share one message, which does not say whose mixer is missing.
    const std::vector<Case> cases{
        {"skeleton mixer missing", live12Xml(kMainMixer, kPlainPicker), skeletonXml(""), 2, "a master track has no Mixer"},
        {"main mixer missing", live12Xml("", kPlainPicker), skeletonXml(kSkeletonMixer), 2, "a master track has no Mixer"},
        {"no master in skeleton", live12Xml(kMainMixer, kPlainPicker), "<Ableton><LiveSet><Tracks /></LiveSet></Ableton>", 1,
         "Skeleton11 has no <MasterTrack> to transplant"},
        {"no LiveSet in skeleton", live12Xml(kMainMixer, kPlainPicker), "<Ableton />", 1,
         "Skeleton11 has no <MasterTrack> to transplant"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.set, c.skeleton);
        const std::string before = f.set.xmlText();
        try {
            f.transplant();
            // Reached only when nothing was thrown. It records the failure and goes on, so the set
            // is still compared and the remaining cases still run. An error of another type is not
            // caught below and ends the test.
            ADD_FAILURE() << "no error";
        } catch (const MasterTrackTransplantError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(MasterTrackTransplantError::domain(), "MasterTrackTransplant");
        }
        // Guards against a half-done transplant: by the time an error leaves the call, the set
        // must read as it did before, with no track removed and no Id changed.
        EXPECT_EQ(f.set.xmlText(), before);
    }
}

TEST(MasterTrackTransplant, AnUnreadableSkeletonPassesItsErrorOn)
{
    Fixture f(live12Xml(kMainMixer, kPlainPicker));
    // Replaces the skeleton the fixture has just written. The type of the error is left open,
    // because it comes from reading the file and not from the transplant's own checks.
    test::writeBytes(f.skeleton, "not a set");
    const std::string before = f.set.xmlText();
    EXPECT_ANY_THROW(f.transplant());
    EXPECT_EQ(f.set.xmlText(), before);
}

TEST(MasterTrackTransplant, TheBuiltInSkeletonGivesTheLive12DefaultSetANativeMaster)
{
    SKIP_WITHOUT_CORPUS();
    ALSDocument set = ALSDocument::load(test::corpusDir() / "als" / "live12-default.als");
    const pugi::xml_node main = XMLElement::firstChildNamed(set.liveSet(), "MainTrack");
    // Read while <MainTrack> is still there; `main` must not be used once the transplant has run.
    // The check below makes sure that this set has the mixer path which the small fixtures
    // imitate.
    const auto tempoTarget = XMLElement::attributeValue(XMLElement::elementAtPath(main, "DeviceChain/Mixer/Tempo/AutomationTarget"), "Id");
    ASSERT_TRUE(tempoTarget);

    // Without a second argument the built-in skeleton is used, so this run needs no skeleton file.
    const auto report = MasterTrackTransplant::toLive11(set.root());
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), "transplanted <MainTrack> into a native Live 11 <MasterTrack>");
    // TimeSignature is reported first for this set, and the new master's envelopes have the same
    // order: index 1 is Tempo below, while the small fixture has Tempo at index 0.
    EXPECT_NE(std::find(report.begin(), report.end(), "moved envelopes: TimeSignature (1 event), Tempo (1 event)"), report.end());

    const pugi::xml_node master = XMLElement::firstChildNamed(set.liveSet(), "MasterTrack");
    ASSERT_TRUE(master);
    const auto envelopes = XMLElement::childElements(XMLElement::elementAtPath(master, "AutomationEnvelopes/Envelopes"));
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(XMLElement::valueAtPath(envelopes[1], "EnvelopeTarget/PointeeId"), mixerAutomationId(master, "Tempo"));
    // The event must arrive with its value and not merely be counted.
    EXPECT_EQ(XMLElement::valueAtPath(envelopes[1], "Automation/Events/FloatEvent"), "120");
    EXPECT_EQ(XMLElement::valueAtPath(envelopes[0], "EnvelopeTarget/PointeeId"), mixerAutomationId(master, "TimeSignature"));
}

}  // namespace selvy
