/*
 * Runs setUpReturnsAndSends on small sets written as XML text and reads back the output routing
 * and send levels it leaves. The fixtures start every send at a level the function is not expected
 * to write, or give it real Ids and lists, so untouched or miscounted parts show up. The map
 * passed in pairs a stem's name with the index of its bus. With one bus the stems reach the return
 * through their group; with several, each mapped stem sends straight to its own bus. The last
 * tests fit a return that feeds another track.
 */
#include "songbuild/ReturnsAndSends.h"
#include "songbuild/SongBuilder.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace selvy {

using Names = std::vector<std::string>;

namespace {

// The level of a closed send. Levels are compared as text, so the digits have to match exactly.
constexpr const char* kOff = "0.0003162277571";

/// A track of `kind` with `sends` send holders, all open at "0.5".
std::string returnSendTrack(const std::string& kind, const std::string& name, int sends = 3)
{
    // Ids start at 10 and levels at 0.5, so sends renumbered from 0 and set to 1 or kOff can be
    // told from ones left alone.
    std::string holders;
    for (int k = 0; k < sends; ++k)
        holders += "<TrackSendHolder Id=\"" + std::to_string(10 + k) + "\"><Send><Manual Value=\"0.5\" /></Send></TrackSendHolder>";
    // Every track made here has Id 1 and plays into its group, so the tests tell tracks apart by
    // name. Names go in unescaped and must hold no XML markup characters.
    return "<" + kind + " Id=\"1\"><Name><EffectiveName Value=\"" + name + "\" /><UserName Value=\"\" /></Name><DeviceChain>"
           "<AudioOutputRouting><Target Value=\"AudioOut/GroupTrack\" /><UpperDisplayString Value=\"Group\" />"
           "<LowerDisplayString Value=\"\" /></AudioOutputRouting><Mixer><Sends>" + holders + "</Sends></Mixer></DeviceChain></" +
           kind + ">";
}

// The set has no pointee counter and no pre/post list; the test that needs them writes its own
// document.
songbuild::SongBuilder returnsSetOf(const std::string& tracks)
{
    return songbuild::SongBuilder(ALSDocument::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>", "set"));
}

// Compares the whole name, so "Bass" does not find "Bass [noshift]". Without a match the result is
// an empty node, which tests as false and lets a test check that a track is gone.
pugi::xml_node trackNamedExactly(const songbuild::SongBuilder& builder, const std::string& name)
{
    for (pugi::xml_node t : XMLElement::childElements(XMLElement::firstChildNamed(builder.liveSet(), "Tracks")))
        if (liveset::trackName(t) == name) return t;
    return {};
}

/// (Id, level) of every send of the track.
std::vector<std::pair<std::string, std::string>> sendsOf(pugi::xml_node track)
{
    // Sends come in document order. A holder without a level is listed as "?" instead of being
    // left out, so it fails the comparison.
    std::vector<std::pair<std::string, std::string>> sends;
    for (pugi::xml_node holder : XMLElement::descendantsNamed(track, "TrackSendHolder"))
        sends.emplace_back(holder.attribute("Id").value(), XMLElement::valueAtPath(holder, "Send/Manual").value_or("?"));
    return sends;
}

// Gives "?" when the track has no output routing, which matches no expected target.
std::string target(pugi::xml_node track) { return XMLElement::valueAtPath(track, "DeviceChain/AudioOutputRouting/Target").value_or("?"); }

std::string songTracks()
{
    // Three returns, and so three sends on every track, the returns included. The map's "Bass" has
    // to find "Bass [noshift]", so the tag must not count in the match.
    return returnSendTrack("MidiTrack", "CLICK") + returnSendTrack("GroupTrack", "Song - AB") + returnSendTrack("AudioTrack", "Bass [noshift]") +
           returnSendTrack("AudioTrack", "Keys") + returnSendTrack("AudioTrack", "Pad") + returnSendTrack("ReturnTrack", "A-TRACKS") + returnSendTrack("ReturnTrack", "B-FX") +
           returnSendTrack("ReturnTrack", "C-Other");
}

}  // namespace

TEST(ReturnsAndSends, OneBusFeedsTheReturnThroughTheGroups)
{
    songbuild::SongBuilder builder = returnsSetOf(songTracks());
    // The result is 2 for the two mapped stems, Bass and Keys; Pad is not in the map.
    EXPECT_EQ(songbuild::setUpReturnsAndSends(builder.root(), {{"TRACKS +G:TRACKS", songbuild::AudioOutput::externalStereo(1)}},
                                        {{"Bass", 0}, {"Keys", 0}}),
              2);
    // One bus needs one return: the first takes the bus name and the other two are removed, along
    // with their sends on every remaining track.
    EXPECT_FALSE(trackNamedExactly(builder, "B-FX"));
    EXPECT_FALSE(trackNamedExactly(builder, "C-Other"));
    const pugi::xml_node ret = trackNamedExactly(builder, "TRACKS +G:TRACKS");
    ASSERT_TRUE(ret);
    // Stereo outputs are numbered by pair from 0, so channel 1 is S0 and channel 5, used further
    // down, is S2.
    EXPECT_EQ(target(ret), "AudioOut/External/S0");
    using Sends = std::vector<std::pair<std::string, std::string>>;
    // The return's own send is closed; an open one would feed the return back into itself.
    EXPECT_EQ(sendsOf(ret), (Sends{{"0", kOff}}));
    // The group's send is the open one. Its stems keep playing into the group with their own sends
    // closed, otherwise they would reach the bus twice.
    EXPECT_EQ(sendsOf(trackNamedExactly(builder, "Song - AB")), (Sends{{"0", "1"}}));
    for (const char* name : {"CLICK", "Bass [noshift]", "Keys", "Pad"}) EXPECT_EQ(sendsOf(trackNamedExactly(builder, name)), (Sends{{"0", kOff}})) << name;
    EXPECT_EQ(target(trackNamedExactly(builder, "Bass [noshift]")), "AudioOut/GroupTrack");
}

TEST(ReturnsAndSends, SeveralBusesSendEachMappedTrackOnlyThroughItsOwn)
{
    using Sends = std::vector<std::pair<std::string, std::string>>;
    songbuild::SongBuilder builder = returnsSetOf(songTracks());
    // Four buses against three returns, so one return has to be added. Main, stereo and mono
    // outputs are mixed to cover each form.
    const std::vector<songbuild::ReturnBus> buses = {{"TRACKS", songbuild::AudioOutput::main()},
                                               {"VOX", songbuild::AudioOutput::externalStereo(3)},
                                               {"KEYS", songbuild::AudioOutput::externalMono(7)},
                                               {"EXTRA", songbuild::AudioOutput::externalMono(8)}};
    // Pad's index of -1 names no bus of its own. It still counts, which makes the result 3, and
    // below its send to the first bus is the open one.
    EXPECT_EQ(songbuild::setUpReturnsAndSends(builder.root(), buses, {{"Bass", 1}, {"Keys", 3}, {"Pad", -1}}), 3);
    // Every bus has its return track: the fourth is a copy of the last, after it.
    const pugi::xml_node tracks = XMLElement::firstChildNamed(builder.liveSet(), "Tracks");
    Names returns;
    for (pugi::xml_node ret : XMLElement::childrenNamed(tracks, "ReturnTrack")) returns.push_back(liveset::trackName(ret));
    EXPECT_EQ(returns, (Names{"TRACKS", "VOX", "KEYS", "EXTRA"}));
    // Mono outputs count from 0: channel 7 is M6 and channel 8 is M7.
    EXPECT_EQ(target(trackNamedExactly(builder, "KEYS")), "AudioOut/External/M6");
    EXPECT_EQ(target(trackNamedExactly(builder, "EXTRA")), "AudioOut/External/M7");
    EXPECT_EQ(sendsOf(trackNamedExactly(builder, "EXTRA")), (Sends{{"0", kOff}, {"1", kOff}, {"2", kOff}, {"3", kOff}}));

    const pugi::xml_node bass = trackNamedExactly(builder, "Bass [noshift]");
    // A mapped stem leaves the group, so the send to its bus is its only way out. Bass has index
    // 1, so only the second of its four sends is open.
    EXPECT_EQ(target(bass), "AudioOut/None");
    EXPECT_EQ(sendsOf(bass), (Sends{{"0", kOff}, {"1", "1"}, {"2", kOff}, {"3", kOff}}));
    const pugi::xml_node keys = trackNamedExactly(builder, "Keys");
    EXPECT_EQ(target(keys), "AudioOut/None");
    EXPECT_EQ(sendsOf(keys), (Sends{{"0", kOff}, {"1", kOff}, {"2", kOff}, {"3", "1"}})) << "the added return's send";
    EXPECT_EQ(sendsOf(trackNamedExactly(builder, "Pad")), (Sends{{"0", "1"}, {"1", kOff}, {"2", kOff}, {"3", kOff}}));
    // The stems now send for themselves, so the group must send nothing.
    EXPECT_EQ(sendsOf(trackNamedExactly(builder, "Song - AB")), (Sends{{"0", kOff}, {"1", kOff}, {"2", kOff}, {"3", kOff}}));
}

TEST(ReturnsAndSends, AnAddedReturnIsAFreshCopyAndEveryListCountsIt)
{
    // One return with a send holding its automation targets, a pointee counter and the
    // set-wide pre/post list, as a built song has them.
    const std::string holder = "<TrackSendHolder Id=\"0\"><Send><Manual Value=\"1\" /><AutomationTarget Id=\"40\" />"
                               "<ModulationTarget Id=\"41\" /></Send><EnabledByUser Value=\"true\" /></TrackSendHolder>";
    // The track's pointee Ids are 40 to 42 and the return's are 50 to 53, all below the counter at
    // 60. A copy that kept its Ids would show up as a duplicate.
    const std::string track = "<AudioTrack Id=\"5\"><Name><EffectiveName Value=\"Keys\" /></Name><TrackGroupId Value=\"-1\" /><DeviceChain>"
                              "<AudioOutputRouting><Target Value=\"AudioOut/Main\" /><UpperDisplayString Value=\"Master\" />"
                              "<LowerDisplayString Value=\"\" /></AudioOutputRouting><Mixer><Sends>" + holder +
                              "</Sends><Volume><AutomationTarget Id=\"42\" /></Volume></Mixer></DeviceChain></AudioTrack>";
    // The envelope points at Id 52, the return's own volume, and the Reverb holds Id 53. Both are
    // there to prove that an added return leaves them behind.
    const std::string ret = "<ReturnTrack Id=\"9\"><Name><EffectiveName Value=\"TRACKS\" /><UserName Value=\"TRACKS\" /></Name>"
                            "<AutomationEnvelopes><Envelopes><AutomationEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"52\" />"
                            "</EnvelopeTarget></AutomationEnvelope></Envelopes></AutomationEnvelopes><DeviceChain><AudioOutputRouting>"
                            "<Target Value=\"AudioOut/Main\" /><UpperDisplayString Value=\"Master\" /><LowerDisplayString Value=\"\" />"
                            "</AudioOutputRouting><Mixer><Sends><TrackSendHolder Id=\"0\"><Send><Manual Value=\"1\" />"
                            "<AutomationTarget Id=\"50\" /><ModulationTarget Id=\"51\" /></Send><EnabledByUser Value=\"false\" />"
                            "</TrackSendHolder></Sends><Volume><AutomationTarget Id=\"52\" /></Volume></Mixer>"
                            "<DeviceChain><Devices><Reverb Id=\"3\"><Pointee Id=\"53\" /></Reverb></Devices></DeviceChain></DeviceChain></ReturnTrack>";
    // The pre/post list has one entry for the one return and must grow and shrink with the
    // returns.
    songbuild::SongBuilder builder(ALSDocument::parse("<Ableton><LiveSet><NextPointeeId Value=\"60\" /><Tracks>" + track + ret +
                                                      "</Tracks><SendsPre><SendPreBool Id=\"0\" Value=\"false\" /></SendsPre></LiveSet></Ableton>",
                                                      "set"));
    EXPECT_EQ(songbuild::setUpReturnsAndSends(builder.root(),
                                              {{"TRACKS", songbuild::AudioOutput::externalStereo(1)}, {"MONITORS", songbuild::AudioOutput::externalStereo(5)}},
                                              {{"Keys", 1}}),
              1);
    const pugi::xml_node tracks = XMLElement::firstChildNamed(builder.liveSet(), "Tracks");
    const std::vector<pugi::xml_node> returns = XMLElement::childrenNamed(tracks, "ReturnTrack");
    // Stops the test here if no return was added, since returns[1] is read next.
    ASSERT_EQ(returns.size(), 2u);
    const pugi::xml_node added = returns[1];
    EXPECT_EQ(liveset::trackName(added), "MONITORS");
    EXPECT_EQ(XMLElement::valueAtPath(added, "Name/UserName"), "MONITORS");
    EXPECT_EQ(target(added), "AudioOut/External/S2");
    EXPECT_EQ(target(returns[0]), "AudioOut/External/S0");
    // A fresh return: neither the first's automation nor its devices come along.
    EXPECT_TRUE(XMLElement::descendantsNamed(added, "AutomationEnvelope").empty());
    EXPECT_TRUE(XMLElement::descendantsNamed(added, "Reverb").empty());
    // The first return keeps its automation; only the copy is stripped.
    EXPECT_EQ(XMLElement::descendantsNamed(returns[0], "AutomationEnvelope").size(), 1u);

    // Every Id of a track or pointee is used once, each below the counter.
    std::map<std::string, int> uses;
    // The three kinds of Id are counted in one map because they share one number range: an
    // AutomationTarget and a Pointee with the same Id would clash too.
    for (pugi::xml_node node : XMLElement::descendantsNamed(builder.root(), "AutomationTarget")) ++uses[node.attribute("Id").value()];
    for (pugi::xml_node node : XMLElement::descendantsNamed(builder.root(), "ModulationTarget")) ++uses[node.attribute("Id").value()];
    for (pugi::xml_node node : XMLElement::descendantsNamed(builder.root(), "Pointee")) ++uses[node.attribute("Id").value()];
    // A missing counter reads as 0, so every Id fails the check below instead of passing
    // unnoticed.
    const int64_t counter = std::stoll(XMLElement::valueAtPath(builder.liveSet(), "NextPointeeId").value_or("0"));
    for (const auto& [id, count] : uses) {
        EXPECT_EQ(count, 1) << "pointee " << id;
        EXPECT_LT(std::stoll(id), counter) << "pointee " << id;
    }
    // The std::string makes this compare text; two char pointers would compare by address.
    EXPECT_NE(added.attribute("Id").value(), std::string("9"));
    EXPECT_NE(added.attribute("Id").value(), std::string("5"));

    using Sends = std::vector<std::pair<std::string, std::string>>;
    const pugi::xml_node keys = trackNamedExactly(builder, "Keys");
    // Index 1 is the added return, so the open send is one that did not exist before the call.
    EXPECT_EQ(sendsOf(keys), (Sends{{"0", kOff}, {"1", "1"}}));
    EXPECT_EQ(target(keys), "AudioOut/None");
    // An added send takes over EnabledByUser from the send its track already had: true on Keys,
    // false on the return.
    EXPECT_EQ(XMLElement::valueAtPath(XMLElement::descendantsNamed(keys, "TrackSendHolder")[1], "EnabledByUser"), "true");
    EXPECT_EQ(sendsOf(added), (Sends{{"0", kOff}, {"1", kOff}}));
    EXPECT_EQ(XMLElement::valueAtPath(XMLElement::descendantsNamed(added, "TrackSendHolder")[1], "EnabledByUser"), "false");
    Names pre;
    for (pugi::xml_node entry : XMLElement::descendantsNamed(builder.liveSet(), "SendPreBool"))
        pre.push_back(std::string(entry.attribute("Id").value()) + "=" + entry.attribute("Value").value());
    // The new entry gets the next Id, 1, and the same value as the first.
    EXPECT_EQ(pre, (Names{"0=false", "1=false"}));

    // Fewer buses again: the return and every list shrink back.
    EXPECT_EQ(songbuild::setUpReturnsAndSends(builder.root(), {{"TRACKS", songbuild::AudioOutput::externalStereo(1)}}, {{"Keys", 0}}), 1);
    // The tracks and keys handles were taken before this second call and are read again after it,
    // so the set has to be changed in place and these nodes kept.
    EXPECT_EQ(XMLElement::childrenNamed(tracks, "ReturnTrack").size(), 1u);
    EXPECT_EQ(sendsOf(keys), (Sends{{"0", kOff}}));
    EXPECT_EQ(XMLElement::descendantsNamed(builder.liveSet(), "SendPreBool").size(), 1u);
}

TEST(ReturnsAndSends, TheSongsOwnClickAndGuideKeepTheirOutputsAndSendNothingThoughTheMapNamesThem)
{
    using Sends = std::vector<std::pair<std::string, std::string>>;
    // A new song's map names every stem, its click and guide recordings too.
    const std::map<std::string, int64_t> map = {{"Click", 0}, {"Guide Vox", 0}, {"Keys", 0}};
    // Works on its own copy of the text and replaces the first match. The track must contain
    // AudioOut/GroupTrack, because replace throws when find returns npos.
    const auto onOutput = [](std::string track, const std::string& output) {
        track.replace(track.find("AudioOut/GroupTrack"), std::string("AudioOut/GroupTrack").size(), output);
        return track;
    };
    // One bus leaves the stems in their group and two send them directly, so the click and guide
    // are checked under both ways of routing.
    for (const size_t buses : {1u, 2u}) {
        SCOPED_TRACE(std::to_string(buses) + " buses");
        // Built anew in each round, because the call changes the set. It holds one return, so the
        // round with two buses also adds one.
        songbuild::SongBuilder builder = returnsSetOf(returnSendTrack("GroupTrack", "Song - AB") +
                                                      onOutput(returnSendTrack("AudioTrack", "Click"), "AudioOut/External/M1") +
                                                      onOutput(returnSendTrack("AudioTrack", "Guide Vox [noshift]"), "AudioOut/External/M5") +
                                                      returnSendTrack("AudioTrack", "Keys") + returnSendTrack("ReturnTrack", "A-TRACKS"));
        const std::vector<songbuild::ReturnBus> all = {{"TRACKS", songbuild::AudioOutput::main()}, {"KEYS", songbuild::AudioOutput::externalMono(3)}};
        // Passes the first one or two buses. The map names three tracks, but only Keys counts, so
        // the result is 1.
        EXPECT_EQ(songbuild::setUpReturnsAndSends(builder.root(), {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(buses)}, map), 1);
        EXPECT_EQ(target(trackNamedExactly(builder, "Click")), "AudioOut/External/M1");
        EXPECT_EQ(target(trackNamedExactly(builder, "Guide Vox [noshift]")), "AudioOut/External/M5");
        // The click's and guide's sends are closed, not left at the fixture's 0.5, and there is
        // one for each bus.
        const Sends off = buses == 1 ? Sends{{"0", kOff}} : Sends{{"0", kOff}, {"1", kOff}};
        EXPECT_EQ(sendsOf(trackNamedExactly(builder, "Click")), off);
        EXPECT_EQ(sendsOf(trackNamedExactly(builder, "Guide Vox [noshift]")), off);
        EXPECT_EQ(target(trackNamedExactly(builder, "Keys")), buses == 1 ? "AudioOut/GroupTrack" : "AudioOut/None") << "a stem still follows the map";
    }
}

TEST(ReturnsAndSends, NothingWithoutBusesOrReturns)
{
    // A bus alone creates no return: with none in the set to start from, the result is 0 and the
    // track's send stays at 0.5.
    songbuild::SongBuilder noReturns = returnsSetOf(returnSendTrack("AudioTrack", "Bass"));
    EXPECT_EQ(songbuild::setUpReturnsAndSends(noReturns.root(), {{"TRACKS", songbuild::AudioOutput::main()}}, {{"Bass", 0}}), 0);
    EXPECT_EQ(XMLElement::valueAtPath(trackNamedExactly(noReturns, "Bass"), "DeviceChain/Mixer/Sends/TrackSendHolder/Send/Manual"), "0.5");
    // With no buses the existing returns stay, whereas one bus would have removed C-Other.
    songbuild::SongBuilder noBuses = returnsSetOf(songTracks());
    EXPECT_EQ(songbuild::setUpReturnsAndSends(noBuses.root(), {}, {{"Bass", 0}}), 0);
    EXPECT_TRUE(trackNamedExactly(noBuses, "C-Other"));
}

namespace {

/// A return whose output is already set, and the bus output it is fitted to.
struct IntoTrackCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    std::string name;
    std::string target;  ///< the return's output as the set holds it
    // The display name stored with that output. It may differ from the target track's present
    // name.
    std::string upper;
    int64_t wanted;  ///< the Id the bus routes into
    songbuild::AudioOutput expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw bytes.
void PrintTo(const IntoTrackCase& value, std::ostream* out) { *out << value.name; }

class ReturnsIntoTracks : public ::testing::TestWithParam<IntoTrackCase> {};

/// A track with its own Id, routed as given.
std::string trackWithId(const std::string& kind, int id, const std::string& name, const std::string& target, const std::string& upper,
                        const std::string& lower)
{
    // Unlike returnSendTrack, this gives each track its own Id, which a target such as
    // AudioOut/Track.14/TrackIn needs to find its track.
    return "<" + kind + " Id=\"" + std::to_string(id) + "\"><Name><EffectiveName Value=\"" + name +
           "\" /><UserName Value=\"\" /></Name><DeviceChain><AudioOutputRouting><Target Value=\"" + target +
           "\" /><UpperDisplayString Value=\"" + upper + "\" /><LowerDisplayString Value=\"" + lower +
           "\" /></AudioOutputRouting><Mixer><Sends><TrackSendHolder Id=\"0\"><Send><Manual Value=\"1\" /></Send></TrackSendHolder>"
           "</Sends></Mixer></DeviceChain></" + kind + ">";
}

}  // namespace

TEST_P(ReturnsIntoTracks, NameTheTrackTheyFeedOrPlayToTheMainOutput)
{
    const IntoTrackCase& c = GetParam();
    // Keys is 8, FX Bus is 14 and the return itself is 20; the cases below choose among these Ids.
    // The lower display text is derived from the target so that the starting routing is
    // consistent.
    songbuild::SongBuilder builder = returnsSetOf(trackWithId("AudioTrack", 8, "Keys", "AudioOut/Main", "Main", "") +
                                                  trackWithId("AudioTrack", 14, "FX Bus", "AudioOut/Main", "Main", "") +
                                                  trackWithId("ReturnTrack", 20, "A-Delay", c.target, c.upper, c.target.ends_with("/TrackIn") ? "Track In" : ""));
    // The bus output is made from an Id alone, so the display name has to come from the set: from
    // the track with that Id, or from the routing already there.
    songbuild::setUpReturnsAndSends(builder.root(), {{"Delay", songbuild::trackInOutput(c.wanted)}}, {{"Keys", 0}});
    // The return is looked up by its bus name, so it must have been renamed from "A-Delay".
    const pugi::xml_node ret = trackNamedExactly(builder, "Delay");
    ASSERT_TRUE(ret);
    // Target and both display texts are compared as one value, so a right target with a stale name
    // still fails.
    const songbuild::AudioOutput routed{target(ret), XMLElement::valueAtPath(ret, "DeviceChain/AudioOutputRouting/UpperDisplayString").value_or("?"),
                                        XMLElement::valueAtPath(ret, "DeviceChain/AudioOutputRouting/LowerDisplayString").value_or("?")};
    EXPECT_EQ(routed, c.expected);
}

// Ids decide whether a routing changed. With Track.14 stored and 14 wanted, "SendsBus" stays
// though the track is called "FX Bus"; with 8 wanted, the name becomes "Keys". No track has Id 99,
// and 20 is the return itself, which would feed its own input, so both fall back to the main
// output.
const IntoTrackCase kIntoTrackCases[] = {
    {"NewlyRoutedTakesTheTracksName", "AudioOut/Main", "Main", 14, {"AudioOut/Track.14/TrackIn", "FX Bus", "Track In"}},
    // Live keeps the name the target had when it was chosen; an unchanged routing keeps it too.
    {"UnchangedKeepsTheNameLiveWrote", "AudioOut/Track.14/TrackIn", "SendsBus", 14, {"AudioOut/Track.14/TrackIn", "SendsBus", "Track In"}},
    {"AnotherTrackTakesItsName", "AudioOut/Track.14/TrackIn", "SendsBus", 8, {"AudioOut/Track.8/TrackIn", "Keys", "Track In"}},
    {"AMissingTrackIsTheMainOutput", "AudioOut/Track.14/TrackIn", "FX Bus", 99, songbuild::AudioOutput::main()},
    {"ItselfIsTheMainOutput", "AudioOut/Main", "Main", 20, songbuild::AudioOutput::main()},
};

// Names each test after its case instead of its index, so names must be unique within the list.
INSTANTIATE_TEST_SUITE_P(Cases, ReturnsIntoTracks, ::testing::ValuesIn(kIntoTrackCases),
                         [](const ::testing::TestParamInfo<IntoTrackCase>& testCase) { return testCase.param.name; });

}  // namespace selvy
