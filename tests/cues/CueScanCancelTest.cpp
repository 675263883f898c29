/*
 * Checks that cue scans and the speech recognizer stop when asked and report their progress in
 * order. The scans run once per cancel case with a ProgressRecorder that receives the reports and,
 * in some cases, cancels. A cancelled run must end in the Cancelled exception; a run left alone
 * must return cues. The recognizer is also stopped by its own timeout and from a second thread,
 * with its work on either kind of executor. SmallGuide supplies the audio for all of them.
 */
#include "cues/GuideCueScan.h"

#include "cues/CueAudioFixtures.h"
#include "cues/SphinxGuideTranscriber.h"
#include "support/ParamNames.h"
#include "support/ProgressRecorder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace selvy {
namespace {

namespace fs = std::filesystem;

/// A short guide stem with three of the distinct performance cues and their recordings as references.
struct SmallGuide {
    // Must stay the first member: the initializer of `guide` uses it, and members are initialized
    // in the order they are declared.
    test::TempDir dir;
    fs::path guide = dir / "guide.wav";
    std::vector<GuidePack::NamedFile> references;

    SmallGuide()
    {
        std::vector<test::CueSound> cues;
        // Once three cues are taken, the size test ends the copying, though the loop runs on.
        // distinctCues makes a fresh list, so its elements may be moved from.
        for (test::CueSound& cue : test::distinctCues(44100))
            if (cues.size() < 3 && cuenames::perfCueNames().contains(cue.name)) cues.push_back(std::move(cue));
        for (const test::CueSound& cue : cues) {
            const fs::path file = dir / "refs" / (cue.name + ".wav");
            test::writeWav(file, cue.samples, 44100);
            references.push_back({cue.name, file});
        }
        test::GuideMix mix;
        mix.seconds = 20;
        // References and stem use the same samples, so each reference matches what was mixed in.
        test::writeGuideStem(guide, cues, mix);
    }
};

// Reports: 1 on starting, 2 and 3 while reading the guide, 4 before listening, then one per
// template (the references, then the built-in fingerprints).
class AudioCueScanCancel : public ::testing::TestWithParam<test::CancelCase> {};

TEST_P(AudioCueScanCancel, StopsBetweenTemplatesWhenAskedAndReportsInOrder)
{
    const SmallGuide small;
    // Taken after the fixture has written its files, so any later difference comes from the scan.
    const std::vector<std::string> before = test::treeOf(small.dir.path());
    test::ProgressRecorder recorder(GetParam());
    if (GetParam().cancels()) {
        EXPECT_THROW(GuideCueScan::audioCues(small.guide, small.references, "", {}, recorder.progress()), Cancelled);
        // Not every cancelling case has to name a report, so the count is compared only when one
        // is given.
        if (GetParam().cancelAtReport) {
            EXPECT_EQ(recorder.fractions.size(), *GetParam().cancelAtReport) << "no report after the cancel";
        }
    } else {
        EXPECT_FALSE(GuideCueScan::audioCues(small.guide, small.references, "", {}, recorder.progress()).empty());
        // Four reports come before the templates and one for each reference. Anything more shows
        // that built-in fingerprints were tried too.
        EXPECT_GT(recorder.fractions.size(), 4u + small.references.size());
    }
    recorder.expectOrderly(!GetParam().cancels());
    EXPECT_EQ(test::treeOf(small.dir.path()), before) << "listening writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioCueScanCancel, ::testing::ValuesIn(test::cancelCases(6)), test::LabelName{});

/// Hears one word, and counts its calls.
class OneWordTranscriber : public GuideTranscriber {
public:
    // Ignores the file and the expected names, so the scan's result depends on this one token and
    // no speech model is needed.
    std::optional<std::vector<SpokenToken>> transcribe(const fs::path&, const std::vector<std::string>&) override
    {
        ++calls;
        return std::vector<SpokenToken>{{"verse", 1.0}};
    }
    int calls = 0;
};

class SpeechCueScanCancel : public ::testing::TestWithParam<test::CancelCase> {};

TEST_P(SpeechCueScanCancel, StopsWhenAskedAndReportsInOrder)
{
    const SmallGuide small;
    OneWordTranscriber transcriber;
    test::ProgressRecorder recorder(GetParam());
    if (GetParam().cancels()) {
        EXPECT_THROW(GuideCueScan::speechCues(small.guide, {"VERSE"}, transcriber, "en", recorder.progress()), Cancelled);
        EXPECT_EQ(transcriber.calls, 0) << "a cancel before the transcript stops the work before it";
    } else {
        const auto heard = GuideCueScan::speechCues(small.guide, {"VERSE"}, transcriber, "en", recorder.progress());
        ASSERT_TRUE(heard);
        // The token "verse" is matched to the cue VERSE although the case differs.
        EXPECT_EQ(heard->size(), 1u);
    }
    recorder.expectOrderly(!GetParam().cancels());
}

// Reports: 1 on starting, 2 once transcribed; the one transcript comes between them.
INSTANTIATE_TEST_SUITE_P(Cases, SpeechCueScanCancel,
                         ::testing::Values(test::cancelCases(1)[0], test::cancelCases(1)[1], test::cancelCases(1)[2]),
                         test::LabelName{});

TEST(SphinxGuideTranscriberCancel, ACancelledTokenStopsTheRecognizer)
{
    const SmallGuide small;
    SphinxGuideTranscriber transcriber("en_US");
    Progress before;
    // The token is cancelled before the call, so the transcriber has to look at it and not only
    // wait for a later change.
    before.cancel.cancel();
    EXPECT_THROW(transcriber.transcribeCancellable(small.guide, {"VERSE"}, before), Cancelled);
}

/// Where the recognizer runs: on the calling thread or on a thread of its own.
struct RecognizerHost {
    std::string label;
    bool threaded = false;
};

void PrintTo(const RecognizerHost& host, std::ostream* out) { *out << host.label; }

class SphinxOnExecutor : public ::testing::TestWithParam<RecognizerHost> {
protected:
    // Hands out a reference to a member, valid while the fixture lives, which covers the whole
    // test body. The options below keep only its address.
    const Executor& executor() const
    {
        if (GetParam().threaded) return m_thread;
        return m_inline;
    }

private:
    InlineExecutor m_inline;
    ThreadExecutor m_thread;
};

TEST_P(SphinxOnExecutor, TheTimeoutAndACancelFromAnotherThreadStopTheRecognizer)
{
    // Default options name the folder the model is looked for in. Without it the test is skipped,
    // not failed.
    if (!fs::is_directory(SphinxGuideTranscriber::Options{}.modelFolder / "en-us")) GTEST_SKIP() << "no PocketSphinx model";
    const SmallGuide small;

    SphinxGuideTranscriber::Options noTime;
    // No time at all: running out of it gives an empty result, while a cancel below throws.
    noTime.timeoutSeconds = 0;
    noTime.executor = &executor();
    EXPECT_FALSE(SphinxGuideTranscriber("en_US", noTime).transcribe(small.guide, {"VERSE"})) << "out of time: no transcript";

    SphinxGuideTranscriber::Options options;
    options.executor = &executor();
    SphinxGuideTranscriber transcriber("en_US", options);
    // Loading the recognizer alone takes far longer than the moment before the cancel.
    Progress progress;
    // The lambda holds its own copy of the token, and cancelling that copy must reach the one in
    // `progress`.
    std::thread canceller([token = progress.cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        token.cancel();
    });
    // EXPECT_THROW lets the test go on after a failure. An ASSERT would return before join, and
    // destroying a joinable std::thread ends the program.
    EXPECT_THROW(transcriber.transcribeCancellable(small.guide, {"VERSE"}, progress), Cancelled);
    canceller.join();
}

INSTANTIATE_TEST_SUITE_P(Hosts, SphinxOnExecutor,
                         ::testing::Values(RecognizerHost{"on the calling thread", false}, RecognizerHost{"on a thread of its own", true}),
                         test::LabelName{});

}  // namespace
}  // namespace selvy
