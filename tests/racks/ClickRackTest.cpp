/*
 * Exercises the click rack of a set: finding the click lane, pointing its pads at other samples,
 * changing pitch and mutes, and reading the results back. Most tests build a small set in memory
 * from XML, call one editing function on its root and inspect the nodes of a pad; two also save
 * the set and load it again, since readers that take a file path see only what has been written.
 * The editing functions return how many pads they handled, so the expected numbers show which pads
 * were passed over. Sample folders are made in a temporary directory by the two fixtures.
 */
#include "racks/ClickRack.h"

#include "foundation/Resources.h"
#include "liveset/XMLElement.h"
#include "packs/ClickLibrary.h"
#include "racks/RackFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace selvy::racks {
namespace {

namespace fs = std::filesystem;
using test::clickPadsXML;
using test::drumPadXML;
using test::drumRackXML;
using test::trackXML;

// The default name CLICK makes the track the click lane; tests pass CLICK 2 for a second one.
std::string clickTrack(const std::string& pads, const std::string& clips = "", const std::string& name = "CLICK")
{
    return trackXML("MidiTrack", name, clips, drumRackXML(pads));
}

// Returns the first match in document order, or an empty node. With two tracks in a set, a QUARTER
// pad of the second is therefore not reachable this way.
pugi::xml_node padNamed(pugi::xml_node root, const std::string& name)
{
    for (pugi::xml_node pad : XMLElement::descendantsNamed(root, "DrumBranch"))
        if (XMLElement::valueAtPath(pad, "Name/EffectiveName") == name) return pad;
    return {};
}

// The part of the path before the first slash is searched at any depth below the pad, and the rest
// is followed from there: TransposeKey/Manual finds the first TransposeKey, then its Manual. The
// pad and that element must exist, because front() is taken unchecked; only a missing value gives
// the marker text.
std::string padValue(pugi::xml_node root, const std::string& pad, const std::string& path)
{
    return XMLElement::valueAtPath(XMLElement::descendantsNamed(padNamed(root, pad), path.substr(0, path.find('/'))).front(),
                                   path.substr(path.find('/') + 1))
        .value_or("<missing>");
}

// Reads the absolute path of the pad's first sample; the pad must have a SampleRef.
std::string samplePath(pugi::xml_node root, const std::string& pad)
{
    return XMLElement::valueAtPath(XMLElement::descendantsNamed(padNamed(root, pad), "SampleRef").front(), "FileRef/Path").value_or("");
}

/// A click pack with one family of keyword-named samples, and a User Library holding one of
/// the user's own clicks.
class ClickSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each file holds RIFF followed by its own name, which gives the files known sizes:
        // Quarter.wav is 4 + 7 = 11 bytes.
        for (const char* sound : {"Accent", "Quarter", "Eighth", "Sixteenth"})
            test::writeBytes(pack() / "Classic" / (std::string(sound) + ".wav"), std::string("RIFF") + sound);
        test::writeBytes(userLibrary() / "SelvyCore" / "My Clicks" / "Wood.wav", "RIFF wood!");
    }
    fs::path pack() const { return m_dir.path() / "Click Samples"; }
    fs::path userLibrary() const { return m_dir.path() / "User Library"; }

    test::TempDir m_dir;
};

TEST(ClickPart, TellsThePartFromThePadName)
{
    // The accent wins over a number, so Accent 16 is an accent. A lone 4 or Click is a quarter,
    // but 4TH is nothing, and neither is a name without a known word or number.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"ACCENT CLICK", "accents"}, {"Accent 16", "accents"}, {"CLICK 16", "sixteenth"}, {"sixteenth", "sixteenth"},
        {"SMALL", "eighth"},         {"CLICK 8", "eighth"},    {"Eighth", "eighth"},       {"4", "quarter"},
        {"QUARTER", "quarter"},      {"Click", "quarter"},     {"4TH", std::nullopt},      {"", std::nullopt},
        {"SHAKER", std::nullopt},
    };
    for (const auto& [name, part] : cases) EXPECT_EQ(clickPart(name), part) << name;
}

TEST(TemplateClickSound, ReadsOnlyTheSampleKeywords)
{
    // Differs from clickPart on purpose-made names: the digits in Click 16th are not read as a
    // sixteenth, leaving the quarter that a bare click stands for, and Wood 8 has no sound
    // although Click 8 has.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"Click 16th", "quarter"}, {"Sixteenth Click", "sixteenth"}, {"Accent", "accents"}, {"click eighth", "eighth"},
        {"Click 8", "eighth"},     {"Wood 8", std::nullopt},         {"Beep", std::nullopt},
    };
    for (const auto& [name, sound] : cases) EXPECT_EQ(templateClickSound(name), sound) << name;
}

TEST_F(ClickSounds, RepointsEveryPadToOneFamilyMatchedInAnyCase)
{
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML() + drumPadXML("SHAKER", 40)) +
                                     clickTrack(drumPadXML("QUARTER", 37), "", "CLICK 2"));
    // Four pads of the first rack and the QUARTER of the second make five; SHAKER is skipped. The
    // family is asked for as classic, yet the paths written below use the folder's real spelling.
    EXPECT_EQ(repointClickSamples(set.root(), pack(), "classic", userLibrary()), 5);

    EXPECT_EQ(samplePath(set.root(), "ACCENT"), (pack() / "Classic" / "Accent.wav").string());
    EXPECT_EQ(samplePath(set.root(), "SIXTEENTH"), (pack() / "Classic" / "Sixteenth.wav").string());
    // The second CLICK track's QUARTER pad counts on its own.
    for (pugi::xml_node pad : XMLElement::descendantsNamed(set.root(), "DrumBranch")) {
        if (XMLElement::valueAtPath(pad, "Name/EffectiveName") != "QUARTER") continue;
        const pugi::xml_node fileRef = XMLElement::elementAtPath(XMLElement::descendantsNamed(pad, "SampleRef").front(), "FileRef");
        EXPECT_EQ(XMLElement::valueAtPath(fileRef, "Path"), (pack() / "Classic" / "Quarter.wav").string());
        // The old relative path has to go together with the absolute one being set, since a
        // relative path takes precedence when a pad's sample is read back.
        EXPECT_EQ(XMLElement::valueAtPath(fileRef, "RelativePath"), "");
        EXPECT_EQ(XMLElement::valueAtPath(fileRef, "RelativePathType"), "0");
        EXPECT_EQ(XMLElement::valueAtPath(fileRef, "OriginalFileSize"), "11");
    }
    // A pad without a click part has no sample in a family.
    EXPECT_EQ(samplePath(set.root(), "SHAKER"), "/old/Click.wav");
}

TEST_F(ClickSounds, RepointsPadsToTheUsersOwnClickWithoutAPack)
{
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML() + drumPadXML("SHAKER", 40)));
    // The prefix my: selects one of the user's own clicks, matched in any case, and other values
    // name a family. An empty value leaves the pad as it is.
    const std::map<std::string, std::string> table = {{"SHAKER", "my:wood"}, {"ACCENT", "Classic"}, {"Quarter", "Classic"}, {"EIGHTH", ""}};

    // Only SHAKER resolves, as a user's click is found in the User Library and needs no pack.
    EXPECT_EQ(repointClickSamples(set.root(), std::nullopt, table, userLibrary()), 1);
    EXPECT_EQ(samplePath(set.root(), "SHAKER"), (userLibrary() / "SelvyCore" / "My Clicks" / "Wood.wav").string());
    EXPECT_EQ(samplePath(set.root(), "ACCENT"), "/old/Click.wav");  // a family needs the pack

    // With the pack the family entries resolve; lower-case table keys never match a pad.
    EXPECT_EQ(repointClickSamples(set.root(), pack(), table, userLibrary()), 2);
    // The two pads counted are ACCENT and SHAKER, so a pad that already points at the requested
    // sample is counted again.
    EXPECT_EQ(samplePath(set.root(), "ACCENT"), (pack() / "Classic" / "Accent.wav").string());
    EXPECT_EQ(samplePath(set.root(), "QUARTER"), "/old/Click.wav");
    EXPECT_EQ(samplePath(set.root(), "EIGHTH"), "/old/Click.wav");
}

TEST_F(ClickSounds, LeavesPadsWhoseSoundIsMissing)
{
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML()));
    // A family or a user's click that does not exist leaves the pad's old path in place, as does a
    // pack folder that is not there.
    EXPECT_EQ(repointClickSamples(set.root(), pack(), {{"ACCENT", "Missing"}, {"QUARTER", "my:Nothing"}}, userLibrary()), 0);
    EXPECT_EQ(repointClickSamples(set.root(), m_dir.path() / "no pack", "Classic", userLibrary()), 0);
    EXPECT_EQ(samplePath(set.root(), "ACCENT"), "/old/Click.wav");
}

TEST(ClickPitch, WritesTranspositionsClampedToLivesRange)
{
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML()));
    EXPECT_EQ(setClickPitch(set.root(), {}), 0);
    // OTHER matches no pad and is not counted. The range is -48 to 48 semitones, so -100 and 60
    // end at its limits.
    EXPECT_EQ(setClickPitch(set.root(), {{"ACCENT", 7}, {"QUARTER", -100}, {"EIGHTH", 60}, {"OTHER", 3}}), 3);

    EXPECT_EQ(padValue(set.root(), "ACCENT", "TransposeKey/Manual"), "7");
    EXPECT_EQ(padValue(set.root(), "QUARTER", "TransposeKey/Manual"), "-48");
    EXPECT_EQ(padValue(set.root(), "EIGHTH", "TransposeKey/Manual"), "48");
    // A pad that is not in the table keeps its pitch, unlike with mutes, where pads left out are
    // switched on.
    EXPECT_EQ(padValue(set.root(), "SIXTEENTH", "TransposeKey/Manual"), "0");
}

TEST(ClickPadMutes, MutesListedPadsAndSwitchesTheOthersOn)
{
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML()));
    // All four pads are written, the unlisted ACCENT included. Speaker/Manual is the pad's on
    // switch, so a muted pad reads false.
    EXPECT_EQ(setClickPadMutes(set.root(), {{"EIGHTH", true}, {"SIXTEENTH", true}, {"QUARTER", false}}), 4);
    EXPECT_EQ(padValue(set.root(), "EIGHTH", "Speaker/Manual"), "false");
    EXPECT_EQ(padValue(set.root(), "SIXTEENTH", "Speaker/Manual"), "false");
    EXPECT_EQ(padValue(set.root(), "QUARTER", "Speaker/Manual"), "true");

    // An empty table is not a no-op: it unmutes the whole rack.
    EXPECT_EQ(setClickPadMutes(set.root(), {}), 4);
    EXPECT_EQ(padValue(set.root(), "EIGHTH", "Speaker/Manual"), "true");
}

TEST(ClickPadSamples, MapsPadsToSampleBaseNamesWithoutCopyNumbers)
{
    // The arguments of drumPadXML are the name, the note, the relative path and the absolute path,
    // so STOCK has only an absolute one.
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML() + drumPadXML("BEEP", 40, "Samples/Beep-x2.wav") +
                                                drumPadXML("", 41, "Samples/Unnamed.wav") + drumPadXML("Wood", 42, "", "") +
                                                drumPadXML("STOCK", 43, "", "/Lib/Click Samples/Classic/accent-3.wav")) +
                                     clickTrack(drumPadXML("OTHER", 36), "", "CLICK 2"));
    // Keys are the pad names in upper case, so Wood becomes WOOD, with an empty text as it has no
    // sample. A trailing -2 or -3 is dropped as a copy number, but the -x2 of Beep-x2 is part of
    // the name. The unnamed pad and the pad in CLICK 2 are left out.
    const std::map<std::string, std::string> expected = {
        {"ACCENT", "Click Accent"}, {"QUARTER", "Click Quarter"}, {"EIGHTH", "Click Eighth"},
        {"SIXTEENTH", "Click Sixteenth"}, {"BEEP", "Beep-x2"}, {"WOOD", ""}, {"STOCK", "accent"},
    };
    EXPECT_EQ(clickPadSamples(set.root()), expected) << "a sample linked where it lies is read from its absolute path";
    // The file variant returns the path as stored, with its copy number.
    EXPECT_EQ(clickPadSampleFiles(set.root())["STOCK"], "/Lib/Click Samples/Classic/accent-3.wav");
    EXPECT_EQ(clickPadSampleFiles(set.root())["QUARTER"], "Samples/Click Quarter-2.wav") << "the relative path wins when set";
    EXPECT_TRUE(clickPadSamples(test::parseSet(trackXML("MidiTrack", "Keys")).root()).empty());
}

TEST(ClickActiveNotes, CollectsTheKeysOfTheFirstClickLanesClips)
{
    // Note 36 is in both clips and appears once in the resulting set.
    const std::string clips = test::midiClipWithNotes(0, "4/4 Acc", {36, 37}) + test::midiClipWithNotes(4, "6/8 Acc", {36, 38});
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML(), clips) + clickTrack("", test::midiClipWithNotes(0, "x", {50}), "CLICK 2"));
    // Note 50 belongs to CLICK 2 and is not collected.
    EXPECT_EQ(clickActiveNotes(set.root()), (std::set<int64_t>{36, 37, 38}));
    EXPECT_TRUE(clickActiveNotes(test::parseSet("").root()).empty());
}

TEST(DetectClickLane, PrefersARackOverAnAudioClickStem)
{
    const std::string clip = test::clipXML("AudioClip", "0", "Click");
    const std::string stemWithClips = trackXML("AudioTrack", "Click Stem", clip);
    const std::string emptyStem = trackXML("AudioTrack", "Click Stem");
    const std::string rackless = trackXML("MidiTrack", "CLICK");

    // The stem comes first in the set, so the rack wins by kind and not by position.
    EXPECT_EQ(detectClickLane(test::parseSet(stemWithClips + clickTrack(clickPadsXML())).root()), ClickLaneKind::drumRack);
    // A MIDI track named CLICK does not count without a drum rack, so detection falls through to
    // the audio stem, whose clips separate audio from audioEmpty.
    EXPECT_EQ(detectClickLane(test::parseSet(rackless + stemWithClips).root()), ClickLaneKind::audio);
    EXPECT_EQ(detectClickLane(test::parseSet(rackless + emptyStem).root()), ClickLaneKind::audioEmpty);
    EXPECT_EQ(detectClickLane(test::parseSet(rackless + trackXML("AudioTrack", "Bass")).root()), ClickLaneKind::none);
    // A null node is accepted and means no click lane.
    EXPECT_EQ(detectClickLane(pugi::xml_node()), ClickLaneKind::none);
    EXPECT_EQ(rawValue(ClickLaneKind::audioEmpty), "audioEmpty");
    EXPECT_EQ(clickLaneKindFromRaw("drumRack"), ClickLaneKind::drumRack);
}

TEST_F(ClickSounds, RepointedRackReadsBackFromTheSavedSet)
{
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML(), test::midiClipWithNotes(0, "4/4 Acc", {36, 37, 38, 39})));
    // Two of the four pads are listed, one from the family and one from the user's clicks, so the
    // saved set mixes new and old samples.
    EXPECT_EQ(repointClickSamples(set.root(), pack(), {{"ACCENT", "Classic"}, {"QUARTER", "my:Wood"}}, userLibrary()), 2);
    EXPECT_EQ(setClickPitch(set.root(), {{"ACCENT", 5}}), 1);
    EXPECT_EQ(setClickPadMutes(set.root(), {{"SIXTEENTH", true}}), 4);
    const fs::path file = m_dir.path() / "Song.als";
    set.write(file);

    // The pads come back in the order of the rack, not sorted by name.
    EXPECT_EQ(clickPads(file), (std::vector<std::string>{"ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH"}));
    // A re-pointed pad has no relative path left and reads from where its sample lies; the
    // others keep theirs.
    const std::map<std::string, std::string> samples = {
        {"ACCENT", "Accent"}, {"QUARTER", "Wood"}, {"EIGHTH", "Click Eighth"}, {"SIXTEENTH", "Click Sixteenth"}};
    EXPECT_EQ(clickPadSamples(file), samples);
    EXPECT_EQ(clickActiveNotes(file), (std::set<int64_t>{36, 37, 38, 39}));

    // Loading into a new document proves that the edits reached the file and were not only held in
    // the tree changed above.
    const ALSDocument reread = ALSDocument::load(file);
    EXPECT_EQ(detectClickLane(reread.root()), ClickLaneKind::drumRack);
    EXPECT_EQ(samplePath(reread.root(), "QUARTER"), (userLibrary() / "SelvyCore" / "My Clicks" / "Wood.wav").string());
    EXPECT_EQ(padValue(reread.root(), "ACCENT", "TransposeKey/Manual"), "5");
    EXPECT_EQ(padValue(reread.root(), "SIXTEENTH", "Speaker/Manual"), "false");
}

TEST(ClickSetFiles, AnswerEmptyForAFileThatIsNoSet)
{
    test::TempDir dir;
    test::writeBytes(dir / "bad.als", "not gzip");
    // These overloads answer with an empty result, not an exception, both for content that is not
    // gzip and for a path with no file.
    EXPECT_TRUE(clickPads(dir / "bad.als").empty());
    EXPECT_TRUE(clickPadSamples(dir / "bad.als").empty());
    EXPECT_TRUE(clickActiveNotes(dir / "missing.als").empty());
}

}  // namespace
}  // namespace selvy::racks

namespace selvy::racks {
namespace {

TEST_F(ClickSounds, BuiltInTemplateRackTakesAFamilyPitchesAndMutes)
{
    // Uses the set that ships as a resource, so a change to its pad names, notes or structure
    // shows up here. The edits are saved to a file in the temporary folder and the template itself
    // stays unchanged.
    const std::filesystem::path templateSet = Resources::require("TracksTemplate", "als");
    EXPECT_EQ(clickPads(templateSet), (std::vector<std::string>{"ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH"}));

    ALSDocument set = ALSDocument::load(templateSet);
    EXPECT_EQ(detectClickLane(set.root()), ClickLaneKind::drumRack);
    // Each pad plays the note of its click part: 36 to 39, stored as 128 minus the note.
    const std::map<std::string, int> notes = {{"ACCENT", 36}, {"QUARTER", 37}, {"EIGHTH", 38}, {"SIXTEENTH", 39}};
    for (const auto& [pad, note] : notes) {
        const std::vector<pugi::xml_node> receiving = XMLElement::descendantsNamed(padNamed(set.root(), pad), "ReceivingNote");
        ASSERT_FALSE(receiving.empty()) << pad;
        // For ACCENT the stored value is 128 - 36 = 92.
        EXPECT_EQ(XMLElement::attributeValue(receiving.front(), "Value"), std::to_string(128 - note)) << pad;
    }

    EXPECT_EQ(repointClickSamples(set.root(), pack(), "Classic", userLibrary()), 4);
    EXPECT_EQ(setClickPitch(set.root(), {{"ACCENT", 12}, {"QUARTER", 99}}), 2);
    EXPECT_EQ(setClickPadMutes(set.root(), {{"SIXTEENTH", true}}), 4);
    const std::filesystem::path file = m_dir.path() / "Built.als";
    set.write(file);

    const ALSDocument built = ALSDocument::load(file);
    EXPECT_EQ(samplePath(built.root(), "EIGHTH"), (pack() / "Classic" / "Eighth.wav").string());
    EXPECT_EQ(padValue(built.root(), "ACCENT", "TransposeKey/Manual"), "12");
    EXPECT_EQ(padValue(built.root(), "QUARTER", "TransposeKey/Manual"), "48");
    EXPECT_EQ(padValue(built.root(), "SIXTEENTH", "Speaker/Manual"), "false");
    EXPECT_EQ(padValue(built.root(), "ACCENT", "Speaker/Manual"), "true");
    EXPECT_EQ(detectClickLane(built.root()), ClickLaneKind::drumRack);
    EXPECT_EQ(clickPadSamples(built.root()).size(), 4u);
}

/// A User Library whose "Click Samples" hold the stock "Classic" family without a sixteenth
/// and a family "Alpha" (first in Finder order) with every sound.
class StockClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sound : {"accent", "quarter", "eighth"}) test::writeBytes(classic() / (std::string(sound) + ".wav"), "RIFF");
        for (const char* sound : {"accent", "quarter", "eighth", "sixteenth"})
            test::writeBytes(clicks() / "Alpha" / (std::string(sound) + ".wav"), "RIFF");
    }
    fs::path userLibrary() const { return m_dir.path() / "User Library"; }
    // Asks the library code for the folder, so the files written by SetUp lie where the relinking
    // looks for them.
    fs::path clicks() const { return GuidePack::clickSamplesFolderURL(userLibrary()); }
    fs::path classic() const { return clicks() / "Classic"; }

    test::TempDir m_dir;
};

TEST_F(StockClicks, DefaultSampleIsClassicsThenTheFirstFamilysInFinderOrder)
{
    // The fallback is decided for each sound on its own: Classic serves the ones it has, though
    // Alpha sorts first, and only the sixteenth comes from Alpha.
    EXPECT_EQ(defaultClickSample("accents", clicks()), classic() / "accent.wav");
    EXPECT_EQ(defaultClickSample("quarter", clicks()), classic() / "quarter.wav");
    EXPECT_EQ(defaultClickSample("sixteenth", clicks()), clicks() / "Alpha" / "sixteenth.wav");
    // An unknown sound and a missing folder both give no value.
    EXPECT_EQ(defaultClickSample("cowbell", clicks()), std::nullopt);
    EXPECT_EQ(defaultClickSample("quarter", m_dir.path() / "none"), std::nullopt);
}

TEST_F(StockClicks, PadsWhoseSamplesAreMissingPlayTheStockClickOfTheirPart)
{
    const fs::path kept = m_dir.path() / "Own" / "Wood.wav";
    test::writeBytes(kept, "RIFF wood");
    test::writeBytes(m_dir.path() / "Song" / "Samples" / "Near.wav", "RIFF near");
    // Each pad stands for one outcome. ACCENT and EIGHTH are matched through the pad name, while
    // Shaker says nothing about its part and is matched through the file name of its lost sample.
    const std::string pads =
        drumPadXML("ACCENT", 36, "../../LIVE PLAYING/New Click - Classic - Accent.wav", "/Music/LIVE PLAYING/New Click - Classic - Accent.wav") +
        drumPadXML("QUARTER", 37, "", kept.string()) +                         // there: left alone
        drumPadXML("EIGHTH", 38, "", "") +                                     // no sample at all
        drumPadXML("SIXTEENTH", 39, "Samples/Near.wav", "/moved/Near.wav") +  // found beside the set
        drumPadXML("Shaker", 40, "", "/gone/Sixteenth Click.wav") +           // the old sample tells the sound
        drumPadXML("Tamb", 41, "", "/gone/Tamb.wav");                         // nothing tells a sound
    ALSDocument set = test::parseSet(clickTrack(pads));

    // The three are ACCENT, EIGHTH and Shaker. The last argument is the folder that relative paths
    // are resolved against, which is how Samples/Near.wav is found.
    EXPECT_EQ(relinkMissingClickSamples(set.root(), userLibrary(), m_dir.path() / "Song"), 3);
    EXPECT_EQ(samplePath(set.root(), "ACCENT"), (classic() / "accent.wav").string());
    EXPECT_EQ(padValue(set.root(), "ACCENT", "FileRef/RelativePathType"), "0");
    EXPECT_EQ(padValue(set.root(), "ACCENT", "FileRef/RelativePath"), "");
    // The size is updated with the path; the stock files hold just RIFF, four bytes.
    EXPECT_EQ(padValue(set.root(), "ACCENT", "FileRef/OriginalFileSize"), "4");
    EXPECT_EQ(samplePath(set.root(), "QUARTER"), kept.string());
    EXPECT_EQ(samplePath(set.root(), "EIGHTH"), (classic() / "eighth.wav").string());
    // One reachable path is enough, so the stale absolute path is not rewritten.
    EXPECT_EQ(samplePath(set.root(), "SIXTEENTH"), "/moved/Near.wav");
    EXPECT_EQ(samplePath(set.root(), "Shaker"), (clicks() / "Alpha" / "sixteenth.wav").string());
    EXPECT_EQ(samplePath(set.root(), "Tamb"), "/gone/Tamb.wav");

    // Without the set's folder the relative sample does not count, and a second run of the
    // same kind finds nothing more to do.
    EXPECT_EQ(relinkMissingClickSamples(set.root(), userLibrary()), 1);
    // Classic has no sixteenth, so the replacement comes from Alpha.
    EXPECT_EQ(samplePath(set.root(), "SIXTEENTH"), (clicks() / "Alpha" / "sixteenth.wav").string());
    // The relinked pads now point at existing files. Tamb is still without its sample, but with no
    // sound to go by it is not counted.
    EXPECT_EQ(relinkMissingClickSamples(set.root(), userLibrary()), 0);
}

TEST_F(StockClicks, WithoutStockClicksNothingChanges)
{
    ALSDocument set = test::parseSet(clickTrack(clickPadsXML()));
    // The pads' sample is missing here as well, but with no stock click to offer, the old path is
    // kept and not cleared.
    EXPECT_EQ(relinkMissingClickSamples(set.root(), m_dir.path() / "Empty Library"), 0);
    EXPECT_EQ(samplePath(set.root(), "ACCENT"), "/old/Click.wav");
}

}  // namespace
}  // namespace selvy::racks
