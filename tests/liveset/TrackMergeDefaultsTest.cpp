/*
 * Checks how differently spelled track names are grouped into families and mapped onto one target
 * name. A name is first reduced to a key of folded text plus an optional number, and names whose
 * keys agree form a family. The pairing step then picks one member as the target and returns a map
 * from the other members to it, unless the target is excluded. Two smaller helpers, which count
 * run-together words and choose between two spellings, are checked on their own.
 */
#include "liveset/TrackMergeDefaults.h"

#include <gtest/gtest.h>

namespace selvy {

using TrackMergeDefaults::MergeKey;
using Renames = std::map<std::string, std::string>;

// The last word becomes the number only when it is a whole integer that fits the number type and
// some text is left before it. So "Keys -1" gives -1, while "Gtr 1A", "Vox 2.5", a lone "1" and a
// twenty-digit number stay text. Markers go first, which is why "Vox [noshift] 2" and "Lead Vox 2
// [noshift]" both still yield 2.
TEST(TrackMergeDefaults, StemRemovesMarkersSplitsTheNumberAndFoldsAliases)
{
    const std::vector<std::pair<std::string, MergeKey>> cases = {
        {"Lead Vox 2 [noshift]", {"lead vox", 2}},
        {"Perc (Live)", {"perc", std::nullopt}},
        {"Percussion", {"perc", std::nullopt}},
        {"Background Vocals", {"bgvs", std::nullopt}},
        {"BGV", {"bgvs", std::nullopt}},
        {"BGVs", {"bgvs", std::nullopt}},
        {"Gtr 1A", {"gtr 1a", std::nullopt}},
        {"Vox 2.5", {"vox 2.5", std::nullopt}},
        {"Vox #2", {"vox #2", std::nullopt}},
        {"Keys -1", {"keys", -1}},
        {"Keys +3", {"keys", 3}},
        {"Keys +-3", {"keys +-3", std::nullopt}},
        {"Vox 01", {"vox", 1}},
        {"Vox 99999999999999999999", {"vox 99999999999999999999", std::nullopt}},
        {"  Lead   Vox  [No Shift] 3 ", {"lead vox", 3}},
        {"Background  Vocals (LIVE)", {"bgvs", std::nullopt}},
        {"Vox [noshift] 2", {"vox", 2}},
        {"1", {"1", std::nullopt}},
        {"", {"", std::nullopt}},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(TrackMergeDefaults::stem(name), expected) << name;
}

// The key is rebuilt from the parsed number, not from the original text, so "Vox 01" and "Vox 1"
// meet in the key "vox 1".
TEST(TrackMergeDefaults, GroupKeysWriteTheNumberWithoutLeadingZeros)
{
    EXPECT_EQ(TrackMergeDefaults::groupKey(TrackMergeDefaults::stem("Vox 01")), "vox 1");
    EXPECT_EQ(TrackMergeDefaults::groupKey(TrackMergeDefaults::stem("Vox")), "vox");
    EXPECT_EQ(TrackMergeDefaults::groupKey(TrackMergeDefaults::stem("Keys -1")), "keys -1");
}

TEST(TrackMergeDefaults, PairingsChooseOneTargetPerFamily)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        // Names that must not be used as a target; listing a name that is merely a source has no
        // effect.
        std::set<std::string> excluded;
        // Maps each name to be replaced to its target; a family without entries here is left as it
        // is.
        Renames expected;
    };
    // The cases fix the order of the criteria. A name without "(live)" wins first, so "Pad" beats
    // "Pad 1 (live)"; then one with a trailing number, so the longer "Vox 1" beats "Vox"; then the
    // shorter one, so "Gtr 1" beats "Gtr 01"; then the first seen. For exclusion the target is
    // compared as written and also with "[noshift]" removed in any case and the ends trimmed, but
    // "[No Shift]" and inner double blanks are kept.
    const std::vector<Case> cases = {
        {"the families of a mixed list",
         {"Vox", "Vox 1", "Vox 2", "BGV", "Background Vocals", "BGVs", "Perc (Live)", "Percussion"},
         {},
         {{"Vox", "Vox 1"}, {"BGV", "BGVs"}, {"Background Vocals", "BGVs"}, {"Perc (Live)", "Percussion"}}},
        {"a name repeated is still one name", {"Vox", "Vox", "Vox"}, {}, {}},
        {"repeats count once when choosing", {"Keys", "Keys", "KEYS (live)", "Keys"}, {}, {{"KEYS (live)", "Keys"}}},
        {"leading zeros share a key and the shorter wins", {"Gtr 01", "Gtr 1"}, {}, {{"Gtr 01", "Gtr 1"}}},
        {"a no-shift marker loses on length", {"Vox [noshift]", "Vox"}, {}, {{"Vox [noshift]", "Vox"}}},
        {"an excluded target leaves the family alone", {"Vox [noshift]", "Vox"}, {"Vox"}, {}},
        {"the target is excluded without its marker", {"Vox", "Vox 1 [noshift]"}, {"Vox 1"}, {}},
        {"the target is excluded as it is", {"Vox", "Vox 1 [noshift]"}, {"Vox 1 [noshift]"}, {}},
        {"the target is excluded without its marker in any case", {"Vox", "Vox 1 [NoShift]"}, {"Vox 1"}, {}},
        {"the target is excluded without its marker, trimmed", {"Vox", "\tVox 1 [noshift]"}, {"Vox 1"}, {}},
        {"a marker spelled apart stays on the target", {"Vox", "Vox 1 [No Shift]"}, {"Vox 1"}, {{"Vox", "Vox 1 [No Shift]"}}},
        {"double blanks stay in the target", {"Vox", "Vox  1 [noshift]"}, {"Vox 1"}, {{"Vox", "Vox  1 [noshift]"}}},
        {"the target with its double blanks is excluded", {"Vox", "Vox  1 [noshift]"}, {"Vox  1"}, {}},
        {"other excluded names do not matter", {"Vox", "Vox 1"}, {"Vox"}, {{"Vox", "Vox 1"}}},
        {"no (live) beats the rest", {"Keys 2 (Live)", "Keys 2"}, {}, {{"Keys 2 (Live)", "Keys 2"}}},
        {"no (live) outranks a trailing number", {"Pad 1 (live)", "Pad"}, {}, {{"Pad 1 (live)", "Pad"}}},
        {"a last word that is no integer keeps the name apart", {"Gtr 1A", "Gtr 1", "Vox 2.5", "Vox #2"}, {}, {}},
        {"x 1 is never folded into x 1 1", {"Vox 1", "Vox 1 1"}, {}, {}},
        {"x joins x 1 but not x 2", {"Vox 2", "Vox"}, {}, {}},
        {"equal on every criterion: the first seen stays", {"KEYS 1", "Keys 1"}, {}, {{"Keys 1", "KEYS 1"}}},
        {"equal on every criterion, other way round", {"Keys 1", "KEYS 1"}, {}, {{"KEYS 1", "Keys 1"}}},
        {"no shared keys", {"Vox", "Bass", "Keys 2"}, {}, {}},
        {"empty input", {}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TrackMergeDefaults::pairings(c.names, c.excluded), c.expected) << c.what;
}

// Because a target is never itself a key of the map, one lookup per name is enough and the order
// in which renames are applied cannot form a chain.
TEST(TrackMergeDefaults, TargetsNeverHaveEntriesOfTheirOwn)
{
    // All seven names fall into two families. "Vox 1" wins over "VOX 01" on length and over "Vox
    // (Live)" on the marker.
    const std::vector<std::string> names = {"Vox", "Vox 1", "VOX 01", "Vox (Live)", "Perc", "Percussion", "Perc 1"};
    const Renames renames = TrackMergeDefaults::pairings(names, {});
    for (const auto& [from, to] : renames) EXPECT_EQ(renames.count(to), 0u) << from << " → " << to;
    EXPECT_EQ(renames, (Renames{{"Vox", "Vox 1"}, {"VOX 01", "Vox 1"}, {"Vox (Live)", "Vox 1"}, {"Perc", "Perc 1"}, {"Percussion", "Perc 1"}}));
}

// A word counts when the part after its first letter holds both upper and lower case. "McDonald"
// leaves "cDonald" and counts; "BGV" leaves "GV" and "vOX" leaves "OX", which do not.
TEST(TrackMergeDefaults, GluedWordsMixCaseAfterTheFirstLetter)
{
    // The c of the French name is written as \x63 because a plain c after \x89 would be read as
    // one more hex digit of that escape.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"BackingVox", 1},
        {"Backing Vox", 0},
        {"BGV", 0},
        {"RuZoredoz Keys", 1},
        {"BackingVox LeadGtr", 2},
        {"McDonald", 1},
        {"Vox2Lead", 1},
        {"A1b2C", 1},
        {"\xC3\x89\x63oleNo\xC3\xABl", 1},                              // ÉcoleNoël
        {"\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1\xCE\x92\xCE\xAE\xCF\x84\xCE\xB1", 1},  // ΑλφαΒήτα
        {"vOX", 0},
        {"Vox  ", 0},
        {"", 0},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(TrackMergeDefaults::gluedWordCount(name), expected) << name;
}

// The argument order matters only on a tie: "LeadVox" and "BackingVox" have one glued word each,
// so the first argument is returned.
TEST(TrackMergeDefaults, CleanerSpellingPrefersFewerGluedWordsAndKeepsTheFirstOnTies)
{
    EXPECT_EQ(TrackMergeDefaults::cleanerSpelling("BackingVox", "Backing Vox"), "Backing Vox");
    EXPECT_EQ(TrackMergeDefaults::cleanerSpelling("Backing Vox", "BackingVox"), "Backing Vox");
    EXPECT_EQ(TrackMergeDefaults::cleanerSpelling("Vox", "VOX"), "Vox");
    EXPECT_EQ(TrackMergeDefaults::cleanerSpelling("LeadVox", "BackingVox"), "LeadVox");
}

}  // namespace selvy
