/*
 * Checks how a key travels between text, a pitch class from 0 to 11 with a mode, and back to text.
 * The parsing tests fix which spellings are accepted and which are refused. The arithmetic tests
 * then fix wrapping, transposing and the signed distance between two keys. Later tests lean on
 * parsing: printed text is fed back through it, and the list of note names is joined with mode
 * suffixes and parsed to show that no two choices collapse into one key.
 */
#include "music/MusicalKey.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace selvy {

namespace {
using Mode = MusicalKey::Mode;
}

TEST(MusicalKey, ParsesKeyTextOfEveryAcceptedShape)
{
    // Spellings that cross the octave wrap: "Cb" is one below 0 and gives 11, "B#m" is one above
    // 11 and gives 0. A lone "M" means minor just as "m" does, while "bb" reads as the note B with
    // a flat, hence 10 and major.
    const std::pair<const char*, MusicalKey> cases[] = {
        {"C", {0, Mode::major}},       {"c", {0, Mode::major}},         {" c#m ", {1, Mode::minor}},
        {"C#", {1, Mode::major}},      {"Db", {1, Mode::major}},        {"Cb", {11, Mode::major}},
        {"B#m", {0, Mode::minor}},     {"E#", {5, Mode::major}},        {"Fb", {4, Mode::major}},
        {"CM", {0, Mode::minor}},      {"Cmaj7", {0, Mode::major}},     {"Bbmaj7", {10, Mode::major}},
        {"Am", {9, Mode::minor}},      {"Amin", {9, Mode::minor}},      {"Aminor", {9, Mode::minor}},
        {"bb", {10, Mode::major}},     {"bm", {11, Mode::minor}},       {"G", {7, Mode::major}},
        {"\tEbMAJ", {3, Mode::major}}, {"\u00A0Dm\u2003", {2, Mode::minor}},
    };
    for (const auto& [text, key] : cases) {
        const auto parsed = MusicalKey::parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, key) << text;
    }
}

TEST(MusicalKey, RejectsTextThatIsNotAKey)
{
    // "A minor": the rest begins with a blank. "CB": an upper-case B is no flat and no mode.
    // A line break is not a blank, so it is not trimmed away.
    for (const char* text : {"", "   ", "X", "H", "A minor", "Csus", "F\u266F", "E\u266D", "CB", "#C", "\nC", "Cx", "\u00C7"})
        EXPECT_FALSE(MusicalKey::parse(text)) << text;
}

TEST(MusicalKey, PrintsFlatsAndReadsItsOwnTextBack)
{
    EXPECT_EQ(MusicalKey(6, Mode::minor).description(), "Gbmin");
    EXPECT_EQ(MusicalKey(10, Mode::major).description(), "Bbmaj");
    // The spelling is not kept: "C#m" becomes pitch class 1, which prints with the flat name.
    EXPECT_EQ(MusicalKey::parse("C#m")->description(), "Dbmin");
    for (int64_t pc = 0; pc < 12; ++pc) {
        for (Mode mode : {Mode::major, Mode::minor}) {
            const MusicalKey key(pc, mode);
            EXPECT_EQ(MusicalKey::parse(key.description()), key) << key.description();
        }
    }
}

TEST(MusicalKey, KeepsThePitchClassWithinAnOctave)
{
    EXPECT_EQ(MusicalKey(-1, Mode::major).pitchClass(), 11);
    EXPECT_EQ(MusicalKey(12, Mode::major).pitchClass(), 0);
    EXPECT_EQ(MusicalKey(25, Mode::major).pitchClass(), 1);
    // C++ remainders keep the sign, so a negative input needs 12 added back: INT64_MIN % 12 is -8,
    // and -8 + 12 is 4.
    EXPECT_EQ(MusicalKey(INT64_MIN, Mode::major).pitchClass(), 4);
}

TEST(MusicalKey, TransposesByAnyNumberOfSemitones)
{
    EXPECT_EQ(MusicalKey(10, Mode::major).transposed(2), MusicalKey(0, Mode::major));
    EXPECT_EQ(MusicalKey(0, Mode::minor).transposed(-1), MusicalKey(11, Mode::minor));
    EXPECT_EQ(MusicalKey(0, Mode::minor).transposed(24), MusicalKey(0, Mode::minor));
    EXPECT_EQ(MusicalKey(0, Mode::minor).transposed(-13), MusicalKey(11, Mode::minor));
    // INT64_MAX % 12 is 7, so the result is 5 + 7 = 12, which wraps to 0. Adding the raw shift to
    // 5 before reducing it would overflow a signed integer.
    EXPECT_EQ(MusicalKey(5, Mode::major).transposed(INT64_MAX), MusicalKey(5 + INT64_MAX % 12, Mode::major));
    EXPECT_EQ(MusicalKey(5, Mode::major).transposed(INT64_MIN).pitchClass(), 9);
}

TEST(MusicalKey, SemitoneDistanceIsTheShortestShift)
{
    struct Case {
        int64_t from, to, distance;
    };
    // From 0 to 7 is 7 up or 5 down, so -5 wins. A tritone is equally far both ways and keeps the
    // sign of the plain difference: 0 to 6 is 6, 6 to 0 is -6. The two keys differ in mode, which
    // must not affect the result.
    const Case cases[] = {{0, 7, -5}, {7, 0, 5}, {0, 6, 6}, {6, 0, -6}, {9, 9, 0}, {11, 0, 1}, {0, 11, -1}, {2, 8, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(MusicalKey(c.from, Mode::major).semitoneDistance(MusicalKey(c.to, Mode::minor)), c.distance)
            << c.from << " to " << c.to;
}

TEST(MusicalKey, ModesHaveExactRawTexts)
{
    EXPECT_EQ(rawValue(Mode::major), "major");
    EXPECT_EQ(rawValue(Mode::minor), "minor");
    EXPECT_EQ(MusicalKey::modeFromRaw("minor"), Mode::minor);
    EXPECT_FALSE(MusicalKey::modeFromRaw("Minor"));
    EXPECT_FALSE(MusicalKey::modeFromRaw("min"));
}

TEST(MusicalKey, OffersTwentyFourDistinctKeyChoices)
{
    ASSERT_EQ(MusicalKey::noteNames().size(), 12u);
    // The set drops duplicates, so 12 names times 2 modes reach 24 entries only if equality tells
    // both pitch class and mode apart.
    std::unordered_set<MusicalKey> keys;
    for (const std::string& name : MusicalKey::noteNames()) {
        for (const char* mode : {"maj", "min"}) {
            const auto key = MusicalKey::parse(name + mode);
            ASSERT_TRUE(key) << name << mode;
            keys.insert(*key);
        }
    }
    EXPECT_EQ(keys.size(), 24u);
}

}  // namespace selvy
