/*
 * Checks the reader that takes a stem's length and sample rate from the MPEG-4 header alone, using
 * FFmpeg's answer as the reference. Each case writes a tone as an MPEG-4 file, may then patch its
 * edit list or cut the file in the raw bytes, and asks both readers. Where the header reader
 * should not answer, only its empty result is checked. A separate test feeds it files that are not
 * valid MPEG-4.
 */
#include "audio/AudioFile.h"
#include "audio/detail/AudioBackends.h"

#include "fixtures/AudioFixtures.h"
#include "support/TestSupport.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

namespace selvy {

namespace {

// One file to write, and optionally one change to its bytes. The last three fields have defaults,
// so ordinary rows leave them out.
struct Mpeg4Case {
    const char* name;
    double seconds;
    double rate;
    int channels;
    fixtures::Mpeg4Options options;
    std::optional<std::pair<uint32_t, int32_t>> edit{};  ///< the one edit rewritten: segment in ms, media time
    std::optional<double> cutAt{};                        ///< the file cut at this share of its header
    bool answered = true;                                 ///< false: the header reader leaves the file to FFmpeg
};

void PrintTo(const Mpeg4Case& c, std::ostream* out) { *out << c.name; }

std::string readAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, before a
// reader opens the file.
void writeAll(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the most significant byte first, as MPEG-4 stores its numbers: 5000, or 0x1388, becomes
// 00 00 13 88. The four bytes must already exist, because indexing neither checks the range nor
// grows the string.
void putBigEndian(std::string& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
}

using Codec = fixtures::Mpeg4Options::Codec;

// The edit rows change a file of 1.2345 seconds. An edit of 5000 ms runs past the end of the media
// and is still answered. One of length 0, or with media time -1, which marks an empty edit, is
// left to FFmpeg, as is a header that stops half way.
const Mpeg4Case kMpeg4Cases[] = {
    {"AacMono44k", 1.0, 44100, 1, {}},
    {"AacStereo48kOddLength", 1.2345, 48000, 2, {}},
    {"AacHeaderFirst22k", 2.5, 22050, 1, {.movieFirst = true}},
    {"AacWithoutEdit", 3.3, 44100, 1, {.editList = false}},
    {"AlacStereo44k", 1.2345, 44100, 2, {.codec = Codec::alac}},
    {"AlacMono96k", 0.7, 96000, 1, {.codec = Codec::alac}},
    {"EditLongerThanMedia", 1.2345, 48000, 2, {}, std::pair<uint32_t, int32_t>{5000, 1024}},
    {"EditRoundedToNearestUnit", 1.2345, 48000, 2, {}, std::pair<uint32_t, int32_t>{1255, 1024}},
    {"EditOfNothing", 1.2345, 48000, 2, {}, std::pair<uint32_t, int32_t>{0, 1024}, std::nullopt, false},
    {"EmptyEdit", 1.2345, 48000, 2, {}, std::pair<uint32_t, int32_t>{1234, -1}, std::nullopt, false},
    {"HeaderCutShort", 1.0, 44100, 1, {.movieFirst = true}, std::nullopt, 0.5, false},
};

class Mpeg4Header : public testing::TestWithParam<Mpeg4Case> {};

// A build reads each stem's length without decoding it. For MPEG-4 stems the header reader
// must give exactly what FFmpeg gives (a clip's length in the set is made from it), and leave
// every file it is unsure of to FFmpeg.
TEST_P(Mpeg4Header, DeclaresWhatFFmpegDeclaresOrLeavesTheFileToIt)
{
    const Mpeg4Case& c = GetParam();
    test::TempDir dir;
    const auto file = dir / "stem.m4a";
    fixtures::writeMpeg4Audio(file, fixtures::tone(c.seconds, 440, c.rate, c.channels), c.options);
    // Files without a change are tested just as the fixture wrote them.
    if (c.edit || c.cutAt) {
        std::string bytes = readAll(file);
        if (c.edit) {
            const size_t at = bytes.find("elst");
            ASSERT_NE(at, std::string::npos);
            // Counted from the type "elst", four bytes of type, four of version and flags and four
            // of entry count come before the first entry. Its duration is therefore at 12 and its
            // media time at 16, both 32 bits wide in version 0 of the box.
            putBigEndian(bytes, at + 12, c.edit->first);
            // The cast keeps the bit pattern, so -1 is written as ff ff ff ff.
            putBigEndian(bytes, at + 16, static_cast<uint32_t>(c.edit->second));
        }
        if (c.cutAt) {
            const size_t movie = bytes.find("moov");
            ASSERT_NE(movie, std::string::npos);
            // A share of 0.5 keeps 100 bytes from the start of "moov". The row that uses it writes
            // the movie header first, so the cut removes the rest of the header and the sound
            // after it.
            bytes.resize(movie + static_cast<size_t>(*c.cutAt * 200));
        }
        writeAll(file, bytes);
    }

    const auto ours = detail::declaredByMpeg4Header(file);
    if (!c.answered) {
        // An empty result is the whole requirement here, so FFmpeg is not asked.
        EXPECT_FALSE(ours);
        return;
    }
    const auto ffmpeg = detail::declaredByFFmpeg(file);
    ASSERT_TRUE(ffmpeg);
    ASSERT_TRUE(ours);
    // EXPECT_EQ compares the doubles exactly; EXPECT_NEAR would hide a difference of a single
    // rounding step.
    EXPECT_EQ(ours->seconds, ffmpeg->seconds) << "to the last bit";
    EXPECT_EQ(ours->sampleRate, ffmpeg->sampleRate);
    // The public entry point must give the same answer as the header reader when that reader has
    // one.
    EXPECT_EQ(AudioFile::declared(file), ours);
}

// The names go to GoogleTest unchanged, so a new row needs a unique name made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Mpeg4Header, testing::ValuesIn(kMpeg4Cases),
                         [](const testing::TestParamInfo<Mpeg4Case>& param) { return std::string(param.param.name); });

TEST(Mpeg4HeaderRefusal, AnswersNothingForFilesThatAreNotMpeg4)
{
    test::TempDir dir;
    test::writeBytes(dir / "notes.m4a", "these are the chords, not audio");
    test::writeBytes(dir / "empty.m4a", "");
    fixtures::writeAudio(dir / "tone.wav", fixtures::tone(0.5, 440));
    // A box that claims more bytes than the file holds.
    test::writeBytes(dir / "overrun.m4a", std::string("\0\0\0\x10" "ftypM4A \0\0\x7f\xff" "moov", 20));
    // tone.wav is real audio in another container, and missing.m4a is never written, so a file
    // that cannot be opened must also give an empty result and no exception.
    for (const char* name : {"notes.m4a", "empty.m4a", "tone.wav", "overrun.m4a", "missing.m4a"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(detail::declaredByMpeg4Header(dir / name));
    }
}

}  // namespace

}  // namespace selvy
