#include "songbuild/ReturnsAndSends.h"
#include "songbuild/SongBuilder.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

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

}  // namespace selvy
