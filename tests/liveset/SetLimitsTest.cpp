// The bounds a set from outside must keep, enforced when it is loaded; names cut where read;
// set times far out never overflow a bar number.
#include "support/TestSupport.h"

#include "racks/BarMap.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetFileError.h"
#include "liveset/SetFixtures.h"
#include "liveset/SetInfo.h"
#include "liveset/SetLimits.h"
#include "liveset/SetLocators.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "liveset/detail/Gzip.h"
#include "support/Zlib.h"

#include <gtest/gtest.h>

#include <functional>

namespace selvy {

namespace {

// Wraps inner in depth elements of one name: a depth of 2 around "x" gives <D><D>x</D></D>. Loops
// build it, so the 200000 levels used below cost this helper no stack.
std::string nested(const std::string& name, size_t depth, const std::string& inner = "")
{
    std::string xml;
    for (size_t i = 0; i < depth; ++i) xml += "<" + name + ">";
    xml += inner;
    for (size_t i = 0; i < depth; ++i) xml += "</" + name + ">";
    return xml;
}

// Every attribute starts with a space, so the result can be appended directly to a tag name or to
// another attribute. Names count up from A0 and never repeat.
std::string attributes(size_t count)
{
    std::string xml;
    for (size_t i = 0; i < count; ++i) xml += " A" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return xml;
}

/// A set text that keeps or breaks one bound, and the words the refusal must hold (empty when
/// the set loads). The text is made when the case runs: some are megabytes, and every test
/// process registers every case at its start.
struct BoundCase {
    std::string name;
    std::function<std::string()> xml;
    std::string refusal;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

// The set itself is depth 1 (Ableton), 2 (LiveSet), 3 (MainTrack): the filler starts at 4.
const size_t kFillerStart = 4;

std::vector<BoundCase> boundCases()
{
    // Wraps the two text makers into one that builds a whole set. They are captured by copy
    // because the result is called after boundCases has returned.
    const auto set = [](std::function<std::string()> rootAttributes, std::function<std::string()> mainTrack) {
        return [rootAttributes, mainTrack] {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\"" + rootAttributes() +
                   "><LiveSet><MainTrack>" + mainTrack() + "</MainTrack></LiveSet></Ableton>\n";
        };
    };
    const auto none = [] { return std::string(); };
    // The filler's first element is at depth 4, so 256 - 4 + 1 = 253 elements end exactly at depth
    // 256, and one more reaches 257. In the text case 252 elements and <E> also end at 256, and
    // the text inside <E> must not count as another level. The root already carries MajorVersion,
    // so 255 added attributes make 256 and pass, while 256 added make 257.
    return {
        {"NestingAtTheBound", set(none, [] { return nested("D", SetLimits::kMaxDepth - kFillerStart + 1); }), ""},
        {"NestingOneBeyondTheBound", set(none, [] { return nested("D", SetLimits::kMaxDepth - kFillerStart + 2); }), "nests elements more than 256 deep"},
        {"NestingTwoHundredThousandDeep", set(none, [] { return nested("D", 200000); }), "nests elements more than 256 deep"},
        {"TextAtTheDeepestElement", set(none, [] { return nested("D", SetLimits::kMaxDepth - kFillerStart, "<E>text</E>"); }), ""},
        {"AttributesAtTheBound", set([] { return attributes(SetLimits::kMaxAttributesPerElement - 1); }, none), ""},
        {"AttributesBeyondTheBound", set([] { return attributes(SetLimits::kMaxAttributesPerElement); }, none), "with more than 256 attributes"},
        {"FortyThousandRootAttributes", set([] { return attributes(40000); }, none), "<Ableton> with more than 256 attributes"},
    };
}

class SetBounds : public testing::TestWithParam<BoundCase> {};

TEST_P(SetBounds, LoadRefusesASetBeyondABoundAndNamesIt)
{
    const BoundCase& c = GetParam();
    test::TempDir dir;
    const auto file = dir / "bound.als";
    const std::string xml = c.xml();
    test::writeBytes(file, test::gzipCompress(xml));
    // The bound must hold for a compressed file and for text in memory alike. The parse is given
    // the file's path as its name, so both refusals can be checked for "bound.als".
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "load" : "parse");
        try {
            const ALSDocument document = fromFile ? ALSDocument::load(file) : ALSDocument::parse(xml, file.string());
            EXPECT_TRUE(c.refusal.empty()) << "loaded a set beyond a bound";
            EXPECT_TRUE(document.root());
        } catch (const SetLimitError& error) {
            // Reached only for a SetLimitError; an exception of another type leaves the test body
            // and fails the case, even where a refusal is expected.
            ASSERT_FALSE(c.refusal.empty()) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("bound.als"), std::string::npos) << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetBounds, testing::ValuesIn(boundCases()),
                         [](const testing::TestParamInfo<BoundCase>& p) { return p.param.name; });

TEST(SetBounds, AFragmentBeyondABoundIsRefused)
{
    // Nothing is wrapped around the fragment here, so the nesting has to supply all the levels
    // itself: 257 are refused and 8 pass.
    EXPECT_THROW(parseFragment(nested("MidiClip", SetLimits::kMaxDepth + 1), "MIDI clip"), SetLimitError);
    EXPECT_NO_THROW(parseFragment(nested("MidiClip", 8), "MIDI clip"));
}

TEST(SetBounds, InflatingStopsAtTheBoundWithASentence)
{
    const std::string xml(100000, ' ');
    const std::string packed = test::gzipCompress(xml);
    // The bound is inclusive: 100000 bytes pass with a bound of 100000 and are refused with 99999,
    // and the sentence names the bound, not the real size.
    EXPECT_EQ(detail::inflate(packed, "big.als", xml.size()).size(), xml.size()) << "exactly at the bound";
    try {
        detail::inflate(packed, "big.als", xml.size() - 1);
        FAIL() << "inflated past the bound";
    } catch (const SetLimitError& error) {
        EXPECT_NE(std::string(error.what()).find("\"big.als\" inflates to more than 99999 bytes"), std::string::npos) << error.what();
    }
    EXPECT_THROW(detail::inflateToBuffer(packed, "big.als", 4096), SetLimitError);
}

TEST(SetBounds, TheRootHeaderKeepsItsOrderAndTheLastOfARepeatedName)
{
    // pugixml takes a repeated attribute as written; the header lists it once, in its first place.
    const ALSDocument document =
        ALSDocument::parse("<Ableton B=\"1\" A=\"2\" C=\"3\" A=\"4\"" + attributes(200) + "><LiveSet/></Ableton>", "test");
    const auto header = SetInfo::describe(document)["header"];
    // Four attributes are written out and 200 generated, 204 in all, but the repeated A shares one
    // entry, which leaves 203. A keeps its place behind B and takes the later value "4".
    // SetHeader's lookup differs: it answers with the first of a repeated name.
    ASSERT_EQ(header.size(), 203u);
    auto it = header.begin();
    EXPECT_EQ(it.key(), "B");
    EXPECT_EQ((++it).key(), "A");
    EXPECT_EQ(it.value(), "4");
    EXPECT_EQ((++it).key(), "C");
    EXPECT_EQ(header["A199"], "199");
}

TEST(SetNames, LongNamesAreCutWhereTheyAreReadAtACharacterBoundary)
{
    // "é" is two bytes: an odd cut would split one.
    std::string longName = "x";
    while (longName.size() < 3 * SetLimits::kMaxNameBytes) longName += "é";
    const ALSDocument document =
        test::parseSet(test::trackXML("AudioTrack", longName),
                       "<Locators><Locators><Locator Id=\"1\"><Time Value=\"8\"/><Name Value=\"" + longName +
                           "\"/></Locator></Locators></Locators>");
    const auto locators = liveset::locatorList(document.root());
    ASSERT_EQ(locators.size(), 1u);
    // One "x" and two bytes for each "é" put the character boundaries at odd lengths. With a bound
    // of 10 bytes, say, four "é" make 9 and a fifth would make 11, so the cut falls at 9, one
    // below the bound.
    EXPECT_EQ(locators[0].name.size(), SetLimits::kMaxNameBytes - 1);
    EXPECT_EQ(locators[0].name, longName.substr(0, SetLimits::kMaxNameBytes - 1));
    const std::string track = liveset::trackName(XMLElement::firstChildNamed(document.liveSet().child("Tracks"), "AudioTrack"));
    // The track's name is read by another function than the locator's, and both must cut at the
    // same place.
    EXPECT_EQ(track, locators[0].name);
    EXPECT_EQ(SetLimits::boundedName("short"), "short");
}

TEST(BarMapBounds, ATimeFarOutGivesABoundedBarNotAnOverflow)
{
    const BarMap bars = BarMap::fromMeterChanges({{0.0, "4/4"}, {1.0e308, "3/4"}});
    // 1e30 and more do not fit an int64_t, and converting such a double is undefined in C++, so
    // the bar must be bounded before the conversion. 4e18 would fit but lies beyond 2^53, up to
    // which a double holds every whole number.
    for (const double beat : {1.0e308, -1.0e308, 1.0e30, 4.0e18}) {
        const int64_t bar = bars.position(music::BeatPosition::fromBeats(beat)).bar;
        EXPECT_LE(bar, int64_t{1} << 53) << beat;
        EXPECT_GE(bar, -(int64_t{1} << 53)) << beat;
    }
    // An ordinary time is untouched by the bound: 8 beats of 4/4 are two full bars, and bars count
    // from 1, so this is bar 3.
    EXPECT_EQ(bars.position(music::BeatPosition::fromBeats(8.0)).bar, 3);
    // Taken as doubles, the distance would be 2e308, above the largest finite value of about
    // 1.8e308; the count must still not turn negative.
    EXPECT_GE(bars.barsBetween(music::BeatPosition::fromBeats(-1.0e308), music::BeatPosition::fromBeats(1.0e308)), 0);
}

}  // namespace

}  // namespace selvy
