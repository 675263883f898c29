/*
 * Checks how the locators and time-signature automation of a Live set turn into song regions with
 * sections and meter points. Tests describe locators as plain values; setXML and masterTrack turn
 * them into a small XML text, regionsOf parses it and runs the code under test, and the result is
 * compared as a whole with regions built by region(). No set file is read, so a case is fully
 * described by the strings in it.
 */
#include "library/SetlistRegions.h"

#include "liveset/ALSDocument.h"

#include <gtest/gtest.h>

#include <optional>

namespace selvy::SetlistRegions {

// GoogleTest calls this when a comparison fails. The quotes round section names make leading and
// trailing blanks visible, on which several cases turn.
void PrintTo(const Region& r, std::ostream* os)
{
    *os << "(" << r.title << ", " << r.startBeat << ", " << r.endBeat << ", sections";
    for (const auto& s : r.sections) *os << " " << s.beat << ":'" << s.name << "'";
    *os << ", meter";
    for (const auto& m : r.meter) *os << " " << m.beat << ":" << m.encoded;
    *os << ")";
}

namespace {

// The time stays text so that a case can hold one that is refused as a number, such as "x" or "
// 4". A missing name leaves out the Name element altogether, which is a different input from an
// empty name.
struct Loc {
    std::string time;
    std::optional<std::string> name;
};

std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

std::string setXML(const std::vector<Loc>& locators, const std::string& tracks = "")
{
    std::string xml = "<Ableton><LiveSet>" + tracks + "<Locators><Locators>";
    int id = 0;
    for (const Loc& loc : locators) {
        xml += "<Locator Id=\"" + std::to_string(id++) + "\"><Time Value=\"" + loc.time + "\"/>";
        if (loc.name) xml += "<Name Value=\"" + escape(*loc.name) + "\"/>";
        xml += "</Locator>";
    }
    return xml + "</Locators></Locators></LiveSet></Ableton>";
}

// The main track with its time-signature parameter (target 77) and the envelope aimed at it;
// `decoy` adds an envelope of another enumeration parameter before it.
std::string masterTrack(const std::string& element, const std::vector<std::pair<std::string, std::string>>& events,
                        const std::vector<std::pair<std::string, std::string>>& decoy = {})
{
    std::string xml = "<" + element + "><DeviceChain><Mixer><TimeSignature><Manual Value=\"201\"/>"
                      "<AutomationTarget Id=\"77\"/></TimeSignature><Crossfade><AutomationTarget Id=\"78\"/></Crossfade>"
                      "</Mixer></DeviceChain><AutomationEnvelopes><Envelopes>";
    const auto envelope = [&xml](const char* target, const std::vector<std::pair<std::string, std::string>>& list) {
        xml += std::string("<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"") + target +
               "\"/></EnvelopeTarget><Automation><Events>";
        for (const auto& [time, value] : list) xml += "<EnumEvent Id=\"1\" Time=\"" + time + "\" Value=\"" + value + "\"/>";
        xml += "</Events></Automation></AutomationEnvelope>";
    };
    // The decoy goes first, so code that took the first envelope it met, instead of following the
    // pointee id to target 77, would report the wrong values.
    if (!decoy.empty()) envelope("78", decoy);
    envelope("77", events);
    return xml + "</Envelopes></AutomationEnvelopes></" + element + ">";
}

std::vector<Region> regionsOf(const std::string& xml)
{
    // pugixml nodes are handles into their document, so the document is held in a local until
    // regions() has returned.
    auto doc = parseFragment(xml, "set");
    return regions(doc->document_element());
}

Region region(std::string title, double start, double end, std::vector<Region::Section> sections,
              std::vector<Region::MeterPoint> meter = {})
{
    // Without a meter the expected region gets one point at its start with the value 201, which is
    // what a set without any main track yields. An expectation of no meter points at all cannot be
    // written through this helper.
    if (meter.empty()) meter.push_back({start, 201});
    return Region{std::move(title), start, end, std::move(sections), std::move(meter)};
}

const std::vector<Loc> kTwoSongs{
    {"0", "Song A {key: G}"}, {"16", "Verse"}, {"32", ">>> Chorus"}, {"60", "SONG END"},
    {"64", "Song B {tempo: 90}"}, {"128", "SONG END"},
};

}  // namespace

TEST(SetlistRegions, ReadsEachClosedSongWithItsSections)
{
    EXPECT_EQ(regionsOf(setXML(kTwoSongs)),
              (std::vector<Region>{region("Song A", 0, 60, {{16, "Verse"}, {32, "Chorus"}}), region("Song B", 64, 128, {})}));

    // Without its last locator Song B has neither a song end nor a following title to close it, so
    // it gives no region; Song A must come out unchanged.
    std::vector<Loc> open = kTwoSongs;
    open.pop_back();
    EXPECT_EQ(regionsOf(setXML(open)), (std::vector<Region>{region("Song A", 0, 60, {{16, "Verse"}, {32, "Chorus"}})}));
}

TEST(SetlistRegions, HandlesTheShapesOfLocatorLists)
{
    struct Case {
        const char* what;
        std::vector<Loc> locators;
        std::vector<Region> expected;
    };
    // A title is a locator with a brace part, and it also closes the song before it: "Solo {x}" at
    // 8 ends A there. "Lost" at 50 follows the end at 40 and so belongs to neither song. In the
    // blanks case "SONG END " closes nothing, so A runs on to B at 8. A song end on the start beat
    // does not close either, which is why the last song end at 4 counts. The no-break space
    // literal is split because a hex escape would swallow the "e" of "end".
    const std::vector<Case> cases{
        {"no title: the first locator starts the song",
         {{"0", "Intro"}, {"32", "SONG END"}},
         {region("Intro", 0, 32, {})}},
        {"a song end between titles closes the first song early",
         {{"0", "A {}"}, {"20", "Verse"}, {"40", "SONG END"}, {"50", "Lost"}, {"64", "B {}"}, {"80", "song end"}},
         {region("A", 0, 40, {{20, "Verse"}}), region("B", 64, 80, {})}},
        {"two titles on one beat open one song, titled by the first",
         {{"0", "First {}"}, {"0", "Second {}"}, {"8", "> Go"}, {"16", "SONG END"}},
         {region("First", 0, 16, {{8, "Go"}})}},
        {"section names lose their markers and blanks",
         {{"0", "A {}"}, {"4", ">>  Bridge  "}, {"8", "Solo {x}"}, {"12", "SONG END"}},
         {region("A", 0, 8, {{4, "Bridge"}}), region("Solo", 8, 12, {})}},
        {"blanks around the words name an ordinary section, and a song that no song end closes has no region",
         {{"0", "A {}"}, {"4", "SONG END "}, {"8", "B {}"}, {"12", "\tsong end"}},
         {region("A", 0, 8, {{4, "SONG END"}})}},
        {"other blanks between the words name an ordinary section",
         {{"0", "A {}"}, {"4", "SONG  END"}, {"8", "song\xC2\xA0" "end"}, {"12", "SONG END"}},
         {region("A", 0, 12, {{4, "SONG  END"}, {8, "song\xC2\xA0" "end"}})}},
        {"an unreadable time is ignored; a missing name is empty",
         {{"0", "A {}"}, {"x", "Verse"}, {" 4", "Chorus"}, {"6", std::nullopt}, {"8", "SONG END"}},
         {region("A", 0, 8, {{6, ""}})}},
        {"a section on the start is not inside the song",
         {{"0", "A {}"}, {"0", "> Intro"}, {"16", "SONG END"}},
         {region("A", 0, 16, {})}},
        {"a title that does not parse gives its whole name",
         {{"0", "Weird } {"}, {"0", "SONG END"}, {"4", "SONG END"}},
         {region("Weird } {", 0, 4, {})}},
        {"no locators", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(regionsOf(setXML(c.locators)), c.expected) << c.what;
}

TEST(SetlistRegions, CarriesTheMeterInForceOverEachSong)
{
    const std::vector<Loc> locators{{"0", "A {}"}, {"128", "SONG END"}, {"140", "B {}"}, {"160", "SONG END"}};
    // The event before beat 0 gives song A its opening 201. The one at 140.0000001 is close enough
    // to B's start to count as on it, so B opens with 302 at 140 and not with the 200 set at 64.
    const std::string events = masterTrack("MasterTrack", {{"-63072000", "201"}, {"64", "200"}, {"140.0000001", "302"}});
    EXPECT_EQ(regionsOf(setXML(locators, events)),
              (std::vector<Region>{region("A", 0, 128, {}, {{0, 201}, {64, 200}}), region("B", 140, 160, {}, {{140, 302}})}));

    // Events later than the start lend the first one's value; the main track is read only
    // when there is no master track.
    const std::string later = masterTrack("MainTrack", {{"64", "200"}, {"bad", "5"}, {"70", "x"}});
    EXPECT_EQ(regionsOf(setXML(locators, later)),
              (std::vector<Region>{region("A", 0, 128, {}, {{0, 200}, {64, 200}}), region("B", 140, 160, {}, {{140, 200}})}));
    // Had the two tracks been merged, the main track's event at 64 would show up as a second
    // point.
    const std::string both = masterTrack("MasterTrack", {{"0", "302"}}) + later;
    EXPECT_EQ(regionsOf(setXML(locators, both)).front().meter, (std::vector<Region::MeterPoint>{{0, 302}}));
}

TEST(SetlistRegions, MetersComeOnlyFromTheTimeSignatureEnvelope)
{
    // Another enumeration automated on the main track is no meter, wherever it lies.
    const std::vector<Loc> locators{{"0", "A {}"}, {"128", "SONG END"}};
    // The decoy's events at 0 and 32 lie inside the song, so reading them would add or change
    // points there.
    const std::string events = masterTrack("MasterTrack", {{"-63072000", "201"}, {"64", "200"}},
                                           {{"-63072000", "1"}, {"0", "0"}, {"32", "3"}});
    EXPECT_EQ(regionsOf(setXML(locators, events)), (std::vector<Region>{region("A", 0, 128, {}, {{0, 201}, {64, 200}})}));
}

TEST(SetlistRegions, ASetWithoutLiveSetHasNoRegions)
{
    EXPECT_TRUE(regionsOf("<Ableton/>").empty());
    EXPECT_TRUE(regionsOf("<Ableton><LiveSet/></Ableton>").empty());
    // A null node, as a failed lookup gives, is valid input and yields an empty list.
    EXPECT_TRUE(regions(pugi::xml_node()).empty());
}

}  // namespace selvy::SetlistRegions
