/*
 * Checks the fixed cue tables and the helpers that pick a cue for a section, filter words for
 * speech, and turn beats into bar positions. Section helpers share one idea, comparing names after
 * cleaning, and differ in what they fall back to. The bar helpers take a list of meter changes,
 * each a beat and a meter code, and assume four quarter notes a bar when the list is empty.
 */
#include "cuenames/CueVocabulary.h"
#include "support/BeatLiterals.h"

#include <gtest/gtest.h>

namespace selvy::cuenames {

TEST(CueVocabulary, TablesHoldTheirFixedMembers)
{
    EXPECT_EQ(guidePaletteNames().size(), 82u);
    // The misspelling and the correct spelling are both members, so code that offers names to a
    // user has to drop one of them.
    EXPECT_TRUE(guidePaletteNames().count("EXHORTAION"));
    EXPECT_TRUE(guidePaletteNames().count("EXHORTATION"));
    EXPECT_EQ(perfCueNames().size(), 36u);
    EXPECT_TRUE(perfCueNames().count("KC UP"));
    EXPECT_FALSE(perfCueNames().count("VERSE"));
    EXPECT_EQ(digitWords().size(), 7u);
    EXPECT_EQ(digitWords().at("7"), "SEVEN");
    EXPECT_FALSE(digitWords().count("8"));
    EXPECT_EQ(countWords(), (NameSet{"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN"}));
}

TEST(CueVocabulary, PaletteCueNameJoinsChorusSpellingsAndFallsBackToTheSpokenCue)
{
    const struct {
        const char* section;
        std::optional<std::string> cue;
    } cases[] = {
        {"pre chorus 2", "PRE-CHORUS 2"},
        {"Postchorus", "POST-CHORUS"},
        {"Verse   3", "VERSE 3"},
        {"kc up", "KEY CHANGE UP"},
        {"Big Verse", "VERSE"},          // not a palette name itself: the section's spoken cue
        {"Chorus 9", "CHORUS"},          // the palette has no CHORUS 9: the spoken cue
        {"Guitar Feature", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(paletteCueName(c.section, guidePaletteNames()), c.cue) << c.section;
}

TEST(CueVocabulary, SectionCueLabelPrefersTheFamilySpelling)
{
    // A family file that fits the section supplies the label in its own spelling, upper-cased, so
    // "Verse 1" takes VERSE-1 from the file. Without a fitting file the label is the cleaned
    // section name, even when no palette cue exists for it.
    const std::vector<GuidePack::NamedFile> family = {{"Verse-1", "/f/Verse-1.wav"}, {"Coro", "/f/Coro.wav"}};
    EXPECT_EQ(sectionCueLabel("Verse 1", family), "VERSE-1");
    EXPECT_EQ(sectionCueLabel("coro", family), "CORO");
    EXPECT_EQ(sectionCueLabel("Verse 2", family), "VERSE 2");
    EXPECT_EQ(sectionCueLabel("Guitar Feature", family), "GUITAR FEATURE");
}

TEST(CueVocabulary, SectionWordKeysDropPunctuationAndTrailingNumbers)
{
    EXPECT_EQ(sectionWordKey("Chorus 12"), "CHORUS");
    EXPECT_EQ(sectionWordKey("VERSE-2"), "VERSE");
    EXPECT_EQ(sectionWordKey("verse"), "VERSE");
    EXPECT_EQ(sectionWordKey("Pre-Chorus"), "PRECHORUS");
    EXPECT_EQ(sectionWordKey("Bridge Ⅱ"), "BRIDGE") << "roman numerals are number characters too";
    EXPECT_EQ(sectionWordKey("2"), "");
}

TEST(CueVocabulary, SpeechVocabularyLeavesOutCountsCountInsAndTheSongsSections)
{
    // The sections passed in are word keys, without blanks or numbers. "DRUMS IN" is therefore
    // excluded by DRUMSIN, and "VERSE 2" by VERSE.
    const NameSet sections = {"VERSE", "CHORUS"};
    EXPECT_FALSE(isSpeechVocabularyWord("COUNTIN 4/4", countWords(), sections));
    EXPECT_FALSE(isSpeechVocabularyWord("THREE", countWords(), sections));
    EXPECT_TRUE(isSpeechVocabularyWord("DRUMS IN", countWords(), sections));
    EXPECT_FALSE(isSpeechVocabularyWord("DRUMS IN", countWords(), NameSet{"DRUMSIN"}));
    EXPECT_FALSE(isSpeechVocabularyWord("VERSE 2", countWords(), sections));
}

TEST(CueVocabulary, TranslatedPerformanceCuesMapBackToEnglish)
{
    EXPECT_TRUE(translatedPerfCueNames("en").empty());
    EXPECT_TRUE(translatedPerfCueNames("").empty());
    const auto spanish = translatedPerfCueNames("es");
    EXPECT_FALSE(spanish.empty());
    for (const auto& [translated, english] : spanish) {
        // Cues whose translation equals the English word are left out, so an entry always changes
        // the name.
        EXPECT_NE(translated, english);
        EXPECT_TRUE(perfCueNames().count(english)) << english;
    }
}

TEST(CueVocabulary, BarBeatStringCountsBarsOverMeterChanges)
{
    const MeterChange fourFour{0, 201};
    const MeterChange threeFourAt16{16, 200};
    // Text is bar, beat and, if the beat is not whole, up to two decimals, with bars and beats
    // counted from 1. Beat 5.5 in four is one full bar plus 1.5, hence "2.2.5". Beat 19 has four
    // bars of four and one of three behind it, hence "6.1", and the changes must be put in order
    // first to get there.
    const struct {
        double beat;
        std::vector<MeterChange> meter;
        const char* text;
    } cases[] = {
        {0, {}, "1.1"},
        {5, {}, "2.2"},
        {5.5, {fourFour}, "2.2.5"},
        {1.0 / 3.0, {fourFour}, "1.1.33"},
        {16, {fourFour, threeFourAt16}, "5.1"},
        {19, {threeFourAt16, fourFour}, "6.1"},  // listed out of order
        {2, {MeterChange{8, 201}}, "1.1"},        // before the first change
        {3, {MeterChange{0, 302}}, "2.1"},        // 6/8: three quarter notes a bar, eighths as beats
        {1.5, {MeterChange{0, 302}}, "1.4"},
    };
    for (const auto& c : cases) EXPECT_EQ(barBeatString(c.beat, c.meter), c.text) << c.beat;
}

// The meter of the bar that ends at a beat: a change on the beat itself starts the bar after it.
TEST(CueVocabulary, MeterBeforeIsTheMeterOfTheBarEndingThere)
{
    using music::operator""_beat;
    const std::vector<MeterChange> fourThenSix{{0, 201}, {8, 302}};
    // Beat 8 still gets the old meter because the bar ending there began under it; half a beat
    // later the new one applies.
    EXPECT_EQ(meterBefore(8_beat, fourThenSix), 201);
    EXPECT_EQ(meterBefore(8.5_beat, fourThenSix), 302);
    EXPECT_EQ(meterBefore(2_beat, {MeterChange{4, 302}}), 302) << "before every change, the first one's";
    EXPECT_EQ(meterBefore(2_beat, {}), 201);
    // The announcement starts one bar ahead of the section: the bar before beat 11 is three
    // quarter notes long, so 11 - 3 = 8.
    EXPECT_EQ(sectionAnnouncementBeat(11, fourThenSix), 8);
}

}  // namespace selvy::cuenames
