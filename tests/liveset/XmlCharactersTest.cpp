// Characters XML 1.0 does not allow: refused in a set read, left out of a set written.
#include "liveset/ALSDocument.h"
#include "liveset/SetFileError.h"
#include "liveset/XMLElement.h"
#include "liveset/detail/XmlCharacters.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"
#include "support/Zlib.h"

#include <gtest/gtest.h>

#include <ostream>

namespace selvy {

namespace {

/// One XML text and the first character XML does not allow in it, if any.
struct ScanCase {
    // Names the case in test output through PrintTo.
    std::string label;
    std::string xml;
    // Byte position in the text; for a character reference it is the position of its ampersand.
    // Empty when the whole text is allowed.
    std::optional<size_t> offset;
    // The code point found, which has a meaning only together with an offset, because 0 is also a
    // genuine result for "&#0;".
    char32_t character = 0;
};

// googletest finds this overload by argument-dependent lookup; without it a failing case would be
// printed as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.label; }

class XmlCharacterScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(XmlCharacterScan, FindsTheFirstCharacterXmlDoesNotAllow)
{
    const ScanCase& c = GetParam();
    const auto found = detail::firstForbiddenXmlCharacter(c.xml);
    // Has to be an assertion that ends the test, since both optionals are dereferenced further
    // down.
    ASSERT_EQ(found.has_value(), c.offset.has_value());
    if (!found) return;
    EXPECT_EQ(found->offset, *c.offset);
    EXPECT_EQ(found->character, c.character);
}

// In the cases with an offset, the opening of the element up to the quote takes 10 bytes, so a bad
// character right after the quote is at 10 and one after "a" at 11. A reference too large for
// Unicode is reported as 0x110000, the first value past the range, however many digits it has.
// "&#12" names a forbidden form feed but lacks its semicolon, so it does not count as a reference.
const ScanCase kScanCases[] = {
    {"plain names and entities", "<N Value=\"Tom &amp; Jerry &lt;3&gt; &quot;x&quot;\" />", std::nullopt},
    {"tab line feed and return as they are and as references", "<N Value=\"a\tb&#9;&#10;&#13;&#x9;&#xA;\">\r\n</N>", std::nullopt},
    {"the highest characters allowed", "<N Value=\"&#xFFFD;&#x10FFFF;&#65533;\xEF\xBF\xBD\xF4\x8F\xBF\xBF\" />", std::nullopt},
    {"text that only looks like a reference", "<N Value=\"&amp;#1; &#; &#x; &#12\" />", std::nullopt},
    {"a decimal reference to a control character", "<N Value=\"a&#1;\" />", 11, 1},
    {"the two digits pugixml writes", "<N Value=\"&#01;\" />", 10, 1},
    {"a hexadecimal reference", "<N Value=\"&#x1F;\" />", 10, 0x1F},
    {"a reference to nothing", "<N Value=\"&#0;\" />", 10, 0},
    {"a reference past Unicode", "<N Value=\"&#99999999999999;\" />", 10, 0x110000},
    {"a reference to a surrogate", "<N Value=\"&#xD800;\" />", 10, 0xD800},
    {"a reference to U+FFFE", "<N Value=\"&#65534;\" />", 10, 0xFFFE},
    {"a control byte as it is", "<N Value=\"a\x02\" />", 11, 2},
    {"an escape byte in text", "<N>\x1B[0m</N>", 3, 0x1B},
    {"U+FFFF as it is", "<N Value=\"\xEF\xBF\xBF\" />", 10, 0xFFFF},
    {"a surrogate as it is", "<N Value=\"\xED\xA0\x80\" />", 10, 0xD800},
};

INSTANTIATE_TEST_SUITE_P(Cases, XmlCharacterScan, ::testing::ValuesIn(kScanCases), test::LabelName{});

/// Everything a filter hands on.
struct Collect : pugi::xml_writer {
    // Gathers the pieces in the order they arrive, so results can be compared however the filter
    // splits its output.
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

}  // namespace

// pugixml hands its output to a writer in pieces, so a reference or a multi-byte character may be
// split between two calls. The filter has to hold back an unfinished start until it can decide,
// and the result must not depend on where the cuts fall.
TEST(XmlCharacterFilter, LeavesOutWhatXmlDoesNotAllowWhereverThePiecesAreCut)
{
    // The references 1 and 31, the bytes of U+FFFE and the raw byte 7 have to go, while the
    // references 9 and 10 stay. The literal is split before d because that letter would otherwise
    // extend the preceding hex escape.
    const std::string written = "<N Value=\"a&#01;b&#09;c&#31;\xEF\xBF\xBE" "d\x07&amp;&#10;\" />\n";
    const std::string wanted = "<N Value=\"ab&#09;cd&amp;&#10;\" />\n";
    for (size_t cut = 0; cut <= written.size(); ++cut) {
        // Equal cut positions are included, so empty pieces are tried as well.
        for (size_t second = cut; second <= written.size(); second += 3) {
            Collect out;
            detail::XmlCharacterFilter filter(out);
            filter.write(written.data(), cut);
            filter.write(written.data() + cut, second - cut);
            filter.write(written.data() + second, written.size() - second);
            filter.finish();
            ASSERT_EQ(out.text, wanted) << "cut at " << cut << " and " << second;
        }
    }
    Collect out;
    detail::XmlCharacterFilter filter(out);
    // "&#" may be the beginning of a reference, so it cannot be decided before finish is called;
    // without that call the end of the text could be lost.
    filter.write("a&#", 3);
    filter.finish();
    EXPECT_EQ(out.text, "a&#") << "text held back at the end is handed on";
}

TEST(ALSDocument, NamesHoldingControlCharactersAreWrittenWithoutThem)
{
    test::TempDir dir;
    ALSDocument set = ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks>"
                                         "<AudioTrack><Name><EffectiveName Value=\"Bass\" /></Name></AudioTrack>"
                                         "</Tracks></LiveSet></Ableton>\n",
                                         "set");
    const pugi::xml_node name = XMLElement::elementAtPath(set.root(), "LiveSet/Tracks/AudioTrack/Name/EffectiveName");
    // The length of 17 covers the whole literal, including the three bytes of U+FFFF at its end.
    XMLElement::setAttributeValue(name, "Value", std::string("Ba\x01ss\x1F\tLow\nEnd\xEF\xBF\xBF", 17));
    set.write(dir / "set.als");
    // The text taken from the document in memory has to be as free of forbidden characters as the
    // file just written.
    EXPECT_FALSE(detail::firstForbiddenXmlCharacter(set.xmlText()));
    // Loading refuses forbidden characters, so reading the file back successfully already shows
    // that the writer left them out.
    const ALSDocument back = ALSDocument::load(dir / "set.als");
    EXPECT_EQ(XMLElement::valueAtPath(back.root(), "LiveSet/Tracks/AudioTrack/Name/EffectiveName"), "Bass\tLow\nEnd")
        << "tab and line feed are characters XML holds";
}

TEST(ALSDocument, ASetHoldingACharacterXmlDoesNotAllowIsNotReadable)
{
    test::TempDir dir;
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks>"
                            "<AudioTrack><Name><EffectiveName Value=\"Ba&#01;ss\" /></Name></AudioTrack>"
                            "</Tracks></LiveSet></Ableton>\n";
    // The text is compressed so that loading gets past unpacking and fails on the character
    // itself, which the U+0001 in the message confirms.
    test::writeBytes(dir / "hostile.als", test::zlibCompress(xml));
    try {
        (void)ALSDocument::load(dir / "hostile.als");
        // Reached only if loading succeeds; without it the test would pass when nothing is thrown.
        FAIL() << "loaded";
    } catch (const XMLParseError& error) {
        const std::string what = error.what();
        EXPECT_NE(what.find("hostile.als"), std::string::npos) << what;
        EXPECT_NE(what.find("U+0001"), std::string::npos) << what;
    }
    // Parsing from memory applies the same rule as loading from a file.
    EXPECT_THROW((void)ALSDocument::parse(xml, "hostile"), XMLParseError);
}

}  // namespace selvy
