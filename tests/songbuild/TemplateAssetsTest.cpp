/*
 * Checks how sample references and lyric lanes carried over from a template are read and repaired.
 * Small XML documents are built from strings, a songbuild function edits or reads them, and the
 * FileRef values are compared in document order, together with the number of references the
 * function says it changed. The relinking tests also need real files on disk, since a reference
 * counts as missing only when its file is absent; a temporary library supplies them.
 */
#include "songbuild/SongBuilder.h"
#include "songbuild/TemplateAssets.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "packs/PackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;

namespace {

// Type and path go into the XML unescaped, so callers must not pass quotes, ampersands or angle
// brackets. RelativePath starts empty, which lets a test see whether it was filled in.
std::string sampleRefWithType(const std::string& type, const std::string& path)
{
    return "<SampleRef><FileRef><RelativePathType Value=\"" + type + "\" /><RelativePath Value=\"\" /><Path Value=\"" + path +
           "\" /><OriginalFileSize Value=\"0\" /></FileRef></SampleRef>";
}

ALSDocument documentOf(const std::string& body) { return ALSDocument::parse("<Ableton><LiveSet>" + body + "</LiveSet></Ableton>", "set"); }

// One value per FileRef, with "?" where the child is missing, so that an index into the result
// always matches the reference's position in the document.
std::vector<std::string> paths(const ALSDocument& doc, const char* child)
{
    std::vector<std::string> values;
    for (pugi::xml_node ref : XMLElement::descendantsNamed(doc.root(), "FileRef"))
        values.push_back(XMLElement::valueAtPath(ref, child).value_or("?"));
    return values;
}

}  // namespace

TEST(TemplateAssets, RebasesOnlyTemplateProjectReferencesOfTypeThree)
{
    // The first path contains the project folder twice. The cut must be made at the first
    // occurrence, which keeps the second as an ordinary part of the path below the project.
    ALSDocument doc = documentOf(sampleRefWithType("3", "/U/LIVE PLAYING/Tracks Template Project/a/LIVE PLAYING/Tracks Template Project/x.wav") +
                            sampleRefWithType("1", "/U/LIVE PLAYING/Tracks Template Project/y.wav") + sampleRefWithType("3", "/U/Other/z.wav"));
    // The second reference is already of type 1 and the third lies outside the template project,
    // so both are left alone and uncounted.
    EXPECT_EQ(songbuild::rebaseTemplateSampleRefs(doc.root()), 1);
    EXPECT_EQ(paths(doc, "RelativePath"), (std::vector<std::string>{
                                              "../../../LIVE PLAYING/Tracks Template Project/a/LIVE PLAYING/Tracks Template Project/x.wav", "", ""}));
    EXPECT_EQ(paths(doc, "RelativePathType"), (std::vector<std::string>{"1", "1", "3"}));
}

TEST(TemplateAssets, MissingSamplesFindTheUsersSounds)
{
    test::TemporaryLibrary library;
    // Chorus exists in both packs and Two in Stock alone. With the voice "Mine" this shows the
    // voice's own file being preferred, and another pack being used where the voice has none.
    library.sample("Stock/English/MAIN/Two.wav");
    library.sample("Stock/English/MAIN/Chorus.wav");
    library.sample("Mine/Voice A - Chorus.wav");
    test::writeBytes(library.system() / "Click Samples" / "Classic" / "New Click - Classic - Accent.wav", "click");
    const fs::path existing = library.library() / "kept.wav";
    test::writeBytes(existing, "kept");

    // The "-3" and "-1" before the extensions must not prevent a match, and the digit 2 has to
    // find the recording named Two.
    ALSDocument doc = documentOf(sampleRefWithType("0", "/gone/Jane - 2-3.wav") + sampleRefWithType("0", "/gone/Blank Audio File (Tempo)-1.aif") +
                            sampleRefWithType("0", "/gone/Voice B - Chorus.wav") + sampleRefWithType("0", existing.string()) +
                            sampleRefWithType("0", "/gone/Accent Click.wav") + sampleRefWithType("0", "/gone/Nothing - Like This.wav") + sampleRefWithType("0", ""));
    // Seven references, four changed: the kept file exists, "Like This" has no counterpart and the
    // last path is empty.
    EXPECT_EQ(songbuild::relinkTemplateAssets(doc.root(), "Mine", library.library()), 4);
    const std::vector<std::string> pointed = paths(doc, "Path");
    EXPECT_EQ(pointed[0], (library.packs() / "Stock/English/MAIN/Two.wav").string());
    EXPECT_EQ(pointed[1], GuidePack::blankAudioFileURL(library.library())->string());
    EXPECT_EQ(pointed[2], (library.packs() / "Mine/Voice A - Chorus.wav").string()) << "the voice's own recording wins";
    EXPECT_EQ(pointed[3], existing.string());
    EXPECT_EQ(pointed[4], (library.system() / "Click Samples" / "Classic" / "New Click - Classic - Accent.wav").string());
    EXPECT_EQ(pointed[5], "/gone/Nothing - Like This.wav");
    EXPECT_EQ(paths(doc, "RelativePathType")[0], "0");
}

TEST(TemplateAssets, OfSameNamedRecordingsTheWalksFirstIsTaken)
{
    test::TemporaryLibrary library;
    // Made in the opposite order of the walk's, and a folder whose name starts like another's,
    // whose full paths sort the other way ("Voice 2/…" before "Voice/…").
    const fs::path later = library.sample("Voice 2/Chorus.wav");
    // A space (0x20) sorts before a slash (0x2F), so by full path "Voice 2/Chorus.wav" comes
    // first, while by folder name "Voice" does. The walk goes by folder name.
    const fs::path first = library.sample("Voice/Chorus.wav");
    // With no voice the walk's order decides; a named voice overrides it.
    const std::vector<std::pair<std::string, fs::path>> cases = {{"", first}, {"Voice 2", later}};
    for (const auto& [voice, expected] : cases) {
        // Relinking rewrites the path in the document, so a second voice needs a document whose
        // reference is still broken.
        ALSDocument doc = documentOf(sampleRefWithType("0", "/gone/Old - Chorus.wav"));
        EXPECT_EQ(songbuild::relinkTemplateAssets(doc.root(), voice, library.library()), 1) << voice;
        EXPECT_EQ(paths(doc, "Path").front(), expected.string()) << "voice \"" << voice << "\"";
    }
}

TEST(TemplateAssets, LyricLaneStopsAndSixteenthPads)
{
    // std::to_string writes six decimals, such as "8.000000", so the stops compare equal only if
    // the times are read as numbers.
    auto clip = [](double start, double end) {
        return "<MidiClip Time=\"" + std::to_string(start) + "\"><CurrentStart Value=\"" + std::to_string(start) +
               "\" /><CurrentEnd Value=\"" + std::to_string(end) + "\" /></MidiClip>";
    };
    // Clips sit at the nesting the reader walks through; a level left out would make the lane look
    // empty.
    auto track = [](const std::string& name, const std::string& clips) {
        return "<MidiTrack><Name><EffectiveName Value=\"" + name + "\" /></Name><DeviceChain><MainSequencer><ClipTimeable>"
               "<ArrangerAutomation><Events>" + clips + "</Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>";
    };
    const ALSDocument doc = documentOf("<Tracks>" + track("SECTIONS +CC", clip(0, 32)) + track(" Lead +LYRICS ", clip(8, 12) + clip(0, 4) + clip(4, 6)) +
                                  track("Numbers +LYRICS", clip(0, 32)) + "</Tracks>");
    const auto stops = songbuild::lyricLaneStops(doc.root());
    ASSERT_EQ(stops.size(), 2u);
    // Clips at 0-4, 4-6 and 8-12, given out of order, stop at 6 and 12. The end at 4 is no stop
    // because the next clip starts there. The track's name is trimmed.
    EXPECT_EQ(stops[0], (std::pair<std::string, std::vector<double>>{"Lead +LYRICS", {6, 12}}));
    // A lane without stops keeps its entry with an empty list; SECTIONS +CC is not a lyric lane
    // and has no entry at all.
    EXPECT_EQ(stops[1], (std::pair<std::string, std::vector<double>>{"Numbers +LYRICS", {}}));
    EXPECT_TRUE(songbuild::readLyricLaneStops("/missing.als").empty());

    // Both the word in any case and the number 16 mark such a pad.
    EXPECT_TRUE(songbuild::isSixteenthPad("Sixteenth"));
    EXPECT_TRUE(songbuild::isSixteenthPad("pad 16"));
    EXPECT_FALSE(songbuild::isSixteenthPad("EIGHTH"));
}

}  // namespace selvy
