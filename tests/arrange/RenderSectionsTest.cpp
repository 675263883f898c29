/*
 * Exercises the steps that write a rendered set's section clips and locators, then runs the whole
 * chain of steps on a built song. The small tests make a set as XML, hand it to one step with a
 * plan, and read back clips or locators; where a step must not act, the whole XML is compared. The
 * last test first collects templates, callouts and pickups from the song, passes them to the
 * rewriting steps, and checks the file written at the end. Inserted entries, such as count-ins and
 * click loops, have -1 as their source.
 */
#include "arrange/RenderSteps.h"

#include "arrange/StepSets.h"
#include "cuenames/CueNames.h"
#include "liveset/XMLElement.h"
#include "fixtures/BuiltSongFixtures.h"
#include "liveset/SetLocators.h"
#include "merger/SetInvariants.h"
#include "support/BuildPlace.h"
#include "support/CorpusChecks.h"
#include "support/ParamNames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace selvy::render_sections_test {
namespace {

namespace fs = std::filesystem;
using namespace test::steps;
using arrange::PlacedSection;
using arrange::Plan;

// A count-in is an inserted entry just like a click loop; the bar in countBar is what sets it
// apart. The 4/4 bar fits a length of 4 beats, so a caller with another length has to replace it.
PlacedSection countIn(double beat, double endBeat)
{
    PlacedSection s = placed("COUNT-IN", -1, beat, endBeat, -1);
    s.countBar = TimeSignature{4, 4};
    return s;
}

// --- click-loop section clips --------------------------------------------------------------

TEST(ClickLoopSectionClips, CountInKeepsItsColourAndTheLoopTakesThirteen)
{
    // The highest Id on the lane is 2, so the two new clips get 3 and 4. The call passes no model
    // clip, which means a clip already on the lane has to serve as one.
    ALSDocument set = parseSet(setXml({trackXml("SECTIONS +CC", {{0, 16, "Verse", 1}, {28, 44, "Chorus", 2}})}));
    arrange::writeClickLoopSectionClips(set.root(),
                                        planOf({placed("Verse", 0, 0, 16, 0), countIn(16, 20), placed("Warm up", -1, 20, 28, -1),
                                                placed("Chorus", 1, 28, 44, 16)}),
                                        std::nullopt);
    EXPECT_EQ(clipStates(set.root(), "SECTIONS"),
              (std::vector<ClipState>{{0, 16, "Verse"}, {16, 20, "COUNT-IN"}, {20, 28, "Warm up"}, {28, 44, "Chorus"}}));
    const std::vector<pugi::xml_node> clips = clipsOf(set.root(), "SECTIONS");
    EXPECT_EQ(valueAt(clips[1], "Color"), "5");
    EXPECT_EQ(valueAt(clips[2], "Color"), "13");
    EXPECT_STREQ(clips[1].attribute("Id").value(), "3");
    EXPECT_STREQ(clips[2].attribute("Id").value(), "4");
    EXPECT_STREQ(clips[1].attribute("Time").value(), "16");
    // Loop positions count from the clip's own start, not from the set's: 20 minus 16 gives 4.
    EXPECT_EQ(valueAt(clips[1], "Loop/LoopEnd"), "4");
    EXPECT_EQ(valueAt(clips[2], "LomId") + valueAt(clips[2], "LomIdView"), "00");
}

// A click loop is one clip whatever its length. The model is 4 beats long, the result runs 32
// beats from 16 to 48, and the model's own position and name are replaced.
TEST(ClickLoopSectionClips, ALongLoopStretchesTheModelClip)
{
    ALSDocument set = parseSet(setXml({trackXml("SECTIONS +CC", {{0, 16, "Verse", 1}})}));
    arrange::writeClickLoopSectionClips(set.root(), planOf({placed("Verse", 0, 0, 16, 0), placed("LOOP", -1, 16, 48, -1)}),
                                        clipXml({4, 8, "model", 9}));
    EXPECT_EQ(clipStates(set.root(), "SECTIONS"), (std::vector<ClipState>{{0, 16, "Verse"}, {16, 48, "LOOP"}}));
}

// A model alone causes no clip. The first plan has no inserted entry, and the second set has no
// SECTIONS lane, which the step must not create.
TEST(ClickLoopSectionClips, WithoutClickLoopsOrALaneNothingChanges)
{
    const std::string xml = setXml({trackXml("SECTIONS +CC", {{0, 16, "Verse", 1}})});
    ALSDocument set = parseSet(xml);
    arrange::writeClickLoopSectionClips(set.root(), planOf({placed("Verse", 0, 0, 16, 0)}), clipXml({0, 4, "model"}));
    EXPECT_EQ(set.xmlText(), parseSet(xml).xmlText());
    ALSDocument noLane = parseSet(setXml({}));
    arrange::writeClickLoopSectionClips(noLane.root(), planOf({placed("LOOP", -1, 0, 8, -1)}), clipXml({0, 4, "model"}));
    EXPECT_EQ(noLane.xmlText(), parseSet(setXml({})).xmlText());
}

// With neither a model nor a clip on the lane there is nothing to copy, so the click loop goes
// without a clip and the step does not fail.
TEST(ClickLoopSectionClips, AnEmptyLaneWithoutModelGetsNoClip)
{
    ALSDocument set = parseSet(setXml({trackXml("SECTIONS +CC", {})}));
    arrange::writeClickLoopSectionClips(set.root(), planOf({placed("LOOP", -1, 0, 8, -1)}), std::nullopt);
    EXPECT_TRUE(clipStates(set.root(), "SECTIONS").empty());
}

// --- section names -------------------------------------------------------------------------

struct RenameCase {
    const char* label;
    std::vector<ClipSpec> lane;
    PlacedSection section;
    std::vector<std::string> names;
};
void PrintTo(const RenameCase& c, std::ostream* out) { *out << c.label; }

// The count shows up as a flag in the clip's name: 2 gives +LOOP:2, while 1 gives a plain +LOOP,
// as the built-song test expects.
PlacedSection withLoops(PlacedSection section, int64_t loopCount)
{
    section.loopCount = loopCount;
    return section;
}

// A clip belongs to a section when it starts less than a thousandth of a beat away from it. A clip
// at 16.0005 is half of that off and is renamed; one at 16.001 is at the limit and is not. When
// two clips qualify, as at 16 and 16.0005, the first takes the name and the second keeps its own.
const RenameCase kRenameCases[] = {
    {"only the first clip at the start", {{16, 32, "a"}, {16.0005, 20, "b"}}, withLoops(placed("Chorus", 1, 16, 32, 64), 2),
     {"Chorus +LOOP:2", "b"}},
    {"half a thousandth off is at the start", {{16.0005, 32, "a"}}, placed("Chorus", 1, 16, 32, 64), {"Chorus"}},
    {"a thousandth off is not", {{16.001, 32, "a"}}, placed("Chorus", 1, 16, 32, 64), {"a"}},
};

class SectionClipNames : public ::testing::TestWithParam<RenameCase> {};

TEST_P(SectionClipNames, CarryTheAbleSetName)
{
    ALSDocument set = parseSet(setXml({trackXml("SECTIONS +CC", GetParam().lane)}));
    arrange::renameSectionClips(set.root(), planOf({GetParam().section}));
    std::vector<std::string> names;
    for (const ClipState& clip : clipStates(set.root(), "SECTIONS")) names.push_back(clip.name);
    EXPECT_EQ(names, GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Cases, SectionClipNames, ::testing::ValuesIn(kRenameCases), test::LabelName{});

TEST(SectionClipNaming, AClipAlreadyNamedIsLeftAsItWas)
{
    const std::string xml = setXml({trackXml("SECTIONS +CC", {{16, 32, "Chorus"}})});
    ALSDocument set = parseSet(xml);
    arrange::renameSectionClips(set.root(), planOf({placed("Chorus", 1, 16, 32, 64)}));
    EXPECT_EQ(set.xmlText(), parseSet(xml).xmlText());
}

// --- locators ------------------------------------------------------------------------------

struct Marker {
    // The fields stay text, so a comparison also covers how numbers are written, such as 16 or
    // 16.25.
    std::string id;
    std::string time;
    std::string name;
    std::string note;
    bool operator==(const Marker&) const = default;
};
void PrintTo(const Marker& m, std::ostream* out) { *out << "{" << m.id << " " << m.time << " '" << m.name << "' '" << m.note << "'}"; }

// The LomId of 4 and the true IsSongStart differ from the 0 and false that markers() expects, so a
// locator carried over without resetting them fails. Name and note go into the XML unescaped and
// must not contain double quotes, ampersands or opening angle brackets.
std::string locatorXml(int id, double time, const std::string& name, const std::string& note = "")
{
    return "<Locator Id=\"" + std::to_string(id) + "\"><LomId Value=\"4\" /><Time Value=\"" + music::xmlNumber(time) +
           "\" /><Name Value=\"" + name + "\" /><Annotation Value=\"" + note + "\" /><IsSongStart Value=\"true\" /></Locator>";
}

// With an empty string the locator list still exists and is merely empty. That is a different case
// from a set with no list at all, which the rebuilding step leaves alone.
std::string locatorSet(const std::string& locators, const std::vector<ClipSpec>& sections = {})
{
    return setXml({trackXml("SECTIONS +CC", sections)}, "<Locators><Locators>" + locators + "</Locators></Locators>");
}

// Checks while it reads: each locator, carried over or new, must have IsSongStart false and LomId
// 0. The result keeps the order of the XML list, so comparing it also tests the sorting.
std::vector<Marker> markers(pugi::xml_node root)
{
    std::vector<Marker> result;
    for (const pugi::xml_node locator : XMLElement::childElements(XMLElement::elementAtPath(root, "LiveSet/Locators/Locators"))) {
        EXPECT_EQ(valueAt(locator, "IsSongStart"), "false");
        EXPECT_EQ(valueAt(locator, "LomId"), "0");
        result.push_back({locator.attribute("Id").value(), valueAt(locator, "Time"), valueAt(locator, "Name"),
                          valueAt(locator, "Annotation")});
    }
    return result;
}

// Expected names come from cuenames here, so tests using this helper check which locator stands
// where. The exact spelling is pinned by the test with the AbleSet flags.
std::string section(const std::string& name) { return cuenames::sectionLocatorName(name); }

// The title stays at 0 and stands in for a locator of the Chorus placed there. Verse moves from 16
// to 16.25 and brings its note, while the count-in and the loop have no locator in the source and
// get empty notes. SONG END moves from 48 to 44, and the Ids 7, 8 and 9 give way to a new count
// from 0.
TEST(RebuiltLocators, TitleSectionsAndSongEndWithTheirNotes)
{
    ALSDocument set = parseSet(locatorSet(locatorXml(7, 0, "My Song {Key: G}", "title note") + locatorXml(8, 16, "> VERSE", "verse note") +
                                              locatorXml(9, 48, "SONG END", "end note"),
                                          {{0, 16, "Chorus"}, {16.25, 32, "Verse"}}));
    arrange::rebuildLocators(set.root(), planOf({placed("Chorus", 1, 0, 16, 32), placed("Verse", 0, 16.25, 32, 16),
                                                 countIn(32, 36), placed("LOOP", -1, 36, 44, -1)},
                                                44, 48));
    EXPECT_EQ(markers(set.root()), (std::vector<Marker>{{"0", "0", "My Song {Key: G}", "title note"},
                                                        {"1", "16.25", section("Verse"), "verse note"},
                                                        {"2", "32", section("COUNT-IN"), ""},
                                                        {"3", "36", section("LOOP"), ""},
                                                        {"4", "44", "SONG END", "end note"}}));
}

// A section at beat 0 gets no locator even when there is no title to stand in for it, so the list
// starts with the Chorus at 16. SONG END is added although the source has none to carry over.
TEST(RebuiltLocators, ASetWithoutLocatorsStillEndsInSongEnd)
{
    ALSDocument set = parseSet(locatorSet(""));
    arrange::rebuildLocators(set.root(), planOf({placed("Verse", 0, 0, 16, 0), placed("Chorus", 1, 16, 32, 16)}, 32, 32));
    EXPECT_EQ(markers(set.root()), (std::vector<Marker>{{"0", "16", section("Chorus"), ""}, {"1", "32", "SONG END", ""}}));
}

// Braces mark a song title, but a leading > marks a section and wins. No title is carried over, so
// nothing stands at beat 0.
TEST(RebuiltLocators, ASectionLocatorWithBracesIsNoTitle)
{
    ALSDocument set = parseSet(locatorSet(locatorXml(0, 16, "> CHORUS {big}")));
    arrange::rebuildLocators(set.root(), planOf({placed("Chorus", 1, 0, 16, 16), placed("Verse", 0, 16, 32, 0)}, 32));
    EXPECT_EQ(markers(set.root()), (std::vector<Marker>{{"0", "16", section("Verse"), ""}, {"1", "32", "SONG END", ""}}));
}

struct TitleCase {
    const char* label;
    // A missing key and a blank one are separate inputs with the same result: the key part is left
    // out of the braces.
    std::optional<std::string> key;
    std::string title;
};
void PrintTo(const TitleCase& c, std::ostream* out) { *out << c.label; }

class ClickLoopTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ClickLoopTitles, NameTheLoopAndItsKey)
{
    ALSDocument set = parseSet(locatorSet(locatorXml(0, 0, "Song {x}")));
    Plan plan = planOf({placed("Warm up", -1, 0, 8, -1)}, 8);
    // The override has to push out the set's own title, Song {x}, including its braces.
    plan.titleOverride = "Warm up";
    plan.titleKey = GetParam().key;
    arrange::rebuildLocators(set.root(), plan);
    // Using at(0) makes an empty list throw and fail the test, where an index would read past the
    // end.
    EXPECT_EQ(markers(set.root()).at(0).name, GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(Keys, ClickLoopTitles,
                         ::testing::Values(TitleCase{"with a key", "G", "Warm up {Click loop / Key: G}"},
                                           TitleCase{"blank key", " ", "Warm up {Click loop}"},
                                           TitleCase{"no key", std::nullopt, "Warm up {Click loop}"}),
                         test::LabelName{});

TEST(RebuiltLocators, NameThePlacedSectionsWithTheirAbleSetFlagsWhateverClipsLieThere)
{
    // Near starts within a thousandth of a beat of section B at 8, and Far a full thousandth off
    // the Bridge at 24. Neither name may reach a locator, because the names come from the plan.
    ALSDocument set = parseSet(locatorSet(locatorXml(0, 0, "Song {x}"), {{8.0009, 16, "Near"}, {24.001, 32, "Far"}}));
    PlacedSection far = placed("Bridge {x}", 2, 24, 32, 48);
    far.flags.skip = true;
    PlacedSection looped = placed("Chorus", 1, 32, 40, 16);
    looped.loopCount = 2;
    arrange::rebuildLocators(set.root(), planOf({placed("A", 0, 0, 8, 0), placed("B", 1, 8, 24, 16), far, looped}, 40));
    const std::vector<Marker> result = markers(set.root());
    // The title, three sections and SONG END. Section A starts at 0, where the title stands.
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(result[1].name, "> B");
    // The flag goes between the name and its braces, and the text inside the braces keeps its
    // lower case.
    EXPECT_EQ(result[2].name, "> BRIDGE +SKIP {x}");
    EXPECT_EQ(result[3].name, "> CHORUS +LOOP:2");
    EXPECT_EQ(result[4].name, "SONG END");
}

// The step fills an existing locator list but does not create one, so not even SONG END is written
// here.
TEST(RebuiltLocators, ASetWithoutALocatorListIsLeftAlone)
{
    const std::string xml = setXml({});
    ALSDocument set = parseSet(xml);
    arrange::rebuildLocators(set.root(), planOf({placed("A", 0, 0, 8, 0)}, 8));
    EXPECT_EQ(set.xmlText(), parseSet(xml).xmlText());
}

}  // namespace
}  // namespace selvy::render_sections_test

// --- every step on a built song ------------------------------------------------------------

namespace selvy::render_sections_test {
namespace {

/// The built song's set after every step, in the renderer's order, for a plan that plays the
/// song as built, counts into its chorus, and ends on a counted-in click loop of its own tempo
/// and meter with lyrics from a chart.
class StepsOnABuiltSong : public ::testing::Test {
protected:
    // Runs once for the suite. The place has to be made before the song, which is built in its
    // folder and with its environment. Both are pointers so that they are created here and not
    // during static initialisation.
    static void SetUpTestSuite()
    {
        s_place = new test::BuildPlace;
        fixtures::BuiltSongSpec spec;
        spec.title = "Steps";
        spec.tempo = {{0, 120}, {16, 110}};
        spec.locators = {{0, "Count Off"}, {4, "Verse"}, {12, "Chorus"}, {20, "Outro"}};
        // Long enough to pass the last locator: 16 beats at 120 take 8 seconds, and the remaining
        // 6 seconds at 110 give 11 more beats, so the time reaches beat 27 while the Outro starts
        // at 20.
        spec.seconds = 14;
        s_song = new fs::path(fixtures::buildSongSet(s_place->dir / "song", spec, s_place->environment));
    }
    static void TearDownTestSuite()
    {
        delete s_song;
        delete s_place;
    }

    static inline test::BuildPlace* s_place = nullptr;
    static inline fs::path* s_song = nullptr;
};

TEST_F(StepsOnABuiltSong, KeepTheSetWhatLiveWrites)
{
    ALSDocument set = ALSDocument::load(*s_song);
    const pugi::xml_node root = set.root();
    const std::vector<liveset::TimedName> sections = arrange::sortedSectionClips(root);
    // The second section is marked for a count-in further down, and sections.back() needs a list
    // that is not empty.
    ASSERT_GE(sections.size(), 2u);
    const double songEnd = arrange::songEndOf(root);
    ASSERT_GT(songEnd, sections.back().beat.beats());

    Plan plan;
    plan.barMap = BarMap::fromSetRoot(root);
    plan.sourceEnd = songEnd;
    // The whole song plays first, then a control piece of 10.5 beats at tempo 90 in 7/8. A 7/8 bar
    // is 3.5 beats, so the piece holds three bars: one for the count-in and two for the click
    // loop.
    plan.segments = {piece(0, songEnd, 0), controlPiece(songEnd - 10.5, 10.5, songEnd, 90, TimeSignature{7, 8})};
    for (size_t i = 0; i < sections.size(); ++i) {
        // A section ends where the next one starts, and the last at the song's end, so the placed
        // sections leave no gaps between them. Output and source beat are equal because the song
        // is played as built.
        PlacedSection section = placed(sections[i].name, static_cast<int64_t>(i), sections[i].beat.beats(),
                                       i + 1 < sections.size() ? sections[i + 1].beat.beats() : songEnd, sections[i].beat.beats());
        section.countIn = i == 1;
        plan.placed.push_back(section);
    }
    PlacedSection count = countIn(songEnd, songEnd + 3.5);
    // Replaces the 4/4 bar from countIn(), which would not fit the 3.5 beats of this entry.
    count.countBar = TimeSignature{7, 8};
    plan.placed.push_back(count);
    PlacedSection loop = placed("Warm up", -1, songEnd + 3.5, songEnd + 10.5, -1);
    loop.loopCount = 1;
    loop.loopLyrics = liveset::LoopLyrics::forChart(std::string("{Verse}\nHello [G]world\n"), "Warm up",
                                                    liveset::LoopLyrics::ChartContent::lyrics,
                                                    {liveset::LoopLyrics::ChartLane::make("Lyrics", liveset::LoopLyrics::ChartContent::lyrics)},
                                                    std::nullopt);
    plan.placed.push_back(loop);
    plan.outputEnd = songEnd + 10.5;

    // Read from the source file, which the steps do not write to, so faults the built song already
    // has are not counted against them.
    const std::vector<std::string> before = ALSMerger::setInvariantViolations(*s_song, {.checkFiles = false});
    // This and the next three results are collected while the set still holds the song's own
    // clips. The steps below take them as arguments, so the collecting has to come before the
    // rewriting.
    const std::optional<std::string> sectionTemplate = arrange::sectionClipTemplate(root);
    const arrange::CalloutMap callouts = arrange::takeGuideCallouts(root, plan.barMap);
    const std::optional<std::string> guideTemplate = arrange::guideClipTemplate(root);
    const std::vector<arrange::PickupMap> pickups = arrange::takeLyricPickups(root);
    arrange::rewriteMasterAutomation(root, plan, "Tempo");
    arrange::rewriteMasterAutomation(root, plan, "TimeSignature");
    arrange::placeGuideCallouts(root, plan, callouts);
    arrange::rewriteTempoClips(root, plan, guideTemplate);
    arrange::insertLyricPickups(root, plan, pickups);
    arrange::writeLoopLyrics(root, plan);
    arrange::writeCountInCues(root, plan);
    // The inserted entries get their section clips before the renaming step, so that it finds
    // clips for them too.
    arrange::writeClickLoopSectionClips(root, plan, sectionTemplate);
    arrange::renameSectionClips(root, plan);
    arrange::rebuildLocators(root, plan);
    const fs::path out = s_place->dir / "Rendered.als";
    set.write(out);

    const std::vector<std::string> after = ALSMerger::setInvariantViolations(out, {.checkFiles = false});
    for (const std::string& violation : after)
        if (std::find(before.begin(), before.end(), violation) == before.end()) ADD_FAILURE() << "new invariant fault: " << violation;
    // Loading the written file again makes the checks below cover what is on disk, not the tree in
    // memory.
    const ALSDocument rendered = ALSDocument::load(out);
    const std::vector<liveset::TimedName> locators = liveset::locatorList(rendered.root());
    ASSERT_FALSE(locators.empty());
    EXPECT_EQ(locators.back().name, "SONG END");
    EXPECT_DOUBLE_EQ(locators.back().beat.beats(), songEnd + 10.5);
    const std::vector<liveset::TimedName> renderedSections = arrange::sortedSectionClips(rendered.root());
    ASSERT_GE(renderedSections.size(), 2u);
    // The last two clips are the inserted ones. A loop count of 1 gives the flag without a number,
    // and the count-in carries no flag.
    EXPECT_EQ(renderedSections.back().name, "Warm up +LOOP");
    EXPECT_EQ(renderedSections[renderedSections.size() - 2].name, "COUNT-IN");
    // Without a tools folder the test ends here and its result rests on the checks above; the ones
    // below need the external checker.
    if (test::toolsDir().empty()) return;
    for (const std::string& context : test::livecheckContexts(out, "live12-sets", "unknown")) ADD_FAILURE() << "unknown element: " << context;
    // Elements missing within a plug-in's parameter list are accepted. Unknown elements, checked
    // just before, get no such exception.
    for (const std::string& context : test::livecheckContexts(out, "live12-sets", "missing"))
        if (!test::isPluginParameterList(context)) ADD_FAILURE() << "missing element: " << context;
    EXPECT_NE(test::livecheck(out, "live12-sets").find("idfaults 0)"), std::string::npos) << test::livecheck(out, "live12-sets");
}

}  // namespace
}  // namespace selvy::render_sections_test
