/*
 * Checks how a track's sends are rebuilt to fit a new list of returns: by index, by key, through
 * one return, or padded and cut to a count. Fixtures are parsed from XML, the functions edit them
 * in place, and the levels are read back as text, since a level has to keep its spelling. Ids for
 * new targets come from a counter that the caller owns and the functions advance, so several tests
 * check it too. The last test covers the choice between the rules for a moved track.
 */
#include "merger/ALSMergerSends.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace selvy {

namespace {

// Holders get their position as Id, while all targets share 7 and 8, so a test can tell whether
// new target Ids were assigned.
std::string sendTrackXml(const std::vector<const char*>& levels)
{
    std::string xml = "<AudioTrack><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Main\"/></AudioOutputRouting><Mixer><Sends>";
    int id = 0;
    for (const char* level : levels)
        xml += "<TrackSendHolder Id=\"" + std::to_string(id++) + "\"><Send><Manual Value=\"" + level +
               "\"/><AutomationTarget Id=\"7\"/><ModulationTarget Id=\"8\"/></Send><Active Value=\"true\"/></TrackSendHolder>";
    return xml + "</Sends></Mixer></DeviceChain></AudioTrack>";
}

// Owns the parsed document together with the readers for its one track. track() returns a handle
// into that document, so it must not be used after the SendTrack is gone.
struct SendTrack {
    explicit SendTrack(const std::vector<const char*>& levels)
        : document(ALSDocument::parse("<Ableton>" + sendTrackXml(levels) + "</Ableton>", "sends.als"))
    {
    }
    pugi::xml_node track() const { return document.root().child("AudioTrack"); }
    std::vector<std::string> levels() const
    {
        std::vector<std::string> found;
        for (pugi::xml_node holder : XMLElement::childElements(XMLElement::elementAtPath(track(), "DeviceChain/Mixer/Sends")))
            found.push_back(holder.child("Send").child("Manual").attribute("Value").value());
        return found;
    }
    std::vector<std::string> ids(const char* path = nullptr) const
    {
        std::vector<std::string> found;
        for (pugi::xml_node holder : XMLElement::childElements(XMLElement::elementAtPath(track(), "DeviceChain/Mixer/Sends")))
            found.push_back((path ? XMLElement::elementAtPath(holder, path) : holder).attribute("Id").value());
        return found;
    }
    ALSDocument document;
};

const std::string kOff(ALSMerger::kSendOffLevel);

}  // namespace

TEST(SendRemaps, ByIndexKeepsTheLoudestAndDropsTheUnmapped)
{
    struct Case {
        const char* label;
        std::vector<const char*> levels;
        std::map<int64_t, int64_t> map;
        int64_t count;
        std::vector<std::string> expected;
    };
    // The map goes from old send index to new one, and count is the number of sends afterwards.
    // With {0, 0} and {1, 0} both old sends meet in slot 0 and the higher level stays. Levels are
    // compared as numbers but kept as text, so "0.50" wins its tie unchanged. " 1" has a leading
    // space, counts as 0 and loses to 0.2. A slot nothing maps to is off.
    const std::vector<Case> cases = {
        {"the louder of two", {"0.5", "1"}, {{0, 0}, {1, 0}}, 1, {"1"}},
        {"a tie keeps the first text", {"0.50", "0.5"}, {{0, 0}, {1, 0}}, 1, {"0.50"}},
        {"unmapped sends go", {"0.5", "1"}, {{1, 1}}, 2, {kOff, "1"}},
        {"no sends", {"0.5"}, {{0, 0}}, 0, {}},
        {"a text that is no number counts as 0", {" 1", "0.2"}, {{0, 0}, {1, 0}}, 1, {"0.2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SendTrack track(c.levels);
        int64_t next = 50;
        ALSMerger::remapSendsByIndex(track.track(), c.map, c.count, next);
        EXPECT_EQ(track.levels(), c.expected);
        // A new send takes two Ids, one for its automation target and one for its modulation
        // target, so two sends move the counter from 50 to 54.
        EXPECT_EQ(next, 50 + 2 * c.count);
    }
}

TEST(SendRemaps, ByKeyCarriesLevelsByKey)
{
    SendTrack track({"0.2", "0.7"});
    int64_t next = 10;
    // Both old sends have key A. Of the new slots, B had no old send and is off, while A gets 0.7
    // out of 0.2 and 0.7.
    ALSMerger::remapSendsByKey(track.track(), {"A", "A"}, {"B", "A"}, next);
    EXPECT_EQ(track.levels(), (std::vector<std::string>{kOff, "0.7"}));
    EXPECT_EQ(track.ids(), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(track.ids("Send/AutomationTarget"), (std::vector<std::string>{"10", "12"}));
    EXPECT_EQ(track.ids("Send/ModulationTarget"), (std::vector<std::string>{"11", "13"}));
}

TEST(SendRemaps, RouteThroughReturnAndSoleSend)
{
    SendTrack routed({"0.5"});
    int64_t next = 1;
    ALSMerger::routeThroughReturn(routed.track(), 2, 3, next);
    EXPECT_EQ(routed.levels(), (std::vector<std::string>{kOff, kOff, "1"}));
    EXPECT_STREQ(XMLElement::elementAtPath(routed.track(), "DeviceChain/AudioOutputRouting/Target").attribute("Value").value(),
                 "AudioOut/None");

    SendTrack none({"0.5", "1"});
    ALSMerger::routeThroughReturn(none.track(), -1, 2, next);
    EXPECT_EQ(none.levels(), (std::vector<std::string>{kOff, kOff}));

    ALSDocument partial = ALSDocument::parse(
        "<Ableton><AudioTrack><DeviceChain><Mixer><Sends><TrackSendHolder/><TrackSendHolder><Send><Manual Value=\"1\"/></Send>"
        "</TrackSendHolder></Sends></Mixer></DeviceChain></AudioTrack></Ableton>",
        "partial.als");
    // The first holder has no Send element but still counts as index 0, so index 1 is the second
    // holder.
    ALSMerger::setSoleSend(partial.root().child("AudioTrack"), 1);
    EXPECT_STREQ(XMLElement::elementAtPath(partial.root(), "AudioTrack/DeviceChain/Mixer/Sends").last_child().child("Send").child("Manual").attribute("Value").value(), "1");
    ALSMerger::setSoleSend(partial.root().child("AudioTrack"), std::nullopt);
    EXPECT_FALSE(ALSMerger::hasActiveSend(partial.root().child("AudioTrack")));
    // Even this low level counts as active. The temporary SendTrack lives until the whole
    // expression is done, so the handle stays valid during the call.
    EXPECT_TRUE(ALSMerger::hasActiveSend(SendTrack({"0.000316227757"}).track()));
    EXPECT_FALSE(ALSMerger::hasActiveSend(SendTrack({}).track()));
}

TEST(SendRemaps, FitSendCountAddsOffSendsAndRenumbers)
{
    ALSDocument document = ALSDocument::parse("<Ableton><Tracks>" + sendTrackXml({"1"}) + sendTrackXml({"1", "1", "1"}) + sendTrackXml({}) +
                                                  "<ReturnTrack/></Tracks></Ableton>",
                                              "fit.als");
    int64_t next = 100;
    ALSMerger::fitSendCount(document.root().child("Tracks"), 2, next);
    // Only the added send takes Ids: the first track grows from one send to two and uses 100 and
    // 101. The second is cut from three to two, and the third, having none, gets none.
    EXPECT_EQ(next, 102);
    std::vector<std::vector<std::string>> levels;
    for (pugi::xml_node track : XMLElement::childElements(document.root().child("Tracks"))) {
        std::vector<std::string> row;
        for (pugi::xml_node holder : XMLElement::childElements(XMLElement::elementAtPath(track, "DeviceChain/Mixer/Sends")))
            row.push_back(std::string(holder.attribute("Id").value()) + ":" + holder.child("Send").child("Manual").attribute("Value").value());
        levels.push_back(row);
    }
    EXPECT_EQ(levels, (std::vector<std::vector<std::string>>{{"0:1", "1:" + kOff}, {"0:1", "1:1"}, {}, {}}));
}

}  // namespace selvy

namespace selvy {

TEST(SendRemaps, AMovedTrackGetsItsSendsByTheFirstRuleThatApplies)
{
    // Declared before the cases and outliving them, because the contexts hold its address. The
    // three finals give the plan's rows three sends each.
    ALSMerger::ReturnPlan plan;
    plan.finals = {{"A", "AudioOut/Main", 1}, {"B", "AudioOut/Main", 2}, {"C", "AudioOut/Main", 3}};
    plan.map[1] = {{0, 2}};
    plan.trackOverrides[1] = {{"Bass", 1}};
    plan.trackDirect[1] = {{"Pad", ALSMerger::ReturnPlan::Direct::songGroup}};
    std::vector<std::pair<pugi::xml_node, ALSMerger::ReturnPlan::Direct>> direct;

    struct Case {
        const char* label;
        const char* name;
        ALSMerger::SendContext context;
        std::vector<std::string> levels;
    };
    const std::string off(ALSMerger::kSendOffLevel);
    // The track starts with one send at 0.5. Song 1 has a map for all its tracks, but the override
    // comes first and puts Bass on return 1 at full level, and a direct track has all sends off.
    // The map moves the 0.5 of Keys from 0 to 2. By output, S1 is the second consolidated key, so
    // the level lands in slot 1.
    const std::vector<Case> cases = {
        {"template mode", "Keys", {.templateMode = true, .returnIndexMap = {{0, 1}}, .mergedReturnCount = 2}, {off, "0.5"}},
        {"an override", "Bass", {.plan = &plan, .songIndex = 1}, {off, "1", off}},
        {"a direct track", "Pad", {.plan = &plan, .songIndex = 1, .directTracks = &direct}, {off, off, off}},
        {"the plan's map", "Keys", {.plan = &plan, .songIndex = 1}, {off, off, "0.5"}},
        {"a song the plan has no map for", "Keys", {.plan = &plan, .songIndex = 4}, {off, off, off}},
        {"no plan: the added send starts off", "Keys", {.returnCount = 2}, {"0.5", off}},
        {"by output", "Keys", {.consolidateByOutput = true, .songReturnTargets = {"AudioOut/External/S1"}, .consolidatedKeys = {"AudioOut/Main", "AudioOut/External/S1"}},
         {off, "0.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ALSDocument document = ALSDocument::parse(
            std::string("<Ableton><AudioTrack><Name><EffectiveName Value=\"") + c.name +
                "\"/></Name><DeviceChain><Mixer><Sends><TrackSendHolder><Send><Manual Value=\"0.5\"/></Send></TrackSendHolder></Sends>"
                "</Mixer></DeviceChain></AudioTrack></Ableton>",
            "moved.als");
        int64_t next = 1;
        ALSMerger::setUpTrackSends(document.root().child("AudioTrack"), c.context, next);
        std::vector<std::string> levels;
        for (pugi::xml_node holder : XMLElement::childElements(XMLElement::elementAtPath(document.root(), "AudioTrack/DeviceChain/Mixer/Sends")))
            levels.push_back(holder.child("Send").child("Manual").attribute("Value").value());
        EXPECT_EQ(levels, c.levels);
    }
    // Only the Pad row passes the list. Its node belonged to a document destroyed at the end of
    // that round, so only the second half of the pair may be used here.
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct.front().second, ALSMerger::ReturnPlan::Direct::songGroup);
}

}  // namespace selvy
