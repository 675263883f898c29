/*
 * Checks how the sample paths and volumes of guide pads are rewritten in sets built by
 * GuideSetBuilder. Repointing moves pads to a chosen voice in an indexed pack, healing searches a
 * temporary library on disk for files that are gone, and the gain tests write one volume into the
 * pads of a lane. Each test compares the returned count with the values read back from the XML, so
 * both a missed pad and one changed by mistake show up.
 */
#include "racks/GuideSamples.h"

#include "liveset/XMLElement.h"
#include "packs/GuidePackIndex.h"
#include "packs/PackFixtures.h"
#include "racks/GuideSetFixtures.h"

#include <gtest/gtest.h>

namespace selvy::racks {

namespace X = XMLElement;
namespace fs = std::filesystem;
using test::GuidePadSpec;
using test::GuideSetBuilder;
using test::GuideTrackSpec;

namespace {

GuideTrackSpec lane(const std::string& name, std::vector<GuidePadSpec> pads)
{
    GuideTrackSpec spec;
    spec.name = name;
    spec.pads = std::move(pads);
    return spec;
}

// The builder writes one FileRef per pad, so entry i is the path of the lane's pad i. The track
// index counts from zero, and at() throws if there is no such track.
std::vector<std::string> samplePaths(const ALSDocument& document, size_t track)
{
    std::vector<std::string> paths;
    const pugi::xml_node element = X::childElements(document.root().child("LiveSet").child("Tracks")).at(track);
    for (const pugi::xml_node ref : X::descendantsNamed(element, "FileRef")) paths.push_back(X::valueAtPath(ref, "Path").value_or(""));
    return paths;
}

}  // namespace

TEST(GuideSamples, RepointFollowsTheCueEachSampleNames)
{
    test::PackRoot pack;
    const fs::path verse = pack.add("Voice B/MAIN/Verse.wav");
    const fs::path chorus = pack.add("Voice B/MAIN/Chorus.wav");
    const fs::path tag = pack.add("Voice B/MAIN/Tag.wav");
    GuideSetBuilder builder;
    ALSDocument document = builder.document({
        lane("+GUIDE", {{"V", 36, "/gone/Old Voice - Verse.wav"}, {"C", 37, "/gone/Voice A - Chorus-2.wav"}, {"T", 38, "/gone/Tag.aif"},
                        {"X", 39, "/gone/Voice A - Solo.wav"}}),
        lane("+JUMPGUIDE", {{"V", 36, "/gone/Old Voice - Verse.wav"}}),
    });

    // Verse is found behind a different voice prefix, Chorus despite the "-2" ending, and Tag
    // despite the .aif extension. Solo has no recording in Voice B, so it keeps its path and is
    // not counted.
    EXPECT_EQ(repointGuideSamples(document.root(), pack.index(), "Voice B"), 3);
    EXPECT_EQ(samplePaths(document, 0),
              (std::vector<std::string>{verse.string(), chorus.string(), tag.string(), "/gone/Voice A - Solo.wav"}));
    EXPECT_EQ(samplePaths(document, 1), (std::vector<std::string>{"/gone/Old Voice - Verse.wav"})) << "the jump lane is left alone";
}

TEST(GuideSamples, HealFindsMissingSamplesByFullNameCuePartAndNumberWord)
{
    test::TemporaryLibrary lib;
    const fs::path bridge2 = lib.sample("Voice/MAIN/Bridge 2.wav");
    const fs::path three = lib.sample("Voice/MAIN/Three.wav");
    lib.sample("Voice/MAIN/VERSE.aif");
    const fs::path verseWav = lib.sample("Voice/MAIN/Verse.wav");
    const fs::path elsewhere = lib.sample("Other/Outro.wav");
    const fs::path kept = lib.home() / "kept.wav";
    // One byte is enough: the pad is kept because the file exists, not because it holds playable
    // audio.
    test::writeBytes(kept, "x");

    GuideSetBuilder builder;
    ALSDocument document = builder.document({lane(
        "+LOOPGUIDE", {{"B", 36, "/gone/Voice - BRIDGE 2.wav"}, {"3", 37, "/gone/3.wav"}, {"V", 38, "/gone/verse.wav"},
                       {"K", 39, kept.string()}, {"N", 40, "/gone/Nothing Like It.wav"}, {"P", 41, "/gone/notes.txt"},
                       {"O", 42, "/gone/Outro.wav"}})});

    // Five of seven pads change: three find a recording (3.wav through the number word Three) and
    // two, Nothing Like It and Outro, get the blank file. Pads given the blank count as healed
    // too; the existing file and the .txt do not.
    EXPECT_EQ(healGuidePads(document.root(), "Voice", lib.library()), 5);
    const auto paths = samplePaths(document, 0);
    EXPECT_EQ(paths[0], bridge2.string());
    EXPECT_EQ(paths[1], three.string());
    EXPECT_EQ(paths[2], verseWav.string()) << "of VERSE.aif and Verse.wav, the later in name order wins";
    EXPECT_EQ(paths[3], kept.string()) << "an existing file is never touched";
    EXPECT_TRUE(paths[4].ends_with("Blank Audio File (Tempo).aif")) << paths[4];
    EXPECT_EQ(paths[5], "/gone/notes.txt") << "not audio";
    EXPECT_TRUE(paths[6].ends_with("Blank Audio File (Tempo).aif")) << "the family folder is searched, not the library";

    // The same missing Outro that got the blank above is now found under Other, because an empty
    // family name widens the search.
    ALSDocument wide = builder.document({lane("+GUIDE", {{"O", 42, "/gone/Outro.wav"}})});
    EXPECT_EQ(healGuidePads(wide.root(), "", lib.library()), 1);
    EXPECT_EQ(samplePaths(wide, 0).front(), elsewhere.string()) << "no family: the whole guide library";
    ALSDocument unsafe = builder.document({lane("+GUIDE", {{"O", 42, "/gone/Outro.wav"}})});
    EXPECT_EQ(healGuidePads(unsafe.root(), "../..", lib.library()), 1);
    EXPECT_EQ(samplePaths(unsafe, 0).front(), elsewhere.string()) << "a family that cannot be a folder searches the library";
}

TEST(GuideSamples, HealTakesTheLaterOfTwoSameNamedRecordingsInTheWalk)
{
    test::TemporaryLibrary lib;
    // Made in the opposite order of the walk's: all of "Voice" comes before "Voice 2".
    const fs::path later = lib.sample("Voice 2/Outro.wav");
    lib.sample("Voice/Outro.wav");
    GuideSetBuilder builder;
    ALSDocument document = builder.document({lane("+GUIDE", {{"O", 36, "/gone/Outro.wav"}})});
    EXPECT_EQ(healGuidePads(document.root(), "", lib.library()), 1);
    // The walk compares folder by folder. Sorting whole path strings would put "Voice 2/" before
    // "Voice/", since a space sorts below a slash, and the other recording would then win.
    EXPECT_EQ(samplePaths(document, 0).front(), later.string());
}

TEST(GuideSamples, SamplerGainIsWrittenIntoEverySimplerOfTheLanes)
{
    GuideSetBuilder builder;
    ALSDocument document = builder.document({lane("+GUIDE", test::padsFor({"A", "B", "C", "D", "E", "F", "G", "H"})),
                                             lane("CLICK", test::padsFor({"ACCENT", "QUARTER"}))});
    // Eight guide pads and two click pads, each starting at -12 in the builder's XML, so a pad
    // that was skipped would still read -12.
    EXPECT_EQ(normalizeGuidePadGain(document.root(), 0), 8);
    EXPECT_EQ(normalizeClickPadGain(document.root(), -4.5), 2);
    std::vector<std::string> values;
    // In these sets only Simplers have a Volume element, so the first value belongs to the first
    // guide pad and the last to the last click pad. The gain is written as short text: "0", not
    // "0.000000".
    for (const pugi::xml_node volume : X::descendantsNamed(document.root(), "Volume"))
        values.push_back(X::valueAtPath(volume, "Manual").value_or(""));
    EXPECT_EQ(values.front(), "0");
    EXPECT_EQ(values.back(), "-4.5");
    // No track here is named +JUMPGUIDE, so nothing matches and the count is zero.
    EXPECT_EQ(setSimplerVolumes(document.root(), {"+JUMPGUIDE"}, -6), 0);
}

}  // namespace selvy::racks
