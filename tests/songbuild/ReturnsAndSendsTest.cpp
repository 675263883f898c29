#include "songbuild/ReturnsAndSends.h"
#include "songbuild/SongBuilder.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvy {

using Names = std::vector<std::string>;

namespace {

constexpr const char* kOff = "0.0003162277571";

/// A track of `kind` with `sends` send holders, all open at "0.5".
std::string returnSendTrack(const std::string& kind, const std::string& name, int sends = 3)
{
    std::string holders;
    for (int k = 0; k < sends; ++k)
        holders += "<TrackSendHolder Id=\"" + std::to_string(10 + k) + "\"><Send><Manual Value=\"0.5\" /></Send></TrackSendHolder>";
    return "<" + kind + " Id=\"1\"><Name><EffectiveName Value=\"" + name + "\" /><UserName Value=\"\" /></Name><DeviceChain>"
           "<AudioOutputRouting><Target Value=\"AudioOut/GroupTrack\" /><UpperDisplayString Value=\"Group\" />"
           "<LowerDisplayString Value=\"\" /></AudioOutputRouting><Mixer><Sends>" + holders + "</Sends></Mixer></DeviceChain></" +
           kind + ">";
}

songbuild::SongBuilder returnsSetOf(const std::string& tracks)
{
    return songbuild::SongBuilder(ALSDocument::parse("<Ableton><LiveSet><Tracks>" + tracks + "</Tracks></LiveSet></Ableton>", "set"));
}

pugi::xml_node trackNamedExactly(const songbuild::SongBuilder& builder, const std::string& name)
{
    for (pugi::xml_node t : XMLElement::childElements(XMLElement::firstChildNamed(builder.liveSet(), "Tracks")))
        if (liveset::trackName(t) == name) return t;
    return {};
}

/// (Id, level) of every send of the track.
std::vector<std::pair<std::string, std::string>> sendsOf(pugi::xml_node track)
{
    std::vector<std::pair<std::string, std::string>> sends;
    for (pugi::xml_node holder : XMLElement::descendantsNamed(track, "TrackSendHolder"))
        sends.emplace_back(holder.attribute("Id").value(), XMLElement::valueAtPath(holder, "Send/Manual").value_or("?"));
    return sends;
}

std::string target(pugi::xml_node track) { return XMLElement::valueAtPath(track, "DeviceChain/AudioOutputRouting/Target").value_or("?"); }

std::string songTracks()
{
    return returnSendTrack("MidiTrack", "CLICK") + returnSendTrack("GroupTrack", "Song - AB") + returnSendTrack("AudioTrack", "Bass [noshift]") +
           returnSendTrack("AudioTrack", "Keys") + returnSendTrack("AudioTrack", "Pad") + returnSendTrack("ReturnTrack", "A-TRACKS") + returnSendTrack("ReturnTrack", "B-FX") +
           returnSendTrack("ReturnTrack", "C-Other");
}

}  // namespace

TEST(ReturnsAndSends, OneBusFeedsTheReturnThroughTheGroups)
{
    songbuild::SongBuilder builder = returnsSetOf(songTracks());
    EXPECT_EQ(songbuild::setUpReturnsAndSends(builder.root(), {{"TRACKS +G:TRACKS", songbuild::AudioOutput::externalStereo(1)}},
                                        {{"Bass", 0}, {"Keys", 0}}),
              2);
    EXPECT_FALSE(trackNamedExactly(builder, "B-FX"));
    EXPECT_FALSE(trackNamedExactly(builder, "C-Other"));
    const pugi::xml_node ret = trackNamedExactly(builder, "TRACKS +G:TRACKS");
    ASSERT_TRUE(ret);
    EXPECT_EQ(target(ret), "AudioOut/External/S0");
    using Sends = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(sendsOf(ret), (Sends{{"0", kOff}}));
    EXPECT_EQ(sendsOf(trackNamedExactly(builder, "Song - AB")), (Sends{{"0", "1"}}));
    for (const char* name : {"CLICK", "Bass [noshift]", "Keys", "Pad"}) EXPECT_EQ(sendsOf(trackNamedExactly(builder, name)), (Sends{{"0", kOff}})) << name;
    EXPECT_EQ(target(trackNamedExactly(builder, "Bass [noshift]")), "AudioOut/GroupTrack");
}

TEST(ReturnsAndSends, SeveralBusesSendEachMappedTrackOnlyThroughItsOwn)
{
    using Sends = std::vector<std::pair<std::string, std::string>>;
    songbuild::SongBuilder builder = returnsSetOf(songTracks());
    const std::vector<songbuild::ReturnBus> buses = {{"TRACKS", songbuild::AudioOutput::main()},
                                               {"VOX", songbuild::AudioOutput::externalStereo(3)},
                                               {"KEYS", songbuild::AudioOutput::externalMono(7)},
                                               {"EXTRA", songbuild::AudioOutput::externalMono(8)}};
    EXPECT_EQ(songbuild::setUpReturnsAndSends(builder.root(), buses, {{"Bass", 1}, {"Keys", 3}, {"Pad", -1}}), 3);
    EXPECT_EQ(XMLElement::childrenNamed(XMLElement::firstChildNamed(builder.liveSet(), "Tracks"), "ReturnTrack").size(), 3u);
    EXPECT_EQ(target(trackNamedExactly(builder, "KEYS")), "AudioOut/External/M6");

    const pugi::xml_node bass = trackNamedExactly(builder, "Bass [noshift]");
    EXPECT_EQ(target(bass), "AudioOut/None");
    EXPECT_EQ(sendsOf(bass), (Sends{{"0", kOff}, {"1", "1"}, {"2", kOff}}));
    const pugi::xml_node keys = trackNamedExactly(builder, "Keys");
    EXPECT_EQ(target(keys), "AudioOut/External/M7") << "bus 3 has no return left";
    EXPECT_EQ(sendsOf(keys), (Sends{{"0", "0.5"}, {"1", "0.5"}, {"2", "0.5"}}));
    EXPECT_EQ(sendsOf(trackNamedExactly(builder, "Pad")), (Sends{{"0", "1"}, {"1", kOff}, {"2", kOff}}));
    EXPECT_EQ(sendsOf(trackNamedExactly(builder, "Song - AB")), (Sends{{"0", kOff}, {"1", kOff}, {"2", kOff}}));
}

TEST(ReturnsAndSends, NothingWithoutBusesOrReturns)
{
    songbuild::SongBuilder noReturns = returnsSetOf(returnSendTrack("AudioTrack", "Bass"));
    EXPECT_EQ(songbuild::setUpReturnsAndSends(noReturns.root(), {{"TRACKS", songbuild::AudioOutput::main()}}, {{"Bass", 0}}), 0);
    EXPECT_EQ(XMLElement::valueAtPath(trackNamedExactly(noReturns, "Bass"), "DeviceChain/Mixer/Sends/TrackSendHolder/Send/Manual"), "0.5");
    songbuild::SongBuilder noBuses = returnsSetOf(songTracks());
    EXPECT_EQ(songbuild::setUpReturnsAndSends(noBuses.root(), {}, {{"Bass", 0}}), 0);
    EXPECT_TRUE(trackNamedExactly(noBuses, "C-Other"));
}

namespace {

/// A return whose output is already set, and the bus output it is fitted to.
struct IntoTrackCase {
    std::string name;
    std::string target;  ///< the return's output as the set holds it
    std::string upper;
    int64_t wanted;  ///< the Id the bus routes into
    songbuild::AudioOutput expected;
};

void PrintTo(const IntoTrackCase& value, std::ostream* out) { *out << value.name; }

class ReturnsIntoTracks : public ::testing::TestWithParam<IntoTrackCase> {};

/// A track with its own Id, routed as given.
std::string trackWithId(const std::string& kind, int id, const std::string& name, const std::string& target, const std::string& upper,
                        const std::string& lower)
{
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
    songbuild::SongBuilder builder = returnsSetOf(trackWithId("AudioTrack", 8, "Keys", "AudioOut/Main", "Main", "") +
                                                  trackWithId("AudioTrack", 14, "FX Bus", "AudioOut/Main", "Main", "") +
                                                  trackWithId("ReturnTrack", 20, "A-Delay", c.target, c.upper, c.target.ends_with("/TrackIn") ? "Track In" : ""));
    songbuild::setUpReturnsAndSends(builder.root(), {{"Delay", songbuild::trackInOutput(c.wanted)}}, {{"Keys", 0}});
    const pugi::xml_node ret = trackNamedExactly(builder, "Delay");
    ASSERT_TRUE(ret);
    const songbuild::AudioOutput routed{target(ret), XMLElement::valueAtPath(ret, "DeviceChain/AudioOutputRouting/UpperDisplayString").value_or("?"),
                                        XMLElement::valueAtPath(ret, "DeviceChain/AudioOutputRouting/LowerDisplayString").value_or("?")};
    EXPECT_EQ(routed, c.expected);
}

const IntoTrackCase kIntoTrackCases[] = {
    {"NewlyRoutedTakesTheTracksName", "AudioOut/Main", "Main", 14, {"AudioOut/Track.14/TrackIn", "FX Bus", "Track In"}},
    // Live keeps the name the target had when it was chosen; an unchanged routing keeps it too.
    {"UnchangedKeepsTheNameLiveWrote", "AudioOut/Track.14/TrackIn", "SendsBus", 14, {"AudioOut/Track.14/TrackIn", "SendsBus", "Track In"}},
    {"AnotherTrackTakesItsName", "AudioOut/Track.14/TrackIn", "SendsBus", 8, {"AudioOut/Track.8/TrackIn", "Keys", "Track In"}},
    {"AMissingTrackIsTheMainOutput", "AudioOut/Track.14/TrackIn", "FX Bus", 99, songbuild::AudioOutput::main()},
    {"ItselfIsTheMainOutput", "AudioOut/Main", "Main", 20, songbuild::AudioOutput::main()},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReturnsIntoTracks, ::testing::ValuesIn(kIntoTrackCases),
                         [](const ::testing::TestParamInfo<IntoTrackCase>& testCase) { return testCase.param.name; });

}  // namespace selvy
