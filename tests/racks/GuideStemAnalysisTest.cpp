#include "racks/GuideStemAnalysis.h"
#include "support/BeatLiterals.h"

#include "cues/GuideTranscriber.h"
#include "fixtures/AudioFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selvy::racks {

void PrintTo(const PlacedGuideCue& cue, std::ostream* out)
{
    *out << cue.label << "@" << cue.beat << " [" << cue.source << " " << cue.start << "-" << cue.end << " " << cue.score << "]";
}

using selvy::music::operator""_beat;

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 16000;
const std::vector<TempoMap::Point> k120 = {{0, 120}};  // half a second per beat

/// A spoken cue stand-in: a tone whose pitch names the cue, swelling in and out.
fixtures::Signal voice(double frequency, double seconds = 0.4)
{
    fixtures::Signal signal = fixtures::silence(seconds, kRate);
    for (size_t i = 0; i < signal.samples.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double envelope = std::sin(M_PI * t / seconds);
        signal.samples[i] = static_cast<float>(0.6 * envelope * (std::sin(2 * M_PI * frequency * t) + 0.5 * std::sin(2 * M_PI * 2.7 * frequency * t)));
    }
    return signal;
}

/// A guide of `seconds` with the cues' voices laid in at their times.
fixtures::Signal guide(double seconds, const std::vector<std::pair<double, double>>& voicesAt)
{
    fixtures::Signal signal = fixtures::silence(seconds, kRate);
    for (const auto& [at, frequency] : voicesAt) {
        const fixtures::Signal spoken = voice(frequency);
        const size_t offset = static_cast<size_t>(at * kRate);
        for (size_t i = 0; i < spoken.samples.size() && offset + i < signal.samples.size(); ++i) signal.samples[offset + i] += spoken.samples[i];
    }
    return signal;
}

class FixedTranscriber : public GuideTranscriber {
public:
    explicit FixedTranscriber(std::optional<std::vector<SpokenToken>> tokens) : m_tokens(std::move(tokens)) {}
    std::optional<std::vector<SpokenToken>> transcribe(const fs::path&, const std::vector<std::string>& vocabulary) override
    {
        heardVocabulary = vocabulary;
        return m_tokens;
    }
    std::vector<std::string> heardVocabulary;

private:
    std::optional<std::vector<SpokenToken>> m_tokens;
};

class GuideStem : public ::testing::Test {
protected:
    void SetUp() override
    {
        fixtures::writeAudio(m_dir / "BUILD.wav", voice(440));
        fixtures::writeAudio(m_dir / "LAST TIME.wav", voice(1250));
        fixtures::writeAudio(m_dir / "VERSE.wav", voice(700));
        m_options.library = {{"BUILD", m_dir / "BUILD.wav"}, {"LAST TIME", m_dir / "LAST TIME.wav"}, {"VERSE", m_dir / "VERSE.wav"}};
        m_options.builtins = &m_noBuiltins;
        m_options.transcriber = &m_silentTranscriber;
    }

    std::vector<PlacedGuideCue> analyse(const fixtures::Signal& stem, const std::vector<liveset::TimedName>& sections,
                                        const std::vector<cuenames::MeterChange>& meter = {})
    {
        fixtures::writeAudio(m_dir / "Guide.wav", stem);
        return guideCues(m_dir / "Guide.wav", k120, sections, meter, m_options);
    }

    static std::vector<std::pair<std::string, double>> labelsAndBeats(const std::vector<PlacedGuideCue>& cues, const std::string& source = "")
    {
        std::vector<std::pair<std::string, double>> found;
        for (const PlacedGuideCue& cue : cues)
            if (source.empty() || cue.source == source) found.emplace_back(cue.label, cue.beat);
        return found;
    }

    test::TempDir m_dir;
    GuideAnalysisOptions m_options;
    std::vector<GuideCueMatcher::CueTemplate> m_noBuiltins;
    FixedTranscriber m_silentTranscriber{std::vector<SpokenToken>{}};
};

TEST_F(GuideStem, CountsInAndAnnouncesEverySection)
{
    const auto cues = analyse(fixtures::silence(30, kRate), {{24_beat, "Chorus"}, {8_beat, "Verse 1"}, {0_beat, "Intro"}, {16_beat, "count off"}});
    const std::vector<std::pair<std::string, double>> expected = {
        {"ONE", 0}, {"TWO", 2}, {"VERSE 1", 4}, {"TWO", 5}, {"THREE", 6}, {"FOUR", 7}, {"CHORUS", 20}};
    EXPECT_EQ(labelsAndBeats(cues), expected);
    EXPECT_DOUBLE_EQ(cues[2].start, 2.0);  // the first announcement lasts one beat
    EXPECT_DOUBLE_EQ(cues[2].end, 2.5);
    EXPECT_DOUBLE_EQ(cues[6].end - cues[6].start, 1.0);
    for (const PlacedGuideCue& cue : cues) EXPECT_TRUE(cue.source == "count" || cue.source == "section") << cue.label;
}

TEST_F(GuideStem, CountInFollowsTheMeterOfTheBarsBeforeTheFirstSection)
{
    struct Case {
        double first;
        int64_t meter;
        std::vector<std::pair<std::string, double>> counts;
    };
    const std::vector<Case> cases = {
        {4, 201, {{"TWO", 1}, {"THREE", 2}, {"FOUR", 3}}},  // the first bar would lie before the song
        {8, 302, {{"ONE", 2}, {"TWO", 3.5}, {"TWO", 5.5}, {"THREE", 6}, {"FOUR", 6.5}, {"FIVE", 7}, {"SIX", 7.5}}},
        {8, 198, {{"ONE", 6}, {"TWO", 6.5}, {"TWO", 8}}},  // 1/4: the last bar counts "TWO" only
        {12, 305, {{"ONE", 3}, {"TWO", 5.5}, {"TWO", 8}, {"THREE", 8.5}, {"FOUR", 9}, {"FIVE", 9.5}, {"SIX", 10}, {"SEVEN", 10.5}}},
    };
    for (const Case& c : cases) {
        const auto cues = analyse(fixtures::silence(1, kRate), {{music::BeatPosition::fromBeats(c.first), "Verse"}}, {{0, c.meter}});
        EXPECT_EQ(labelsAndBeats(cues, "count"), c.counts) << c.meter;
    }
}

// A section's announcement is what the guide must say; a count word gives way to it.
TEST_F(GuideStem, NoCountWordTakesTheAnnouncementOfASection)
{
    struct Case {
        const char* what;
        std::vector<liveset::TimedName> sections;
        int64_t meter;
        std::vector<std::pair<std::string, double>> cues;
    };
    const std::vector<Case> cases = {
        {"a section half a bar after the first", {{8_beat, "Verse"}, {10_beat, "Chorus"}}, 201,
         {{"ONE", 0}, {"TWO", 2}, {"VERSE", 4}, {"TWO", 5}, {"CHORUS", 6}, {"FOUR", 7}}},
        {"1/8, whose half bar rounds onto the announcement", {{8_beat, "Verse"}}, 297, {{"ONE", 7}, {"VERSE", 7.5}, {"TWO", 8}}},
    };
    for (const Case& c : cases) EXPECT_EQ(labelsAndBeats(analyse(fixtures::silence(1, kRate), c.sections, {{0, c.meter}})), c.cues) << c.what;
}

TEST_F(GuideStem, PlacesPerformanceCuesTheGuideSpeaks)
{
    // BUILD at 13 s (beat 26), LAST TIME at 20.2 s (beat 40.4), VERSE (no performance cue) at 16 s.
    const auto cues = analyse(guide(24, {{13.0, 440}, {20.2, 1250}, {16.0, 700}}), {{8_beat, "Verse"}});
    const auto audio = labelsAndBeats(cues, "audio");
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].first, "BUILD");
    EXPECT_NEAR(audio[0].second, 26, 0.5);
    EXPECT_EQ(audio[1].first, "LAST TIME");
    EXPECT_NEAR(audio[1].second, 40.5, 0.5);
    for (const PlacedGuideCue& cue : cues) {
        if (cue.source != "audio") continue;
        EXPECT_GE(cue.score, m_options.audioThreshold);
        EXPECT_GE(cue.end, cue.start + 0.2);
        EXPECT_LE(cue.end, cue.start + 2.0);
    }

    m_options.audioThreshold = 2.0f;
    EXPECT_TRUE(labelsAndBeats(analyse(guide(24, {{13.0, 440}}), {{8_beat, "Verse"}}), "audio").empty());
}

/// `first` and then `second`, without a pause between them: one spoken phrase.
fixtures::Signal saidTogether(const fixtures::Signal& first, const fixtures::Signal& second)
{
    fixtures::Signal both = first;
    both.samples.insert(both.samples.end(), second.samples.begin(), second.samples.end());
    return both;
}

/// A guide of `seconds` with `said` laid in at `at`.
fixtures::Signal guideSaying(double seconds, double at, const fixtures::Signal& said)
{
    fixtures::Signal signal = fixtures::silence(seconds, kRate);
    const size_t offset = static_cast<size_t>(at * kRate);
    for (size_t i = 0; i < said.samples.size() && offset + i < signal.samples.size(); ++i) signal.samples[offset + i] = said.samples[i];
    return signal;
}

TEST_F(GuideStem, OnlyRecordingsOfPerformanceCuesAreListenedFor)
{
    // The family's "BRIDGE" ends with the sound of its "BUILD". A guide saying the bridge word
    // mid-bar holds BUILD's sound: the section word is not listened for (the sections place
    // the announcements), so what is heard there is BUILD.
    const fixtures::Signal bridge = saidTogether(voice(900), voice(440));
    fixtures::writeAudio(m_dir / "BRIDGE.wav", bridge);
    m_options.library.push_back({"BRIDGE", m_dir / "BRIDGE.wav"});
    const auto cues = analyse(guideSaying(24, 12.6, bridge), {{8_beat, "Verse"}});
    const auto audio = labelsAndBeats(cues, "audio");
    ASSERT_EQ(audio.size(), 1u) << ::testing::PrintToString(cues);
    EXPECT_EQ(audio[0].first, "BUILD");
    EXPECT_NEAR(audio[0].second, 25.2, 0.5) << "at the start of the spoken stretch, 0.4 s before the match";
}

TEST_F(GuideStem, MatchesAreTakenByScoreAloneAndOnlyThoseCloseToAStrongerOneGiveWay)
{
    // "CONTINUE TO BUILD" ends with BUILD's sound, 0.8 s after it begins. Both match where the
    // guide says it; they start more than 0.6 s apart, so both are cues, and BUILD keeps its
    // own time rather than the phrase's start, which lies more than 0.6 s before it.
    const fixtures::Signal continueToBuild = saidTogether(voice(900, 0.8), voice(440));
    fixtures::writeAudio(m_dir / "CONTINUE TO BUILD.wav", continueToBuild);
    m_options.library.push_back({"CONTINUE TO BUILD", m_dir / "CONTINUE TO BUILD.wav"});
    const auto cues = analyse(guideSaying(24, 12.0, continueToBuild), {{8_beat, "Verse"}});
    const auto audio = labelsAndBeats(cues, "audio");
    ASSERT_EQ(audio.size(), 2u) << ::testing::PrintToString(cues);
    EXPECT_EQ(audio[0].first, "CONTINUE TO BUILD");
    EXPECT_NEAR(audio[0].second, 24, 0.5);
    EXPECT_EQ(audio[1].first, "BUILD");
    EXPECT_NEAR(audio[1].second, 25.6, 0.5);

    // Said 0.5 s apart, the weaker match gives way to the stronger one, whatever their names.
    const auto close = analyse(guide(24, {{13.0, 440}, {13.5, 1250}}), {{8_beat, "Verse"}});
    EXPECT_EQ(labelsAndBeats(close, "audio").size(), 1u) << ::testing::PrintToString(close);
}

TEST_F(GuideStem, RepeatsWithinFourBeatsArePlacedOnce)
{
    EXPECT_EQ(labelsAndBeats(analyse(guide(24, {{13.0, 440}, {14.5, 440}}), {{8_beat, "Verse"}}), "audio").size(), 1u);
    EXPECT_EQ(labelsAndBeats(analyse(guide(24, {{13.0, 440}, {15.5, 440}}), {{8_beat, "Verse"}}), "audio").size(), 2u);
}

TEST_F(GuideStem, AMatchMovesToItsPhraseStartOnlyWhenClose)
{
    // Another sound runs straight into BUILD, so the spoken stretch starts before the match.
    const auto close = analyse(guide(24, {{12.2, 900}, {12.7, 440}}), {{8_beat, "Verse"}});
    ASSERT_EQ(labelsAndBeats(close, "audio").size(), 1u);
    for (const PlacedGuideCue& cue : close)
        if (cue.source == "audio") {
            EXPECT_NEAR(cue.start, 12.16, 0.03);
        }

    const auto far = analyse(guide(24, {{11.8, 900}, {12.15, 900}, {12.7, 440}}), {{8_beat, "Verse"}});
    ASSERT_EQ(labelsAndBeats(far, "audio").size(), 1u);
    for (const PlacedGuideCue& cue : far)
        if (cue.source == "audio") {
            EXPECT_NEAR(cue.start, 12.7, 0.05);
        }
}

TEST_F(GuideStem, NoCueIsPlacedOnAnAnnouncement)
{
    // BUILD spoken 0.4 beat after the chorus announcement at beat 20.
    const auto cues = analyse(guide(24, {{10.2, 440}}), {{8_beat, "Verse"}, {24_beat, "Chorus"}});
    EXPECT_TRUE(labelsAndBeats(cues, "audio").empty());
}

TEST_F(GuideStem, SpeechFillsInWhatNoRecordingMatched)
{
    FixedTranscriber transcriber(std::vector<SpokenToken>{{"build", 13.3}, {"drums", 17.0}, {"in", 17.2}, {"verse", 19.0}});
    m_options.transcriber = &transcriber;
    m_options.useSpeech = true;
    // BUILD is heard by both; DRUMS IN only by the transcriber; one more phrase says nothing known.
    const auto cues = analyse(guide(30, {{13.0, 440}, {17.0, 900}, {25.0, 300}}), {{8_beat, "Verse"}});

    EXPECT_EQ(labelsAndBeats(cues, "audio"), (std::vector<std::pair<std::string, double>>{{"BUILD", 26}}));
    const auto speech = labelsAndBeats(cues, "speech");
    ASSERT_EQ(speech.size(), 1u);
    EXPECT_EQ(speech[0].first, "DRUMS IN");
    EXPECT_NEAR(speech[0].second, 34, 0.5);
    const auto unlabelled = labelsAndBeats(cues, "none");
    ASSERT_EQ(unlabelled.size(), 1u);
    EXPECT_EQ(unlabelled[0].first, "");
    EXPECT_NEAR(unlabelled[0].second, 50, 0.5);

    // The song's own section words are listened for, so that none is heard as another cue,
    // and then give no speech cue: the announcements place them.
    const auto& heard = transcriber.heardVocabulary;
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "VERSE"), 1);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "DRUMS IN"), 1);
}

TEST_F(GuideStem, TheSongsSectionWordsAreHeardButGiveNoSpeechCue)
{
    // "Chorus" has no recording in the family: it is listened for all the same, so that the
    // recognizer hears it as itself rather than as a cue like it, and then dropped.
    FixedTranscriber transcriber(std::vector<SpokenToken>{
        {"chorus", 10.0}, {"verse", 14.0}, {"two", 14.3}, {"last", 20.0}, {"time", 20.3}});
    m_options.transcriber = &transcriber;
    m_options.useSpeech = true;
    const auto cues = analyse(guide(32, {}), {{8_beat, "Verse 1"}, {24_beat, "Chorus"}});

    const auto& heard = transcriber.heardVocabulary;
    for (const char* name : {"CHORUS", "VERSE 1", "VERSE", "LAST TIME"})
        EXPECT_EQ(std::count(heard.begin(), heard.end(), name), 1) << name;
    EXPECT_EQ(labelsAndBeats(cues, "speech"), (std::vector<std::pair<std::string, double>>{{"LAST TIME", 40}}));
}

TEST_F(GuideStem, AnUnreadableStemStillGivesCountAndSections)
{
    std::vector<std::pair<double, std::string>> progress;
    m_options.progress = [&](double fraction, const std::string& message) { progress.emplace_back(fraction, message); };
    m_options.useSpeech = true;
    FixedTranscriber none{std::nullopt};
    m_options.transcriber = &none;
    const auto cues = guideCues(m_dir / "missing.wav", k120, {{8_beat, "Verse"}}, {}, m_options);
    EXPECT_EQ(cues.size(), 6u);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (std::pair<double, std::string>{0.02, "Analyzing guide…"}));
    EXPECT_EQ(progress.back(), (std::pair<double, std::string>{1.0, "Done"}));
}

}  // namespace
}  // namespace selvy::racks
