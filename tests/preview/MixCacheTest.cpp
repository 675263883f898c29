// The preview mix cache: file names from the key text, keys from stem stamps, one render however
// many callers ask at once, cache hits that touch, and cached files that must be rendered again.
#include "preview/MixCache.h"
#include "preview/Mixdown.h"

#include "audio/AudioFile.h"
#include "fixtures/AudioFixtures.h"
#include "model/ModelTestSupport.h"
#include "support/ParamNames.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <map>
#include <thread>

#include <sys/stat.h>

namespace kestrova::preview {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// --- Names and keys ------------------------------------------------------------------------------

struct NameCase {
    std::string label;
    std::string key;
    std::string fileName;
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class MixFileName : public ::testing::TestWithParam<NameCase> {};

// The names are pinned as literals because mixes on disk are looked up by them: another hash or
// another format would leave existing mixes unfound.
TEST_P(MixFileName, IsTheKeysHashInLowerCaseHex)
{
    EXPECT_EQ(mixFileName(GetParam().key), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MixFileName,
    ::testing::Values(NameCase{"two stems", "mixv2|Bass.wav:1000:1700000000;Drums.wav:2000:1700000001;",
                               "mix-e253a40e879fe41d.m4a"},
                      NameCase{"empty text", "", "mix-cbf29ce484222325.m4a"},
                      NameCase{"three letters", "abc", "mix-e71fa2190541574b.m4a"}),
    selvy::test::LabelName{});

/// Stamps from a table instead of the disk, counting every read.
struct TableStamps {
    std::map<fs::path, FileStamp> stamps;
    // Shared with the readers handed out, because std::function copies its callable; a counter
    // held by value would leave this one at 0.
    std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
    FileStampReader reader() const
    {
        // Captures by value, so a reader outlives its table and later edits to stamps do not reach
        // it.
        return [stamps = stamps, reads = reads](const fs::path& file) {
            ++*reads;
            const auto found = stamps.find(file);
            return found == stamps.end() ? FileStamp{} : found->second;
        };
    }
};

TEST(MixKey, SortsByFileNameAndNamesEachStemsFolder)
{
    TableStamps table{{{"/songs/a/Drums.wav", {2000, 1700000001}}, {"/songs/b/Bass.wav", {1000, 1700000000}}}};
    // Sorting goes by file name and not by path: Bass.wav in /songs/b comes before Drums.wav in
    // /songs/a. After the prefix, a stem adds its path, size and modification time in whole
    // seconds.
    const std::string expected = "mixv2|/songs/b/Bass.wav:1000:1700000000;/songs/a/Drums.wav:2000:1700000001;";
    EXPECT_EQ(mixKey({"/songs/a/Drums.wav", "/songs/b/Bass.wav"}, table.reader()), expected);
    EXPECT_EQ(mixKey({"/songs/b/Bass.wav", "/songs/a/Drums.wav"}, table.reader()), expected);
    // Two keys of two stems make four reads, so a stem is stamped once per key and not again while
    // sorting.
    EXPECT_EQ(*table.reads, 4);
}

TEST(MixKey, CapitalsSortFirstAndUnreadableStemsCountAsZero)
{
    TableStamps table{{{"/s/Zeta.wav", {5, 6}}}};
    // Byte order puts Z (0x5A) before a (0x61). alpha.wav has no stamp but stays in the key as
    // 0:0, so the key changes once the file can be read.
    EXPECT_EQ(mixKey({"/s/alpha.wav", "/s/Zeta.wav"}, table.reader()), "mixv2|/s/Zeta.wav:5:6;/s/alpha.wav:0:0;");
}

// Two songs whose stems share names, sizes and times must never play each other's mix.
TEST(MixKey, EqualNamesInDifferentFoldersGiveDifferentMixesAndKeepTheirOrder)
{
    TableStamps table{{{"/one/Bass.wav", {1000, 1700000000}}, {"/two/Bass.wav", {1000, 1700000000}}}};
    EXPECT_NE(mixFileName(mixKey({"/one/Bass.wav"}, table.reader())), mixFileName(mixKey({"/two/Bass.wav"}, table.reader())));
    // The names tie, so the caller's order stands; an unstable sort could swap the two. The same
    // stems asked for in the other order therefore get another key.
    EXPECT_EQ(mixKey({"/two/Bass.wav", "/one/Bass.wav"}, table.reader()),
              "mixv2|/two/Bass.wav:1000:1700000000;/one/Bass.wav:1000:1700000000;");
}

TEST(FileStampOnDisk, TruncatesTheModificationTimeToWholeSeconds)
{
    testing::ScratchFolder scratch("stamp");
    const fs::path file = scratch.path() / "Bass.wav";
    // The temporary stream closes at the end of this statement, so its write cannot replace the
    // time set below.
    std::ofstream(file) << std::string(1000, 'x');
    const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(1700000000700ms));
    fs::last_write_time(file, time);
    // 1700000000700 ms is cut to 1700000000 s, where rounding would give 1700000001.
    EXPECT_EQ(statFileStamp(file), (FileStamp{1000, 1700000000}));
    EXPECT_EQ(statFileStamp(scratch.path() / "missing.wav"), FileStamp{});
}

// --- Locations and requests ------------------------------------------------------------------------

TEST(MixCacheWithoutSupportFolder, AnswersNothingAndCreatesNothing)
{
    int renders = 0;
    // This renderer would report success, so the empty answer below comes from the missing support
    // folder and not from a failed render.
    MixCache cache({}, statFileStamp, [&](const auto&, const auto&) { return ++renders > 0; });
    EXPECT_TRUE(cache.cacheFolders().empty());
    EXPECT_FALSE(cache.cacheFolder("Previews"));
    EXPECT_FALSE(cache.mixCacheURL({"/s/Bass.wav"}));
    EXPECT_FALSE(cache.renderedMix({"/s/Bass.wav"}));
    EXPECT_EQ(renders, 0);
}

TEST(MixCacheFolders, AreMadeWhenAskedForByName)
{
    testing::ScratchFolder scratch("folders");
    MixCache cache(scratch.path());
    // Listing the folders only builds paths; asking for one by name creates it. The check that
    // nothing exists yet therefore has to come before the request for Waveforms.
    EXPECT_EQ(cache.cacheFolders(), (std::map<std::string, fs::path>{{"Previews", scratch.path() / "Kestrova12" / "Previews"},
                                                                      {"Waveforms", scratch.path() / "Kestrova12" / "Waveforms"}}));
    EXPECT_FALSE(fs::exists(scratch.path() / "Kestrova12"));
    EXPECT_FALSE(cache.cacheFolder("Other"));
    EXPECT_EQ(cache.cacheFolder("Waveforms"), scratch.path() / "Kestrova12" / "Waveforms");
    EXPECT_TRUE(fs::is_directory(scratch.path() / "Kestrova12" / "Waveforms"));
    EXPECT_FALSE(cache.mixCacheURL({}));
}

/// A song folder of real stems and a cache in a scratch support folder.
class MixCacheOnDisk : public ::testing::Test {
protected:
    // Members initialise in the order declared, and the paths below are built from this folder, so
    // it has to stay first.
    testing::ScratchFolder scratch{"mixcache"};
    fs::path support = scratch.path() / "support";
    fs::path song = scratch.path() / "song";
    std::vector<fs::path> stems{song / "Drums.wav", song / "Bass.wav"};
    std::atomic<int> renders{0};

    void SetUp() override
    {
        selvy::fixtures::writeAudio(stems[0], selvy::fixtures::tone(1.0, 220, 44100, 2));
        selvy::fixtures::writeAudio(stems[1], selvy::fixtures::tone(0.5, 110, 48000, 1));
    }

    /// The real mixdown, counted and slowed so that callers arriving together overlap it.
    MixRenderer countedRender(std::chrono::milliseconds delay = 0ms)
    {
        return [this, delay](const std::vector<fs::path>& list, const fs::path& destination) {
            // Counted on entry, before the delay, so a second render that starts in the meantime
            // shows up in the count.
            ++renders;
            std::this_thread::sleep_for(delay);
            return renderStemMix(list, destination);
        };
    }

    fs::path expectedLocation() const
    {
        // Worked out from the stems' current stamps at each call, so the answer moves when a stem
        // is touched.
        return support / "Kestrova12" / "Previews" / mixFileName(mixKey(stems, statFileStamp));
    }
};

TEST_F(MixCacheOnDisk, FourCallersAtOnceShareOneRenderAndOneFile)
{
    // The render sleeps for 300 ms, which gives the other three calls time to arrive while it is
    // still running.
    MixCache cache(support, statFileStamp, countedRender(300ms));
    std::latch start(4);
    std::vector<std::optional<fs::path>> results(4);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < 4; ++i)
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes its own slot of a vector sized beforehand, so no lock is needed,
            // and the joins below make the results visible to the test.
            results[i] = cache.renderedMix(stems);
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(renders, 1);
    for (const auto& result : results) EXPECT_EQ(result, expectedLocation());
    EXPECT_TRUE(fs::exists(expectedLocation()));
    // No partial file is left beside the mix.
    for (const auto& item : fs::directory_iterator(expectedLocation().parent_path()))
        EXPECT_FALSE(item.path().filename().string().starts_with(".partial-")) << item.path();
}

TEST_F(MixCacheOnDisk, AHitTouchesTheMixAndCostsOneStampPerStem)
{
    std::atomic<int> reads{0};
    MixCache cache(support, [&](const fs::path& file) { ++reads; return statFileStamp(file); }, countedRender());
    ASSERT_EQ(cache.renderedMix(stems), expectedLocation());
    const auto old = fs::file_time_type::clock::now() - 48h;
    fs::last_write_time(expectedLocation(), old);
    // Reset after the first render, so that the count covers the hit alone. expectedLocation calls
    // statFileStamp directly and adds nothing to it.
    reads = 0;
    // One second of slack, as file times can be coarser than the clock.
    const auto before = fs::file_time_type::clock::now() - 1s;
    EXPECT_EQ(cache.renderedMix(stems), expectedLocation());
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(reads, 2);
    EXPECT_GE(fs::last_write_time(expectedLocation()), before);
}

TEST_F(MixCacheOnDisk, ATouchedStemGivesANewMix)
{
    MixCache cache(support, statFileStamp, countedRender());
    const auto first = cache.renderedMix(stems);
    ASSERT_TRUE(first);
    // Stamps hold whole seconds, so a shift of less than one second might leave the key as it was.
    fs::last_write_time(stems[1], fs::last_write_time(stems[1]) + 5s);
    const auto second = cache.renderedMix(stems);
    ASSERT_TRUE(second);
    EXPECT_NE(first->filename(), second->filename());
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(fs::exists(*first));  // the old mix stays until the budget evicts it
}

struct DamagedCase {
    std::string label;
    std::string contents;
};
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.label; }

class DamagedMix : public MixCacheOnDisk, public ::testing::WithParamInterface<DamagedCase> {};

// A crash, a full disk or a foreign file can leave something under the mix's name; players must
// get a mix that decodes, not a file that merely exists.
TEST_P(DamagedMix, IsRenderedAgain)
{
    MixCache cache(support, statFileStamp, countedRender());
    // Asked for before any render, so the test can plant bytes exactly where renderedMix will
    // look. An ofstream creates no folders, so this relies on mixCacheURL having made Previews.
    const fs::path location = *cache.mixCacheURL(stems);
    std::ofstream(location, std::ios::binary) << GetParam().contents;
    EXPECT_EQ(cache.renderedMix(stems), location);
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(decodesAsAudio(location));
}

// The length 12 is passed because the header starts with NUL bytes and would otherwise be taken as
// an empty string. The literal is split after \x20 because the f of ftyp is a hex digit and would
// be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Table, DamagedMix,
                         ::testing::Values(DamagedCase{"empty file", ""}, DamagedCase{"not audio", std::string(4096, 'x')},
                                           DamagedCase{"truncated header", std::string("\0\0\0\x20" "ftypM4A ", 12)}),
                         selvy::test::LabelName{});

TEST_F(MixCacheOnDisk, AFailedRenderAnswersNoneToEveryCallerAndTheNextRequestTriesAgain)
{
    MixCache cache(support, statFileStamp, [this](const auto&, const auto&) {
        ++renders;
        // The delay decides the count here: a caller that arrived after the failure would find no
        // file, start its own render and make it 2.
        std::this_thread::sleep_for(200ms);
        return false;
    });
    std::latch start(2);
    // Starts with a value, so an empty result shows that the call really answered none.
    std::optional<fs::path> a = fs::path("unset");
    std::optional<fs::path> b = fs::path("unset");
    std::thread first([&] { start.arrive_and_wait(); a = cache.renderedMix(stems); });
    std::thread second([&] { start.arrive_and_wait(); b = cache.renderedMix(stems); });
    first.join();
    second.join();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(renders, 1);
    // A failure is not remembered, so this call renders again and the count goes from 1 to 2.
    EXPECT_FALSE(cache.renderedMix(stems));
    EXPECT_EQ(renders, 2);
}

// --- The mix file itself -------------------------------------------------------------------------

/// The codec and container FFmpeg finds in a file, e.g. ("alac", "mov,mp4,m4a,3gp,3g2,mj2").
std::pair<std::string, std::string> codecAndContainer(const fs::path& file)
{
    AVFormatContext* format = nullptr;
    // When opening fails FFmpeg frees the context itself, so returning here leaks nothing.
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return {};
    std::pair<std::string, std::string> found;
    // A file with more than one stream leaves the pair empty, so a mix with an extra stream fails
    // the codec check.
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1)
        found = {avcodec_get_name(format->streams[0]->codecpar->codec_id), format->iformat->name};
    avformat_close_input(&format);
    return found;
}

/// Every frame of the file, decoded; the channel count and rate beside them.
struct Decoded {
    int channels = 0;
    double rate = 0;
    std::vector<float> samples;
    // Samples are interleaved, so a frame is one value per channel. A default object has 0
    // channels, which must not become a divisor.
    int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};
Decoded decodeAll(const fs::path& file)
{
    selvy::AudioFile audio = selvy::AudioFile::open(file);
    Decoded out{audio.channels(), audio.sampleRate(), {}};
    std::vector<float> block(static_cast<size_t>(4096 * audio.channels()));
    // read answers in frames, so a block yields got * channels values; the last one may be short,
    // and 0 or less ends the loop.
    for (int64_t got; (got = audio.read(block.data(), 4096)) > 0;)
        out.samples.insert(out.samples.end(), block.begin(), block.begin() + got * audio.channels());
    return out;
}

TEST(StemMixdown, IsStereoAppleLosslessOneSecondLongerThanTheLongestStem)
{
    testing::ScratchFolder scratch("mixdown");
    const fs::path shortStem = scratch.path() / "Keys.wav";
    const fs::path longStem = scratch.path() / "Pad.wav";
    selvy::fixtures::writeAudio(shortStem, selvy::fixtures::tone(60, 440, 48000, 1, 0.25f));
    selvy::fixtures::writeAudio(longStem, selvy::fixtures::tone(90, 220, 44100, 2, 0.25f));
    const fs::path mix = scratch.path() / "mix.m4a";
    ASSERT_TRUE(renderStemMix({shortStem, longStem}, mix));
    EXPECT_EQ(codecAndContainer(mix).first, "alac");
    EXPECT_NE(codecAndContainer(mix).second.find("m4a"), std::string::npos);
    const Decoded decoded = decodeAll(mix);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.rate, 44100);
    // The 90 s stem plus one second at 44100 Hz, 4013100 frames, although the shorter stem runs at
    // 48000.
    EXPECT_EQ(decoded.frames(), 91 * 44100);
    // Both stems sound in the first minute (the mono one on both sides), only the long one after it:
    // two unrelated sines of amplitude 0.25 have an RMS of 0.25 together, one alone 0.25 / sqrt(2).
    const auto at = [&](int64_t frame, int channel) { return decoded.samples[static_cast<size_t>(frame * 2 + channel)]; };
    const auto rms = [&](int64_t from, int channel) {
        double sum = 0;
        for (int64_t f = from; f < from + 44100; ++f) sum += at(f, channel) * at(f, channel);
        return std::sqrt(sum / 44100);
    };
    // The powers of unrelated sines add: 0.25 * 0.25 / 2 taken twice is 0.0625, whose root is
    // 0.25. The match also shows that stems are summed at their own level and not divided by their
    // number.
    EXPECT_NEAR(rms(44100, 0), 0.25, 0.005);
    EXPECT_NEAR(rms(44100, 1), 0.25, 0.005);
    EXPECT_NEAR(rms(80 * 44100, 0), 0.25 / std::sqrt(2.0), 0.005);
    // Starts 10 frames after the longest stem ends and demands exact zeros. ASSERT stops at the
    // first sound instead of reporting up to 44090 frames.
    for (int64_t f = 90 * 44100 + 10; f < 91 * 44100; ++f) ASSERT_EQ(at(f, 0), 0.0f) << f;
}

// A 48 kHz stem resampled to 44.1 kHz must keep its last samples: the resampler holds some back
// until it is told the input has ended.
TEST(StemMixdown, KeepsTheResampledTailOfAStem)
{
    testing::ScratchFolder scratch("mixtail");
    const fs::path stem = scratch.path() / "Tone.wav";
    selvy::fixtures::writeAudio(stem, selvy::fixtures::tone(2.0, 1000, 48000, 1, 0.5f));
    const fs::path mix = scratch.path() / "mix.m4a";
    ASSERT_TRUE(renderStemMix({stem}, mix));
    const Decoded decoded = decodeAll(mix);
    ASSERT_EQ(decoded.frames(), 3 * 44100);
    float loudestTail = 0;
    // Frames 88000 to 88179, just before the tone's end at 88200. At 1000 Hz a cycle takes 44.1
    // frames, so this window spans about four cycles and must show a peak near 0.5; if these
    // frames were lost it would read as silence. Index 2 * f is the left channel.
    for (int64_t f = 2 * 44100 - 200; f < 2 * 44100 - 20; ++f)
        loudestTail = std::max(loudestTail, std::fabs(decoded.samples[static_cast<size_t>(2 * f)]));
    EXPECT_GT(loudestTail, 0.4f);
}

TEST(StemMixdown, UnreadableAndEmptyStemsWriteNothingAndKeepTheOldMix)
{
    testing::ScratchFolder scratch("mixfail");
    const fs::path broken = scratch.path() / "Broken.wav";
    std::ofstream(broken) << "not audio";
    const fs::path empty = scratch.path() / "Empty.wav";
    selvy::fixtures::writeAudio(empty, selvy::fixtures::silence(0));
    const fs::path mix = scratch.path() / "mix.m4a";
    std::ofstream(mix) << "old";
    EXPECT_FALSE(renderStemMix({broken, empty}, mix));
    EXPECT_FALSE(renderStemMix({}, mix));
    EXPECT_EQ(testing::readFileBytes(mix), "old");
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(scratch.path())) names.push_back(item.path().filename().string());
    // A directory iterator gives no particular order. The complete list also shows that no partial
    // file stayed behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Broken.wav", "Empty.wav", "mix.m4a"}));
}

// Every stem the mix cannot use is named with its reason, and the rest are still mixed.
TEST(StemMixdown, SaysWhichStemsItLeavesOutAndWhy)
{
    testing::ScratchFolder scratch("mixleftout");
    const fs::path folder = scratch.path();
    selvy::fixtures::writeAudio(folder / "Good.wav", selvy::fixtures::tone(1, 220));
    std::ofstream(folder / "Empty.wav").close();
    std::ofstream(folder / "Garbage.wav") << std::string(4096, 'x');
    // A WAV cut inside its header.
    const std::string whole = testing::readFileBytes(folder / "Good.wav");
    std::ofstream(folder / "Cut.wav", std::ios::binary) << whole.substr(0, 30);
    selvy::fixtures::writeAudio(folder / "Silent.wav", selvy::fixtures::silence(0));
    // Opening a FIFO for reading waits for a writer, so it has to be recognised before it is
    // opened, or this test would hang.
    ASSERT_EQ(::mkfifo((folder / "Pipe.wav").c_str(), 0600), 0);
    fs::create_directory(folder / "Folder.wav");
    const std::vector<fs::path> stems{folder / "Good.wav", folder / "Empty.wav", folder / "Garbage.wav", folder / "Cut.wav",
                                      folder / "Silent.wav", folder / "Pipe.wav", folder / "Folder.wav"};

    const std::vector<LeftOutStem> left = leftOutStems(stems);
    ASSERT_EQ(left.size(), 6u);
    // An empty text here means that a reason must be given but its wording is not pinned.
    const std::map<std::string, std::string> expected{{"Empty.wav", "the file is empty"},
                                                      {"Garbage.wav", ""},
                                                      {"Cut.wav", ""},
                                                      {"Silent.wav", "it holds no audio"},
                                                      {"Pipe.wav", "it is a named pipe (FIFO), not a file"},
                                                      {"Folder.wav", "it is a folder, not a file"}};
    for (size_t i = 0; i < left.size(); ++i) {
        // Good.wav is stems[0], so the stems left out follow in the order passed in, shifted by
        // one.
        EXPECT_EQ(left[i].stem, stems[i + 1]);
        const std::string& reason = expected.at(left[i].stem.filename().string());
        if (reason.empty()) EXPECT_FALSE(left[i].reason.empty()) << left[i].stem;
        else EXPECT_EQ(left[i].reason, reason) << left[i].stem;
    }
    const fs::path mix = folder / "mix.m4a";
    ASSERT_TRUE(renderStemMix(stems, mix));
    // One second of Good.wav plus the extra second; the six stems left out add no length.
    EXPECT_EQ(decodeAll(mix).frames(), 2 * 44100);
}

}  // namespace
}  // namespace kestrova::preview
