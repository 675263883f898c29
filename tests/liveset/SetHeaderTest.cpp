/*
 * Checks that reading just the root's start tag gives the same answer as loading the whole set,
 * for good files and for failing ones. Each case writes its bytes to a temporary file, reads it
 * both ways and compares either the two headers or the two failures. A load counter tells whether
 * the short way was enough or the whole set was loaded after all. Further tests cover damage
 * behind the start tag, which the short way does not notice, the lookup of attributes, and the
 * scanner that finds where the root tag ends.
 */
#include "liveset/SetHeader.h"

#include "liveset/ALSDocument.h"
#include "liveset/detail/Gzip.h"
#include "support/TestSupport.h"
#include "support/Zlib.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <ostream>
#include <typeinfo>
#include <variant>

namespace selvy {

namespace {

const std::string kRoot = R"(<Ableton MajorVersion="5" MinorVersion="12.0_12402" SchemaChangeCount="3" Creator="Ableton Live 12.4.2" Revision="abc">)";

// The closing tag's name is cut out of the start tag, from after "<" up to the first space, slash
// or ">": "<Ableton>" gives "Ableton". A root that closes itself gets neither body nor end tag, so
// the body argument is dropped for it.
std::string headerSetXml(const std::string& rootTag, const std::string& body = "\n\t<LiveSet />\n")
{
    const std::string name = rootTag.substr(1, rootTag.find_first_of(" />") - 1);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + rootTag + (rootTag.ends_with("/>") ? "" : body + "</" + name + ">") + "\n";
}

/// A set of several megabytes of XML, its tracks numbered so it does not shrink to nothing.
std::string hugeSetXml()
{
    std::string body = "\n\t<LiveSet>\n\t\t<Tracks>\n";
    // Each line is about 68 bytes, so 60000 of them make some 4 MB. The multiplication scatters
    // the numbers, 1 giving 7919 and 13 giving 2944, and the largest product, about 475 million,
    // still fits an int.
    for (int i = 0; i < 60000; ++i)
        body += "\t\t\t<AudioTrack Id=\"" + std::to_string(i) + "\"><Name Value=\"Track " + std::to_string(i * 7919 % 100003) + "\" /></AudioTrack>\n";
    body += "\t\t</Tracks>\n\t</LiveSet>\n";
    return headerSetXml(kRoot, body);
}

std::string gzip(const std::string& text) { return test::gzipCompress(text); }

// XOR with a value other than zero changes the byte whatever it was, so the damage is certain. A
// position beyond the end throws from at() and does not write outside the string.
std::string flipped(std::string bytes, size_t at)
{
    bytes.at(at) = static_cast<char>(bytes.at(at) ^ 0x5a);
    return bytes;
}

/// What reading a file gives: the root's start tag, or the failure (its type and sentence).
using Answer = std::variant<SetHeader, std::pair<std::string, std::string>>;

// Turns a throw into a value, so that two failures can be compared like two headers. The type's
// name is kept beside the sentence because the same words from another exception class count as a
// different answer.
Answer answerOf(const std::function<SetHeader()>& read)
{
    try {
        return read();
    } catch (const std::exception& e) {
        return std::pair<std::string, std::string>(typeid(e).name(), e.what());
    }
}

// The yardstick for the short way: the attributes are copied in document order, repeated names
// included, with their values as pugixml decoded them.
SetHeader headerOfWholeLoad(const std::filesystem::path& file)
{
    const ALSDocument document = ALSDocument::load(file);
    SetHeader header;
    header.rootName = document.root().name();
    for (pugi::xml_attribute a = document.root().first_attribute(); a; a = a.next_attribute()) header.attributes.emplace_back(a.name(), a.value());
    return header;
}

// For failure messages only. Values are cut to 40 characters, so two headers that differ further
// on look alike here, and a test must also compare the answers themselves.
std::string describe(const Answer& answer)
{
    if (const auto* failure = std::get_if<1>(&answer)) return failure->first + ": " + failure->second;
    const SetHeader& header = std::get<0>(answer);
    std::string out = "<" + header.rootName;
    for (const auto& [name, value] : header.attributes) out += " " + name + "=\"" + value.substr(0, 40) + "\"";
    return out + ">";
}

struct HeaderCase {
    std::string name;
    // A function, not the bytes, so that a large file is built when its case runs and not when the
    // cases are registered.
    std::function<std::optional<std::string>()> bytes;  ///< the file; absent for no file at all
    bool fastPath = true;                                ///< answered without loading the whole set
    bool pipe = false;                                   ///< with no bytes: a named pipe without a writer
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

std::vector<HeaderCase> headerCases()
{
    const std::string longValue(40000, 'x');
    std::string manyAttributes = "<Ableton";
    for (int i = 0; i < 300; ++i) manyAttributes += " A" + std::to_string(i) + "=\"1\"";
    manyAttributes += ">";
    // Functions that use longValue or manyAttributes capture them by copy, since they run long
    // after this function has returned. In the case with comments, substr(39) drops the 38
    // characters of the XML declaration and its newline, because a second declaration would follow
    // the first. The cuts to 30 and 6 bytes end inside the compressed data and inside gzip's fixed
    // header of ten bytes.
    return {
        {"Gzip", [] { return gzip(headerSetXml(kRoot)); }},
        {"Zlib", [] { return test::zlibCompress(headerSetXml(kRoot)); }},
        {"HugeSet", [] { return gzip(hugeSetXml()); }},
        {"NoCreator", [] { return gzip(headerSetXml(R"(<Ableton MajorVersion="4" MinorVersion="8.2_10">)")); }},
        {"NoAttributes", [] { return gzip(headerSetXml("<Ableton>")); }},
        {"SelfClosedRoot", [] { return gzip(headerSetXml(R"(<Ableton MajorVersion="5"/>)")); }},
        {"EntitiesAndMarkupInValues",
         [] { return gzip(headerSetXml("<Ableton Creator=\"Ableton &amp; Co &gt; 12\" Note='say \"a>b\"'\n\tTab=\"a&#9;b\" Line=\"a\nb\">")); }},
        {"CommentsAndInstructionsBeforeTheRoot",
         [] { return gzip("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- saved -->\n<?pi x?>\n" + headerSetXml(kRoot).substr(39)); }},
        {"NoDeclaration", [] { return gzip(kRoot + "<LiveSet /></Ableton>"); }},
        {"StartTagLongerThanAReadPiece", [=] { return gzip(headerSetXml("<Ableton Creator=\"" + longValue + "\" MajorVersion=\"5\">")); }},
        {"TooManyRootAttributes", [=] { return gzip(headerSetXml(manyAttributes)); }, false},
        {"PlainXml", [] { return headerSetXml(kRoot); }, false},
        {"DamagedHeader", [] { return flipped(gzip(headerSetXml(kRoot)), 14); }, false},
        {"TruncatedInTheHeader", [] { return gzip(headerSetXml(kRoot)).substr(0, 30); }, false},
        {"TruncatedGzipHeader", [] { return gzip(headerSetXml(kRoot)).substr(0, 6); }, false},
        {"Empty", [] { return std::string(); }, false},
        {"EmptyXml", [] { return gzip(std::string()); }, false},
        {"OnlyADeclaration", [] { return gzip("<?xml version=\"1.0\"?>\n"); }, false},
        {"NotXml", [] { return test::zlibCompress("this is not xml <"); }, false},
        {"TextBeforeTheRoot", [] { return test::zlibCompress("hello <Ableton Creator=\"x\"/>"); }, false},
        {"UnclosedValue", [] { return gzip(R"(<Ableton Creator="Ableton Live 12)"); }, false},
        {"BadAttributeSyntax", [] { return gzip("<Ableton Creator=unquoted><LiveSet/></Ableton>"); }, false},
        {"Missing", [] { return std::nullopt; }, false},
        {"NamedPipe", [] { return std::nullopt; }, false, true},
    };
}

class SetHeaderRead : public testing::TestWithParam<HeaderCase> {};

TEST_P(SetHeaderRead, AnswersAsLoadingTheWholeSetDoes)
{
    test::TempDir dir;
    const auto file = dir / "Song.als";
    if (const auto bytes = GetParam().bytes()) {
        test::writeBytes(file, *bytes);
    } else if (GetParam().pipe) {
        // Opening a pipe for reading normally waits for a writer, and there is none. Both ways of
        // reading must therefore refuse it without waiting, or the test hangs.
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    }
    const uint64_t loadsBefore = setFileCounts().loads;
    const Answer header = answerOf([&] { return readSetHeader(file); });
    // Must be worked out before the yardstick below runs, because that loads the set itself and
    // would move the counter.
    const bool loaded = setFileCounts().loads != loadsBefore;
    const Answer whole = answerOf([&] { return headerOfWholeLoad(file); });
    EXPECT_EQ(describe(header), describe(whole));
    EXPECT_TRUE(header == whole);
    // Cases not marked as fast must have moved the counter, so failures too come from the whole
    // load, which is why their type and sentence agree.
    EXPECT_EQ(!loaded, GetParam().fastPath) << "read the whole set: " << loaded;
    if (const auto* failure = std::get_if<1>(&header)) {
        EXPECT_NE(failure->second.find(file.string()), std::string::npos) << failure->second;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetHeaderRead, testing::ValuesIn(headerCases()),
                         [](const testing::TestParamInfo<HeaderCase>& p) { return p.param.name; });

TEST(SetHeaderRead, DamageAfterTheStartTagIsNotSeen)
{
    // The header is read from the first kilobytes; what follows is the loader's business.
    const std::string huge = gzip(hugeSetXml());
    test::TempDir dir;
    // The gzip trailer is eight bytes, the checksum first and then the length, so the sixth byte
    // from the end belongs to the checksum. The hundredth from the end still lies in the
    // compressed data. The loader must throw for all three, while the header comes out complete.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated halfway", huge.substr(0, huge.size() / 2)},
        {"damaged near the end", flipped(huge, huge.size() - 100)},
        {"checksum wrong", flipped(huge, huge.size() - 6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeBytes(dir / "Song.als", c.bytes);
        EXPECT_ANY_THROW((void)ALSDocument::load(dir / "Song.als"));
        const SetHeader header = readSetHeader(dir / "Song.als");
        EXPECT_EQ(header.rootName, "Ableton");
        EXPECT_EQ(header.creator(), "Ableton Live 12.4.2");
        EXPECT_EQ(header.majorVersion(), "5");
    }
}

TEST(SetHeaderRead, AttributeLookupTakesTheFirstOfAName)
{
    const SetHeader header{"Ableton", {{"Creator", "first"}, {"MajorVersion", "5"}, {"Creator", "second"}}};
    EXPECT_EQ(header.creator(), "first");
    EXPECT_EQ(header.majorVersion(), "5");
    EXPECT_EQ(header.attribute("Revision"), std::nullopt);
}

// The offset is that of the ">" closing the root tag. In the second text the quoted ">" at 28 is
// passed over and the one at 30 is found; in the third the tag inside the comment does not count.
// Text that merely stops too early asks for more, while a doctype, leading text or a stray "<" is
// unusual, and both leave the offset at 0.
TEST(SetHeaderRead, RootTagScannerFollowsTheDocumentsBeginning)
{
    using State = detail::RootTagEnd::State;
    const struct {
        const char* text;
        State state;
        size_t offset;
    } cases[] = {
        {"<Ableton>", State::found, 8},
        {"<?xml version=\"1.0\"?>\n<A b=\">\">", State::found, 30},
        {"<!-- <A> -->\n<A b='x'/>", State::found, 22},
        {"<A b=\"unfinished", State::needMore, 0},
        {"<?xml version=\"1.0\"", State::needMore, 0},
        {"<!-- open", State::needMore, 0},
        {"", State::needMore, 0},
        {"<!DOCTYPE x><x/>", State::unusual, 0},
        {"text<A/>", State::unusual, 0},
        {"<A <B>", State::unusual, 0},
        {"< A>", State::unusual, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const detail::RootTagEnd end = detail::findRootTagEnd(c.text);
        EXPECT_EQ(end.state, c.state);
        EXPECT_EQ(end.offset, c.offset);
    }
}

}  // namespace

}  // namespace selvy
