// The section names and the three cue lists a family's recordings are lined up against.
#include "cuenames/GuideCueVocabulary.h"
#include "cuenames/GuideSectionNames.h"
#include "cuenames/KnownCueNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace selvy {

namespace {

// Exact comparison, so a name in another case or with a different hyphen is not found.
bool contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

TEST(GuideSectionNames, KeepTheirTitleCaseAndHyphens)
{
    // Compared as a vector, so the order is fixed along with the spelling. Count-In is kept apart
    // from this list and has its own accessor.
    const std::vector<std::string> expected = {"Intro",     "Verse",      "Pre-Chorus", "Chorus",       "Post-Chorus", "Bridge",
                                               "Refrain",   "Break",      "Breakdown",  "Turnaround",   "Interlude",   "Instrumental",
                                               "Tag",       "Vamp",       "Outro",      "Ending"};
    EXPECT_EQ(GuideSectionNames::all(), expected);
    EXPECT_EQ(GuideSectionNames::countIn(), "Count-In");
}

TEST(GuideCueVocabulary, ListsAreTheExactSectionCountAndPerformanceCues)
{
    // Each section is followed by its own numbered forms, and how far the numbers run differs:
    // VERSE goes to 6, PRE-CHORUS to 4, TAG to 2, and POST-CHORUS has none. A new numbered form
    // has to be added at its place here, not at the end.
    const std::vector<std::string> sections = {
        "INTRO",       "VERSE",       "VERSE 1",     "VERSE 2",     "VERSE 3",      "VERSE 4",      "VERSE 5",     "VERSE 6",
        "PRE-CHORUS",  "PRE-CHORUS 1", "PRE-CHORUS 2", "PRE-CHORUS 3", "PRE-CHORUS 4", "CHORUS",     "CHORUS 1",    "CHORUS 2",
        "CHORUS 3",    "CHORUS 4",    "CHORUS 5",    "POST-CHORUS", "BRIDGE",       "BRIDGE 1",     "BRIDGE 2",    "BRIDGE 3",
        "BRIDGE 4",    "BRIDGE 5",    "BRIDGE 6",    "REFRAIN",     "REFRAIN 1",    "REFRAIN 2",    "REFRAIN 3",   "REFRAIN 4",
        "BREAK",       "BREAKDOWN",   "TURNAROUND",  "INTERLUDE",   "INSTRUMENTAL", "TAG",          "TAG 1",       "TAG 2",
        "VAMP",        "OUTRO",       "ENDING",      "BIG ENDING"};
    // Counts stay in counting order; sorting them like the performance cues would put FIVE first.
    const std::vector<std::string> counts = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"};
    // Code point order: a blank sorts before any letter.
    const std::vector<std::string> performance = {
        "ACAPELLA",  "AD LIB", "ALL IN",     "BASS",          "BGVS IN",         "BUILD",         "BUILD MORE",
        "CONTINUE TO BUILD",   "CYMBALS",    "DRUM SOLO",     "DRUMS",           "DRUMS IN",      "EXHORTATION",
        "FULL BAND", "GUITAR IN", "HITS",    "HOLD",          "KEY CHANGE DOWN", "KEY CHANGE UP", "KEYS",
        "KICK",      "LAST TIME", "RAP",     "SLOWLY BUILD",  "SOFTLY",          "SOLO",          "SWELL",
        "WORSHIP FREELY"};
    EXPECT_EQ(GuideCueVocabulary::sections(), sections);
    EXPECT_EQ(GuideCueVocabulary::counts(), counts);
    EXPECT_EQ(GuideCueVocabulary::performance(), performance);
    EXPECT_EQ(GuideCueVocabulary::sections().back(), "BIG ENDING") << "after ENDING, not beside it in the section order";
}

TEST(GuideCueVocabulary, TheThreeListsSplitTheKnownNamesWithoutTheMisspellingAndCountIns)
{
    const auto& known = GuideCueVocabulary::known();
    // 79 is 44 sections, 28 performance cues and 7 counts. The full table has three more names,
    // the ones checked as left out below.
    EXPECT_EQ(known.size(), 79u);
    EXPECT_EQ(cuenames::knownCueNames().size(), known.size() + 3);

    // A multiset keeps repeats, so a name present in two lists raises the size above 79, which a
    // plain set would hide.
    std::multiset<std::string> all;
    // Pointers keep the loop from copying the three vectors into the initializer list.
    for (const auto* list : {&GuideCueVocabulary::sections(), &GuideCueVocabulary::performance(), &GuideCueVocabulary::counts()})
        all.insert(list->begin(), list->end());
    EXPECT_EQ(all.size(), 79u) << "one vocabulary row per known name";
    // Size alone is not enough: one repeated name and one absent name would still total 79.
    // Comparing the sets of distinct names catches that swap.
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), std::set<std::string>(known.begin(), known.end()))
        << "disjoint, and together every known name once";

    // Each of these names must be absent from the known set and from all three lists, so that no
    // recording is lined up against a misspelling or a count-in.
    for (const std::string left : {"EXHORTAION", "COUNTIN 4/4", "COUNTIN 6/8"}) {
        EXPECT_FALSE(known.contains(left)) << left;
        EXPECT_FALSE(contains(GuideCueVocabulary::sections(), left) || contains(GuideCueVocabulary::performance(), left) ||
                     contains(GuideCueVocabulary::counts(), left))
            << left;
    }
    // Dropping the misspelled name must not take the correct spelling with it.
    EXPECT_TRUE(contains(GuideCueVocabulary::performance(), "EXHORTATION"));
}

}  // namespace selvy
