/*
 * Covers how ALSDocument reads and writes Live sets: text is parsed, written out as gzip, then
 * read back through ALSDocument::load or unpacked with test::gunzipFile and compared. compactEmpty
 * brings the spellings of an empty element to one form before a comparison, and firstDifference
 * cuts a mismatch between long texts down to a readable window. Files go into a TempDir made by
 * the test. Failures are told apart by exception type: GzipError for the packing, XMLParseError
 * for the content, FileError for the path itself.
 */
#include "foundation/FileError.h"
#include "foundation/Regex.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetFileError.h"
#include "support/TestSupport.h"
#include "support/Zlib.h"
#include "support/CorpusChecks.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

// The tabs, the CDATA section with its bare less-than sign and the Tracks element spelled as a
// pair are what the round trip test looks at. It also relies on there being no Revision attribute.
const char* kSmallSet =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12402\" Creator=\"Ableton Live 12.4.2\">\n"
    "\t<LiveSet>\n"
    "\t\t<Tracks></Tracks>\n"
    "\t\t<Annotation><![CDATA[a < b]]></Annotation>\n"
    "\t</LiveSet>\n"
    "</Ableton>\n";

// Live writes "<X />"; other writers "<X/>" or "<X></X>": all the same empty element.
std::string compactEmpty(const std::string& xml)
{
    // The closing tag must follow the opening one directly and repeat its name, so a pair with
    // even one space inside is left as it is.
    static const Regex pair("<([A-Za-z0-9_.]+)((?:\\s+[^<>]*?)?)></\\1>");
    static const Regex tight("([^ ])/>");
    // The pair step runs first and already puts a space before the slash. The second step then
    // changes just those empty elements whose slash follows another character, so text in the
    // target form passes through unchanged.
    return tight.replaceAll(pair.replaceAll(xml, "<$1$2 />"), "$1 />");
}

// Where two long texts first differ, with a little context; empty when they are equal.
std::string firstDifference(const std::string& a, const std::string& b)
{
    if (a == b) return {};
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // With a mismatch at i = 100 the window starts at 40, and its 120 bytes show 60 on either
    // side. As i stops at the shorter length, from cannot pass the end of either text and substr
    // does not throw.
    const size_t from = i < 60 ? 0 : i - 60;
    return "at byte " + std::to_string(i) + ":\n  written:  " + a.substr(from, 120) + "\n  original: " + b.substr(from, 120);
}

}  // namespace

TEST(ALSDocument, RoundTripKeepsWhitespaceCdataAndWritesCompactEmptyElements)
{
    test::TempDir dir;
    const auto file = dir / "small.als";
    ALSDocument::parse(kSmallSet, "small").write(file);
    const std::string bytes = test::readBytes(file);
    ASSERT_GE(bytes.size(), 2u);
    // A gzip stream opens with the bytes 0x1f 0x8b. Without the cast, 0x8b would compare as a
    // negative number where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b);

    const ALSDocument again = ALSDocument::load(file);
    EXPECT_EQ(again.creator(), "Ableton Live 12.4.2");
    EXPECT_EQ(again.majorVersion(), "5");
    EXPECT_FALSE(again.rootAttribute("Revision"));
    EXPECT_TRUE(again.liveSet());
    // The written side is not normalised here, so the writer itself has to turn the Tracks pair
    // into the compact form.
    EXPECT_EQ(test::gunzipFile(file), compactEmpty(kSmallSet));
    EXPECT_NE(test::gunzipFile(file).find("<![CDATA[a < b]]>"), std::string::npos);
}

TEST(ALSDocument, LargeSetsCompressedInChunksReadBackWholeAndTheSameEachTime)
{
    // Sets are compressed in 256 KiB pieces side by side; every size around a
    // piece boundary must still give one valid gzip stream (checked with zlib's own reader,
    // CRC and length included) and the same bytes on every write.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks>";
    const std::string tail = "</Tracks></LiveSet></Ableton>";
    const size_t chunk = 256 * 1024;
    // The last target is 3158073 bytes: twelve full pieces and part of a thirteenth.
    for (const size_t target : {chunk - 1, chunk, chunk + 1, 12 * chunk + 12345}) {
        std::string body;
        uint32_t state = 12345;
        while (true) {
            // Unsigned arithmetic wraps modulo 2^32, so the values repeat from run to run: the
            // first state is 87628868, which gives the element value 28868.
            state = state * 1664525u + 1013904223u;
            const std::string element = "<T V=\"" + std::to_string(state % 100000) + "\" />";
            // Stopping before the element that would overshoot keeps body within the room left, so
            // the resize below can only add. An element is at most 15 bytes, so it adds at most 14
            // spaces.
            if (head.size() + body.size() + element.size() + tail.size() > target) break;
            body += element;
        }
        body.resize(target - head.size() - tail.size(), ' ');
        const std::string xml = head + body + tail;
        ASSERT_EQ(xml.size(), target);

        test::TempDir dir;
        const ALSDocument document = ALSDocument::parse(xml, "large");
        document.write(dir / "a.als");
        document.write(dir / "b.als");
        EXPECT_EQ(test::gunzipFile(dir / "a.als"), document.xmlText()) << target;
        // The two files differ in name, so equal bytes also show that the file name does not get
        // into the stream.
        EXPECT_EQ(test::readBytes(dir / "a.als"), test::readBytes(dir / "b.als")) << target;
        EXPECT_EQ(ALSDocument::load(dir / "a.als").xmlText(), document.xmlText()) << target;
    }
}

TEST(ALSDocument, EveryCorpusSetWritesBackTheSameText)
{
    SKIP_WITHOUT_CORPUS();
    test::TempDir dir;
    for (const std::filesystem::path& set : test::corpusSets()) {
        SCOPED_TRACE(set.filename().string());
        const ALSDocument doc = ALSDocument::load(set);
        const auto out = dir / set.filename();
        doc.write(out);
        std::string original = test::gunzipFile(set);
        std::string written = test::gunzipFile(out);
        // One corpus set quotes an attribute with apostrophes; written back it is the same
        // value in double quotes.
        static const Regex singleQuoted("='([^']*)'");
        // For such a set the reference text goes through the parser and xmlText as well, so that
        // both sides use the same quotes.
        if (singleQuoted.matches(original)) {
            const ALSDocument reparsed = ALSDocument::parse(original, "original");
            original = reparsed.xmlText();
        }
        // Both sides are normalised, since corpus sets may spell empty elements differently.
        // Comparing the difference with an empty string makes a failure print a short window, not
        // two whole sets.
        EXPECT_EQ(firstDifference(compactEmpty(written), compactEmpty(original)), "");
        // EXPECT_TRUE on the comparison keeps gtest from printing both full texts when they
        // differ.
        EXPECT_TRUE(ALSDocument::load(out).xmlText() == doc.xmlText());
    }
}

TEST(ALSDocument, ReadsZlibWrappedSetsToo)
{
    test::TempDir dir;
    test::writeBytes(dir / "z.als", test::zlibCompress(kSmallSet));
    EXPECT_TRUE(ALSDocument::load(dir / "z.als").liveSet());
}

TEST(ALSDocument, BadInputGivesAClearErrorNamingTheFile)
{
    test::TempDir dir;
    // Holds a complete gzip file as bytes, so that a case below can cut it in half.
    const std::string gz = [] {
        test::TempDir tmp;
        ALSDocument::parse(kSmallSet, "small").write(tmp / "s.als");
        return test::readBytes(tmp / "s.als");
    }();
    struct Case {
        const char* name;
        std::string bytes;
        const char* kind;
    };
    // Raw XML and a cut stream fail at unpacking. An empty file counts as a parse error, not a
    // gzip error, and so does text that unpacks well but is not XML.
    const Case cases[] = {
        {"plain.als", kSmallSet, "gzip"},
        {"truncated.als", gz.substr(0, gz.size() / 2), "gzip"},
        {"empty.als", "", "parse"},
        {"notxml.als", test::zlibCompress("this is not xml <"), "parse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        test::writeBytes(file, c.bytes);
        try {
            (void)ALSDocument::load(file);
            // FAIL returns from the test, so a case that loads by mistake also ends the run of the
            // later cases.
            FAIL() << "loaded";
        } catch (const GzipError& e) {
            EXPECT_STREQ(c.kind, "gzip");
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        } catch (const XMLParseError& e) {
            EXPECT_STREQ(c.kind, "parse");
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
    }
    // A directory and a missing path are refused as file errors, apart from the two content errors
    // above.
    EXPECT_THROW((void)ALSDocument::load(dir.path()), FileError);
    EXPECT_THROW((void)ALSDocument::load(dir / "missing.als"), FileError);
}

TEST(ALSDocument, AFailedWriteChangesNothing)
{
    test::TempDir dir;
    const auto doc = ALSDocument::parse(kSmallSet, "small");
    // Missing parent folders are not created on the way to the failure.
    EXPECT_THROW(doc.write(dir / "no/such/folder/x.als"), FileError);
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));

    // A directory already holding the target name makes the write fail, and it must still be there
    // afterwards.
    std::filesystem::create_directory(dir / "taken.als");
    EXPECT_THROW(doc.write(dir / "taken.als"), FileError);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.als"));
}

TEST(ALSDocument, LiveSetMustBeADirectChildOfTheRoot)
{
    // The LiveSet sits one level too deep here, and a search through the whole tree would wrongly
    // find it.
    EXPECT_FALSE(ALSDocument::parse("<Ableton><Wrapper><LiveSet/></Wrapper></Ableton>", "nested").liveSet());
    EXPECT_FALSE(ALSDocument::parse("<Ableton/>", "bare").creator());
}

}  // namespace selvy
