/*
 * Renders arrangements of the shared fixture song into Live sets and reads the written XML back to
 * see that lanes, locators, fades and automation lie where they should. Most checks flatten a
 * track into plain clips or pairs and compare them with the plan or with beats worked out by hand.
 * The remaining tests drive the same work through the command line and judge exit codes, messages
 * and JSON. The song is built once and shared, so tests that save to it or aim a direct render at
 * its own set work on a copy.
 */
#include "arrange/ArrangeFixture.h"
#include "arrange/NamedArrangements.h"
#include "arrange/Planner.h"
#include "arrange/Renderer.h"
#include "arrange/SongReaders.h"

#include "TestPaths.h"
#include "liveset/ALSDocument.h"
#include "liveset/ALSMergerElements.h"
#include "liveset/XMLElement.h"
#include "support/CliRun.h"
#include "support/LiveAccepts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace selvy::arrange {
namespace {

namespace fs = std::filesystem;

// A clip's span in beats and its name, with the node kept for reading fades. The node is only a
// handle into the loaded document, so the ALSDocument has to outlive the clips taken from it.
struct LaneClip {
    double start = 0;
    double end = 0;
    std::string name;
    pugi::xml_node element;
};

// Answers the first track in document order whose effective name begins with the prefix, or an
// empty node. Case matters: "TIME SIG" finds the control lane and passes over the stem "Time Sig".
pugi::xml_node trackStartingWith(pugi::xml_node root, std::string_view prefix)
{
    for (pugi::xml_node track : XMLElement::childElements(root.child("LiveSet").child("Tracks")))
        if (ALSMerger::effectiveName(track).value_or("").starts_with(prefix)) return track;
    return {};
}

// Keeps the order of the document and does not sort, so the checks on neighbouring pieces also
// test the order in which the render wrote them.
std::vector<LaneClip> laneClips(pugi::xml_node track)
{
    std::vector<LaneClip> clips;
    for (pugi::xml_node clip : XMLElement::childElements(XMLElement::arrangerEvents(track))) {
        const std::string_view tag = clip.name();
        // Takes audio and MIDI clips alike by the end of their tag and skips other elements among
        // the events.
        if (!tag.ends_with("Clip")) continue;
        clips.push_back({clip.child("CurrentStart").attribute("Value").as_double(), clip.child("CurrentEnd").attribute("Value").as_double(),
                         clip.child("Name").attribute("Value").value(), clip});
    }
    return clips;
}

struct Locator {
    double time = 0;
    std::string name;
};

std::vector<Locator> locatorsOf(pugi::xml_node root)
{
    std::vector<Locator> locators;
    // Live nests the list in an element of the same name, hence Locators twice in the path.
    for (pugi::xml_node locator : XMLElement::childrenNamed(root.child("LiveSet").child("Locators").child("Locators"), "Locator"))
        locators.push_back({locator.child("Time").attribute("Value").as_double(), locator.child("Name").attribute("Value").value()});
    return locators;
}

// Beats read back from text may be off by rounding; a thousandth of a beat is far below any
// distance between the sections here.
bool near(double a, double b) { return std::abs(a - b) < 0.001; }

using test::expectLiveAccepts;

/// B, A, two bars of 6/8 click with a count-in, D.
std::vector<liveset::ArrangedSection> reordered()
{
    // The first argument of make is the index in the song map: 1 is VERSE, 0 INTRO and 3 BRIDGE.
    // Index 2, CHORUS, is left out on purpose, which the AbleSet variant needs for its skip.
    liveset::ArrangedSection loop = liveset::ArrangedSection::clickLoop(2);
    loop.clickLoopNumerator = 6;
    loop.clickLoopDenominator = 8;
    loop.clickLoopCountIn = true;
    return {liveset::ArrangedSection::make(1, 0, 0, false, "", 0), liveset::ArrangedSection::make(0, 0, 0, false, "", 0), loop,
            liveset::ArrangedSection::make(3, 0, 0, false, "", 0)};
}

// GoogleTest makes a new fixture object for each test, so every test writes into a folder of its
// own, while the song is a reference to the one built for the whole run.
class ArrangeRender : public ::testing::Test {
protected:
    const test::ArrangeSong& song = test::arrangeSong();
    test::TempDir dir;

    // Plans and writes in one step and hands the plan back, so a test can compare the file with
    // the very plan it was written from.
    Plan render(const std::vector<liveset::ArrangedSection>& sections, bool viaAbleSet, const fs::path& out) const
    {
        const Plan plan = makePlan(song.set, "Reordered", sections, viaAbleSet, *song.environment);
        writeRendered(song.set, out, plan);
        return plan;
    }
};

TEST_F(ArrangeRender, AReorderedSongWithAClickLoopLandsWhereThePlanSays)
{
    const fs::path out = dir.path() / "Reordered.als";
    const Plan plan = render(reordered(), false, out);
    const ALSDocument rendered = ALSDocument::load(out);
    const pugi::xml_node root = rendered.root();

    // The sections lane and the locators name every placed section where it starts.
    const std::vector<LaneClip> sections = laneClips(trackStartingWith(root, "SECTIONS +CC"));
    const std::vector<Locator> locators = locatorsOf(root);
    // Walks the plan and looks for each section in the set, so the count-in and the loop are
    // checked like the sections of the song. Extra clips or locators would pass here; the test
    // with beats worked by hand compares the full lists.
    for (const PlacedSection& placed : plan.placed) {
        EXPECT_TRUE(std::any_of(sections.begin(), sections.end(),
                                [&](const LaneClip& c) { return near(c.start, placed.beat) && c.name == placed.ableSetName(); }))
            << "section clip " << placed.ableSetName() << " at " << placed.beat;
        EXPECT_TRUE(std::any_of(locators.begin(), locators.end(), [&](const Locator& l) { return near(l.time, placed.beat); }))
            << "locator at " << placed.beat;
    }
    ASSERT_FALSE(locators.empty());
    // The end moves with the content: from 56, dropping CHORUS takes 8 beats away and the count-in
    // and loop add 9, which makes 57.
    EXPECT_TRUE(std::any_of(locators.begin(), locators.end(), [&](const Locator& l) { return l.name == "SONG END" && near(l.time, plan.outputEnd); }));

    // Every stem piece sits inside the output and in order; B followed by A meets at a crossfade.
    const std::vector<LaneClip> drums = laneClips(trackStartingWith(root, "Drums"));
    ASSERT_FALSE(drums.empty());
    for (size_t i = 0; i < drums.size(); ++i) {
        EXPECT_GE(drums[i].start, -0.000001);
        EXPECT_LE(drums[i].end, plan.outputEnd + 0.000001);
        // The first piece has no predecessor, and with i = 0 the index i - 1 would wrap around.
        if (i) {
            EXPECT_LE(drums[i - 1].end, drums[i].start + 0.000001) << "pieces overlap at " << drums[i].start;
        }
    }
    // Asks only whether some piece is crossfaded in; which pieces carry which fade is pinned down
    // in the test with beats worked by hand.
    const bool crossfaded = std::any_of(drums.begin(), drums.end(), [](const LaneClip& c) {
        return std::string_view(c.element.child("Fades").child("CrossfadeInState").attribute("Value").value()) == "1";
    });
    EXPECT_TRUE(crossfaded) << "the seam between B and A is crossfaded";
    const bool fadedOut = std::any_of(drums.begin(), drums.end(), [](const LaneClip& c) {
        return std::string_view(c.element.child("Fades").child("IsDefaultFadeOut").attribute("Value").value()) == "false";
    });
    EXPECT_TRUE(fadedOut);

    // The click loop: the click lane plays 6/8 over its bars; the meter automation turns 6/8 there.
    const auto loop = std::find_if(plan.placed.begin(), plan.placed.end(), [](const PlacedSection& p) { return p.mapIndex < 0 && !p.countBar; });
    ASSERT_NE(loop, plan.placed.end());
    const std::vector<LaneClip> timeSig = laneClips(trackStartingWith(root, "TIME SIG"));
    EXPECT_TRUE(std::any_of(timeSig.begin(), timeSig.end(), [&](const LaneClip& c) { return c.name == "6/8"; }))
        << "the TIME SIG lane names the loop's meter";

    // The song title still spans the output.
    const std::vector<LaneClip> title = laneClips(trackStartingWith(root, "SONG TITLE"));
    // The title lane is optional here: where the set has none, the check is left out rather than
    // failed.
    if (!title.empty()) {
        EXPECT_TRUE(near(title.back().end, plan.outputEnd));
    }

    // The song's stems are named like its lanes ("Click", "Tempo", "Time Sig", ...): the loop's
    // click clip goes to the MIDI lane, and no audio track holds a MIDI clip, which Live refuses.
    const pugi::xml_node tracks = root.child("LiveSet").child("Tracks");
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "AudioTrack"))
        EXPECT_TRUE(XMLElement::descendantsNamed(XMLElement::arrangerEvents(track), "MidiClip").empty())
            << "MIDI clip in the audio track " << ALSMerger::effectiveName(track).value_or("");
    pugi::xml_node clickLane;
    // Compares the whole name among MIDI tracks only, because the song also has an audio track
    // "Click" whose name differs just in its case.
    for (pugi::xml_node track : XMLElement::childrenNamed(tracks, "MidiTrack"))
        if (ALSMerger::effectiveName(track) == "CLICK") clickLane = track;
    const std::vector<LaneClip> click = laneClips(clickLane);
    // The clip may begin before the loop, since it covers the count-in too, so the test asks for a
    // clip that spans the loop's first beat rather than one starting there.
    EXPECT_TRUE(std::any_of(click.begin(), click.end(),
                            [&](const LaneClip& c) { return c.name == "6/8 Acc" && c.start < loop->beat + 0.001 && c.end > loop->beat + 0.001; }))
        << "the CLICK lane plays the loop's 6/8 bars";
    expectLiveAccepts(out);
}

/// The locators after the title at beat 0, as (time, name).
std::vector<std::pair<double, std::string>> sectionLocators(pugi::xml_node root)
{
    // The title's locator at beat 0 is dropped so that the expected lists hold only what the
    // arrangement places, SONG END included.
    std::vector<std::pair<double, std::string>> found;
    for (const Locator& locator : locatorsOf(root))
        if (locator.time > 0.001) found.emplace_back(locator.time, locator.name);
    return found;
}

// LaneClip has no equality of its own; pairs can be compared as whole lists, and GoogleTest prints
// both lists when they differ.
std::vector<std::pair<double, std::string>> startsAndNames(const std::vector<LaneClip>& clips)
{
    std::vector<std::pair<double, std::string>> found;
    for (const LaneClip& clip : clips) found.emplace_back(clip.start, clip.name);
    return found;
}

std::vector<std::pair<double, double>> spans(const std::vector<LaneClip>& clips)
{
    std::vector<std::pair<double, double>> found;
    for (const LaneClip& clip : clips) found.emplace_back(clip.start, clip.end);
    return found;
}

// A missing fade element reads as an empty string in pugixml, so a clip without fades fails the
// comparison instead of crashing the test.
std::string fadeValue(const LaneClip& clip, const char* name)
{
    return clip.element.child("Fades").child(name).attribute("Value").value();
}

/// The (time, value) events of the main track's automation of `parameter`, the initial event
/// left out.
std::vector<std::pair<double, std::string>> mainAutomation(pugi::xml_node root, const char* parameter)
{
    // Envelopes do not name their parameter. The mixer's parameter holds an automation target Id,
    // and the envelope that belongs to it points at the same Id, so the Id is read first and then
    // matched.
    const pugi::xml_node mixer = root.child("LiveSet").child("MainTrack").child("DeviceChain").child("Mixer");
    const std::string target = mixer.child(parameter).child("AutomationTarget").attribute("Id").value();
    std::vector<std::pair<double, std::string>> events;
    for (pugi::xml_node envelope : XMLElement::descendantsNamed(root.child("LiveSet").child("MainTrack").child("AutomationEnvelopes"), "AutomationEnvelope")) {
        if (target != envelope.child("EnvelopeTarget").child("PointeeId").attribute("Value").value()) continue;
        for (pugi::xml_node event : XMLElement::childElements(envelope.child("Automation").child("Events"))) {
            const double time = event.attribute("Time").as_double();
            // The initial event lies far before beat 0 and would otherwise head every list.
            if (time > -1) events.emplace_back(time, event.attribute("Value").value());
        }
    }
    return events;
}

// B (VERSE), A (INTRO), two bars of 6/8 click with a one-bar count-in, D (BRIDGE), worked by
// hand over the fixture (sections at 4, 20, 36 and 44; BRIDGE in 3/4; SONG END at 56): the
// lead-in 0–4 stays, VERSE plays 4–20, INTRO 20–36, the count-in 36–39, the loop 39–45,
// BRIDGE 45–57, and the set ends at 57.
TEST_F(ArrangeRender, AReorderedRenderNamesItsLocatorsAndOpensInLive)
{
    const fs::path out = dir.path() / "Reordered.als";
    const Plan plan = render(reordered(), false, out);
    // The lead-in of 4, VERSE 16, INTRO 16, count-in 3, loop 6 and BRIDGE 12 add up to 57. The
    // beats expected below rest on this sum, so the test stops here if it is off.
    ASSERT_EQ(plan.outputEnd, 57);
    const ALSDocument rendered = ALSDocument::load(out);
    const pugi::xml_node root = rendered.root();

    using Named = std::vector<std::pair<double, std::string>>;
    // Locators of sections carry a "> " before the name and SONG END does not; the clips on the
    // sections lane, compared next, have the bare name.
    EXPECT_EQ(sectionLocators(root), (Named{{4, "> VERSE"}, {20, "> INTRO"}, {36, "> COUNT-IN"}, {39, "> LOOP"}, {45, "> BRIDGE"},
                                            {57, "SONG END"}}));
    const std::vector<LaneClip> sections = laneClips(trackStartingWith(root, "SECTIONS +CC"));
    EXPECT_EQ(startsAndNames(sections),
              (Named{{4, "VERSE"}, {20, "INTRO"}, {36, "COUNT-IN"}, {39, "LOOP"}, {45, "BRIDGE"}}));

    // The stem: the lead-in, VERSE and INTRO each crossfaded into the next a beat after the cut
    // (0.125 beat before, 1 after), the loop's bars silent, BRIDGE to the end.
    using Spans = std::vector<std::pair<double, double>>;
    const std::vector<LaneClip> drums = laneClips(trackStartingWith(root, "Drums"));
    // VERSE is placed at 4, but the lead-in plays on to 5 for the crossfade, and likewise VERSE
    // runs to 21. Between 36 and 45 there is no piece at all, since the stem has nothing to play
    // under the click.
    EXPECT_EQ(spans(drums), (Spans{{0, 5}, {5, 21}, {21, 36}, {45, 57}}));
    // Guards the indexing below: a wrong number of pieces has already failed the comparison above
    // and must not lead to reading past the end.
    if (drums.size() == 4) {
        EXPECT_EQ(fadeValue(drums[0], "IsDefaultFadeOut"), "false");
        EXPECT_EQ(fadeValue(drums[1], "CrossfadeInState"), "1");
        EXPECT_EQ(fadeValue(drums[1], "IsDefaultFadeOut"), "false");
        EXPECT_EQ(fadeValue(drums[2], "CrossfadeInState"), "1");
        // Around the click loop: out over 0.125 beat before the count-in, in over a beat after.
        EXPECT_EQ(fadeValue(drums[2], "IsDefaultFadeOut"), "false");
        EXPECT_EQ(fadeValue(drums[3], "IsDefaultFadeIn"), "false");
    }

    // The click plays the loop's meter over the count-in and the loop; the TIME SIG lane names it.
    const std::vector<LaneClip> click = laneClips(trackStartingWith(root, "CLICK"));
    // One clip covers the count-in and the loop: three 6/8 bars of 3 beats each, from 36 to 45.
    EXPECT_TRUE(std::any_of(click.begin(), click.end(), [](const LaneClip& c) { return near(c.start, 36) && near(c.end, 45) && c.name == "6/8 Acc"; }))
        << "a 6/8 click clip over 36-45";
    const std::vector<LaneClip> timeSig = laneClips(trackStartingWith(root, "TIME SIG"));
    EXPECT_TRUE(std::any_of(timeSig.begin(), timeSig.end(), [](const LaneClip& c) { return near(c.start, 36) && c.name == "6/8"; }));

    // The meter automation turns 6/8 at the count-in and 3/4 at BRIDGE; the tempo stays 120.
    const Named meters = mainAutomation(root, "TimeSignature");
    // Values are compared as the text in the file: 302 is the code for 6/8 and 200 the one for
    // 3/4, the same code the fixture's download uses from its BRIDGE on.
    EXPECT_TRUE(std::find(meters.begin(), meters.end(), std::pair<double, std::string>{36, "302"}) != meters.end()) << ::testing::PrintToString(meters);
    EXPECT_TRUE(std::find(meters.begin(), meters.end(), std::pair<double, std::string>{45, "200"}) != meters.end()) << ::testing::PrintToString(meters);
    for (const auto& [time, value] : mainAutomation(root, "Tempo")) EXPECT_EQ(value, "120") << "at " << time;

    expectLiveAccepts(out);
}

TEST_F(ArrangeRender, TheAbleSetVariantKeepsTheLeftOutSectionAsASkip)
{
    const fs::path out = dir.path() / "ViaAbleSet.als";
    // Same sections as before, with the second argument now asking for the AbleSet variant, so any
    // difference in the result comes from that flag.
    const Plan plan = render(reordered(), true, out);
    const ALSDocument rendered = ALSDocument::load(out);
    const std::vector<LaneClip> sections = laneClips(trackStartingWith(rendered.root(), "SECTIONS +CC"));
    EXPECT_TRUE(std::any_of(sections.begin(), sections.end(), [](const LaneClip& c) { return c.name.find("+SKIP") != std::string::npos; }));
    const std::vector<Locator> locators = locatorsOf(rendered.root());
    EXPECT_TRUE(std::any_of(locators.begin(), locators.end(), [&](const Locator& l) { return l.name == "SONG END" && near(l.time, plan.outputEnd); }));
    // By hand: VERSE 4–20, the left-out CHORUS kept as a skip 20–28, INTRO 28–44, the count-in
    // 44–47, the loop 47–53, BRIDGE 53–65.
    using Named = std::vector<std::pair<double, std::string>>;
    // The skipped CHORUS keeps its 8 beats and its place after VERSE, so everything from INTRO on
    // lies 8 beats later than in the plain render, and the end moves from 57 to 65.
    EXPECT_EQ(sectionLocators(rendered.root()), (Named{{4, "> VERSE"}, {20, "> CHORUS +SKIP"}, {28, "> INTRO"}, {44, "> COUNT-IN"},
                                                       {47, "> LOOP"}, {53, "> BRIDGE"}, {65, "SONG END"}}));
    EXPECT_EQ(startsAndNames(sections), (Named{{4, "VERSE"}, {20, "CHORUS +SKIP"}, {28, "INTRO"}, {44, "COUNT-IN"}, {47, "LOOP"}, {53, "BRIDGE"}}));
    expectLiveAccepts(out);
}

/// The element tree without sample paths and without white space, as text.
std::string treeWithoutSamplePaths(pugi::xml_node root)
{
    // Works on a copy, so the caller's document keeps its file references and line breaks.
    pugi::xml_document copy;
    pugi::xml_node top = copy.append_copy(root);
    // Sample paths may differ between two sets in different folders. The nodes are gathered first
    // and removed afterwards, so that the search never walks a tree that is changing.
    std::vector<pugi::xml_node> fileRefs = XMLElement::descendantsNamed(top, "FileRef");
    for (pugi::xml_node ref : fileRefs) ref.parent().remove_child(ref);
    // The indentation between elements is no part of the tree: a clip taken out of its lane and
    // put back leaves its old line break behind.
    std::vector<pugi::xml_node> blanks;
    // Walks the tree with a stack of its own instead of recursion. The order of the visits does
    // not matter, since the walk only collects nodes.
    std::vector<pugi::xml_node> pending{top};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            // Only text made up wholly of white space is collected; text with any other character
            // stays and takes part in the comparison.
            if (child.type() == pugi::node_element) pending.push_back(child);
            else if (child.type() == pugi::node_pcdata && std::string_view(child.value()).find_first_not_of(" \t\r\n") == std::string_view::npos)
                blanks.push_back(child);
        }
    }
    // Removal waits until the walk is over, because next_sibling on a node already removed would
    // read freed memory.
    for (pugi::xml_node blank : blanks) blank.parent().remove_child(blank);
    std::ostringstream out;
    // Raw format adds no indentation, so the text depends on the elements, attributes and
    // remaining text alone.
    copy.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    std::string text = out.str();
    return text;
}

// The identity: every value the render writes back unchanged keeps the text Live wrote.
TEST_F(ArrangeRender, TheDefaultArrangementRendersTheSongAgain)
{
    const fs::path out = dir.path() / "Default.als";
    const SongMapReading reading = readSongMap(song.set);
    const songcard::NamedArrangement arrangement = defaultArrangement(reading.map, "Default");
    const Plan plan = renderNamed(arrangement, song.set, out, *song.environment);
    // The default arrangement plays the whole map in its own order, and the plan has to recognise
    // this as the identity.
    EXPECT_TRUE(plan.isIdentity);
    ALSDocument source = ALSDocument::load(song.set);
    ALSDocument rendered = ALSDocument::load(out);
    // The render may raise the Id counter past every Id it holds; a higher counter is harmless.
    pugi::xml_attribute sourceCounter = source.liveSet().child("NextPointeeId").attribute("Value");
    pugi::xml_attribute renderedCounter = rendered.liveSet().child("NextPointeeId").attribute("Value");
    EXPECT_GE(renderedCounter.as_llong(), sourceCounter.as_llong());
    // With the counters checked above, both are set to the same value in memory so that they
    // cannot show up as a difference below.
    sourceCounter.set_value("0");
    renderedCounter.set_value("0");
    // Compared without gtest's string diff, which cannot cope with two whole sets.
    const std::string renderedText = treeWithoutSamplePaths(rendered.root());
    const std::string sourceText = treeWithoutSamplePaths(source.root());
    const auto [at, other] = std::mismatch(renderedText.begin(), renderedText.end(), sourceText.begin(), sourceText.end());
    const size_t offset = static_cast<size_t>(at - renderedText.begin());
    // mismatch stops at the end of the shorter text, so both iterators must reach their end;
    // otherwise a text that merely begins like the other would pass.
    EXPECT_TRUE(at == renderedText.end() && other == sourceText.end())
        << "the render differs at byte " << offset << ": " << renderedText.substr(offset > 200 ? offset - 200 : 0, 400) << "\n  source: "
        << sourceText.substr(offset > 200 ? offset - 200 : 0, 400);
    expectLiveAccepts(out);
}

TEST_F(ArrangeRender, AClickLoopBecomesASetOfItsOwn)
{
    const fs::path out = dir.path() / "Loop.als";
    // The third entry of the shared list is the click loop, with its 6/8 meter and count-in
    // already set.
    liveset::ArrangedSection loop = reordered()[2];
    loop.clickLoopKey = "  E  ";
    const Plan plan = renderSingleSection(song.set, out, loop, "Loop in E");
    // The blanks around the key are trimmed before it becomes the title key.
    EXPECT_EQ(plan.titleKey, std::optional<std::string>("E"));
    ASSERT_FALSE(plan.placed.empty());
    // The set holds nothing of the song around the loop: the plan begins with the count-in and
    // ends with the loop itself.
    EXPECT_EQ(plan.placed.back().name, "LOOP");
    EXPECT_EQ(plan.placed.front().name, "COUNT-IN");
    const ALSDocument rendered = ALSDocument::load(out);
    int grouped = 0;
    for (pugi::xml_node track : XMLElement::childElements(rendered.root().child("LiveSet").child("Tracks")))
        if (!XMLElement::isNamed(track, "GroupTrack") && !XMLElement::isNamed(track, "ReturnTrack") && trackGroupId(track) != "-1") {
            ++grouped;
            EXPECT_EQ(ALSMerger::effectiveName(track), std::optional<std::string>("Loop in E"));
        }
    EXPECT_EQ(grouped, 1) << "one placeholder stem";
    EXPECT_EQ(XMLElement::childrenNamed(rendered.root().child("LiveSet").child("Tracks"), "GroupTrack").size(), 1u);
    expectLiveAccepts(out);
}

TEST_F(ArrangeRender, ARenderNeverWritesOverTheSongsOwnSet)
{
    // Uses a copy because source and target are the same file here, and the shared set must stay
    // as built for the other tests.
    const fs::path copy = song.copyTo(dir.path() / "copy");
    const std::string before = test::readBytes(copy);
    const Plan plan = makePlan(copy, "Reordered", reordered(), false, *song.environment);
    EXPECT_THROW(writeRendered(copy, copy, plan), RenderTargetError);
    // The exception alone would not show that the file was left untouched, so its bytes are
    // compared as well.
    EXPECT_EQ(test::readBytes(copy), before);
}

TEST_F(ArrangeRender, TheCommandLinePlansAndRenders)
{
    const std::string library = "--user-library " + test::q(song.environment->userLibrary);
    const test::RunResult plan =
        test::kestrova("arrange plan " + test::q(song.set) + " --sections 'VERSE,INTRO,loop:2x6/8:count-in,BRIDGE' " + library);
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    const nlohmann::json json = nlohmann::json::parse(plan.out);
    // Four entries on the command line become five placed sections, as the count-in is placed on
    // its own before the loop: VERSE, INTRO, COUNT-IN, LOOP, BRIDGE.
    ASSERT_EQ(json["placed"].size(), 5u) << plan.out;
    EXPECT_EQ(json["placed"][0]["name"], "VERSE");
    EXPECT_EQ(json["placed"][2]["name"], "COUNT-IN");

    const fs::path out = dir.path() / "Cli.als";
    const test::RunResult render = test::kestrova("arrange render " + test::q(song.set) + " --sections 'VERSE,INTRO,BRIDGE' --out " + test::q(out) + " " + library);
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_TRUE(fs::exists(out));

    // Live plays meters over 1, 2, 4, 8 or 16 only; a loop over 32 would write a set Live mis-reads.
    for (const std::string meter : {"4/32", "4/64", "0/4", "100/4"}) {
        const test::RunResult refused = test::kestrova("arrange plan " + test::q(song.set) + " --sections 'VERSE,loop:2x" + meter + "' " + library);
        EXPECT_EQ(refused.exitCode, 2) << meter;
        EXPECT_NE(refused.err.find("is no click loop"), std::string::npos) << meter << ": " << refused.err;
    }

    const test::RunResult unknown = test::kestrova("arrange plan " + test::q(song.set) + " --sections 'VERSE,Z' " + library);
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("\"Z\" is no section of"), std::string::npos) << unknown.err;

    const test::RunResult over = test::kestrova("arrange render " + test::q(song.set) + " --sections VERSE --out " + test::q(song.set) + " " + library);
    // Exit code 1, not 2: the arguments can be read, but the render itself is refused because its
    // output is the source set.
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_NE(over.err.find("choose another output file"), std::string::npos) << over.err;
}

TEST_F(ArrangeRender, TheCommandLineSavesListsReplacesRendersAndDeletesNamedArrangements)
{
    const fs::path copy = song.copyTo(dir.path() / "named");
    const std::string library = " --user-library " + test::q(song.environment->userLibrary);
    // Runs the command anew on each call, so the tests see what was really stored and not a state
    // kept in memory.
    const auto list = [&] {
        const test::RunResult listed = test::kestrova("arrange list " + test::q(copy) + library);
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        return nlohmann::json::parse(listed.out);
    };
    // Saving and deleting arrangements write to the same card that holds the map; the last check
    // compares with this value.
    const nlohmann::json mapBefore = list()["map"];

    const test::RunResult saved = test::kestrova("arrange save " + test::q(copy) + " ' Short ' --sections 'CHORUS,VERSE,loop:2@100' --via-ableset" + library);
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    nlohmann::json listed = list();
    ASSERT_EQ(listed["arrangements"].size(), 1u) << listed.dump();
    EXPECT_EQ(listed["arrangements"][0]["name"], "Short") << "saved under the trimmed name";
    // A click loop counts as one section, whatever its number of bars.
    EXPECT_EQ(listed["arrangements"][0]["sections"], 3);
    EXPECT_EQ(listed["arrangements"][0]["viaAbleSet"], true);

    const test::RunResult replaced = test::kestrova("arrange save " + test::q(copy) + " Short --sections 'INTRO,CHORUS,CHORUS,BRIDGE'" + library);
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    listed = list();
    // The name saved first had blanks around it, so this also shows that names are matched after
    // trimming.
    ASSERT_EQ(listed["arrangements"].size(), 1u) << "the same name replaces its entry";
    EXPECT_EQ(listed["arrangements"][0]["sections"], 4);
    // Replacing takes over the whole entry: saved without --via-ableset, the flag falls back to
    // false instead of keeping its earlier value.
    EXPECT_EQ(listed["arrangements"][0]["viaAbleSet"], false);

    const fs::path out = dir.path() / "Short.als";
    const test::RunResult render = test::kestrova("arrange render " + test::q(copy) + " --named Short --out " + test::q(out) + library);
    ASSERT_EQ(render.exitCode, 0) << render.err;
    // The rendered file is checked by the program's own commands as well, so an arrangement that
    // plays CHORUS twice must still give a consistent set.
    EXPECT_EQ(test::kestrova("set check " + test::q(out) + " --live 12").exitCode, 0);
    const test::RunResult invariants = test::kestrova("set invariants " + test::q(out));
    EXPECT_EQ(invariants.exitCode, 0) << invariants.out << invariants.err;
    expectLiveAccepts(out);

    const test::RunResult deleted = test::kestrova("arrange delete " + test::q(copy) + " Short" + library);
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_TRUE(list()["arrangements"].empty());
    // Deleting a name that is no longer there is an error, with a message naming both the
    // arrangement and the set.
    const test::RunResult again = test::kestrova("arrange delete " + test::q(copy) + " Short" + library);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("\"Short\""), std::string::npos) << again.err;
    EXPECT_NE(again.err.find(copy.filename().string()), std::string::npos) << again.err;
    EXPECT_EQ(list()["map"], mapBefore) << "the song map stays as it was";
}

TEST_F(ArrangeRender, TheCommandLineWritesNothingWhenASaveCannotBeMade)
{
    test::TempDir empty;
    // Only the set is copied, without the rest of its folder, so no card lies beside it and there
    // is nowhere to save the arrangement.
    const fs::path loose = empty.path() / "Loose.als";
    fs::copy_file(song.set, loose);
    const std::string library = " --user-library " + test::q(song.environment->userLibrary);
    const test::RunResult noCard = test::kestrova("arrange save " + test::q(loose) + " Short --sections VERSE" + library);
    EXPECT_EQ(noCard.exitCode, 1);
    EXPECT_NE(noCard.err.find("This song has no card yet. Run Make all consistent to write one."), std::string::npos) << noCard.err;
    EXPECT_NE(noCard.err.find("\"Short\" of Loose.als"), std::string::npos) << noCard.err;

    const fs::path copy = song.copyTo(dir.path() / "unknown");
    // This copy has its card, so the save can fail only because of the section Z; the list read
    // afterwards shows that VERSE alone was not stored either.
    const test::RunResult unknown = test::kestrova("arrange save " + test::q(copy) + " Short --sections 'VERSE,Z'" + library);
    EXPECT_EQ(unknown.exitCode, 2) << unknown.err;
    const test::RunResult listed = test::kestrova("arrange list " + test::q(copy) + library);
    EXPECT_TRUE(nlohmann::json::parse(listed.out)["arrangements"].empty()) << "nothing written on failure";
    // A name made of blanks is empty once trimmed and is refused like any other unusable argument,
    // with 2.
    EXPECT_EQ(test::kestrova("arrange save " + test::q(copy) + " '  ' --sections VERSE" + library).exitCode, 2);
}

}  // namespace
}  // namespace selvy::arrange

