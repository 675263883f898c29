/*
 * Checks how a stream of timed words becomes a list of named cues. Most tests hand
 * GuideSpeechCues::cues a token list, a vocabulary, a merge window in seconds, a flag for keeping
 * counts and a language, then compare the names and start times that come back. Two tables cover
 * matching and pauses, the next tests take merging, ordering and languages one at a time, and the
 * last calls the key and edit-distance helpers directly. The tests share no state.
 */
#include "cues/GuideSpeechCues.h"

#include <gtest/gtest.h>

namespace selvy {
namespace {

using GuideSpeechCues::SpokenCue;

// Words one second apart from 10 s.
std::vector<SpokenToken> said(const std::vector<std::string>& words)
{
    std::vector<SpokenToken> tokens;
    // No end time is given, so there is no pause to measure and the one-second spacing does not
    // part the words: "pre" at 10 and "chorus" at 11 still make PRE-CHORUS.
    for (size_t i = 0; i < words.size(); ++i) tokens.push_back({words[i], 10.0 + static_cast<double>(i)});
    return tokens;
}

struct Case {
    const char* what;
    std::vector<std::string> words;
    std::set<std::string> vocabulary;
    bool includeCounts;
    std::vector<SpokenCue> expected;
};

TEST(GuideSpeechCues, RecognisesTheVocabularyInTheWordStream)
{
    const std::set<std::string> sections = {"VERSE", "VERSE 2", "CHORUS", "PRE-CHORUS", "BRIDGE", "BUILD"};
    // BUILDS is one edit from both BUILD and BUILDS2, so neither is chosen, and BILD is one edit
    // from BUILD but too short for a loose match. "Verse three" falls back to the single word
    // VERSE instead of sliding to VERSE 2.
    const std::vector<Case> cases = {
        {"nothing said", {}, sections, false, {}},
        {"nothing left after the counts go", {"one"}, {"ONE", "COUNTIN 4/4"}, false, {}},
        {"two words make one name", {"pre", "chorus"}, sections, false, {{"PRE-CHORUS", 10}}},
        {"three words tried first", {"pre", "chorus", "now"}, sections, false, {{"PRE-CHORUS", 10}}},
        {"a number word", {"Verse", "two"}, sections, false, {{"VERSE 2", 10}}},
        {"a number outside the vocabulary is never fuzzy", {"Verse", "three"}, sections, false, {{"VERSE", 10}}},
        {"punctuation is ignored", {"chorus,"}, sections, false, {{"CHORUS", 10}}},
        {"one wrong letter in a long word", {"bridje"}, sections, false, {{"BRIDGE", 10}}},
        {"one edit from two names", {"builds"}, {"BUILD", "BUILDS2"}, false, {}},
        {"short words are never fuzzy", {"bild"}, sections, false, {}},
        {"counts left out", {"one", "two"}, {"ONE", "TWO", "VERSE"}, false, {}},
        {"counts wanted", {"one", "2"}, {"ONE", "TWO"}, true, {{"ONE", 10}, {"TWO", 11}}},
        {"a known mis-hearing", {"acapela"}, {"ACAPELLA"}, false, {{"ACAPELLA", 10}}},
        {"a mis-hearing of a cue not listed", {"acapela"}, {"VERSE"}, false, {}},
        {"names beginning COUNTIN stay out", {"countin", "four", "four"}, {"COUNTIN 4/4"}, false, {}},
        {"COUNT-IN stays", {"count", "in"}, {"COUNTIN 4/4", "COUNT-IN"}, false, {{"COUNT-IN", 10}}},
    };
    for (const auto& c : cases) {
        // The 3 s window merges only repeats of one name, so ONE at 10 and TWO at 11 both survive
        // when counts are wanted.
        EXPECT_EQ(GuideSpeechCues::cues(said(c.words), c.vocabulary, 3.0, c.includeCounts, "en"), c.expected) << c.what;
    }
}

TEST(GuideSpeechCues, APauseBetweenWordsPartsThem)
{
    // A section, a pause, then the count on the next beat is the section, not a numbered one.
    const std::set<std::string> sections = {"CHORUS", "CHORUS 2", "PRE-CHORUS", "PRE-CHORUS 2", "VERSE"};
    // Rows built from this constant move with it, but the rows with fixed times do not: a gap of
    // 0.05 s must join and one of 0.15 s must part, so its value has to stay between them.
    const double limit = GuideSpeechCues::joinPauseSeconds;
    struct PauseCase {
        const char* what;
        std::vector<SpokenToken> words;
        std::vector<SpokenCue> expected;
    };
    // A joined cue takes the start of its own first word. With 0.4 s between "pre" and "chorus",
    // "pre" is no name alone and is dropped, and CHORUS 2 starts at 10.6.
    const std::vector<PauseCase> cases = {
        {"a count after a pause", {{"chorus", 10.0, 10.45}, {"two", 10.6}}, {{"CHORUS", 10.0}}},
        {"said together", {{"chorus", 10.0, 10.45}, {"two", 10.5}}, {{"CHORUS 2", 10.0}}},
        {"a breath shorter than the limit still joins", {{"chorus", 10.0, 10.25}, {"two", 10.25 + limit / 2}},
         {{"CHORUS 2", 10.0}}},
        {"a pause longer than the limit parts", {{"chorus", 10.0, 10.25}, {"two", 10.25 + limit * 1.5}}, {{"CHORUS", 10.0}}},
        {"ends not known join as before", {{"chorus", 10.0}, {"two", 10.9}}, {{"CHORUS 2", 10.0}}},
        {"the pause after the second of three words",
         {{"pre", 10.0, 10.2}, {"chorus", 10.2, 10.7}, {"two", 11.0, 11.2}},
         {{"PRE-CHORUS", 10.0}}},
        {"the pause after the first of three words",
         {{"pre", 10.0, 10.2}, {"chorus", 10.6, 11.0}, {"two", 11.0, 11.2}},
         {{"CHORUS 2", 10.6}}},
        {"a pause between two names keeps both", {{"verse", 10.0, 10.3}, {"chorus", 14.0, 14.4}},
         {{"VERSE", 10.0}, {"CHORUS", 14.0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(GuideSpeechCues::cues(c.words, sections, 3.0, false, "en"), c.expected) << c.what;
}

TEST(GuideSpeechCues, RepeatsWithinTheMergeWindowCollapseIntoTheFirst)
{
    const std::set<std::string> vocabulary = {"CHORUS"};
    // The window runs from the latest repeat, not from the cue that was kept: 15.0 is 5 s after
    // the first but only 2.5 s after the second, so it is merged too.
    const std::vector<SpokenToken> run = {{"chorus", 10.0}, {"chorus", 12.5}, {"chorus", 15.0}};
    EXPECT_EQ(GuideSpeechCues::cues(run, vocabulary, 3.0, false, "en"), (std::vector<SpokenCue>{{"CHORUS", 10.0}}));
    // Exactly 3 s apart is already outside the window.
    const std::vector<SpokenToken> apart = {{"chorus", 10.0}, {"chorus", 13.0}};
    EXPECT_EQ(GuideSpeechCues::cues(apart, vocabulary, 3.0, false, "en"),
              (std::vector<SpokenCue>{{"CHORUS", 10.0}, {"CHORUS", 13.0}}));
}

TEST(GuideSpeechCues, ResultsComeInTimeOrder)
{
    const std::vector<SpokenToken> words = {{"bridge", 20.0}, {"verse", 5.0}};
    EXPECT_EQ(GuideSpeechCues::cues(words, {"VERSE", "BRIDGE"}, 3.0, false, "en"),
              (std::vector<SpokenCue>{{"VERSE", 5.0}, {"BRIDGE", 20.0}}));
}

TEST(GuideSpeechCues, OtherLanguagesAddTheirSpellings)
{
    const std::set<std::string> vocabulary = {"CHORUS", "VERSE"};
    EXPECT_EQ(GuideSpeechCues::cues(said({"coro"}), vocabulary, 3.0, false, "es"), (std::vector<SpokenCue>{{"CHORUS", 10}}));
    EXPECT_TRUE(GuideSpeechCues::cues(said({"coro"}), vocabulary, 3.0, false, "en").empty());
    // A language without a table behaves as English.
    EXPECT_EQ(GuideSpeechCues::cues(said({"verse", "coro"}), vocabulary, 3.0, false, "de"),
              GuideSpeechCues::cues(said({"verse", "coro"}), vocabulary, 3.0, false, "en"));
}

TEST(GuideSpeechCues, KeysKeepLettersMarksAndNumbersOfAnyScript)
{
    // Keys drop spaces and punctuation but leave the case of letters alone, as the next line
    // shows.
    EXPECT_EQ(GuideSpeechCues::alphanumericKey("PRE-CHORUS 2!"), "PRECHORUS2");
    EXPECT_EQ(GuideSpeechCues::alphanumericKey("Exhortación / ½"), "Exhortación½");
    EXPECT_EQ(GuideSpeechCues::editDistance(U"BRIDGE", U"BRIDJE"), 1u);
    // Swapping two neighbours costs two edits, so a transposed pair is not a single wrong letter.
    EXPECT_EQ(GuideSpeechCues::editDistance(U"AB", U"BA"), 2u);
    EXPECT_EQ(GuideSpeechCues::editDistance(U"", U"ABC"), 3u);
}

}  // namespace
}  // namespace selvy
