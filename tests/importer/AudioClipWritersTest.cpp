/*
 * Exercises the writers that give an AudioClip its file reference, length, name, colour and warp
 * markers. The tests parse a small track, in several cases with the built-in clip template put in,
 * let a writer change it in place and read the values back by path. Nodes are handles into their
 * document, so the document has to outlive them.
 */
#include "importer/AudioClipWriters.h"
#include "importer/MultiTracksImporter.h"

#include "liveset/ALSDocument.h"
#include "liveset/XMLElement.h"

#include <gtest/gtest.h>

namespace selvy {

namespace {

/// A track holding the built-in clip template, as the import's model track does.
std::unique_ptr<pugi::xml_document> trackWithTemplateClip()
{
    auto doc = parseFragment("<AudioTrack><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events/></ArrangerAutomation>"
                             "</Sample></MainSequencer></DeviceChain></AudioTrack>",
                             "track");
    auto clip = parseFragment(MultiTracksImporter::clipTemplate(), "ClipTemplate.xml");
    // append_copy makes a deep copy that belongs to `doc`, so the template's own document may go
    // when this function returns.
    XMLElement::arrangerEvents(doc->document_element()).append_copy(clip->document_element());
    return doc;
}

// Reads a value below the track's first AudioClip. The track must hold at least one, since front()
// of an empty list is undefined. A path without a value gives "<missing>", so the comparison fails
// with a readable text.
std::string clipValue(pugi::xml_node track, const std::string& path)
{
    return XMLElement::valueAtPath(XMLElement::descendantsNamed(track, "AudioClip").front(), path).value_or("<missing>");
}

}  // namespace

TEST(AudioClipWriters, FileRefsOfEveryClipPointAtTheStem)
{
    // The two references differ on purpose. The first has all its fields filled; the second has
    // RelativePath and Path without a Value and lacks both OriginalFileSize and RelativePathType.
    auto doc = parseFragment(
        "<AudioTrack><AudioClip><SampleRef><FileRef><RelativePath Value='old'/><Path Value='/old'/><OriginalFileSize Value='1'/>"
        "<RelativePathType Value='3'/></FileRef></SampleRef></AudioClip>"
        "<AudioClip><SampleRef><FileRef><RelativePath/><Path/><Type Value='2'/></FileRef></SampleRef></AudioClip></AudioTrack>",
        "track");
    const pugi::xml_node track = doc->document_element();
    MultiTracksImporter::setFileRefs(track, "_MultiTracks/Bass.wav", "/songs/x/_MultiTracks/Bass.wav", 1234, "1");
    const auto refs = XMLElement::descendantsNamed(track, "FileRef");
    for (pugi::xml_node ref : refs) {
        EXPECT_EQ(XMLElement::valueAtPath(ref, "RelativePath"), "_MultiTracks/Bass.wav");
        EXPECT_EQ(XMLElement::valueAtPath(ref, "Path"), "/songs/x/_MultiTracks/Bass.wav");
        EXPECT_EQ(XMLElement::valueAtPath(ref, "RelativePathType"), "1");
    }
    // The size is written only where an element for it exists. The relative path type is treated
    // differently: it is added when missing, as the second reference shows.
    EXPECT_EQ(XMLElement::valueAtPath(refs[0], "OriginalFileSize"), "1234");
    EXPECT_FALSE(XMLElement::firstChildNamed(refs[1], "OriginalFileSize")) << "never created";
    EXPECT_STREQ(refs[1].last_child().name(), "RelativePathType") << "appended as the last child";

    // The nodes in `refs` are read again after this second call, which works only while the writer
    // edits the elements in place and does not replace them.
    MultiTracksImporter::setFileRefs(track, "MultiTracks/Bass.wav", "/dl/MultiTracks/Bass.wav", 0, std::nullopt);
    EXPECT_EQ(XMLElement::valueAtPath(refs[0], "RelativePathType"), "1") << "no type given: the type stays";
}

TEST(AudioClipWriters, AnUnwarpedClipPlaysTheWholeFileOnce)
{
    auto doc = trackWithTemplateClip();
    const pugi::xml_node track = doc->document_element();
    // 192 becomes the clip's end on the timeline, while the loop fields take 240.5, the file's
    // length in seconds. The duration is counted in samples: 240.5 × 44100 = 10606050.
    MultiTracksImporter::fillAudioClip(track, "Bass", 14, 192, 240.5, 44100);
    const std::pair<const char*, const char*> expected[] = {
        {"CurrentStart", "0"}, {"CurrentEnd", "192"},        {"Loop/LoopStart", "0"},        {"Loop/LoopEnd", "240.5"},
        {"Loop/StartRelative", "0"}, {"Loop/HiddenLoopStart", "0"}, {"Loop/HiddenLoopEnd", "240.5"}, {"Loop/LoopOn", "false"},
        {"IsWarped", "false"}, {"SampleRef/DefaultDuration", "10606050"}, {"SampleRef/DefaultSampleRate", "44100"},
        {"Name", "Bass"},     {"Color", "14"},
    };
    for (const auto& [path, value] : expected) EXPECT_EQ(clipValue(track, path), value) << path;

    // The full rate has to go into the product: 44100.9 × 1.00001 is about 44101.34 and gives
    // 44101. With the fraction dropped first it would be about 44100.44 and give 44100.
    MultiTracksImporter::fillAudioClip(track, "Half", 1, 8, 1.00001, 44100.9);
    EXPECT_EQ(clipValue(track, "SampleRef/DefaultDuration"), "44101") << "44100.9 × 1.00001 rounded";
    EXPECT_EQ(clipValue(track, "SampleRef/DefaultSampleRate"), "44100") << "the fraction dropped";
}

TEST(AudioClipWriters, AWarpedClipGetsOneMarkerPerPoint)
{
    auto doc = trackWithTemplateClip();
    const pugi::xml_node track = doc->document_element();
    const std::string before = XMLElement::valueAtPath(XMLElement::descendantsNamed(track, "AudioClip").front(), "CurrentEnd").value();
    // A tempo follows from the distance between two points, so a single marker gives nothing to
    // warp by.
    MultiTracksImporter::fillWarpedAudioClip(track, "Drums", 3, {{0, 0}}, 4, 64, 30, 48000);
    EXPECT_EQ(clipValue(track, "CurrentEnd"), before) << "one point changes nothing";

    // Each point is seconds, then beats: {1.5, 4} puts beat 4 at 1.5 seconds. The loop of a warped
    // clip ends at beat 64 and not at 32 seconds, yet the duration still comes from the seconds:
    // 32 × 48000 = 1536000.
    MultiTracksImporter::fillWarpedAudioClip(track, "Drums", 3, {{0, 0}, {1.5, 4}, {31.25, 64}}, 4, 64, 32, 48000);
    EXPECT_EQ(clipValue(track, "IsWarped"), "true");
    EXPECT_EQ(clipValue(track, "WarpMode"), "4");
    EXPECT_EQ(clipValue(track, "Loop/LoopEnd"), "64");
    EXPECT_EQ(clipValue(track, "Loop/HiddenLoopEnd"), "64");
    EXPECT_EQ(clipValue(track, "SampleRef/DefaultDuration"), "1536000");
    const auto markers = XMLElement::childElements(XMLElement::descendantsNamed(track, "WarpMarkers").front());
    // Exactly the three points given, with no marker from the template left among them.
    ASSERT_EQ(markers.size(), 3u);
    std::vector<std::string> texts;
    // Joins the three attributes, so the order, the numbering from 0 and the number format are
    // compared at once.
    for (pugi::xml_node m : markers)
        texts.push_back(std::string(m.attribute("Id").value()) + "@" + m.attribute("SecTime").value() + "=" + m.attribute("BeatTime").value());
    EXPECT_EQ(texts, (std::vector<std::string>{"0@0=0", "1@1.5=4", "2@31.25=64"}));
}

TEST(AudioClipWriters, TrackWithoutAClipIsLeftAlone)
{
    auto doc = parseFragment("<AudioTrack><Name Value='x'/></AudioTrack>", "track");
    // Both writers have to return when they find no AudioClip. The Name checked below is the
    // track's own and must not become "A".
    MultiTracksImporter::fillAudioClip(doc->document_element(), "A", 1, 4, 2, 44100);
    MultiTracksImporter::fillWarpedAudioClip(doc->document_element(), "A", 1, {{0, 0}, {1, 2}}, 0, 4, 2, 44100);
    EXPECT_EQ(XMLElement::valueAtPath(doc->document_element(), "Name"), "x");
}

TEST(AudioClipWriters, TheClipTemplateHoldsEveryElementTheWritersFill)
{
    auto doc = parseFragment(MultiTracksImporter::clipTemplate(), "ClipTemplate.xml");
    const pugi::xml_node clip = doc->document_element();
    EXPECT_STREQ(clip.name(), "AudioClip");
    // setFileRefs does not create a missing OriginalFileSize, so a field dropped from the template
    // could go unwritten without an error. This list has to grow along with what the writers fill.
    for (const char* path : {"CurrentStart", "CurrentEnd", "Loop/LoopStart", "Loop/LoopEnd", "Loop/StartRelative", "Loop/HiddenLoopStart",
                             "Loop/HiddenLoopEnd", "Loop/LoopOn", "IsWarped", "WarpMode", "WarpMarkers", "SampleRef/FileRef/RelativePathType",
                             "SampleRef/FileRef/RelativePath", "SampleRef/FileRef/Path", "SampleRef/FileRef/OriginalFileSize",
                             "SampleRef/DefaultDuration", "SampleRef/DefaultSampleRate", "Name", "Color"})
        EXPECT_TRUE(XMLElement::elementAtPath(clip, path)) << path;
}

}  // namespace selvy
