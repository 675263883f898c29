/*
 * Compares pairs of calls, one through TemplateSongBuilder and one straight to the racks code, on
 * equal copies of one small song. World writes the samples, packs, stems and set; onDocument,
 * onRoot and plain wrap a call so that it yields an Outcome, the answer as text and the resulting
 * set as XML. The parameterised test runs both sides of a row in the same World and compares the
 * two texts. Edits stay in a copy parsed for each side, so neither side sees the other's changes
 * to the set.
 */
#include "convert/TemplateSongBuilder.h"
#include "support/BeatLiterals.h"

#include "liveset/ALSDocument.h"
#include "packs/GuidePackIndex.h"
#include "racks/ClickRack.h"
#include "racks/GuidePadOrder.h"
#include "racks/GuideRack.h"
#include "racks/GuideRevoicing.h"
#include "racks/GuideSamples.h"
#include "racks/GuideSetFixtures.h"
#include "racks/RackFixtures.h"
#include "racks/SongEnd.h"
#include "racks/TimingChecks.h"
#include "support/PackTestFiles.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

// Every named entry point must answer exactly what the code it hands over to answers, and
// leave the set exactly as that code leaves it: a swapped argument, a fixed flag passed the
// wrong way or a call to a neighbour of the same shape shows up as a different answer or a
// different set.

namespace selvy::convert {
using selvy::music::operator""_beat;

namespace {

namespace fs = std::filesystem;
using test::GuideClipSpec;
using test::GuidePadSpec;
using test::GuideSetBuilder;
using test::GuideTrackSpec;

/// The files around one song: a User Library with guide recordings and one user click, a
/// guide pack with a second voice, a click pack, a stem folder and the song's set, also saved
/// as a file.
class World {
public:
    // Builds everything in order: files first, then the index made from them, then the set's text
    // and last the saved set.
    World()
    {
        // The content is the cue's own name, so no two of these recordings are alike, but none of
        // them is playable audio.
        for (const char* cue : {"Verse", "Chorus", "Three"})
            test::writeBytes(userLibrary() / "SelvyCore/Guide Samples/Voice/MAIN" / (std::string(cue) + ".wav"), cue);
        // Voice B has Intro in place of Three, so a change of voice meets a cue the new voice has
        // no recording for.
        for (const char* cue : {"Verse", "Chorus", "Intro"})
            test::writeBytes(packFolder() / "Voice B/MAIN" / (std::string(cue) + ".wav"), cue);
        for (const char* sound : {"Accent", "Quarter", "Eighth", "Sixteenth"})
            test::writeBytes(clickPack() / "Classic" / (std::string(sound) + ".wav"), std::string("RIFF") + sound);
        // Gives the "my:wood" choice in the fillClickRack row a file of the user's own, outside
        // the click pack.
        test::writeBytes(userLibrary() / "SelvyCore/My Clicks/Wood.wav", "RIFF wood!");
        // The stem rows work on this folder, and analyzeGuideStem is handed Guide.wav by name, so
        // these are written as tones and not as plain text.
        test::writeTone(stems() / "Click.wav", 44100);
        test::writeTone(stems() / "Drums.wav");
        test::writeTone(stems() / "Bass.wav");
        test::writeTone(stems() / "Guide.wav", 22050);
        // Has to follow the writes above, as the index is built from what the folder holds.
        m_pack = GuidePackIndex::build(packFolder());
        // Must be set before document() is called below, since that parses this text.
        m_xml = setXML();
        // The song's folder is made here because nothing has been written into it so far.
        fs::create_directories(setFile().parent_path());
        // The saved file and the copies handed to the sides come from the same text, so rows that
        // read the file see the same song as rows that work on a root.
        document().write(setFile());
    }

    fs::path userLibrary() const { return m_dir.path() / "User Library"; }
    fs::path packFolder() const { return m_dir.path() / "Packs"; }
    fs::path clickPack() const { return m_dir.path() / "Click Samples"; }
    fs::path stems() const { return m_dir.path() / "Stems"; }
    fs::path setFile() const { return m_dir.path() / "Song" / "Song.als"; }
    // The constructor always fills the optional, so the index can be handed out without a check.
    const GuidePackIndex& pack() const { return *m_pack; }
    const Environment& env() const { return m_env; }

    /// A fresh copy of the song's set.
    ALSDocument document() const { return ALSDocument::parse(m_xml, "facade test set"); }

private:
    static GuideTrackSpec guideLane(const std::string& name)
    {
        GuideTrackSpec lane;
        lane.name = name;
        // The sample paths lead nowhere, which gives the relinking rows something to mend. One
        // name carries a "-2" suffix and one has no voice in front, so the names do not all follow
        // one pattern.
        lane.pads = {{"VERSE", 36, "/gone/Voice - Verse.wav"}, {"CHORUS", 37, "/gone/Voice - Chorus-2.wav"},
                     {"3", 38, "/gone/3.wav"}};
        // Made from the pads, so the pads must be filled in first.
        lane.slotClips = test::slotClipsFor(lane.pads);
        lane.emptySlots = 1;
        // The notes 36 and 37 are those of the two pads above, so a new pad order has clip notes
        // to rewrite.
        lane.arrangement = {{"VERSE", 36, 4}, {"CHORUS", 37, 8}};
        return lane;
    }

    static std::string setXML()
    {
        GuideSetBuilder builder;
        GuideTrackSpec clickTwo;  // a second click lane whose sampler carries a volume
        clickTwo.name = "CLICK 2";
        clickTwo.pads = {{"QUARTER", 37, "/gone/Click Quarter.wav"}};
        // Each track serves some of the rows. The CLICK clip plays 36, 37 and 39 and leaves out
        // 38, so the notes in use are not a plain run. The lyric clips stand with beat 4 before
        // beat 2, out of time order. Neither path of the Bass sample exists, so a search for
        // missing files finds one.
        const std::string tracks =
            test::trackXML("MidiTrack", "SECTIONS +CC",
                           test::clipXML("MidiClip", "0", "Verse") + test::clipXML("MidiClip", "8", "Chorus")) +
            builder.track(guideLane("+GUIDE")) + builder.track(guideLane("+LOOPGUIDE")) +
            test::trackXML("MidiTrack", "CLICK", test::midiClipWithNotes(0, "4/4 Acc", {36, 37, 39}),
                           test::drumRackXML(test::clickPadsXML())) +
            builder.track(clickTwo) +
            test::trackXML("MidiTrack", "Vocals +LYRICS",
                           test::clipXML("MidiClip", "4", "Hello") + test::clipXML("MidiClip", "2", "Oh")) +
            test::trackXML("AudioTrack", "Bass",
                           "<AudioClip Id=\"0\" Time=\"0\"><CurrentStart Value=\"0\"/><CurrentEnd Value=\"40\"/>"
                           "<Name Value=\"Bass\"/><SampleRef><FileRef><RelativePathType Value=\"3\"/>"
                           "<RelativePath Value=\"Samples/Bass.wav\"/><Path Value=\"/gone/Bass.wav\"/></FileRef>"
                           "</SampleRef></AudioClip>");
        // STOP stands at beat 36 while the Bass clip runs to beat 40, which gives the song end row
        // something to repair.
        const std::string locators =
            "<Locators><Locators><Locator Id=\"0\"><LomId Value=\"0\"/><Time Value=\"0\"/><Name Value=\"&gt; VERSE\"/>"
            "<Annotation Value=\"\"/><IsSongStart Value=\"false\"/></Locator><Locator Id=\"1\"><LomId Value=\"0\"/>"
            "<Time Value=\"36\"/><Name Value=\"STOP\"/><Annotation Value=\"\"/><IsSongStart Value=\"false\"/></Locator>"
            "</Locators></Locators>";
        return test::setXML(tracks, locators);
    }

    test::TempDir m_dir;
    Environment m_env;  // no executor: background work runs at once
    // Optional because the index cannot be built until the constructor has written the pack's
    // files.
    std::optional<GuidePackIndex> m_pack;
    std::string m_xml;
};

// Answers as text, so that every row compares and reports the same way.
template <class T>
std::string describe(const T& value)
{
    // Serves the types gtest can print by itself, such as numbers, strings, optionals and
    // containers of them. A struct without a printer would come out as raw bytes, addresses
    // included, and equal answers could then differ.
    return ::testing::PrintToString(value);
}

// This overload and the two below must stand before the side makers. Their argument types belong
// to other namespaces, so a template further up would not find them and would fall back to the
// general version.
std::string describe(const std::vector<racks::GuidePad>& pads)
{
    std::ostringstream out;
    // All three fields go into the text, so two lists that differ only in a note or a sample path
    // do not compare equal.
    for (const racks::GuidePad& pad : pads) out << pad.name << "@" << pad.note << "=" << pad.sample << "; ";
    return out.str();
}

std::string describe(const std::vector<racks::LyricLane>& lanes)
{
    std::ostringstream out;
    for (const racks::LyricLane& lane : lanes) {
        // The name is written even for a lane without lines, so such a lane does not look like an
        // empty answer.
        out << lane.name << ":";
        for (const racks::LyricLine& line : lane.lines) out << " " << line.beat << " " << line.text;
        out << "; ";
    }
    return out.str();
}

std::string describe(const std::vector<racks::PlacedGuideCue>& cues)
{
    std::ostringstream out;
    for (const racks::PlacedGuideCue& cue : cues)
        out << cue.label << "@" << cue.beat << " " << cue.source << " " << cue.start << "-" << cue.end << "; ";
    return out.str();
}

/// What one side of a row did: its answer, and the set as it left it.
struct Outcome {
    // Empty when a list with a describe overload of its own has no entries; the test counts that
    // as finding nothing.
    std::string answer;
    // Stays empty for sides made with plain, which have no document.
    std::string set;
};

using Side = std::function<Outcome(const World&)>;

/// A side that works on a fresh copy of the set, handed over as the document.
template <class Call>
Side onDocument(Call call)
{
    // The call is captured by value, because the returned side is stored in the table and run long
    // after this function has ended.
    return [call](const World& world) {
        ALSDocument document = world.document();
        // The call has to finish before the XML is taken on the next line, or its edits would be
        // missing from the outcome.
        const std::string answer = describe(call(world, document));
        return Outcome{answer, document.xmlText()};
    };
}

/// A side that works on the root of a fresh copy of the set.
template <class Call>
Side onRoot(Call call)
{
    // A pugixml node is a light handle onto the tree, so passing the root by value still lets the
    // call edit this document.
    return onDocument([call](const World& world, ALSDocument& document) { return call(world, document.root()); });
}

/// A side that touches no set of ours (files, names, numbers).
template <class Call>
Side plain(Call call)
{
    // With both set texts empty, the comparison of sets holds of itself and the row rests on the
    // answer alone.
    return [call](const World& world) { return Outcome{describe(call(world)), ""}; };
}

struct EntryCase {
    std::string label;  ///< the entry point and the code it hands over to
    Side entry;
    Side target;
    // Rows keep this unless their answer may be empty; the templateGuidePadNames row turns it off
    // because its answer does not come from the fixture.
    bool answersSomething = true;  ///< the fixture gives this call something to find or do
};

void PrintTo(const EntryCase& entryCase, std::ostream* out)
{
    *out << entryCase.label;
}

// The pads of guideLane in another order, with none left in its old place: VERSE goes from first
// to last, CHORUS from second to first and "3" from last to second.
const std::vector<std::string> kPadOrder = {"CHORUS", "3", "VERSE"};
// The change at beat 8 makes the tempo matter: beat 12 comes after 8 beats at 120 BPM, 4 seconds,
// and 4 beats at 60 BPM, another 4, so at 8 seconds. Ignoring the change would give 6.
const std::vector<TempoMap::Point> kTempo = {{0, 120}, {8, 60}};

std::vector<EntryCase> entryCases()
{
    using Root = pugi::xml_node;
    // Both sides of a row must get the same arguments, or the comparison means nothing. Calls that
    // return a future are waited for with get(), so finished answers are compared. The two
    // rekeyGuideClips rows pin the flag: passed as false it must arrive as false, and left out it
    // must act as true.
    return {
        // Timing and stem folders.
        {"clickStemPeaks to lastClickSeconds", plain([](const World& w) { return TemplateSongBuilder::clickStemPeaks(w.env(), w.stems()).get(); }),
         plain([](const World& w) { return racks::lastClickSeconds(w.stems()); })},
        {"secondsUntilBeat to realTime", plain([](const World&) { return TemplateSongBuilder::secondsUntilBeat(kTempo, 12); }),
         plain([](const World&) { return racks::realTime(kTempo, 12); })},
        {"stemBaseNames to defaultNoShift", plain([](const World& w) { return TemplateSongBuilder::stemBaseNames(w.stems()); }),
         plain([](const World& w) { return racks::defaultNoShift(w.stems()); })},
        // Locators.
        {"ensureSongEnd to repairSongEnd", onRoot([](const World&, Root root) { return TemplateSongBuilder::ensureSongEnd(root); }),
         onRoot([](const World&, Root root) { return racks::repairSongEnd(root); })},
        // Click rack.
        {"classifyClickPad to clickPart", plain([](const World&) { return TemplateSongBuilder::classifyClickPad("ACCENT CLICK"); }),
         plain([](const World&) { return racks::clickPart("ACCENT CLICK"); })},
        {"clickPadRole to clickPart", plain([](const World&) { return TemplateSongBuilder::clickPadRole("CLICK 16"); }),
         plain([](const World&) { return racks::clickPart("CLICK 16"); })},
        {"clickRoleOfSampleName to templateClickSound",
         plain([](const World&) { return TemplateSongBuilder::clickRoleOfSampleName("Sixteenth Click"); }),
         plain([](const World&) { return racks::templateClickSound("Sixteenth Click"); })},
        {"fillClickRack to repointClickSamples by pad",
         onRoot([](const World& w, Root root) {
             // The click pack and the user library are both paths, so swapping them would still
             // compile. The two choices draw on one each, which makes a swap show in the set.
             return TemplateSongBuilder::fillClickRack(root, w.clickPack(), {{"ACCENT", "Classic"}, {"QUARTER", "my:wood"}}, w.userLibrary());
         }),
         onRoot([](const World& w, Root root) {
             return racks::repointClickSamples(root, w.clickPack(), {{"ACCENT", "Classic"}, {"QUARTER", "my:wood"}}, w.userLibrary());
         })},
        {"fillClickRackWithFamily to repointClickSamples by family",
         onRoot([](const World& w, Root root) { return TemplateSongBuilder::fillClickRackWithFamily(root, w.clickPack(), "Classic", w.userLibrary()); }),
         onRoot([](const World& w, Root root) { return racks::repointClickSamples(root, w.clickPack(), "Classic", w.userLibrary()); })},
        {"applyClickPitches to setClickPitch",
         onRoot([](const World&, Root root) { return TemplateSongBuilder::applyClickPitches(root, {{"ACCENT", 3}, {"EIGHTH", -60}}); }),
         onRoot([](const World&, Root root) { return racks::setClickPitch(root, {{"ACCENT", 3}, {"EIGHTH", -60}}); })},
        {"applyClickPadMutes to setClickPadMutes",
         onRoot([](const World&, Root root) { return TemplateSongBuilder::applyClickPadMutes(root, {{"QUARTER", true}}); }),
         onRoot([](const World&, Root root) { return racks::setClickPadMutes(root, {{"QUARTER", true}}); })},
        {"setClickVolume to normalizeClickPadGain", onRoot([](const World&, Root root) { return TemplateSongBuilder::setClickVolume(root, -6); }),
         onRoot([](const World&, Root root) { return racks::normalizeClickPadGain(root, -6); })},
        {"loadClickPads to clickPads", plain([](const World& w) { return TemplateSongBuilder::loadClickPads(w.setFile()); }),
         plain([](const World& w) { return racks::clickPads(w.setFile()); })},
        {"readClickPads to clickPads", plain([](const World& w) { return TemplateSongBuilder::readClickPads(w.setFile()); }),
         plain([](const World& w) { return racks::clickPads(w.setFile()); })},
        {"readClickFamily of a set to clickPadSamples", onRoot([](const World&, Root root) { return TemplateSongBuilder::readClickFamily(root); }),
         onRoot([](const World&, Root root) { return racks::clickPadSamples(root); })},
        {"readClickFamily of a file to clickPadSamples", plain([](const World& w) { return TemplateSongBuilder::readClickFamily(w.setFile()); }),
         plain([](const World& w) { return racks::clickPadSamples(w.setFile()); })},
        {"clickLaneKeys of a set to clickActiveNotes", onRoot([](const World&, Root root) { return TemplateSongBuilder::clickLaneKeys(root); }),
         onRoot([](const World&, Root root) { return racks::clickActiveNotes(root); })},
        {"clickLaneKeys of a file to clickActiveNotes", plain([](const World& w) { return TemplateSongBuilder::clickLaneKeys(w.setFile()); }),
         plain([](const World& w) { return racks::clickActiveNotes(w.setFile()); })},
        // Guide racks and lanes.
        {"fillGuideRack to populateGuideRackFromFamily",
         onDocument([](const World& w, ALSDocument& document) {
             // This call takes the document itself and not its root, hence onDocument here.
             return TemplateSongBuilder::fillGuideRack(document, w.pack(), "Voice B", std::nullopt, w.userLibrary());
         }),
         onDocument([](const World& w, ALSDocument& document) {
             return racks::populateGuideRackFromFamily(document, w.pack(), "Voice B", std::nullopt, w.userLibrary());
         })},
        {"setGuideVolumes to normalizeGuidePadGain", onRoot([](const World&, Root root) { return TemplateSongBuilder::setGuideVolumes(root, -3); }),
         onRoot([](const World&, Root root) { return racks::normalizeGuidePadGain(root, -3); })},
        {"linkGuideSamples to healGuidePads",
         onRoot([](const World& w, Root root) { return TemplateSongBuilder::linkGuideSamples(root, "Voice", w.userLibrary()); }),
         onRoot([](const World& w, Root root) { return racks::healGuidePads(root, "Voice", w.userLibrary()); })},
        {"relinkRackSamples to repointGuideSamples",
         onRoot([](const World& w, Root root) { return TemplateSongBuilder::relinkRackSamples(root, w.pack(), "Voice B"); }),
         onRoot([](const World& w, Root root) { return racks::repointGuideSamples(root, w.pack(), "Voice B"); })},
        {"rekeyGuideClips keeping clip keys to applyGuidePadOrder",
         onRoot([](const World&, Root root) { return TemplateSongBuilder::rekeyGuideClips(root, kPadOrder, false); }),
         onRoot([](const World&, Root root) { return racks::applyGuidePadOrder(root, kPadOrder, false); })},
        {"rekeyGuideClips of a build to applyGuidePadOrder rewriting clips",
         onRoot([](const World&, Root root) { return TemplateSongBuilder::rekeyGuideClips(root, kPadOrder); }),
         onRoot([](const World&, Root root) { return racks::applyGuidePadOrder(root, kPadOrder, true); })},
        {"templateGuidePadNames to canonicalGuidePadOrder", plain([](const World&) { return TemplateSongBuilder::templateGuidePadNames(); }),
         plain([](const World&) { return racks::canonicalGuidePadOrder(); }), false},
        {"guideRackPads of a set to guidePads", onRoot([](const World&, Root root) { return TemplateSongBuilder::guideRackPads(root); }),
         onRoot([](const World&, Root root) { return racks::guidePads(root); })},
        {"guideRackPads of a file to guidePads", plain([](const World& w) { return TemplateSongBuilder::guideRackPads(w.setFile()); }),
         plain([](const World& w) { return racks::guidePads(w.setFile()); })},
        {"renameSections to revoice",
         onRoot([](const World& w, Root root) { return TemplateSongBuilder::renameSections(root, {"Voice"}, "Voice B", w.pack()); }),
         onRoot([](const World& w, Root root) { return racks::revoice(root, {"Voice"}, "Voice B", w.pack()); })},
        {"analyzeGuideStem to guideCues",
         plain([](const World& w) {
             // Static because the options keep only a pointer to the list, and the analysis may
             // run elsewhere; the list then outlasts it whatever the timing.
             static const std::vector<GuideCueMatcher::CueTemplate> noBuiltins;
             racks::GuideAnalysisOptions options;
             options.builtins = &noBuiltins;
             // The section lies at beat 8, where the tempo changes, so 4 seconds into the stem.
             // The tempo map and the sections have to reach the analysis together for the cue
             // times to agree.
             return TemplateSongBuilder::analyzeGuideStem(w.env(), w.stems() / "Guide.wav", kTempo, {{8_beat, "VERSE"}}, {}, options).get();
         }),
         plain([](const World& w) {
             // A list of its own, but as empty as the one on the entry side, so both analyses
             // start from equal options.
             static const std::vector<GuideCueMatcher::CueTemplate> noBuiltins;
             racks::GuideAnalysisOptions options;
             options.builtins = &noBuiltins;
             return racks::guideCues(w.stems() / "Guide.wav", kTempo, {{8_beat, "VERSE"}}, {}, options);
         })},
        // Set readers.
        {"readLyricLanes of a set to lyricLanes", onRoot([](const World&, Root root) { return TemplateSongBuilder::readLyricLanes(root); }),
         onRoot([](const World&, Root root) { return racks::lyricLanes(root); })},
        {"readLyricLanes of a file to lyricLanes", plain([](const World& w) { return TemplateSongBuilder::readLyricLanes(w.setFile()); }),
         plain([](const World& w) { return racks::lyricLanes(ALSDocument::load(w.setFile()).root()); })},
        {"referencedSampleURLs to missingSampleFiles",
         onRoot([](const World& w, Root root) { return TemplateSongBuilder::referencedSampleURLs(root, w.setFile().parent_path()); }),
         onRoot([](const World& w, Root root) { return racks::missingSampleFiles(root, w.setFile().parent_path()); })},
    };
}

class NamedEntryPoint : public ::testing::TestWithParam<EntryCase> {};

TEST_P(NamedEntryPoint, AnswersAndEditsAsTheCodeItHandsOverTo)
{
    const EntryCase& entryCase = GetParam();
    // One World for both sides: answers and sets can contain paths below its temporary folder, and
    // a second World would have another folder and so another text.
    const World world;
    const Outcome viaEntry = entryCase.entry(world);
    // Runs second, on files the entry side has already used. A call that changed files in the
    // World would therefore affect this outcome.
    const Outcome viaTarget = entryCase.target(world);

    EXPECT_EQ(viaEntry.answer, viaTarget.answer);
    EXPECT_EQ(viaEntry.set, viaTarget.set) << "the set differs after the call";
    // The texts tested below are how gtest prints zero, an empty container and an empty optional.
    // The describe overloads print nothing at all for an empty list, which is why an empty string
    // counts too.
    if (entryCase.answersSomething) {
        // An empty answer on an untouched set would let a call to the wrong code pass.
        const bool emptyAnswer = viaTarget.answer == "0" || viaTarget.answer == "{}" || viaTarget.answer == "(nullopt)" ||
                                 viaTarget.answer.empty();
        // Compared with a copy that was parsed and written out in the same way, because the text
        // the set was made from may be laid out differently. The first condition keeps plain
        // sides, whose set text is empty, from counting as changed.
        const bool setChanged = !viaTarget.set.empty() && viaTarget.set != world.document().xmlText();
        // Either sign is enough: a call that answers 0 passes if it edited the set, and a reader
        // that leaves the set alone passes if it found something.
        EXPECT_TRUE(!emptyAnswer || setChanged) << "the fixture gives this call nothing to do: " << viaTarget.answer;
    }
}

// Makes one test per row. Test names have to be unique within a suite, so a new row needs a label
// no other row has.
INSTANTIATE_TEST_SUITE_P(TemplateSongBuilder, NamedEntryPoint, ::testing::ValuesIn(entryCases()), test::LabelName{});

}  // namespace
}  // namespace selvy::convert
