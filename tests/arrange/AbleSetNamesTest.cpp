// AbleSet section names: flags read out of names and written into them, the flags that make
// AbleSet play an arrangement, what it plays from flags, and the add-on switch.
#include "arrange/AbleSetArrangement.h"
#include "arrange/AbleSetNames.h"
#include "arrange/RenderPlan.h"

#include "foundation/UserDefaults.h"
#include "support/ParamNames.h"

#include <gtest/gtest.h>

#include <limits>

namespace selvy::arrange {

namespace {

using liveset::ArrangedSection;

// ---- reading names ----

struct ParseCase {
    std::string label;
    std::string name;
    // 0 is no loop, 1 an open loop without a count, and 2 or more a counted loop.
    int64_t loopCount = 0;
    bool skip = false;
    const char* jump = nullptr;  ///< none when null
    std::string base;
    // What starts at the opening brace. Text that looks like a flag in there belongs to the tail.
    std::string tail;
};

/// The text, or none for null.
std::optional<std::string> textOrNone(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

void PrintTo(const ParseCase& value, std::ostream* out) { *out << value.label; }

// A loop count is read from ASCII digits: "3x" gives 3, while a missing, zero or too large count
// falls back to 1, the open loop. "+LOOP" must be upper case but "+skip" may be lower case, and
// "+loop" is still cut from the base though it sets nothing. Only a blank before the plus cuts the
// base, so "Verse+LOOP" loops and yet keeps its full text as base.
const ParseCase kParseCases[] = {
    {"plain name", "Chorus", 0, false, nullptr, "Chorus", ""},
    {"open loop", "Chorus +LOOP", 1, false, nullptr, "Chorus", ""},
    {"counted loop", "Chorus +LOOP:3", 3, false, nullptr, "Chorus", ""},
    {"count followed by letters", "Chorus +LOOP:3x", 3, false, nullptr, "Chorus", ""},
    {"count followed by words", "Chorus +LOOP:12 more", 12, false, nullptr, "Chorus", ""},
    {"colon without count", "Chorus +LOOP:", 1, false, nullptr, "Chorus", ""},
    {"count of zero", "Chorus +LOOP:0", 1, false, nullptr, "Chorus", ""},
    {"count of one", "Chorus +LOOP:1", 1, false, nullptr, "Chorus", ""},
    {"count beyond the integer range", "Chorus +LOOP:99999999999999999999", 1, false, nullptr, "Chorus", ""},
    {"count in arabic indic digits", "Chorus +LOOP:\xd9\xa3", 1, false, nullptr, "Chorus", ""},
    {"count running into a fraction", "Chorus +LOOP:2\xc2\xbd", 1, false, nullptr, "Chorus", ""},
    {"lower case loop is no loop", "Chorus +loop", 0, false, nullptr, "Chorus", ""},
    {"lower case skip is a skip", "Chorus +skip", 0, true, nullptr, "Chorus", ""},
    {"loop and skip", "Chorus +LOOP:2 +SKIP", 2, true, nullptr, "Chorus", ""},
    {"arrows without a target", "Bridge >>>", 0, false, nullptr, "Bridge", ""},
    {"jump with a skip after it", "Verse >>> Chorus +SKIP", 0, true, "Chorus", "Verse", ""},
    {"jump to the song end", "Outro >>> SONG END", 0, false, "SONG END", "Outro", ""},
    {"jump target keeps inner blanks", "Verse >>>  Big  Chorus ", 0, false, "Big  Chorus", "Verse", ""},
    {"flag after the brace is no flag", "Intro {tail} +LOOP", 0, false, nullptr, "Intro", "{tail} +LOOP"},
    {"flag before the tail", "Verse +SKIP {x}", 0, true, nullptr, "Verse", "{x}"},
    {"flag without a blank stays in the base", "Verse+LOOP", 1, false, nullptr, "Verse+LOOP", ""},
    {"base is trimmed of tabs", "\tVerse\t +LOOP", 1, false, nullptr, "Verse", ""},
    {"a tab before the plus is no cut", "Verse\t+LOOP", 1, false, nullptr, "Verse\t+LOOP", ""},
    {"empty name", "", 0, false, nullptr, "", ""},
};

class SectionNameReading : public ::testing::TestWithParam<ParseCase> {};

}  // namespace

TEST_P(SectionNameReading, ReadsFlagsBaseAndTail)
{
    const ParseCase& c = GetParam();
    // parse, baseName and tail each read the same raw name, so one row checks that they agree on
    // where it is split.
    EXPECT_EQ(AbleSetName::parse(c.name), (SectionFlags{c.loopCount, c.skip, textOrNone(c.jump)}));
    EXPECT_EQ(AbleSetName::baseName(c.name), c.base);
    EXPECT_EQ(AbleSetName::tail(c.name), c.tail);
}

INSTANTIATE_TEST_SUITE_P(Cases, SectionNameReading, ::testing::ValuesIn(kParseCases), test::LabelName{});

// ---- writing names ----

namespace {

// The parts handed to compose and the exact name expected, blanks included.
struct ComposeCase {
    std::string label;
    std::string base;
    int64_t loopCount = 0;
    bool skip = false;
    const char* jump = nullptr;  ///< none when null
    std::string tail;
    std::string expected;
};

void PrintTo(const ComposeCase& value, std::ostream* out) { *out << value.label; }

// The parts come in a fixed order: base, loop, skip, jump, tail. Base and tail are trimmed but the
// jump is not, so " Bridge" leaves two blanks behind the arrows. An empty base still gets the
// blank before its first flag, which gives " +LOOP". A loop count of zero or less writes no loop.
const ComposeCase kComposeCases[] = {
    {"every flag", "Chorus", 2, true, "Bridge", "", "Chorus +LOOP:2 +SKIP >>> Bridge"},
    {"open loop", "Chorus", 1, false, nullptr, "", "Chorus +LOOP"},
    {"no loop for zero", "Chorus", 0, false, nullptr, "", "Chorus"},
    {"no loop for a negative count", "Chorus", -3, false, nullptr, "", "Chorus"},
    {"tail last", "Chorus", 2, false, nullptr, " {x} ", "Chorus +LOOP:2 {x}"},
    {"empty jump is left out", "Chorus", 0, true, "", "", "Chorus +SKIP"},
    {"jump kept untrimmed", "Chorus", 0, false, " Bridge", "", "Chorus >>>  Bridge"},
    {"base trimmed", "  Chorus\t", 0, true, nullptr, "", "Chorus +SKIP"},
    {"empty base", "", 1, false, nullptr, "", " +LOOP"},
};

class SectionNameWriting : public ::testing::TestWithParam<ComposeCase> {};

}  // namespace

TEST_P(SectionNameWriting, ComposesTheParts)
{
    const ComposeCase& c = GetParam();
    // textOrNone keeps null and "" apart: null passes no jump, "" a jump that is present but
    // empty. The name shows neither.
    EXPECT_EQ(AbleSetName::compose(c.base, c.loopCount, c.skip, textOrNone(c.jump), c.tail), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SectionNameWriting, ::testing::ValuesIn(kComposeCases), test::LabelName{});

// A plain TEST can share the suite name with the TEST_P above, because the instantiated cases are
// registered under the prefix "Cases/".
TEST(SectionNameWriting, ComposedNamesReadBackTheirFlags)
{
    // The largest 64-bit count is in the list because parse falls back to 1 for a number that
    // doesn't fit: this one must still be read in full.
    const SectionFlags flagsList[] = {{}, {1, false, {}}, {2, false, {}}, {0, true, {}}, {7, true, {"Bridge"}},
                                      {0, false, {"SONG END"}}, {std::numeric_limits<int64_t>::max(), false, {}}};
    for (const SectionFlags& flags : flagsList) {
        // Each set of flags is tried with and without a tail, since the tail ends the part of the
        // name in which flags are read.
        for (const std::string tail : {"", "{Key: E}"}) {
            const std::string name = AbleSetName::compose("Chorus", flags.loopCount, flags.skip, flags.jump, tail);
            EXPECT_EQ(AbleSetName::parse(name), flags) << name;
            EXPECT_EQ(AbleSetName::baseName(name), "Chorus") << name;
            EXPECT_EQ(AbleSetName::tail(name), tail) << name;
        }
    }
}

TEST(SectionNameWriting, RewritesANameWithOtherFlags)
{
    // withFlags replaces the whole set of flags instead of adding to it: the old skip goes because
    // false is passed, while base and tail stay.
    EXPECT_EQ(AbleSetName::withFlags("Verse +SKIP {x}", 2, false, std::nullopt), "Verse +LOOP:2 {x}");
    EXPECT_EQ(AbleSetName::withFlags("Verse +LOOP:4 >>> Outro", 0, false, std::nullopt), "Verse");
    EXPECT_EQ(AbleSetName::withFlags("Verse", 1, true, std::string("Outro")), "Verse +LOOP +SKIP >>> Outro");
}

TEST(SectionNameWriting, PlacedSectionsNameTheirLoopsAndSkips)
{
    PlacedSection section;
    section.name = "Chorus {x}";
    // A placed section has two sources of loops, its own loopCount and flags.loopCount, and
    // ableSetName merges them into one flag.
    section.loopCount = 2;
    EXPECT_EQ(section.ableSetName(), "Chorus +LOOP:2 {x}");
    section.loopCount = 0;
    EXPECT_EQ(section.ableSetName(), "Chorus {x}") << "no flags: the name untouched";
    // With nothing to write the name isn't composed again, so the outer blanks that compose would
    // trim survive.
    section.name = "  Chorus {x}  ";
    EXPECT_EQ(section.ableSetName(), "  Chorus {x}  ");
    section.name = "Chorus {x}";
    section.flags.loopCount = 3;
    section.loopCount = 1;
    EXPECT_EQ(section.ableSetName(), "Chorus +LOOP:3 {x}") << "the larger loop count wins";
    // section.loopCount is still 1 from above, so the open loop comes from there and the skip from
    // the flags.
    section.flags = {0, true, {}};
    EXPECT_EQ(section.ableSetName(), "Chorus +LOOP +SKIP {x}");
}

// ---- flags for arrangements ----

namespace {

// The order of the indices is the order of play. An index may be repeated, or left out to have its
// section skipped.
std::vector<ArrangedSection> sectionsAt(std::initializer_list<int64_t> indices)
{
    std::vector<ArrangedSection> sections;
    for (const int64_t index : indices) sections.push_back(AbleSetArrangement::defaultSection(index));
    return sections;
}

ArrangedSection looped(int64_t index, int64_t count)
{
    ArrangedSection section = AbleSetArrangement::defaultSection(index);
    section.loopCount = count;
    return section;
}

// The position in this list is the map index used by the tests: 0 is Intro, 1 Verse, 2 Chorus.
const std::vector<std::string> kIntroVerseChorus = {"Intro", "Verse", "Chorus"};

}  // namespace

TEST(AbleSetFlags, FlagsTheDefaultOrderWithNothing)
{
    // An empty arrangement stands for the default order, so it gives the same three empty flags as
    // 0, 1, 2 written out. That differs from having no flags at all, the result for a song without
    // sections.
    EXPECT_EQ(AbleSetArrangement::flagsForArrangement({}, kIntroVerseChorus), std::vector<SectionFlags>(3));
    EXPECT_EQ(AbleSetArrangement::flagsForArrangement(sectionsAt({0, 1, 2}), kIntroVerseChorus), std::vector<SectionFlags>(3));
    EXPECT_FALSE(AbleSetArrangement::flagsForArrangement({}, {}));
}

TEST(AbleSetFlags, RepeatsBecomeLoopsAndLeftOutSectionsSkips)
{
    const auto flags = AbleSetArrangement::flagsForArrangement(sectionsAt({0, 0, 2}), kIntroVerseChorus);
    ASSERT_TRUE(flags);
    // The two plays of 0 in a row become a loop of 2, the unused section 1 a skip, and section 2
    // follows without a flag.
    EXPECT_EQ(*flags, (std::vector<SectionFlags>{{2, false, {}}, {0, true, {}}, {}}));

    // 1 means open, not one play, so adding it to the 3 of the next entry would give a wrong count
    // of 4.
    const auto open = AbleSetArrangement::flagsForArrangement({looped(0, 1), looped(0, 3), looped(1, 0), looped(2, 0)}, kIntroVerseChorus);
    ASSERT_TRUE(open);
    EXPECT_EQ((*open)[0], (SectionFlags{1, false, {}})) << "an open loop stays open whatever the count";

    const auto counted = AbleSetArrangement::flagsForArrangement({looped(0, 2), looped(0, 3), looped(1, 0), looped(2, 0)}, kIntroVerseChorus);
    ASSERT_TRUE(counted);
    EXPECT_EQ((*counted)[0], (SectionFlags{5, false, {}})) << "plays of one run add up";

    // The largest 64-bit count plus 5 would overflow, so the sum has to stop at the maximum.
    const auto huge = AbleSetArrangement::flagsForArrangement(
        {looped(0, std::numeric_limits<int64_t>::max()), looped(0, 5), looped(1, 0), looped(2, 0)}, kIntroVerseChorus);
    ASSERT_TRUE(huge);
    EXPECT_EQ((*huge)[0].loopCount, std::numeric_limits<int64_t>::max()) << "counts saturate";
}

TEST(AbleSetFlags, OutOfOrderSectionsJump)
{
    const auto flags = AbleSetArrangement::flagsForArrangement(sectionsAt({0, 2, 1}), kIntroVerseChorus);
    ASSERT_TRUE(flags);
    // The flags are in map order, not play order. Intro jumps to Chorus and Chorus back to Verse.
    // Verse is played last but stands before Chorus in the song, so it needs a jump to "SONG END"
    // or play would run on into Chorus.
    EXPECT_EQ(*flags, (std::vector<SectionFlags>{{0, false, {"Chorus"}}, {0, false, {"SONG END"}}, {0, false, {"Verse"}}}));
    EXPECT_EQ(AbleSetArrangement::playOrder(*flags, kIntroVerseChorus), sectionsAt({0, 2, 1}));
}

TEST(AbleSetFlags, RefusesWhatFlagsCannotPlay)
{
    // Play begins at the first section of the song, and no flag can change that.
    EXPECT_FALSE(AbleSetArrangement::flagsForArrangement(sectionsAt({1, 0}), kIntroVerseChorus));
    // Intro would have to go on to Verse the first time and end the song the second time, but a
    // section has one set of flags for every pass.
    EXPECT_FALSE(AbleSetArrangement::flagsForArrangement(sectionsAt({0, 1, 0}), kIntroVerseChorus));
    std::vector<ArrangedSection> trimmed = sectionsAt({0, 1});
    trimmed[1].trimEndBars = 1;
    EXPECT_FALSE(AbleSetArrangement::flagsForArrangement(trimmed, kIntroVerseChorus));
    EXPECT_FALSE(AbleSetArrangement::flagsForArrangement({ArrangedSection::clickLoop(2)}, kIntroVerseChorus));
    // Sections 1 and 2 are unused and become skips, so play reaches 3 without a jump and the
    // shared name does no harm.
    EXPECT_TRUE(AbleSetArrangement::flagsForArrangement(sectionsAt({0, 3}), {"Verse", "Chorus", "Verse", "Chorus"}))
        << "the 2nd Chorus follows on its own";
    // Section 1 is played later and can't be skipped, so 0 has to jump over it to 3, whose name
    // "Chorus" fits section 1 as well.
    EXPECT_FALSE(AbleSetArrangement::flagsForArrangement(sectionsAt({0, 3, 1}), {"Verse", "Chorus", "Verse", "Chorus"}))
        << "a jump to a name two sections carry";
}

namespace {

// An arrangement, the section names of its song, and the sentence that explains why flags can't
// play it.
struct ProblemCase {
    std::string label;
    std::vector<std::string> names;
    std::vector<ArrangedSection> sections;
    const char* expected = nullptr;  ///< none when null
};

void PrintTo(const ProblemCase& value, std::ostream* out) { *out << value.label; }

// Works on its own copy of the list, so rows can be built inline. `at` must be a valid index. The
// edit is a plain function pointer, so a lambda passed here can't capture anything.
std::vector<ArrangedSection> edited(std::vector<ArrangedSection> sections, size_t at, void (*edit)(ArrangedSection&))
{
    edit(sections[at]);
    return sections;
}

const std::vector<std::string> kVerseChorusTwice = {"Verse", "Chorus", "Verse", "Chorus"};

// The sentences are compared word for word, so a change of wording in flagProblem has to be made
// here too. Each names the section at fault by its map index: the trim is on entry 1, hence
// "Verse". The rows use the name lists above, which must stay defined before this table to be
// built first.
const ProblemCase kProblemCases[] = {
    {"no names", {}, {}, "the song has no sections to flag."},
    {"flags exist", kIntroVerseChorus, sectionsAt({0, 2}), nullptr},
    {"click loop only", kIntroVerseChorus, {ArrangedSection::clickLoop(2)}, "it refers to a section the song doesn't have."},
    {"trimmed", kIntroVerseChorus, edited(sectionsAt({0, 1}), 1, [](ArrangedSection& s) { s.trimStartBars = 1; }),
     "Verse is trimmed. AbleSet can only loop, skip or jump whole sections."},
    {"renamed", kIntroVerseChorus, edited(sectionsAt({0, 1}), 1, [](ArrangedSection& s) { s.renameTo = "V"; }),
     "Verse is renamed. AbleSet plays a section under its own name."},
    {"counted in", kIntroVerseChorus, edited(sectionsAt({0, 1}), 0, [](ArrangedSection& s) { s.countIn = true; }),
     "Intro has its own count-in, and a count-in has to be built."},
    {"not at the top", {"Intro", "Verse"}, sectionsAt({1, 0}), "it no longer starts on Intro, and AbleSet always starts a song at the top."},
    {"used twice", kIntroVerseChorus, sectionsAt({0, 1, 0}),
     "Intro is used in two places with a different section after each. AbleSet can send a section on to only one place."},
    {"jump to a shared name", kVerseChorusTwice, sectionsAt({0, 3, 1}),
     "it needs a jump to the 2nd Chorus, and AbleSet finds a jump by name, so it can't tell this song's Chorus sections apart."},
    {"shared names compared without case", {"Verse", "chorus", "Verse", "CHORUS"}, sectionsAt({0, 3, 1}),
     "it needs a jump to the 2nd CHORUS, and AbleSet finds a jump by name, so it can't tell this song's CHORUS sections apart."},
};

class AbleSetFlagProblems : public ::testing::TestWithParam<ProblemCase> {};

}  // namespace

TEST_P(AbleSetFlagProblems, SaysWhyFlagsCannotPlayIt)
{
    const ProblemCase& c = GetParam();
    // An expected null turns into an absent text, which demands that no problem is reported, not
    // an empty one.
    EXPECT_EQ(AbleSetArrangement::flagProblem(c.sections, c.names), textOrNone(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, AbleSetFlagProblems, ::testing::ValuesIn(kProblemCases), test::LabelName{});

TEST(AbleSetFlags, ReferencesCountSectionsOfOneName)
{
    // Four of the six names are Chorus once case is ignored, at 0, 2, 3 and 4. Their ordinals
    // count only these, so index 3 is the 3rd, and each keeps its own spelling.
    const std::vector<std::string> names = {"Chorus", "Verse", "chorus", "Chorus", "Chorus", "Outro"};
    EXPECT_EQ(AbleSetArrangement::sectionReference(0, names), "the 1st Chorus");
    EXPECT_EQ(AbleSetArrangement::sectionReference(2, names), "the 2nd chorus");
    EXPECT_EQ(AbleSetArrangement::sectionReference(3, names), "the 3rd Chorus");
    EXPECT_EQ(AbleSetArrangement::sectionReference(4, names), "the 4th Chorus");
    EXPECT_EQ(AbleSetArrangement::sectionReference(1, names), "Verse");
    // An index outside the list gets a neutral wording, and hasUniqueName below answers false for
    // one, so neither reads past the names.
    EXPECT_EQ(AbleSetArrangement::sectionReference(-1, names), "a section");
    EXPECT_EQ(AbleSetArrangement::sectionReference(6, names), "a section");
    EXPECT_TRUE(AbleSetArrangement::hasUniqueName(5, names));
    EXPECT_FALSE(AbleSetArrangement::hasUniqueName(0, names));
    EXPECT_FALSE(AbleSetArrangement::hasUniqueName(9, names));
}

TEST(AbleSetFlags, PlayOrderFollowsSkipsAndJumpsUntilASectionComesRound)
{
    EXPECT_TRUE(AbleSetArrangement::playOrder(std::vector<SectionFlags>(3), kIntroVerseChorus).empty())
        << "the default order reads as empty";
    EXPECT_TRUE(AbleSetArrangement::playOrder({}, kIntroVerseChorus).empty());
    // Intro jumps to Chorus, Chorus to "verse", which finds Verse despite its case, and Verse back
    // to Intro. Intro has been played, so the walk ends with 0, 2, 1 instead of circling for ever.
    const std::vector<SectionFlags> backwards = {{0, false, {"Chorus"}}, {0, false, {"Intro"}}, {0, false, {"verse"}}};
    EXPECT_EQ(AbleSetArrangement::playOrder(backwards, kIntroVerseChorus), sectionsAt({0, 2, 1})) << "stops where Intro comes round";
    // A loop count travels with its section and doesn't lengthen the list: Intro appears once with
    // count 2, Verse is passed over.
    const std::vector<SectionFlags> looping = {{2, false, {}}, {0, true, {}}, {}};
    EXPECT_EQ(AbleSetArrangement::playOrder(looping, kIntroVerseChorus), (std::vector<ArrangedSection>{looped(0, 2), looped(2, 0)}));
    const std::vector<SectionFlags> lost = {{0, false, {"Bridge"}}, {}, {}};
    EXPECT_EQ(AbleSetArrangement::playOrder(lost, kIntroVerseChorus), sectionsAt({0})) << "a jump to no name stops";
    // The song end is recognised without regard to case, so play stops after Intro though two
    // sections follow.
    const std::vector<SectionFlags> ended = {{0, false, {"song end"}}, {}, {}};
    EXPECT_EQ(AbleSetArrangement::playOrder(ended, kIntroVerseChorus), sectionsAt({0}));
}

TEST(AbleSetFlags, TransitionsNameWhereEachPlayedSectionGoes)
{
    // The third entry has a jump that is present but empty, which is not the same as having none.
    const std::vector<SectionFlags> flags = {{0, false, {}}, {0, true, {}}, {0, false, {""}}, {}};
    const std::vector<std::string> names = {"A", "B", "C", "D"};
    // A has no jump and B is skipped, so A goes on to C. C reports its own empty jump instead of
    // the name D that comes next.
    EXPECT_EQ(AbleSetArrangement::transitions(flags, names),
              (std::vector<std::pair<size_t, std::string>>{{0, "C"}, {2, ""}}))
        << "a skipped section has no pair, an empty jump is kept, the last section goes nowhere";
    EXPECT_TRUE(AbleSetArrangement::transitions(flags, {}).empty());
}

TEST(AbleSetAddOn, IsOnUnlessTurnedOff)
{
    InMemoryDefaults defaults;
    // Nothing has been stored yet, so this checks the default for a missing key.
    EXPECT_TRUE(AddOns::ableSetEnabled(defaults));
    defaults.set(AddOns::ableSetKey, "no");
    EXPECT_TRUE(AddOns::ableSetEnabled(defaults)) << "a text counts as on";
    // Only a stored boolean false turns the add-on off. The text "no" above did not.
    defaults.set(AddOns::ableSetKey, false);
    EXPECT_FALSE(AddOns::ableSetEnabled(defaults));
    defaults.set(AddOns::ableSetKey, true);
    EXPECT_TRUE(AddOns::ableSetEnabled(defaults));
}

}  // namespace selvy::arrange
