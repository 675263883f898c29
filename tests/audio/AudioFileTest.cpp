/*
 * Checks that audio files open, decode and report their length correctly, and that each use of
 * audio accepts the right file extensions. The decoding test writes the same one-second tone in
 * each format, then compares the opened file's properties, the frames that really come out, and
 * what AudioFile::declared says without an open file. Further tests cover files that hold no audio
 * and the table of audio kinds, whose flags are selected by pointers to members of AudioKind.
 */
#include "audio/AudioFile.h"
#include "audio/AudioKinds.h"

#include "fixtures/AudioFixtures.h"
#include "support/TestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>
#include <string>

namespace selvy {

namespace {

/// Decodes the whole file; returns the frames and the RMS of the first channel.
std::pair<int64_t, double> decodeAll(AudioFile& audio)
{
    // read counts in frames and its samples are interleaved, so 4096 frames need 4096 times the
    // channel count in floats.
    std::vector<float> buffer(4096 * static_cast<size_t>(audio.channels()));
    int64_t frames = 0;
    double energy = 0;
    // Only a return of zero ends the loop; a short read just adds fewer frames and goes on.
    while (const int64_t got = audio.read(buffer.data(), 4096)) {
        // Stepping by the channel count picks the first channel: in stereo, frame 3 is at index 6.
        for (int64_t i = 0; i < got; ++i) energy += buffer[static_cast<size_t>(i * audio.channels())] * buffer[static_cast<size_t>(i * audio.channels())];
        frames += got;
    }
    // A file that yields no frames gives an RMS of 0 instead of a division by zero.
    return {frames, frames > 0 ? std::sqrt(energy / static_cast<double>(frames)) : 0};
}

}  // namespace

TEST(AudioFile, DecodesEveryFormatTheImportMeetsAtItsOwnRateAndChannels)
{
    struct Case {
        const char* name;
        double rate;
        int channels;
        double frameTolerance;  ///< share of a second; compressed formats may differ by a few frames
    };
    // Formats with tolerance 0 must match to the frame. For the others 0.001 of a second allows
    // about 44 frames at 44100 Hz and 48 at 48000 Hz.
    const Case cases[] = {
        {"tone.wav", 44100, 2, 0},   {"tone.aif", 48000, 1, 0},     {"tone.aiff", 44100, 2, 0}, {"tone.flac", 48000, 2, 0},
        {"tone.ogg", 44100, 2, 0.001}, {"tone.mp3", 44100, 2, 0.001}, {"tone.m4a", 48000, 2, 0.001}, {"tone.caf", 44100, 1, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = dir / c.name;
        fixtures::writeAudio(file, fixtures::tone(1.0, 440, c.rate, c.channels, 0.5f));
        AudioFile audio = AudioFile::open(file);
        EXPECT_EQ(audio.sampleRate(), c.rate);
        EXPECT_EQ(audio.channels(), c.channels);
        // The tone lasts one second, so the expected number of frames equals the sample rate.
        EXPECT_NEAR(static_cast<double>(audio.frames()), c.rate, c.rate * c.frameTolerance);
        // The frames are counted again by decoding, since the number a file declares and the
        // number it delivers can differ.
        const auto [frames, rms] = decodeAll(audio);
        EXPECT_NEAR(static_cast<double>(frames), c.rate, c.rate * c.frameTolerance);
        // The RMS of a sine is its amplitude over the square root of two, here about 0.354.
        // Silence, a wrong scale or swapped bytes would fall outside the 0.03 margin.
        EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.03) << "a sine of amplitude 0.5";

        const auto declared = AudioFile::declared(file);
        ASSERT_TRUE(declared);
        // The extra 1e-9 leaves room for floating-point rounding where the tolerance is 0.
        EXPECT_NEAR(declared->seconds, 1.0, c.frameTolerance + 1e-9);
        EXPECT_EQ(declared->sampleRate, c.rate);
    }
}

TEST(AudioFile, RefusesFilesThatHoldNoAudioWithTheirName)
{
    test::TempDir dir;
    test::writeBytes(dir / "notes.m4a", "these are the chords, not audio");
    test::writeBytes(dir / "empty.wav", "");
    std::filesystem::create_directories(dir / "folder.wav");
    // Four ways to hold no audio: text under an audio name, an empty file, no file at all, and a
    // folder with an audio extension.
    for (const char* name : {"notes.m4a", "empty.wav", "missing.wav", "folder.wav"}) {
        SCOPED_TRACE(name);
        try {
            AudioFile::open(dir / name);
            // Reached only when open did not throw. This failure does not end the test, so the
            // remaining names are still tried.
            ADD_FAILURE() << "opened";
        } catch (const AudioFileError& e) {
            // The message must contain the file's name, so that a user can tell which of many
            // files was refused.
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        // For the same files declared returns an empty result and does not throw.
        EXPECT_FALSE(AudioFile::declared(dir / name));
    }
}

TEST(AudioKinds, EachUseTakesItsOwnKinds)
{
    using Kinds = std::vector<std::string>;
    using audio::AudioKind;
    // The member pointer chooses which use is asked about. Comparing whole vectors fixes the order
    // of the extensions as well as the set, so reordering the table breaks these lines too.
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::packSample), (Kinds{"wav", "aif", "aiff"}));
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::familyRecording), (Kinds{"wav", "aif", "aiff", "m4a", "mp3", "flac", "ogg"}));
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::stem), (Kinds{"wav", "aif", "aiff", "m4a", "mp3"}));
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::looseStem), (Kinds{"wav", "aif", "aiff", "m4a", "mp3", "flac", "caf", "ogg"}));
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::guideStem), (Kinds{"wav", "aif", "aiff", "m4a", "mp3", "flac", "caf"}));
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::cueRecording), (Kinds{"wav", "aif", "aiff", "m4a"}));
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::cardStem), (Kinds{"wav", "aif", "aiff", "m4a", "mp3", "flac", "aac"}));
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::setSample), (Kinds{"wav", "aif", "aiff", "m4a", "mp3", "flac", "ogg", "aac"}));
    // The second argument is put in front of each extension.
    EXPECT_EQ(audio::extensionsFor<Kinds>(&AudioKind::stem, "."), (Kinds{".wav", ".aif", ".aiff", ".m4a", ".mp3"}));
    // Each kind in the table must be marked as decoded, so adding one without that flag fails here
    // with its extension shown.
    for (const AudioKind& kind : audio::audioKinds()) EXPECT_TRUE(kind.decoded) << kind.extension;
    // The extension is compared without regard to case.
    EXPECT_TRUE(audio::hasKind("Song/Kick.AIFF", &AudioKind::packSample));
    EXPECT_FALSE(audio::hasKind("Song/Kick.mp3", &AudioKind::packSample));
    EXPECT_FALSE(audio::hasKind(".wav", &AudioKind::stem)) << "a dot-file has no extension";
}

TEST(AudioKinds, NameEndingsCountEvenForANameThatIsOnlyAnEnding)
{
    using audio::AudioKind;
    struct Case {
        const char* name;
        bool stem;
    };
    // The dot belongs to the ending, so "wav" and "Bass-wav" fail while ".wav" alone passes,
    // unlike with hasKind. Only the very end counts: "Bass.m4a.txt" is not a stem.
    const Case cases[] = {
        {"Bass.WAV", true}, {"Bass.aiff", true}, {"Bass.aif", true}, {".wav", true},      {"Bass.flac", false},
        {"wav", false},     {"Bass-wav", false}, {"Bass.aiffx", false}, {"Bass.m4a.txt", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(audio::nameEndsWithKind(c.name, &AudioKind::stem), c.stem) << c.name;
    // The same ending that fails as a stem above passes as a loose stem, so the answer depends on
    // the use asked about.
    EXPECT_TRUE(audio::nameEndsWithKind("Take.flac", &AudioKind::looseStem));
}

}  // namespace selvy
