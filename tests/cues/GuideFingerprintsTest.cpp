#include "cues/GuideFingerprints.h"

#include "fixtures/AudioFixtures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace selvy::cues {

namespace {

// A build analyses the download's guide stem and later confirms its cues against the copy in
// the song folder: the copy must find the first analysis, a different recording must not.
TEST(GuideFingerprints, ACopyFindsItsOriginalsFingerprintAndOtherBytesDoNot)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(3.0, {0.5, 1.5}));
    std::filesystem::create_directories(dir / "song");
    std::filesystem::copy_file(dir / "Guide.wav", dir / "song" / "Guide.wav");
    fixtures::writeAudio(dir / "Other.wav", fixtures::bursts(3.0, {0.7, 1.5}));

    GuideFingerprints fingerprints;
    const auto original = fingerprints.of(dir / "Guide.wav");
    ASSERT_TRUE(original);
    EXPECT_EQ(fingerprints.of(dir / "song" / "Guide.wav"), original) << "made once";
    const auto fresh = GuideCueMatcher::fingerprint(dir / "Guide.wav");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(original->mel, fresh->mel);
    EXPECT_EQ(original->prefix, fresh->prefix);

    const auto other = fingerprints.of(dir / "Other.wav");
    ASSERT_TRUE(other);
    EXPECT_NE(other, original);
    EXPECT_NE(other->mel, original->mel);
}

TEST(GuideFingerprints, AFileRewrittenInPlaceIsAnalysedAgain)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(2.0, {0.5}));
    GuideFingerprints fingerprints;
    const auto before = fingerprints.of(dir / "Guide.wav");
    fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(2.0, {1.2}));
    const auto after = fingerprints.of(dir / "Guide.wav");
    ASSERT_TRUE(before && after);
    EXPECT_NE(before->mel, after->mel);
}

TEST(GuideFingerprints, QuestionsAtOnceShareOneAnalysisAndUnreadableFilesGiveNone)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(4.0, {1.0, 2.0, 3.0}));
    test::writeBytes(dir / "notes.wav", "not audio");
    GuideFingerprints fingerprints;
    std::vector<std::shared_ptr<const GuideFingerprints::Fingerprint>> answers(6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = fingerprints.of(dir / "Guide.wav"); });
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(answers.front());
    for (const auto& answer : answers) EXPECT_EQ(answer, answers.front());

    EXPECT_FALSE(fingerprints.of(dir / "notes.wav"));
    EXPECT_FALSE(fingerprints.of(dir / "missing.wav"));
    EXPECT_FALSE(GuideFingerprints::contentKey(dir / "missing.wav"));
}

// A Quit or a cancelled build must not wait for a whole song's decode: a stopped question
// ends in Cancelled and leaves nothing behind that would answer a later question wrongly.
TEST(GuideFingerprints, AStoppedQuestionEndsInCancelledAndKeepsNothing)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(3.0, {0.5, 1.5}));
    GuideFingerprints fingerprints;
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(fingerprints.of(dir / "Guide.wav", stopped), Cancelled);
    EXPECT_THROW(fingerprints.phrasesOf(dir / "Guide.wav", stopped), Cancelled);
    EXPECT_THROW(GuideCueMatcher::loadMono16k(dir / "Guide.wav", stopped), Cancelled);

    const auto made = fingerprints.of(dir / "Guide.wav");
    ASSERT_TRUE(made) << "the stopped question kept no answer";
    EXPECT_EQ(made->mel, GuideCueMatcher::fingerprint(dir / "Guide.wav")->mel);
    EXPECT_EQ(*fingerprints.phrasesOf(dir / "Guide.wav"), GuideSlicer::phrases(dir / "Guide.wav"));
}

// One job's stop must not become another question's answer: a question that waits for a
// decode which is then stopped makes the fingerprint itself.
TEST(GuideFingerprints, AQuestionWaitingOnAStoppedDecodeStillGetsItsAnswer)
{
    test::TempDir dir;
    fixtures::writeAudio(dir / "Guide.wav", fixtures::bursts(30.0, {1.0, 10.0, 20.0}));
    GuideFingerprints fingerprints;
    CancelToken stopping;
    std::thread stopped([&] {
        try {
            fingerprints.of(dir / "Guide.wav", stopping);
        } catch (const Cancelled&) {
        }
    });
    std::shared_ptr<const GuideFingerprints::Fingerprint> answer;
    std::thread waiting([&] { answer = fingerprints.of(dir / "Guide.wav"); });
    stopping.cancel();
    stopped.join();
    waiting.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->mel, GuideCueMatcher::fingerprint(dir / "Guide.wav")->mel);
}

}  // namespace

}  // namespace selvy::cues
