/*
 * Builds template sets on disk and checks what is made of them: a skeleton with its report, an
 * inspection, a set conformed to Live 11, and the test for instruments in a track. Small string
 * builders assemble the XML, and writeTemplateSet turns it into a set file in a temporary folder.
 * The Ids in these strings tie envelopes to targets and members to groups, so a changed number can
 * alter which parts are expected to survive. Skeletons are checked both through their report lines
 * and through the resulting document.
 */
#include "importer/SetTemplates.h"

#include "foundation/Regex.h"
#include "liveset/LiveVersionRules.h"
#include "liveset/XMLElement.h"
#include "merger/MergeError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

/// Three send holders whose targets take the Ids base, base + 2 and base + 4.
std::string threeSends(int base)
{
    // The modulation targets take the numbers in between, so one call uses six Ids: base 301
    // covers 301 to 306. Bases must lie at least six apart to keep the targets distinct.
    std::string holders;
    for (int i = 0; i < 3; ++i) {
        const int target = base + 2 * i;
        holders += "<TrackSendHolder Id='" + std::to_string(i) + "'><Send><Manual Value='1'/><AutomationTarget Id='" +
                   std::to_string(target) + "'/><ModulationTarget Id='" + std::to_string(target + 1) +
                   "'/></Send></TrackSendHolder>";
    }
    return holders;
}

// An empty name leaves out the whole Name element instead of writing an empty one. A group of -1
// puts the track at the top level; another number is the Id of the group track that holds it. The
// texts are pasted into single-quoted attributes unescaped, so they must not hold an apostrophe or
// an ampersand.
std::string groupedTrack(const std::string& kind, int id, const std::string& name, const std::string& group, const std::string& inside = "")
{
    const std::string nameXml = name.empty() ? "" : "<Name><EffectiveName Value='" + name + "'/><UserName Value=''/></Name>";
    return "<" + kind + " Id='" + std::to_string(id) + "'>" + nameXml + "<TrackGroupId Value='" + group + "'/>" + inside +
           "</" + kind + ">";
}

// Starts with the output on the main track, so a return that ends up on an external output shows
// that its routing was rewritten. The extra XML goes after the mixer, still inside the device
// chain.
std::string deviceChain(int sendBase, const std::string& more = "")
{
    return "<DeviceChain><AudioOutputRouting><Target Value='AudioOut/Main'/><UpperDisplayString Value='Master'/>"
           "<LowerDisplayString Value=''/></AudioOutputRouting><Mixer><Sends>" +
           threeSends(sendBase) + "</Sends></Mixer>" + more + "</DeviceChain>";
}

// The target is the Id of the automation target the envelope drives; the envelope's own Id plays
// no part in that link.
std::string envelope(int id, int target)
{
    return "<AutomationEnvelope Id='" + std::to_string(id) + "'><EnvelopeTarget><PointeeId Value='" + std::to_string(target) +
           "'/></EnvelopeTarget></AutomationEnvelope>";
}

// An empty minor version leaves the attribute out, which is a case of its own for inspect. Parsing
// before writing gives a real compressed set file, which the code under test can read from disk.
void writeTemplateSet(const fs::path& file, const std::string& liveSet, const std::string& minorVersion = "12.0_12402")
{
    const std::string header = minorVersion.empty() ? "<Ableton MajorVersion='5'>" : "<Ableton MajorVersion='5' MinorVersion='" + minorVersion + "'>";
    ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + header + liveSet + "</Ableton>", "test set").write(file);
}

/// A template with a little of everything a skeleton leaves out.
std::string busyTemplate()
{
    // Holds two audio clips with different fates: the one in the clip slot stays, the one in the
    // arranger automation goes. The sends own targets 301, 303 and 305, and 310 lies outside them,
    // so the two envelopes of this track can be told apart.
    const std::string bassChain = deviceChain(
        301, "<MainSequencer><ClipSlotList><ClipSlot><ClipSlot><Value><AudioClip Id='0'/></Value></ClipSlot></ClipSlot>"
             "</ClipSlotList><Sample><ArrangerAutomation><Events><AudioClip Id='0'/></Events></ArrangerAutomation></Sample>"
             "<VolumeModulationTarget Id='310'/></MainSequencer>");
    // Group 10 holds Keys and the nested group 13, and group 12 holds a track without a name,
    // which makes five tracks to drop. Drums, the guide lane and FX go as instrument lanes.
    // Envelope target 303 is the second send of Bass and 423 the second send of the second return,
    // so both vanish; 310 and 500 remain. One of the three locators has a time but no name.
    return "<LiveSet><NextPointeeId Value='900'/><Tracks>" +
           groupedTrack("GroupTrack", 10, "Band", "-1", deviceChain(101)) + groupedTrack("AudioTrack", 11, "Keys", "10") +
           groupedTrack("GroupTrack", 13, "Inner", "10") + groupedTrack("GroupTrack", 12, "Choir", "-1") + groupedTrack("AudioTrack", 14, "", "12") +
           groupedTrack("MidiTrack", 20, "Drums", "-1", "<DeviceChain><Devices><DrumGroupDevice Id='0'/></Devices></DeviceChain>") +
           groupedTrack("AudioTrack", 21, "+LoopGuide Intro", "-1") +
           groupedTrack("AudioTrack", 22, "FX", "-1", "<DeviceChain><Devices><PluginDevice Id='0'/></Devices></DeviceChain>") +
           groupedTrack("AudioTrack", 30, "Bass", "-1",
                 "<AutomationEnvelopes><Envelopes>" + envelope(0, 303) + envelope(1, 310) +
                     "<AutomationEnvelope Id='2'><EnvelopeTarget/></AutomationEnvelope></Envelopes></AutomationEnvelopes>" + bassChain) +
           groupedTrack("MidiTrack", 31, "SONG TITLE", "-1",
                 "<DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events><MidiClip Id='0'/><MidiClip Id='1'/>"
                 "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain>") +
           groupedTrack("ReturnTrack", 40, "A-Reverb", "-1", deviceChain(401)) + groupedTrack("ReturnTrack", 41, "B-Delay", "-1", deviceChain(421)) +
           groupedTrack("ReturnTrack", 42, "C-Click", "-1", deviceChain(441)) +
           "</Tracks><MainTrack><AutomationEnvelopes><Envelopes>" + envelope(0, 500) + envelope(1, 423) +
           "</Envelopes></AutomationEnvelopes><DeviceChain><Mixer><Tempo><AutomationTarget Id='500'/></Tempo></Mixer></DeviceChain>"
           "</MainTrack><SendsPre><SendPreBool Id='0' Value='false'/><SendPreBool Id='1' Value='true'/><SendPreBool Id='2' Value='false'/>"
           "</SendsPre><Locators><Locators><Locator Id='0'><Name Value='Intro'/></Locator><Locator Id='1'><Time Value='8'/></Locator>"
           "<Locator Id='2'><Name Value='Verse'/></Locator></Locators></Locators></LiveSet>";
}

std::vector<std::string> trackNames(const ALSDocument& document)
{
    std::vector<std::string> names;
    // A track without an effective name shows up as a question mark, so it still takes a place in
    // the list.
    for (pugi::xml_node t : XMLElement::childElements(XMLElement::firstChildNamed(document.liveSet(), "Tracks")))
        names.push_back(XMLElement::valueAtPath(t, "Name/EffectiveName").value_or("?"));
    return names;
}

}  // namespace

TEST(SetTemplate, TheBuiltInTemplatesBecomeSkeletonsWithTheirReport)
{
    test::TempDir dir;
    for (bool live12 : {true, false}) {
        SCOPED_TRACE(live12 ? "Live 12" : "Live 11");
        EXPECT_EQ(SetTemplate::defaultTemplateURL(live12).filename(), live12 ? "SetTemplate.als" : "SetTemplate11.als");
        const SetTemplate::Skeleton skeleton = SetTemplate::makeSkeleton(SetTemplate::defaultTemplateURL(live12));
        // These templates hold nothing to drop, so the report has just the return line and the
        // lanes that were kept.
        EXPECT_EQ(skeleton.report, (Lines{"return: TRACKS +G:TRACKS on Ext. Out 5/6", "kept lanes: SONG TITLE | TEMPO"}));

        const pugi::xml_node tracks = XMLElement::firstChildNamed(skeleton.document.liveSet(), "Tracks");
        for (pugi::xml_node t : XMLElement::childElements(tracks)) {
            const auto holders = XMLElement::childrenNamed(XMLElement::elementAtPath(t, "DeviceChain/Mixer/Sends"), "TrackSendHolder");
            // Returns are children of Tracks as well, so this covers them too. The assertion stops
            // the test here because the next line reads the first holder.
            ASSERT_EQ(holders.size(), 1u) << t.name();
            EXPECT_EQ(XMLElement::attributeValue(holders[0], "Id"), "0");
        }
        const pugi::xml_node back = XMLElement::firstChildNamed(tracks, "ReturnTrack");
        EXPECT_EQ(XMLElement::valueAtPath(back, "DeviceChain/AudioOutputRouting/Target"), "AudioOut/External/S2");
        EXPECT_EQ(XMLElement::valueAtPath(back, "DeviceChain/AudioOutputRouting/LowerDisplayString"), "5/6");
        // The number of pre-fader switches must match the number of returns, which is now one.
        EXPECT_EQ(XMLElement::childrenNamed(XMLElement::firstChildNamed(skeleton.document.liveSet(), "SendsPre"), "SendPreBool").size(), 1u);

        // The skeleton is still a set Live opens.
        const fs::path out = dir / (live12 ? "Skeleton12.als" : "Skeleton11.als");
        skeleton.document.write(out);
        const LiveVersion version = live12 ? LiveVersion::live12 : LiveVersion::live11;
        // Rule violations that are not fatal are tolerated, so a failure here means a broken rule
        // marked as fatal.
        for (const auto& violation : LiveVersionRules::validate(out, version)) EXPECT_FALSE(violation.fatal) << violation.rule;
        // The outside checker runs just where a tools folder is set up; elsewhere the rules above
        // are the whole check.
        if (!test::toolsDir().empty()) {
            const std::string report = test::livecheck(out, live12 ? "live12" : "live11");
            // Picks the two counts out of the checker's text. If its wording changes, the match
            // fails and the assertion prints the report instead of reading absent groups.
            const auto match = Regex("missing (\\d+), idfaults (\\d+)\\)").search(report);
            ASSERT_TRUE(match) << report;
            EXPECT_EQ(match->group(1), "0") << report;
            EXPECT_EQ(match->group(2), "0") << report;
        }
    }
    EXPECT_EQ(SetTemplate::resourceName(false), "SetTemplate11");
    EXPECT_EQ(SetTemplate::resourceName(true), "SetTemplate");
}

TEST(SetTemplate, SkeletonDropsGroupsLanesClipsReturnsLocatorsAndOrphanedAutomation)
{
    test::TempDir dir;
    writeTemplateSet(dir / "Busy.als", busyTemplate());
    // The unpacked XML is kept for comparison, so the check is on the content of the set and not
    // on its compressed bytes.
    const std::string before = test::gunzipFile(dir / "Busy.als");

    const SetTemplate::Skeleton skeleton = SetTemplate::makeSkeleton(dir / "Busy.als");
    // Counts include items without a name while the lists leave them out: five group tracks but
    // four names, three locators but two. The three clips are one from Bass and two from SONG
    // TITLE. The two envelopes are the ones aimed at 303 and 423.
    EXPECT_EQ(skeleton.report, (Lines{
                                   "dropped 5 group track(s) and members: Band, Keys, Inner, Choir",
                                   "dropped 3 instrument lane(s): Drums, +LoopGuide Intro, FX",
                                   "dropped 3 arrangement clip(s)",
                                   "dropped 2 return(s), kept the first",
                                   "return: TRACKS +G:TRACKS on Ext. Out 5/6",
                                   "dropped 3 locator(s): Intro, Verse",
                                   "dropped 2 automation envelope(s) aimed at removed tracks",
                                   "kept lanes: Bass | SONG TITLE",
                               }));
    EXPECT_EQ(test::gunzipFile(dir / "Busy.als"), before) << "the template file is never written";

    const ALSDocument& doc = skeleton.document;
    // The first return comes out under the new name, and its old name A-Reverb is gone.
    EXPECT_EQ(trackNames(doc), (Lines{"Bass", "SONG TITLE", "TRACKS +G:TRACKS"}));
    const pugi::xml_node tracks = XMLElement::firstChildNamed(doc.liveSet(), "Tracks");
    const pugi::xml_node bass = XMLElement::firstChildNamed(tracks, "AudioTrack");
    EXPECT_TRUE(XMLElement::elementAtPath(bass, "DeviceChain/MainSequencer/ClipSlotList/ClipSlot/ClipSlot/Value/AudioClip"))
        << "clips in clip slots stay";
    EXPECT_EQ(XMLElement::valueAtPath(XMLElement::firstChildNamed(tracks, "ReturnTrack"), "Name/UserName"), "TRACKS +G:TRACKS");

    // Of the three sends of Bass the first is kept with its own target Id 301. The Id is not
    // renumbered, so automation aimed at a kept send would still find it.
    const auto holders = XMLElement::descendantsNamed(bass, "TrackSendHolder");
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(XMLElement::attributeValue(holders[0], "Id"), "0");
    EXPECT_EQ(XMLElement::attributeValue(XMLElement::elementAtPath(holders[0], "Send/AutomationTarget"), "Id"), "301");
    EXPECT_TRUE(XMLElement::descendantsNamed(XMLElement::firstChildNamed(tracks, "MidiTrack"), "TrackSendHolder").empty())
        << "a track without sends gains none";

    std::vector<std::string> targets;
    // The search runs in document order over the whole set: two envelopes in Bass, then one in the
    // main track. An envelope without a pointee is kept, since nothing shows that its target was
    // removed.
    for (pugi::xml_node e : XMLElement::descendantsNamed(doc.root(), "AutomationEnvelope"))
        targets.push_back(XMLElement::valueAtPath(e, "EnvelopeTarget/PointeeId").value_or("none"));
    EXPECT_EQ(targets, (Lines{"310", "none", "500"})) << "a send to a dropped return takes its automation along";

    const auto sendsPre = XMLElement::childrenNamed(XMLElement::firstChildNamed(doc.liveSet(), "SendsPre"), "SendPreBool");
    ASSERT_EQ(sendsPre.size(), 1u);
    EXPECT_EQ(XMLElement::attributeValue(sendsPre[0], "Id"), "0");
    EXPECT_TRUE(XMLElement::childElements(XMLElement::elementAtPath(doc.liveSet(), "Locators/Locators")).empty());
    // Dropping elements leaves the counter alone, and freed Ids are not handed out again.
    EXPECT_EQ(XMLElement::valueAtPath(doc.liveSet(), "NextPointeeId"), "900");

    const std::optional<SetTemplate::Inspection> inspection = SetTemplate::inspect(dir / "Busy.als");
    // Inner is a group track too, but its group Id is 10, so it is left out of the list.
    EXPECT_EQ(inspection, (SetTemplate::Inspection{true, {"Band", "Choir"}})) << "top-level groups only";
}

TEST(SetTemplate, SkeletonReportLeavesOutStepsThatChangedNothing)
{
    struct Case {
        const char* what;
        std::string liveSet;
        Lines report;
    };
    // The return has no name here, yet the report shows the same new name as for a named one.
    const std::string oneReturn = groupedTrack("ReturnTrack", 40, "", "-1", deviceChain(401));
    // A step that removed nothing adds no line, but the return and the kept lanes are reported
    // even when the lane list is empty. A dropped locator without a name still counts, leaving the
    // text after the colon blank. The guide lane is matched whatever its case, while a lane called
    // just Guide is kept.
    const Case cases[] = {
        {"one unnamed return, no locators", "<LiveSet><Tracks>" + oneReturn + "</Tracks></LiveSet>",
         {"return: TRACKS +G:TRACKS on Ext. Out 5/6", "kept lanes: "}},
        {"locators without names",
         "<LiveSet><Tracks>" + groupedTrack("AudioTrack", 1, "Bass", "-1") + oneReturn +
             "</Tracks><Locators><Locators><Locator Id='0'/></Locators></Locators></LiveSet>",
         {"return: TRACKS +G:TRACKS on Ext. Out 5/6", "dropped 1 locator(s): ", "kept lanes: Bass"}},
        {"a lane named like a guide in lower case",
         "<LiveSet><Tracks>" + groupedTrack("MidiTrack", 1, "+jumpguide", "-1") + groupedTrack("AudioTrack", 2, "Guide", "-1") + oneReturn +
             "</Tracks></LiveSet>",
         {"dropped 1 instrument lane(s): +jumpguide", "return: TRACKS +G:TRACKS on Ext. Out 5/6", "kept lanes: Guide"}},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeTemplateSet(dir / "Template.als", c.liveSet);
        const SetTemplate::Skeleton skeleton = SetTemplate::makeSkeleton(dir / "Template.als");
        EXPECT_EQ(skeleton.report, c.report);
        EXPECT_TRUE(XMLElement::firstChildNamed(skeleton.document.liveSet(), "SendsPre")) << "added when missing";
    }
}

TEST(SetTemplate, SkeletonOfASetWithoutTracksOrReturnsIsABadDocument)
{
    test::TempDir dir;
    // The first set has a track but no return, the second has no track list and the third has no
    // LiveSet element. All three end in the same error and message.
    const std::string cases[] = {
        "<LiveSet><Tracks>" + groupedTrack("AudioTrack", 1, "Bass", "-1") + "</Tracks></LiveSet>",
        "<LiveSet/>",
        "<NotALiveSet/>",
    };
    for (const std::string& liveSet : cases) {
        SCOPED_TRACE(liveSet);
        writeTemplateSet(dir / "Template.als", liveSet);
        try {
            SetTemplate::makeSkeleton(dir / "Template.als");
            ADD_FAILURE() << "no error";
        } catch (const ALSMerger::MergeError& error) {
            EXPECT_EQ(error.kind(), ALSMerger::MergeError::Kind::badDocument);
            EXPECT_STREQ(error.what(), "A song file was not a readable Live set.");
        }
    }
    test::writeBytes(dir / "Broken.als", "not a set");
    EXPECT_ANY_THROW(SetTemplate::makeSkeleton(dir / "Broken.als"));
    // The call above already showed that an exception is thrown. This second try looks at its
    // type: a MergeError would hide the reading error behind the text about an unreadable song
    // file.
    try {
        SetTemplate::makeSkeleton(dir / "Broken.als");
    } catch (const ALSMerger::MergeError&) {
        ADD_FAILURE() << "a file that does not read keeps its own error";
    } catch (const std::exception&) {
    }
}

TEST(SetTemplate, InspectTellsTheVersionAndTopLevelGroups)
{
    test::TempDir dir;
    struct Case {
        const char* minorVersion;
        bool live12;
    };
    // A set counts as Live 11 when its minor version starts with 11 and a dot. So 111.0 and a bare
    // 11 are taken for Live 12, as is a set that gives no minor version.
    const Case cases[] = {{"11.0_11300", false}, {"12.0_12402", true}, {"", true}, {"111.0", true}, {"11", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minorVersion);
        // The second group has no name and is left out of the result. The third has no
        // TrackGroupId at all and still counts as top level, unlike a MIDI track in
        // isTopLevelMidiTrack, where the missing element means no.
        writeTemplateSet(dir / "Set.als",
                 "<LiveSet><Tracks>" + groupedTrack("GroupTrack", 1, "Band", "-1") + groupedTrack("GroupTrack", 2, "", "-1") +
                     "<GroupTrack Id='3'><Name><EffectiveName Value='No Group Id'/></Name></GroupTrack>" +
                     groupedTrack("AudioTrack", 4, "Bass", "-1") + "</Tracks></LiveSet>",
                 c.minorVersion);
        EXPECT_EQ(SetTemplate::inspect(dir / "Set.als"), (SetTemplate::Inspection{c.live12, {"Band", "No Group Id"}}));
    }
    // An empty group list is a valid answer, distinct from the empty optional for a set that
    // cannot be inspected.
    EXPECT_EQ(SetTemplate::inspect(SetTemplate::defaultTemplateURL(false)), (SetTemplate::Inspection{false, {}}));

    writeTemplateSet(dir / "NoTracks.als", "<LiveSet/>");
    test::writeBytes(dir / "Broken.als", "not a set");
    // A set without tracks, an unreadable file and a missing file all give an empty optional.
    // Inspecting does not throw here, while makeSkeleton throws for the same unreadable file.
    for (const char* name : {"NoTracks.als", "Broken.als", "Missing.als"}) EXPECT_FALSE(SetTemplate::inspect(dir / name)) << name;
}

TEST(SetTemplate, LoadForLive11ConformsALive12Set)
{
    test::TempDir dir;
    // Starts from the Live 12 template, so there must be something to change. The change list, the
    // version text and the renamed main track are checked separately, because the set needs all of
    // them to agree.
    SetTemplate::Live11Set loaded = SetTemplate::loadForLive11(SetTemplate::defaultTemplateURL(true));
    EXPECT_FALSE(loaded.changes.empty());
    EXPECT_TRUE(loaded.document.rootAttribute("MinorVersion").value_or("").starts_with("11."));
    EXPECT_TRUE(XMLElement::firstChildNamed(loaded.document.liveSet(), "MasterTrack"));
    EXPECT_FALSE(XMLElement::firstChildNamed(loaded.document.liveSet(), "MainTrack"));
    // Validation reads a file, so the document is written out first.
    loaded.document.write(dir / "Live11.als");
    for (const auto& violation : LiveVersionRules::validate(dir / "Live11.als", LiveVersion::live11))
        EXPECT_FALSE(violation.fatal) << violation.rule;

    test::writeBytes(dir / "Broken.als", "not a set");
    EXPECT_ANY_THROW(SetTemplate::loadForLive11(dir / "Broken.als"));
}

TEST(SetTemplate, HasInstrumentLooksForInstrumentDevicesAnywhereInTheTrack)
{
    struct Case {
        const char* track;
        bool instrument;
    };
    // The device may sit at any depth, as the Operator three levels down shows. Element names
    // decide, not values: a track whose name is Operator has no instrument. Audio effects do not
    // count either.
    const Case cases[] = {
        {"<MidiTrack><DeviceChain><Devices><InstrumentGroupDevice/></Devices></DeviceChain></MidiTrack>", true},
        {"<MidiTrack><A><B><C><Operator/></C></B></A></MidiTrack>", true},
        {"<MidiTrack><AuPluginDevice/></MidiTrack>", true},
        {"<MidiTrack><OriginalSimpler/><MultiSampler/></MidiTrack>", true},
        {"<MidiTrack><InstrumentVector/></MidiTrack>", true},
        {"<MidiTrack><UltraAnalog/></MidiTrack>", true},
        {"<AudioTrack><DeviceChain><Devices><Eq8/><Compressor2/></Devices></DeviceChain></AudioTrack>", false},
        {"<MidiTrack><Name><EffectiveName Value='Operator'/></Name></MidiTrack>", false},
        {"<MidiTrack/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        const auto holder = parseFragment(c.track, "track");
        EXPECT_EQ(SetTemplate::hasInstrument(holder->document_element()), c.instrument);
    }
}

}  // namespace selvy
