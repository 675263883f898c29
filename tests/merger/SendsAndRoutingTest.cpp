/*
 * Checks how the merger evens out sends, points a track at an audio output and words its errors.
 * The send and routing tests build a small XML fragment, run an ALSMerger function on its root
 * element and read the changed tree back through XMLElement. The pugi nodes are handles into the
 * parsed document, so the document stays in a local variable while they are used. The Id counter
 * passed to addSend carries over between calls and moves on only when new targets are created.
 */
#include "merger/ALSMergerRouting.h"
#include "merger/ALSMergerSends.h"
#include "merger/MergeError.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

// Builds one send whose two targets take neighbouring Ids, target and target + 1. Callers
// therefore step target by two: 10, 12 and 14 give the pairs 10/11, 12/13 and 14/15.
std::string holder(int id, const std::string& level, int target)
{
    return "<TrackSendHolder Id='" + std::to_string(id) + "'><Send><Manual Value='" + level +
           "'/><AutomationTarget Id='" + std::to_string(target) + "'/><ModulationTarget Id='" +
           std::to_string(target + 1) + "'/></Send><Active Value='true'/></TrackSendHolder>";
}

std::string trackWithSends(const std::string& holders)
{
    return "<AudioTrack><DeviceChain><Mixer><Sends>" + holders + "</Sends></Mixer></DeviceChain></AudioTrack>";
}

// Collects one Id per TrackSendHolder in document order. An empty path reads the holder's own Id.
// A missing Id gives "?", so a gap shows up in the comparison instead of shortening the list.
std::vector<std::string> idsAt(pugi::xml_node track, const char* path)
{
    std::vector<std::string> ids;
    for (pugi::xml_node h : XMLElement::childrenNamed(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends"), "TrackSendHolder"))
        ids.push_back(XMLElement::attributeValue(*path ? XMLElement::elementAtPath(h, path) : h, "Id").value_or("?"));
    return ids;
}

}  // namespace

TEST(ALSMergerSends, AddSendCopiesTheLastSendSwitchedOffWithFreshIds)
{
    const auto doc = parseFragment(trackWithSends(holder(0, "1", 10) + holder(1, "0.5", 12) + holder(2, "0.25", 14)), "track");
    const pugi::xml_node track = doc->document_element();
    int64_t nextId = 100;
    // Going from three sends to five makes two copies with two new targets each: 100 and 101, then
    // 102 and 103. The counter therefore ends at 104, the next free Id.
    ALSMerger::addSend(track, 5, nextId);
    EXPECT_EQ(nextId, 104);
    EXPECT_EQ(idsAt(track, ""), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_EQ(idsAt(track, "Send/AutomationTarget"), (std::vector<std::string>{"10", "12", "14", "100", "102"}));
    EXPECT_EQ(idsAt(track, "Send/ModulationTarget"), (std::vector<std::string>{"11", "13", "15", "101", "103"}));
    const auto holders = XMLElement::descendantsNamed(track, "TrackSendHolder");
    // The send that served as the template keeps its own level; only the copies are turned down.
    EXPECT_EQ(XMLElement::valueAtPath(holders[2], "Send/Manual"), "0.25");
    EXPECT_EQ(XMLElement::valueAtPath(holders[4], "Send/Manual"), "0.0003162277571") << "an added send starts off: no stem doubled";

    // A smaller count trims from the end, so only the send with target 10 stays. Removing sends
    // neither takes Ids nor gives any back, hence the counter is still 104.
    ALSMerger::addSend(track, 1, nextId);
    EXPECT_EQ(idsAt(track, "Send/AutomationTarget"), std::vector<std::string>{"10"});
    EXPECT_EQ(nextId, 104);
}

TEST(ALSMergerSends, AddSendLeavesATrackWithoutSendsAlone)
{
    // An empty Sends, a Mixer without Sends and a bare track all lack a send to copy. Asking for
    // three must then create neither holders nor Ids, so the counter stays at 7.
    for (const char* xml : {"<AudioTrack><DeviceChain><Mixer><Sends/></Mixer></DeviceChain></AudioTrack>",
                            "<AudioTrack><DeviceChain><Mixer/></DeviceChain></AudioTrack>", "<AudioTrack/>"}) {
        SCOPED_TRACE(xml);
        const auto doc = parseFragment(xml, "track");
        int64_t nextId = 7;
        ALSMerger::addSend(doc->document_element(), 3, nextId);
        EXPECT_EQ(nextId, 7);
        EXPECT_TRUE(XMLElement::descendantsNamed(doc->document_element(), "TrackSendHolder").empty());
    }
}

TEST(ALSMergerSends, AddSendPreMakesExactlyTheWantedEntriesNumberedFromZero)
{
    struct Case {
        const char* liveSet;
        int64_t count;
        std::vector<std::string> values;
    };
    // In turn: a missing SendsPre is created and filled with false; a longer list loses its tail
    // and the kept entry goes from Id 4 to 0; a shorter list keeps its true, renumbered from 3 to
    // 0, and gains false entries; a count of zero empties the list but leaves the SendsPre element
    // in place.
    const Case cases[] = {
        {"<LiveSet><Tracks/></LiveSet>", 2, {"false", "false"}},
        {"<LiveSet><SendsPre><SendPreBool Id='4' Value='true'/><SendPreBool Id='9' Value='true'/></SendsPre></LiveSet>", 1, {"true"}},
        {"<LiveSet><SendsPre><SendPreBool Id='3' Value='true'/></SendsPre></LiveSet>", 3, {"true", "false", "false"}},
        {"<LiveSet><SendsPre><SendPreBool Value='true'/></SendsPre></LiveSet>", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.liveSet);
        const auto doc = parseFragment(c.liveSet, "live set");
        ALSMerger::addSendPre(doc->document_element(), c.count);
        const auto lists = XMLElement::childrenNamed(doc->document_element(), "SendsPre");
        // The sizes are asserted, not just expected, because the lines after them index into these
        // lists.
        ASSERT_EQ(lists.size(), 1u);
        const auto entries = XMLElement::childrenNamed(lists[0], "SendPreBool");
        ASSERT_EQ(entries.size(), c.values.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(XMLElement::attributeValue(entries[i], "Id"), std::to_string(i));
            EXPECT_EQ(XMLElement::attributeValue(entries[i], "Value"), c.values[i]);
        }
    }
}

TEST(ALSMergerRouting, RouteToOutputWritesTargetAndBothDisplayStrings)
{
    struct Case {
        AudioOutput output;
        const char* target;
        const char* upper;
        const char* lower;
    };
    // The output index counts from zero while the display string counts channels from one: stereo
    // pair 2 covers channels 2 * 2 + 1 = 5 and 6, and mono 0 is channel 1. The main output has an
    // empty lower string.
    const Case cases[] = {
        {AudioOutput::stereo(2), "AudioOut/External/S2", "Ext. Out", "5/6"},
        {AudioOutput::mono(0), "AudioOut/External/M0", "Ext. Out", "1"},
        {AudioOutput::main(), "AudioOut/Main", "Main", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const auto doc = parseFragment(
            "<ReturnTrack><DeviceChain><AudioOutputRouting><Target Value='AudioOut/Main'/><UpperDisplayString Value='Master'/>"
            "</AudioOutputRouting></DeviceChain></ReturnTrack>",
            "track");
        // Taken before the call, so the checks below also need routeToOutput to edit this very
        // element instead of replacing it.
        const pugi::xml_node routing = XMLElement::elementAtPath(doc->document_element(), "DeviceChain/AudioOutputRouting");
        ALSMerger::routeToOutput(doc->document_element(), c.output);
        const auto children = XMLElement::childElements(routing);
        ASSERT_EQ(children.size(), 3u);
        EXPECT_STREQ(children[2].name(), "LowerDisplayString") << "a missing display string is appended";
        EXPECT_EQ(XMLElement::valueAtPath(routing, "Target"), c.target);
        EXPECT_EQ(XMLElement::valueAtPath(routing, "UpperDisplayString"), c.upper);
        EXPECT_EQ(XMLElement::valueAtPath(routing, "LowerDisplayString"), c.lower);
    }
    // Without an AudioOutputRouting element there is nothing to redirect, and the call must not
    // build one.
    const auto bare = parseFragment("<ReturnTrack><DeviceChain/></ReturnTrack>", "track");
    ALSMerger::routeToOutput(bare->document_element(), AudioOutput::stereo(2));
    EXPECT_TRUE(XMLElement::descendantsNamed(bare->document_element(), "Target").empty());
}

TEST(MergeError, CarriesTheUsersSentence)
{
    // The text is compared word for word, so rewording a message means changing it here as well.
    // Kind and equality tell errors apart without reading the text.
    EXPECT_STREQ(ALSMerger::MergeError::badDocument().what(), "A song file was not a readable Live set.");
    EXPECT_STREQ(ALSMerger::MergeError::empty().what(), "No songs to merge.");
    EXPECT_EQ(ALSMerger::MergeError::badDocument().kind(), ALSMerger::MergeError::Kind::badDocument);
    EXPECT_FALSE(ALSMerger::MergeError::badDocument() == ALSMerger::MergeError::empty());
}

}  // namespace selvy
