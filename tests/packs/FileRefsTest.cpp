/*
 * Checks how sample references inside a Live set are rewritten, repaired and reported. Small XML
 * fragments are built as strings, parsed into a document and handed to the functions as nodes, and
 * the same tree is then read back by element path. Since repair and the missing report both depend
 * on what exists on disk, those tests make a temporary folder and set up the files before the
 * call. Repair edits the document in place, so its return count and the resulting tree are checked
 * together.
 */
#include "packs/FileRefs.h"

#include "foundation/UserDefaults.h"
#include "liveset/ALSDocument.h"
#include "liveset/SetTracks.h"
#include "liveset/XMLElement.h"
#include "packs/GuidePack.h"
#include "support/TestSupport.h"
#include "liveset/SetFixtures.h"

#include <gtest/gtest.h>

namespace selvy {

namespace fs = std::filesystem;
using namespace packs;
using test::trackXML;

namespace {

// The path is pasted unescaped into a single-quoted attribute, so it must hold no apostrophe,
// ampersand or angle bracket. The relative path is fixed at Samples/x.wav: a reference built here
// can also be found through a set folder holding that file, whatever path is passed in.
std::string fileRef(const std::string& path)
{
    return "<FileRef><RelativePathType Value='3'/><RelativePath Value='Samples/x.wav'/><Path Value='" + path +
           "'/><Type Value='2'/><OriginalFileSize Value='99'/></FileRef>";
}

std::string sampleClip(const std::string& path)
{
    return "<AudioClip Id='0' Time='0'><CurrentStart Value='0'/><SampleRef>" + fileRef(path) + "</SampleRef></AudioClip>";
}

}  // namespace

TEST(FileRefs, PointFileRefWritesAnAbsoluteReference)
{
    // The holder owns the parsed tree and the node is a mere handle into it, so the holder has to
    // stay alive as long as the node is used.
    auto holder = parseFragment(fileRef("/old/x.wav"), "ref");
    pugi::xml_node ref = holder->document_element();
    pointFileRef(ref, "/new/Blank.aif", std::nullopt);
    EXPECT_EQ(XMLElement::valueAtPath(ref, "Path"), "/new/Blank.aif");
    EXPECT_EQ(XMLElement::valueAtPath(ref, "RelativePathType"), "0");
    EXPECT_EQ(XMLElement::valueAtPath(ref, "RelativePath"), "");
    // Without a size the old 99 stays. The second call works on the reference already rewritten
    // and changes the size to the number it is given.
    EXPECT_EQ(XMLElement::valueAtPath(ref, "OriginalFileSize"), "99") << "kept without a size";
    pointFileRef(ref, "/new/Blank.aif", 176454);
    EXPECT_EQ(XMLElement::valueAtPath(ref, "OriginalFileSize"), "176454");

    // This reference has a Path and nothing else, while the call carries a type, a relative path
    // and a size as well. A child count of one shows that values go into elements already present
    // and that absent ones are skipped.
    auto bare = parseFragment("<FileRef><Path Value='/a'/></FileRef>", "bare");
    pointFileRef(bare->document_element(), "/b", 5);
    EXPECT_EQ(XMLElement::childElements(bare->document_element()).size(), 1u) << "no element is created";
}

// Live reads `Path` as it stands from wherever the set is opened: a sample found from a relative
// User Library is written under the path it has from the working folder.
TEST(FileRefs, ARelativeSampleIsPointedAtFromTheWorkingFolder)
{
    auto holder = parseFragment(fileRef("/old/x.wav"), "ref");
    pugi::xml_node ref = holder->document_element();
    // Nothing here creates this file, so the path is completed from the working folder by its text
    // alone. From a working folder /w it becomes /w/s/User Library/SelvyCore/Click.wav.
    pointFileRef(ref, "s/User Library/SelvyCore/Click.wav", std::nullopt);
    EXPECT_EQ(XMLElement::valueAtPath(ref, "Path"), (fs::current_path() / "s/User Library/SelvyCore/Click.wav").string());
}

TEST(FileRefs, RelinkTempoSampleRepairsOnlyDeadReferencesOnTempoTracks)
{
    test::TempDir dir;
    const fs::path library = dir / "User Library";
    const fs::path existing = dir / "kept.wav";
    test::writeBytes(existing, "x");
    // The set holds five references. On the two tempo tracks one is alive, two point at lost files
    // and one is blank; the click track's lost file must be left alone. The clip with an empty
    // SampleRef has no reference to rewrite and must neither be counted nor gain one.
    const std::string tracks =
        trackXML("AudioTrack", "TEMPO", sampleClip(existing.string()) + sampleClip("/gone/x.wav") + sampleClip("")) +
        trackXML("AudioTrack", "TEMPO 2", sampleClip("/gone/y.wav") + "<AudioClip><SampleRef/></AudioClip>") +
        trackXML("AudioTrack", "CLICK", sampleClip("/gone/z.wav"));
    ALSDocument doc = test::parseSet(tracks);

    // The three are /gone/x.wav, the blank path and /gone/y.wav, so an empty path counts as dead.
    // The test never creates the library folder, which means the blank audio file checked next is
    // put there by this call.
    EXPECT_EQ(relinkTempoSample(doc.root(), library), 3);
    const fs::path blank = library / "SelvyCore/Tools/Blank Audio File (Tempo).aif";
    // Has to stop the test on failure, because file_size further down throws when the file is
    // missing.
    ASSERT_TRUE(fs::is_regular_file(blank));

    std::vector<std::string> paths;
    // Paths are gathered in document order, which lets one comparison show both which references
    // changed and which did not. The dereference relies on each FileRef in the fixture having a
    // Path.
    for (pugi::xml_node ref : XMLElement::descendantsNamed(doc.root(), "FileRef")) paths.push_back(*XMLElement::valueAtPath(ref, "Path"));
    EXPECT_EQ(paths, (std::vector<std::string>{existing.string(), blank.string(), blank.string(), blank.string(), "/gone/z.wav"}));
    const pugi::xml_node repaired = XMLElement::descendantsNamed(liveset::trackNamed(doc.root(), "TEMPO 2"), "FileRef").front();
    EXPECT_EQ(XMLElement::valueAtPath(repaired, "OriginalFileSize"), std::to_string(fs::file_size(blank)));
    EXPECT_EQ(XMLElement::valueAtPath(repaired, "RelativePathType"), "0");

    // The rewritten references now lead to a file that exists, so they count as alive.
    EXPECT_EQ(relinkTempoSample(doc.root(), library), 0) << "a second run finds nothing to repair";
}

TEST(FileRefs, RelinkTempoSampleChangesNothingWithoutTempoTracksOrBlankFile)
{
    test::TempDir dir;
    ALSDocument noTempo = test::parseSet(trackXML("AudioTrack", "CLICK", sampleClip("/gone/z.wav")));
    EXPECT_EQ(relinkTempoSample(noTempo.root(), dir / "User Library"), 0);

    // A plain file takes the name SelvyCore, so the folder for the blank audio file cannot be made
    // below it. With nothing to point at, the dead reference has to stay as it was.
    test::writeBytes(dir / "Blocked/SelvyCore", "a file where the folder should be");
    ALSDocument doc = test::parseSet(trackXML("AudioTrack", "TEMPO", sampleClip("/gone/x.wav")));
    // The whole text is compared because a count of 0 alone would not reveal a half-rewritten
    // reference.
    const std::string before = doc.xmlText();
    EXPECT_EQ(relinkTempoSample(doc.root(), dir / "Blocked"), 0);
    EXPECT_EQ(doc.xmlText(), before);
}

TEST(FileRefs, MissingSamplesNameTheTrackPadOrClipAndTheFile)
{
    test::TempDir dir;
    const fs::path setFolder = dir / "Song";
    // Samples/x.wav is the relative path that fileRef writes, so Beat is found through the set
    // folder although /moved/x.wav does not exist. Fill is found through its own path as well.
    test::writeBytes(setFolder / "Samples" / "x.wav", "RIFF");
    const fs::path there = dir / "there.wav";
    test::writeBytes(there, "RIFF");
    const auto namedClip = [](const std::string& name, const std::string& ref) {
        return "<AudioClip Id='0' Time='0'><Name Value='" + name + "'/><SampleRef>" + ref + "</SampleRef></AudioClip>";
    };
    const auto pad = [](const std::string& name, const std::string& ref) {
        return "<DrumGroupDevice><Branches><DrumBranch><Name><EffectiveName Value='" + name +
               "'/></Name><DeviceChain><OriginalSimpler><SampleRef>" + ref + "</SampleRef></OriginalSimpler></DeviceChain></DrumBranch>"
               "</Branches></DrumGroupDevice>";
    };
    const auto ref = [](const std::string& relative, const std::string& path) {
        return "<FileRef><RelativePath Value='" + relative + "'/><Path Value='" + path + "'/></FileRef>";
    };
    // Both paths are filled in and dead; the report is expected to show the absolute one. Where
    // Path is blank, as for the ACCENT pad, the relative path is shown instead.
    const std::string gone = ref("../gone/Keys.wav", "/gone/Keys.wav");
    // A reference with both paths blank names no file, so the clip Empty must not be reported as
    // missing.
    const std::string none = ref("", "");
    // Clips are the third argument of trackXML and devices the fourth, so the two MIDI tracks pass
    // an empty clip list. A pad takes its name from the drum branch around the sampler; the
    // sampler on Pad has no branch and gives no pad name.
    const std::string tracks =
        trackXML("AudioTrack", "Drums", namedClip("Beat", fileRef("/moved/x.wav")) + namedClip("Fill", fileRef(there.string()))) +
        trackXML("AudioTrack", "Keys", namedClip("Keys", gone) + namedClip("Empty", none)) +
        trackXML("MidiTrack", "CLICK", "", pad("ACCENT", ref("Samples/Accent.wav", ""))) +
        trackXML("MidiTrack", "Pad", "", "<OriginalSimpler><SampleRef>" + ref("", "/gone/Pad.aif") + "</SampleRef></OriginalSimpler>");
    const ALSDocument doc = test::parseSet(tracks, "<MainTrack><DeviceChain><OriginalSimpler><SampleRef>" + ref("", "/gone/Main.wav") +
                                                       "</SampleRef></OriginalSimpler></DeviceChain></MainTrack>");

    const std::vector<MissingSample> missing = missingSamples(doc.root(), setFolder);
    // The fields are track, pad, clip and file, in that order, and a place without a name leaves
    // its field empty. The sampler on the main track has neither track, pad nor clip name.
    EXPECT_EQ(missing, (std::vector<MissingSample>{{"Keys", "", "Keys", "/gone/Keys.wav"},
                                                   {"CLICK", "ACCENT", "", "Samples/Accent.wav"},
                                                   {"Pad", "", "", "/gone/Pad.aif"},
                                                   {"", "", "", "/gone/Main.wav"}}));
    EXPECT_EQ(describe(missing[0]), "\"Keys\" clip \"Keys\" plays \"/gone/Keys.wav\", which is missing");
    EXPECT_EQ(describe(missing[1]), "\"CLICK\" pad \"ACCENT\" plays \"Samples/Accent.wav\", which is missing");
    EXPECT_EQ(describe(missing[2]), "\"Pad\" plays \"/gone/Pad.aif\", which is missing");

    // The relative path counts only from the set's own folder.
    EXPECT_EQ(missingSamples(doc.root(), dir / "Elsewhere").size(), 5u) << "the beat's relative path no longer finds it";
    // The first reference in the document belongs to Beat. Its absolute path is dead, so without a
    // set folder to try the relative path from, it does not resolve.
    const pugi::xml_node beat = XMLElement::descendantsNamed(doc.root(), "FileRef").front();
    EXPECT_TRUE(fileRefResolves(beat, setFolder));
    EXPECT_FALSE(fileRefResolves(beat, std::nullopt));
}

}  // namespace selvy
