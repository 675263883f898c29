/*
 * Checks the click clip builder from the notes of a single bar up to finished clips inside a whole
 * set. The first tests take the pieces alone: which pad sounds on which step, and how notes are
 * grouped into key tracks. The later ones build complete clips and read them back by element path.
 * A built clip is the root element of a holder document, and the nodes taken from it are only
 * handles into it, so the holder has to stay alive while they are in use. The last test also needs
 * a corpus set and a Python checker, and is skipped without them.
 */
#include "liveset/ALSDocument.h"
#include "liveset/BuildError.h"
#include "liveset/MidiClipContent.h"
#include "liveset/XMLElement.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace selvy {

using namespace liveset;

namespace {

// One meter with its muted pads, and the bar they should give. The label only names the case in a
// failure message. The muted names must be spelled exactly as clickPadName returns them.
struct ClickBarCase {
    const char* label;
    int64_t numerator;
    int64_t denominator;
    std::set<std::string> muted;
    // One letter per note in time order: A(ccent) Q(uarter) E(ighth) S(ixteenth); notes sit on
    // consecutive quarter steps unless `times` says otherwise.
    std::string pads;
    // Beats in quarter notes from the start of the bar. They are compared exactly, which holds
    // because multiples of 0.25 have no rounding error in a double.
    std::vector<double> times;
};

// Shortens a bar to one letter per note. This works because the four pad names begin with
// different letters, and because a note outside the click range still gets a name, so front() has
// a character to return.
std::string padLetters(const std::vector<ClipNote>& notes)
{
    std::string letters;
    for (const ClipNote& n : notes) letters += clickPadName(n.note).front();
    return letters;
}

std::vector<double> noteTimes(const std::vector<ClipNote>& notes)
{
    std::vector<double> times;
    for (const ClipNote& n : notes) times.push_back(n.time);
    return times;
}

// Multiplies the index by 0.25 for each step: a count of 4 gives 0, 0.25, 0.5 and 0.75. A count of
// 0 gives an empty list.
std::vector<double> quarterSteps(size_t count)
{
    std::vector<double> times;
    for (size_t i = 0; i < count; ++i) times.push_back(0.25 * static_cast<double>(i));
    return times;
}

// Returns a marker for a missing element, so that it can be told from an element whose value is
// empty, and a failed comparison prints something readable.
std::string valueOrAbsent(pugi::xml_node clip, std::string_view path)
{
    return XMLElement::valueAtPath(clip, path).value_or("<absent>");
}

}  // namespace

TEST(MidiClipContent, ClickBarsFollowTheMetersPulseAndMutedPads)
{
    // A bar has numerator * 4 / denominator beats with four steps to the beat. So 6/8 is 3 beats
    // and 12 steps, 7/8 is 3.5 beats and 14 steps, and 6/16 is 1.5 beats and 6 steps. In 3/8 the
    // bar is 1.5 beats long, so the first dotted quarter pulse would fall on its end and no Q
    // appears.
    const std::vector<ClickBarCase> cases = {
        {"4/4", 4, 4, {}, "ASESQSESQSESQSES", quarterSteps(16)},
        // Compound: the pulse is a dotted quarter, so only 1.5 is a QUARTER.
        {"6/8", 6, 8, {}, "ASESESQSESES", quarterSteps(12)},
        {"7/8 counts in quarters", 7, 8, {}, "ASESQSESQSESQS", quarterSteps(14)},
        {"6/16 counts in quarters", 6, 16, {}, "ASESQS", quarterSteps(6)},
        {"3/8 ends before its pulse", 3, 8, {}, "ASESES", quarterSteps(6)},
        {"12/8", 12, 8, {}, "ASESESQSESESQSESESQSESES", quarterSteps(24)},
        {"denominator 1 counts as 1", 1, 1, {}, "ASESQSESQSESQSES", quarterSteps(16)},
        {"denominator 0 counts as 1", 1, 0, {}, "ASESQSESQSESQSES", quarterSteps(16)},
        {"numerator 0 has no notes", 0, 4, {}, "", {}},
        {"negative numerator has no notes", -3, 4, {}, "", {}},
        {"only pulses left", 4, 4, {"SIXTEENTH", "EIGHTH"}, "AQQQ", {0, 1, 2, 3}},
        {"muted accent leaves the downbeat empty", 2, 4, {"ACCENT"}, "SESQSES", {0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75}},
        {"names are matched exactly", 2, 4, {"accent", "Eighth"}, "ASESQSES", quarterSteps(8)},
    };
    for (const ClickBarCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<ClipNote> notes = clickNotesForBar(c.numerator, c.denominator, c.muted);
        // Letters and times are checked separately, so a muted pad has to take its time away with
        // it and must not pull the later notes forward. With the accent muted in 2/4 the first
        // note left is the sixteenth at 0.25.
        EXPECT_EQ(padLetters(notes), c.pads);
        EXPECT_EQ(noteTimes(notes), c.times);
    }
}

TEST(MidiClipContent, PadNamesBelongToTheClickNotesAndEveryOtherNoteIsTheSixteenth)
{
    // The click notes are 36 to 39. The neighbours 35 and 40 and the ends of the MIDI range, 0 and
    // 127, try the fallback on both sides.
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {36, "ACCENT"},    {37, "QUARTER"},   {38, "EIGHTH"},   {39, "SIXTEENTH"},
        {40, "SIXTEENTH"}, {35, "SIXTEENTH"}, {0, "SIXTEENTH"}, {127, "SIXTEENTH"}};
    for (const auto& [note, name] : cases) EXPECT_EQ(clickPadName(note), name) << note;
    // The list follows the note numbers, lowest first, and is not alphabetical.
    EXPECT_EQ(clickPadNames(), (std::vector<std::string>{"ACCENT", "QUARTER", "EIGHTH", "SIXTEENTH"}));
}

TEST(MidiClipContent, KeyTracksGroupNotesAscendingAndNumberEventsAcrossTracks)
{
    // The input is mixed in both key and time. Notes are grouped by key, sorted by time within
    // each key, and only then numbered, so key 36 takes NoteId 1 and 2 and key 37 goes on with 3
    // and 4. A negative time is kept and sorts before 0.
    const KeyTracksText text = keyTracksXML({{37, 1}, {36, 0}, {37, 2}, {36, -0.5}});
    EXPECT_EQ(text.xml,
              "<KeyTracks>"
              "<KeyTrack Id=\"1\"><Notes>"
              "<MidiNoteEvent Time=\"-0.5\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"1\" />"
              "<MidiNoteEvent Time=\"0\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"2\" />"
              "</Notes><MidiKey Value=\"36\" /></KeyTrack>"
              "<KeyTrack Id=\"2\"><Notes>"
              "<MidiNoteEvent Time=\"1\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"3\" />"
              "<MidiNoteEvent Time=\"2\" Duration=\"0.25\" Velocity=\"100\" OffVelocity=\"64\" NoteId=\"4\" />"
              "</Notes><MidiKey Value=\"37\" /></KeyTrack>"
              "</KeyTracks>");
    // The next free number is one past the last one used: 5 after four notes, and 1 when there are
    // none.
    EXPECT_EQ(text.nextNoteId, 5);

    EXPECT_EQ(keyTracksXML({}), (KeyTracksText{"<KeyTracks></KeyTracks>", 1}));
}

TEST(MidiClipContent, RepeatedKeysFoldIntoOneKeyTrackInTimeOrder)
{
    // Builds a key track from a string with one digit per note, used both as its time and as its
    // NoteId. Times are therefore limited to 0 to 9.
    const auto keyTrack = [](int id, int key, const std::string& times) {
        std::string notes;
        for (char time : times)
            notes += "<MidiNoteEvent Time=\"" + std::string(1, time) + "\" Duration=\"0.25\" NoteId=\"" + std::string(1, time) + "\" />";
        return "<KeyTrack Id=\"" + std::to_string(id) + "\"><Notes>" + notes + "</Notes><MidiKey Value=\"" + std::to_string(key) +
               "\" /></KeyTrack>";
    };
    // The one-note-per-key-track form: key 39 three times, 38 twice, 36 once.
    const std::string clip = "<MidiClip><Notes><KeyTracks>" + keyTrack(1, 36, "0") + keyTrack(2, 39, "3") + keyTrack(3, 38, "2") +
                             keyTrack(4, 39, "1") + keyTrack(5, 38, "6") + keyTrack(6, 39, "5") + "</KeyTracks></Notes></MidiClip>";
    auto holder = parseFragment(clip, "clip");
    const pugi::xml_node element = holder->document_element();
    // The result counts the key tracks folded away: two of the three for key 39 and one of the two
    // for key 38.
    EXPECT_EQ(mergeRepeatedKeyTracks(element), 3);

    std::vector<std::pair<std::string, std::string>> tracks;  // key, note times
    for (pugi::xml_node track : XMLElement::descendantsNamed(element, "KeyTrack")) {
        std::string times;
        // Each time is a single digit, so the joined string still shows every note and its place.
        for (pugi::xml_node event : XMLElement::descendantsNamed(track, "MidiNoteEvent")) times += event.attribute("Time").value();
        tracks.emplace_back(*XMLElement::valueAtPath(track, "MidiKey"), times);
    }
    // A merged key track stays where its key first appeared, so the order is 36, 39, 38 and not
    // ascending. Only the notes inside are sorted: key 39 arrives as 3, 1, 5 and ends as 1, 3, 5.
    EXPECT_EQ(tracks, (std::vector<std::pair<std::string, std::string>>{{"36", "0"}, {"39", "135"}, {"38", "26"}}));
    EXPECT_EQ(mergeRepeatedKeyTracks(element), 0) << "a clip with one key track per key stays";

    // Re-keying a two-key clip to one note leaves one key track with every note.
    keyClipTo(element, 60);
    const auto keyed = XMLElement::descendantsNamed(element, "KeyTrack");
    // Stops the test here on a wrong count, since front() on an empty list is undefined.
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_EQ(XMLElement::valueAtPath(keyed.front(), "MidiKey"), "60");
    // One note from key 36, three from 39 and two from 38 are all still there under key 60.
    EXPECT_EQ(XMLElement::descendantsNamed(keyed.front(), "MidiNoteEvent").size(), 6u);
}

TEST(MidiClipContent, ClickLoopClipSpansItsRangeAndLoopsOneBar)
{
    // The arguments are numerator, denominator, color, muted pads, and the start and end in
    // arrangement beats. The clip covers 32 beats with a loop of 4, so its bar plays eight times.
    const auto holder = clickLoopClip(4, 4, 23, {}, 16, 48);
    const pugi::xml_node clip = holder->document_element();
    EXPECT_STREQ(clip.name(), "MidiClip");
    EXPECT_STREQ(clip.attribute("Id").value(), "0");
    // The start is written twice, as the Time attribute and as CurrentStart, and the two have to
    // agree.
    EXPECT_STREQ(clip.attribute("Time").value(), "16");
    EXPECT_EQ(valueOrAbsent(clip, "CurrentStart"), "16");
    EXPECT_EQ(valueOrAbsent(clip, "CurrentEnd"), "48");
    // The loop fields count beats inside the clip, so they hold the bar length of 4 wherever the
    // clip sits in the arrangement.
    EXPECT_EQ(valueOrAbsent(clip, "Loop/LoopEnd"), "4");
    EXPECT_EQ(valueOrAbsent(clip, "Loop/OutMarker"), "4");
    EXPECT_EQ(valueOrAbsent(clip, "Loop/HiddenLoopEnd"), "4");
    EXPECT_EQ(valueOrAbsent(clip, "ScrollerTimePreserver/RightTime"), "48");
    EXPECT_EQ(valueOrAbsent(clip, "Name"), "4/4 Acc");
    EXPECT_EQ(valueOrAbsent(clip, "Color"), "23");
    EXPECT_EQ(valueOrAbsent(clip, "TimeSignature/TimeSignatures/RemoteableTimeSignature/Numerator"), "4");
    EXPECT_EQ(valueOrAbsent(clip, "TimeSignature/TimeSignatures/RemoteableTimeSignature/Denominator"), "4");
    // Sixteen notes were numbered from 1, so the next free number is 17. The notes lie in four key
    // tracks, one for each pad that sounds.
    EXPECT_EQ(valueOrAbsent(clip, "Notes/NoteIdGenerator/NextId"), "17");
    EXPECT_EQ(XMLElement::descendantsNamed(clip, "KeyTrack").size(), 4u);
    EXPECT_EQ(XMLElement::descendantsNamed(clip, "MidiNoteEvent").size(), 16u);
}

TEST(MidiClipContent, CompoundClipLoopsItsBarLengthWithoutRounding)
{
    const auto holder = clickLoopClip(7, 8, 1, {"SIXTEENTH"}, 0.5, 7.5);
    const pugi::xml_node clip = holder->document_element();
    // 7 * 4 / 8 is 3.5 beats. A loop end rounded to whole beats would drift away from the meter
    // with every repeat.
    EXPECT_EQ(valueOrAbsent(clip, "Loop/LoopEnd"), "3.5");
    EXPECT_EQ(valueOrAbsent(clip, "Name"), "7/8 Acc");
    EXPECT_STREQ(clip.attribute("Time").value(), "0.5");
    EXPECT_EQ(valueOrAbsent(clip, "Notes/NoteIdGenerator/NextId"), "8");  // 14 steps, 7 sixteenths muted
}

TEST(MidiClipContent, ClipChildrenComeInTheOrderLiveWrites)
{
    const auto holder = clickLoopClip(3, 4, 0, {}, 0, 3);
    std::vector<std::string> names;
    for (pugi::xml_node child : XMLElement::childElements(holder->document_element())) names.emplace_back(child.name());
    const std::vector<std::string> expected = {
        "LomId", "LomIdView", "CurrentStart", "CurrentEnd", "Loop", "Name", "Annotation", "Color", "LaunchMode",
        "LaunchQuantisation", "TimeSignature", "Envelopes", "ScrollerTimePreserver", "TimeSelection", "Legato", "Ram",
        "GrooveSettings", "Disabled", "VelocityAmount", "FollowAction", "Grid", "FreezeStart", "FreezeEnd", "IsWarped",
        "TakeId", "IsInKey", "ScaleInformation", "Notes", "BankSelectCoarse",
        "BankSelectFine", "ProgramChange", "NoteEditorFoldInZoom", "NoteEditorFoldInScroll", "NoteEditorFoldOutZoom",
        "NoteEditorFoldOutScroll", "NoteEditorFoldScaleZoom", "NoteEditorFoldScaleScroll", "NoteSpellingPreference",
        "AccidentalSpellingPreference", "PreferFlatRootNote", "ExpressionGrid"};
    // The whole list is compared, so a missing, extra or misplaced child fails as well as a wrong
    // name.
    EXPECT_EQ(names, expected);

    std::vector<std::string> notes;
    for (pugi::xml_node child : XMLElement::childElements(XMLElement::firstChildNamed(holder->document_element(), "Notes")))
        notes.emplace_back(child.name());
    EXPECT_EQ(notes, (std::vector<std::string>{"KeyTracks", "PerNoteEventStore", "NoteProbabilityGroups",
                                               "ProbabilityGroupIdGenerator", "NoteIdGenerator"}));
}

TEST(MidiClipContent, ClipTextIsIndentedOneElementPerLine)
{
    MidiClipFields fields;
    fields.end = 4;
    fields.loopLength = 4;
    fields.name = "COUNT-IN";
    const std::string text = midiClipText(fields);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with check.
    EXPECT_EQ(text.rfind("<MidiClip Id=\"0\" Time=\"0\">\n    <LomId Value=\"0\" />\n", 0), 0u);
    // The line break and the leading spaces belong to the search text, so these checks fix the
    // depth too: four spaces for a child of the clip and eight for the level below.
    EXPECT_NE(text.find("\n    <Loop>\n        <LoopStart Value=\"0\" />\n"), std::string::npos);
    EXPECT_NE(text.find("\n    <Notes>\n        <KeyTracks />\n        <PerNoteEventStore>\n"), std::string::npos);
    // Live writes no automation wrapper in a MIDI clip.
    EXPECT_EQ(text.find("AutomationEnvelopesListWrapper"), std::string::npos);
    // An empty annotation is still written as an element and is not left out.
    EXPECT_NE(text.find("\n    <Annotation Value=\"\" />\n"), std::string::npos);
    // The closing tag and its line feed make up 12 characters, so nothing may follow them.
    EXPECT_EQ(text.substr(text.size() - 12), "</MidiClip>\n");
}

TEST(MidiClipContent, NamesFromOutsideAreEscapedAndReadBackThroughASetWrite)
{
    test::TempDir dir;
    MidiClipFields fields;
    fields.end = 8;
    fields.loopLength = 8;
    // The space after \x1f ends the hex escape. Without it the e of "end" would be read as one
    // more hex digit.
    fields.name = "Rock & <Roll> \"Live\"\t'1'\nnext\r\x01\x1f end \xff";
    const auto holder = loopingMidiClip(fields);
    // Tab, line feed and carriage return survive; controls XML cannot hold are dropped;
    // a stray byte becomes the replacement character.
    const std::string expected = "Rock & <Roll> \"Live\"\t'1'\nnext\r end \xEF\xBF\xBD";
    // The name is checked once in the freshly built clip and again after a write and a load. XML
    // turns a raw tab or line break in an attribute into a space, so these characters survive only
    // as character references, and both passes have to keep them.
    EXPECT_EQ(valueOrAbsent(holder->document_element(), "Name"), expected);

    auto doc = ALSDocument::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Events /></LiveSet></Ableton>", "set");
    // append_copy makes a deep copy inside the set's own document, so the set does not depend on
    // the holder afterwards.
    XMLElement::firstChildNamed(doc.liveSet(), "Events").append_copy(holder->document_element());
    doc.write(dir / "set.als");
    const ALSDocument reread = ALSDocument::load(dir / "set.als");
    EXPECT_EQ(valueOrAbsent(reread.liveSet(), "Events/MidiClip/Name"), expected);
}

TEST(MidiClipContent, ClipTextThatIsNotOneClipThrowsBadClipXML)
{
    // Key tracks are put into the clip as markup, unlike the name, which is escaped. Malformed
    // text here therefore breaks the clip around it: the first entry is never closed and the
    // second closes an element that was not opened.
    const std::vector<std::string> badKeyTracks = {
        "<KeyTracks>",
        "<KeyTracks></KeyTrack>",
        // Closes the clip early and opens another: well-formed pieces, but not one clip.
        "</Notes></MidiClip><MidiClip><Notes>",
    };
    for (const std::string& keyTracks : badKeyTracks) {
        SCOPED_TRACE(keyTracks);
        MidiClipFields fields;
        fields.keyTracks = keyTracks;
        try {
            loopingMidiClip(fields);
            // ADD_FAILURE records the failure and carries on, so the remaining cases still run.
            // FAIL would leave the test at once.
            ADD_FAILURE() << "no error";
        } catch (const BuildError& e) {
            EXPECT_EQ(e.kind(), BuildError::Kind::badClipXML);
            EXPECT_STREQ(e.what(), "Failed to build clip XML.");
        }
    }
}

TEST(MidiClipContent, ClickLoopInALive12SetHasOnlyElementsLiveWrites)
{
    SKIP_WITHOUT_CORPUS();
    if (test::toolsDir().empty()) GTEST_SKIP() << "livecheck absent";
    test::TempDir dir;
    ALSDocument doc = ALSDocument::load(test::corpusDir() / "als" / "live12-default.als");
    const pugi::xml_node track = XMLElement::firstChildNamed(XMLElement::firstChildNamed(doc.liveSet(), "Tracks"), "MidiTrack");
    pugi::xml_node events = XMLElement::arrangerEvents(track);
    // Appending to a null pugixml node does nothing and reports no error, so without this stop the
    // checker could look at a set that has none of the new clips.
    ASSERT_TRUE(events);
    // A 6/8 bar is 3 beats, so this clip loops four times up to beat 12, where the 4/4 clip begins
    // and loops four times up to 28. The two touch without overlapping.
    events.append_copy(clickLoopClip(6, 8, 5, {"SIXTEENTH"}, 0, 12)->document_element());
    events.append_copy(clickLoopClip(4, 4, 5, {}, 12, 28)->document_element());
    // The corpus set's only MIDI clip is its groove's; putting ours in its place lets the
    // checker compare every child of our clip with a clip Live wrote.
    pugi::xml_node grooveClip = XMLElement::elementAtPath(doc.liveSet(), "GroovePool/Grooves/Groove/Clip/Value");
    // remove_child returns false when there was no clip to remove, so this also confirms that the
    // corpus set has the expected shape.
    ASSERT_TRUE(grooveClip.remove_child("MidiClip"));
    grooveClip.append_copy(clickLoopClip(4, 4, 5, {}, 0, 4)->document_element());
    doc.write(dir / "click.als");

    const auto result = test::run("python3 " + test::shellQuote((test::toolsDir() / "livecheck.py").string()) + " check " +
                                  test::shellQuote((test::toolsDir() / "models" / "live12-sets.json").string()) + " " +
                                  test::shellQuote((dir / "click.als").string()) + " -v");
    // The checker prints its JSON report first and then a summary that starts with this word.
    // Searching from the end keeps the same word inside the report from cutting the JSON short.
    const size_t lastLine = result.out.rfind("conformance:");
    ASSERT_NE(lastLine, std::string::npos) << result.out << result.err;
    const nlohmann::json report = nlohmann::json::parse(result.out.substr(0, lastLine));
    // An empty list means that the checker met no element or attribute it files as unknown.
    EXPECT_EQ(report["examples"]["unknown"], nlohmann::json::array());
    EXPECT_EQ(report["missing"], 0);
    EXPECT_EQ(report["idfaults"], 0);
}

}  // namespace selvy
