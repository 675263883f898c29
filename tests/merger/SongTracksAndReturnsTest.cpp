// A set's song tracks, returns and the returns some track sends to.
#include "merger/ALSMergerTracks.h"

#include "liveset/SetFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

using namespace ALSMerger;

namespace {

// The position in the list stands for the return a level goes to: {off, "1"} feeds the second
// return alone. The holders all have Id 0, so the Id cannot tell them apart.
std::string sends(const std::vector<std::string>& levels)
{
    std::string xml = "<Sends>";
    for (const std::string& level : levels)
        xml += "<TrackSendHolder Id=\"0\"><Send><Manual Value=\"" + level + "\"/></Send></TrackSendHolder>";
    return xml + "</Sends>";
}

/// A track of the given kind in group `group` with its sends, colour and output.
std::string mixerTrack(const std::string& kind, const std::string& name, const std::string& group, const std::vector<std::string>& levels,
                  const std::string& color = "7", const std::string& target = "AudioOut/GroupTrack", const std::string& devices = "")
{
    return "<" + kind + " Id=\"1\"><Name><EffectiveName Value=\"" + name + "\"/></Name><Color Value=\"" + color +
           "\"/><TrackGroupId Value=\"" + group + "\"/><DeviceChain><AudioOutputRouting><Target Value=\"" + target +
           "\"/></AudioOutputRouting><Mixer>" + sends(levels) + "</Mixer><DeviceChain><Devices>" + devices +
           "</Devices></DeviceChain></DeviceChain></" + kind + ">";
}

// The level of a send that is turned off, taken from the merger's own constant so that the
// fixtures follow a change of it.
const std::string off(kSendOffLevel);

}  // namespace

TEST(SongTracksAndReturns, SongTracksAreTheGroupedStemsWithTheReturnTheyFeed)
{
    // SONG TITLE and the group track are in no group (-1) and Click is left out as a control
    // track, so Bass, Keys and Pad remain as song tracks.
    const auto set = test::parseSet(mixerTrack("MidiTrack", "SONG TITLE", "-1", {off, off}) + mixerTrack("GroupTrack", "Song", "-1", {off, off}) +
                                    mixerTrack("AudioTrack", "Bass", "5", {off, "1"}, "12") + mixerTrack("AudioTrack", "Click", "5", {"1", off}) +
                                    mixerTrack("MidiTrack", "Keys", "5", {off, off, "1"}, "x") + mixerTrack("AudioTrack", "Pad", "5", {"0.5", "1"}) +
                                    mixerTrack("ReturnTrack", "A-Reverb", "-1", {}, "1", "AudioOut/Main", "<Reverb Id=\"0\"/>") +
                                    mixerTrack("ReturnTrack", "B-Delay", "-1", {}, "1", "AudioOut/External/S1"));
    // The number after the name is the index of the first return with a live send: 1 for Bass, 0
    // for Pad although its second send is higher. Keys has its live send at index 2 in a set with
    // two returns, so it falls back to 0. Its colour "x" is no number and reads as -1.
    EXPECT_EQ(songTracks(set.root()), (std::vector<SongTrack>{{"Bass", 1, 12, "AudioTrack"}, {"Keys", 0, -1, "MidiTrack"}, {"Pad", 0, 7, "AudioTrack"}}))
        << "a send past the last return does not count";
    EXPECT_EQ(returnInfos(set.root()),
              (std::vector<ReturnInfo>{{"Reverb", "AudioOut/Main", "Main", true}, {"Delay", "AudioOut/External/S1", "Ext. Out 3/4", false}}));
    // One flag per return, in list order: Click and Pad feed the first, Bass and Pad the second,
    // and the third send of Keys adds no flag.
    EXPECT_EQ(returnsInUse(set.root()), (std::vector<bool>{true, true})) << "the click's send counts too";
    // A document without a LiveSet gives an empty list, not an error.
    EXPECT_TRUE(songTracks(ALSDocument::parse("<Ableton/>", "t").root()).empty());
}

TEST(SongTracksAndReturns, OutputLabelsAndReturnNames)
{
    // External outputs count from 0 in the target and from 1 in the label: S0 is the pair 1/2, S1
    // in the test above is 3/4, and mono M2 is channel 3. Without a valid number the target comes
    // back unchanged.
    const std::pair<const char*, const char*> labels[] = {
        {"AudioOut/Main", "Main"},          {"AudioOut/Master", "Main"},           {"AudioOut/None", "Sends Only"},
        {"AudioOut/GroupTrack", "Group"},   {"AudioOut/External/S0", "Ext. Out 1/2"}, {"AudioOut/External/M2", "Ext. Out 3"},
        {"AudioOut/External/S", "AudioOut/External/S"}, {"AudioOut/External/S-1", "AudioOut/External/S-1"}, {"", ""}};
    for (const auto& [target, label] : labels) EXPECT_EQ(outputLabel(target), label) << target;

    // The three named returns keep their full names, unlike A-Reverb above: nothing follows the
    // dash, a space follows it, or the letter is M on the third return. The unnamed one becomes
    // "Return".
    const auto set = test::parseSet(mixerTrack("ReturnTrack", "A-", "-1", {}) + mixerTrack("ReturnTrack", "A- Space", "-1", {}) +
                                    mixerTrack("ReturnTrack", "M-Mono", "-1", {}) + "<ReturnTrack Id=\"3\"/>");
    std::vector<std::string> names;
    for (const ReturnInfo& info : returnInfos(set.root())) names.push_back(info.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A-", "A- Space", "M-Mono", "Return"}));
}

TEST(SongTracksAndReturns, AReturnRoutedIntoAnotherTrackIsLabelledByItsTargetAndNamedByThatTrack)
{
    // A return routed into a track: its label is the target itself, as for any target the
    // label has no words for; the name of the track it goes into is read on its own. The set's
    // own track wins over the name Live stored with the routing (stale after a rename); without
    // either, no code.
    const auto routed = [](const std::string& id, const std::string& display = "") {
        // UpperDisplayString is written just when a stored name is given. LowerDisplayString is
        // there either way, so the case with neither name also shows that "Track In" is not taken
        // for the track's name.
        return "<ReturnTrack Id=\"50\"><Name><EffectiveName Value=\"A-Verb\"/></Name><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Track." +
               id + "/TrackIn\"/>" + (display.empty() ? "" : "<UpperDisplayString Value=\"" + display + "\"/>") +
               "<LowerDisplayString Value=\"Track In\"/></AudioOutputRouting></DeviceChain></ReturnTrack>";
    };
    const auto bus = [](const std::string& id, const std::string& name) {
        return "<AudioTrack Id=\"" + id + "\"><Name><EffectiveName Value=\"" + name + "\"/></Name></AudioTrack>";
    };
    struct Case {
        const char* what;
        std::string tracks;
        const char* label;
    };
    const Case cases[] = {
        {"the track of that Id", bus("7", "Vocal Bus") + bus("12", "Premaster") + routed("12", "Old Name"), "Premaster"},
        {"Live's stored name when no track has that Id", bus("7", "Vocal Bus") + routed("12", "Premaster"), "Premaster"},
        {"neither", bus("7", "Vocal Bus") + routed("12"), "Another track"},
        {"a chain input of the track", bus("12", "Keys") +
                                           "<ReturnTrack Id=\"50\"><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/Track.12/DeviceIn.0.R0,ChainIn\"/>"
                                           "</AudioOutputRouting></DeviceChain></ReturnTrack>",
         "Keys"},
    };
    for (const Case& c : cases) {
        const auto set = test::parseSet(c.tracks);
        const std::vector<ReturnInfo> infos = returnInfos(set.root());
        // Stops the test here on a wrong count, since infos[0] is read below.
        ASSERT_EQ(infos.size(), 1u) << c.what;
        EXPECT_EQ(infos[0].outputLabel, infos[0].outputTarget) << c.what;
        EXPECT_TRUE(infos[0].outputTarget.starts_with("AudioOut/Track.12/")) << c.what << ": the target itself is kept";
        // The index counts returns, not tracks: in the first case the return is the third track of
        // the list and still has index 0. An index past the last return gives no value.
        EXPECT_EQ(routedTrackName(set.root(), 0), std::optional<std::string>(c.label)) << c.what;
        EXPECT_EQ(routedTrackName(set.root(), 1), std::nullopt) << c.what;
    }
    const auto plain = test::parseSet("<ReturnTrack Id=\"50\"><DeviceChain><AudioOutputRouting><Target Value=\"AudioOut/External/S2\"/>"
                                      "</AudioOutputRouting></DeviceChain></ReturnTrack>");
    // An external output gives no value at all, which sets it apart from a return that goes to a
    // track without a known name ("Another track").
    EXPECT_EQ(routedTrackName(plain.root(), 0), std::nullopt);

    // The Id needs digits with a slash behind them, so "Track.12" without a tail and
    // "Track.x1/TrackIn" both give none.
    const std::pair<const char*, std::optional<std::string>> ids[] = {
        {"AudioOut/Track.12/TrackIn", "12"}, {"AudioOut/Track.3/DeviceIn.0.R0,ChainIn", "3"}, {"AudioOut/Track./TrackIn", std::nullopt},
        {"AudioOut/Track.12", std::nullopt}, {"AudioOut/Track.x1/TrackIn", std::nullopt}, {"AudioOut/Main", std::nullopt}};
    for (const auto& [target, id] : ids) EXPECT_EQ(routedTrackId(target), id) << target;
}

}  // namespace selvy
