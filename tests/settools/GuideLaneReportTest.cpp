/*
 * Checks how a set's guide lanes are classified by the instrument they host. Short track
 * descriptions are turned into a minimal set document, which is parsed and inspected in memory,
 * and the resulting shape, violations and lane list are compared with literal values. A last test
 * covers the inspection that starts from a file path, where unreadable input gives no report at
 * all.
 */
#include "settools/GuideLaneReport.h"

#include "liveset/ALSDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

// The defaults describe a top-level MIDI track, since group -1 means no group. Rows fill the
// fields by position, so their order matters.
struct Track {
    std::string name;
    std::string host;  ///< "rack", "plugin", "both" or ""
    std::string kind = "MidiTrack";
    std::string group = "-1";
};

// Writes the devices at the nesting used by a Live track. The host "both" passes both conditions
// and yields two devices in one chain. The plugin is identified by its PlugName, "AbleSet Cues".
std::string trackXML(const Track& track)
{
    std::string devices;
    if (track.host == "rack" || track.host == "both") devices += "<DrumGroupDevice Id=\"1\"/>";
    if (track.host == "plugin" || track.host == "both")
        devices += "<PluginDevice Id=\"2\"><PluginDesc><VstPluginInfo><PlugName Value=\"AbleSet Cues\"/></VstPluginInfo></PluginDesc></PluginDevice>";
    return "<" + track.kind + " Id=\"9\"><Name><EffectiveName Value=\"" + track.name + "\"/></Name><TrackGroupId Value=\"" + track.group +
           "\"/><DeviceChain><DeviceChain><Devices>" + devices + "</Devices></DeviceChain></DeviceChain></" + track.kind + ">";
}

// The document is destroyed on return, so nothing the tests read from the report may point into
// it.
GuideLaneReport reportOf(const std::vector<Track>& tracks)
{
    std::string body;
    for (const Track& track : tracks) body += trackXML(track);
    const ALSDocument document = ALSDocument::parse("<Ableton><LiveSet><Tracks>" + body + "</Tracks></LiveSet></Ableton>", "report test");
    return GuideLaneReport::inspect(document.root());
}

// Shared start of the violation text for a rack and plugin mix. The trailing space matters, as the
// lane names are appended directly.
const std::string kBothSentence =
    "an AbleSet Cues song's guide lanes all host the plugin and none a rack; a drum-rack song's all host a rack and none the plugin. ";

}  // namespace

TEST(GuideLaneReport, NamesTheShapeAndEveryBreakOfTheOneInstrumentRule)
{
    struct Case {
        const char* what;
        std::vector<Track> tracks;
        std::string shape;
        std::vector<std::string> violations;
    };
    // A lane with no instrument breaks the rule even when it is the only one, and an AudioTrack
    // named +GUIDE is still held to it. When one lane hosts both and another hosts nothing, two
    // violations are expected, the mix first. In the grouped row the rack lane is ignored and the
    // grouped "Guide Vox" audio track makes the shape "audio".
    const std::vector<Case> cases = {
        {"all plug-in", {{"+GUIDE +OSC [/cues/say] [single] [playing]", "plugin"}, {"+LOOPGUIDE", "plugin"}}, "AbleSet Cues", {}},
        {"all racks", {{"+GUIDE", "rack"}, {"+LOOPGUIDE", "rack"}}, "drum rack", {}},
        {"rack and plug-in", {{"+GUIDE", "rack"}, {"+JUMPGUIDE", "plugin"}}, "mixed", {kBothSentence + "Plugin on +JUMPGUIDE; rack on +GUIDE"}},
        {"a lone lane with nothing", {{"+GUIDE", ""}}, "mixed", {"no guide instrument on +GUIDE"}},
        {"both on one, nothing on another",
         {{"+GUIDE", "both"}, {"+LOOPGUIDE", ""}},
         "mixed",
         {kBothSentence + "Plugin on +GUIDE; rack on +GUIDE", "no guide instrument on +LOOPGUIDE"}},
        {"an audio +GUIDE lane hosts nothing", {{"+GUIDE", "", "AudioTrack"}}, "mixed", {"no guide instrument on +GUIDE"}},
        {"a grouped lane is no guide lane", {{"+GUIDE", "rack", "MidiTrack", "7"}, {"Guide Vox", "", "AudioTrack", "7"}}, "audio", {}},
        {"nothing of a guide", {{"Bass", "", "AudioTrack"}}, "none", {}},
    };
    for (const Case& c : cases) {
        const GuideLaneReport report = reportOf(c.tracks);
        EXPECT_EQ(report.shape, c.shape) << c.what;
        EXPECT_EQ(report.violations, c.violations) << c.what;
    }
}

TEST(GuideLaneReport, ListsTheLanesWithWhatTheyHost)
{
    const GuideLaneReport report = reportOf({{"CLICK", "rack"}, {"+GUIDE", "rack"}, {"+guide 2", "plugin"}});
    // The flags are plugin, then rack. CLICK hosts a rack but is not a guide lane, while "+guide
    // 2" is one despite its lower case and keeps its spelling.
    const std::vector<GuideLaneReport::Lane> lanes = {{"+GUIDE", false, true}, {"+guide 2", true, false}};
    EXPECT_EQ(report.lanes, lanes);
}

// The path version returns an empty optional for a file it cannot parse. The version taking a root
// returns a report directly, and a document with no LiveSet gives the shape "none".
TEST(GuideLaneReport, AnUnreadableFileHasNoReport)
{
    test::TempDir dir;
    test::writeBytes(dir / "broken.als", "not a set");
    EXPECT_FALSE(GuideLaneReport::inspect(dir / "broken.als").has_value());
    EXPECT_EQ(GuideLaneReport::inspect(ALSDocument::parse("<Ableton/>", "empty").root()).shape, "none");
}

}  // namespace selvy
