/*
 * Checks the text a MIDI clip is written as and the parsed clip built from the same fields. One
 * test pins the line count and a few fixed line positions, then reads values back by path. The
 * other sends markup characters through a name and back, then feeds in malformed envelope XML and
 * expects a build error.
 */
#include "liveset/BuildError.h"
#include "liveset/MidiClipContent.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

namespace selvy {


namespace {

// Splits at each newline and keeps empty lines in between, since the positions checked below count
// them.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // A final newline adds no empty last line: "a\nb\n" gives two lines, and so does "a\nb".
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

TEST(MidiClipText, HasOneHundredAndNineLinesWithTheEnvelopesOnTheirOwnLine)
{
    liveset::MidiClipFields fields;
    fields.start = 8;
    fields.end = 12.5;
    fields.loopLength = 4.5;
    fields.name = "Verse";
    fields.envelopes = "<ClipEnvelope Id=\"0\"><EnvelopeTarget><PointeeId Value=\"0\" /></EnvelopeTarget></ClipEnvelope>";
    const std::vector<std::string> lines = linesOf(liveset::midiClipText(fields));
    // Live writes no automation-envelope wrapper in a MIDI clip, so the clip is one line shorter
    // than the audio clip form it was once copied from.
    ASSERT_EQ(lines.size(), 109u);
    EXPECT_EQ(lines[0], "<MidiClip Id=\"0\" Time=\"8\">");
    EXPECT_EQ(lines[29], "        <Envelopes>" + fields.envelopes + "</Envelopes>");
    EXPECT_EQ(lines[76], "        <KeyTracks />");
    EXPECT_EQ(lines[108], "</MidiClip>");

    const auto clip = liveset::loopingMidiClip(fields);
    EXPECT_EQ(XMLElement::descendantsNamed(clip->document_element(), "ClipEnvelope").size(), 1u);
    EXPECT_EQ(XMLElement::valueAtPath(clip->document_element(), "ScrollerTimePreserver/RightTime"), "12.5");
    EXPECT_EQ(XMLElement::valueAtPath(clip->document_element(), "Loop/HiddenLoopEnd"), "4.5");
}

TEST(MidiClipText, NamesReadBackUnchangedAndBrokenPartsFailAsBadClipXML)
{
    liveset::MidiClipFields fields;
    fields.name = "A & B <C> \"D\" 'E'";
    EXPECT_EQ(XMLElement::valueAtPath(liveset::loopingMidiClip(fields)->document_element(), "Name"), fields.name);

    // The element is never closed, so the text around it cannot parse as XML.
    fields.envelopes = "<ClipEnvelope>";
    try {
        liveset::loopingMidiClip(fields);
        // Reached only when nothing was thrown; without it a silent success would pass.
        FAIL() << "no error";
    } catch (const liveset::BuildError& error) {
        EXPECT_STREQ(error.what(), "Failed to build clip XML.");
    }
}

}  // namespace selvy
