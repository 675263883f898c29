/*
 * Tables of keys, semitone shifts and expected spellings drive two transposing functions, one for
 * a bare key name and one for keys embedded in text. A shifted key is spelled with a sharp if the
 * source had one and otherwise with a flat; text that is not a key comes back as it was.
 */
#include "merger/ALSMergerKeys.h"

#include <gtest/gtest.h>

namespace selvy {

TEST(TransposeKeyName, RespellsThroughSharpsOnlyWhenTheKeyHadOne)
{
    struct Case {
        const char* key;
        int semitones;
        const char* expected;
    };
    // Shifts wrap modulo 12: C by -13 is -1, so B. The lowest int leaves -8, which is 4 after
    // adding 12, so E.
    const Case cases[] = {
        {"G", 2, "A"},          {"G", 1, "Ab"},          {"F#", 1, "G"},   {"F#", 2, "G#"},   {"Bb", 2, "C"},
        {"Cb", 0, "B"},         {"E#", 0, "F"},          {"ebm", 1, "Em"}, {"Ab major", -1, "G major"},
        {" D", 0, "D"},         {"H", 3, "H"},           {"Key", 1, "Key"}, {"", 4, ""},      {"   ", 4, "   "},
        {"A#", 0, "A#"},        {"Gb", 0, "Gb"},         {"C", -13, "B"},  {"C", 25, "Db"},   {"C", -2147483647 - 1, "E"},
        {"aB", 0, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " by " + std::to_string(c.semitones));
        EXPECT_EQ(ALSMerger::transposeKeyName(c.key, c.semitones), c.expected);
    }
}

TEST(TransposeKeysInText, RewritesEveryKeyTokenAndNothingElse)
{
    struct Case {
        const char* text;
        int semitones;
        const char* expected;
    };
    // The part after a slash stays, so G/Em by 2 becomes A/Em. Lower-case key: is not a marker.
    const Case cases[] = {
        {"{Key: D}", 3, "{Key: F}"},
        {"{Key:  C#m }", -1, "{Key:  Cm }"},
        {"Key: G/Em", 2, "Key: A/Em"},
        {"key: G", 2, "key: G"},
        {"{Key: C} {Key: G}", 5, "{Key: F} {Key: C}"},
        {"Intro {Key: Ab major} {BPM: 72}", 1, "Intro {Key: A major} {BPM: 72}"},
        {"no key here", 4, "no key here"},
        {"Key:}", 4, "Key:}"},
        {"Café {Key: Bb}", 2, "Café {Key: C}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ALSMerger::transposeKeysInText(c.text, c.semitones), c.expected);
    }
}

}  // namespace selvy
