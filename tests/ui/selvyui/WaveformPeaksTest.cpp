// Waveform peaks and their disk cache: the key text and file name, the raw file format,
// recomputing files of the wrong length, short reads kept like any other result, a second open
// that decodes nothing, files changed while the app runs, and prewarmed peaks (listed by the
// caller or by a provider on the queue) that the app's own requests find.
#include "SelvyUI/WaveformPeaks.h"
#include "foundation/Fnv1a.h"
#include "preview/PreviewCache.h"
#include "model/ModelTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <QThread>

#include <chrono>
#include <fstream>
#include <thread>

namespace kestrova {

namespace {

namespace fs = std::filesystem;
using selvy::ui::WaveformPeaks;

/// Writes a float WAV of `frames` frames whose samples come from `sample(frame, channel)`.
void writeWav(const fs::path& file, int rate, int channels, int64_t frames, const std::function<float(int64_t, int)>& sample)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    std::vector<float> data(static_cast<size_t>(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) data[static_cast<size_t>(f * channels + c)] = sample(f, c);
    sf_writef_float(out, data.data(), frames);
    sf_close(out);
}

void setModified(const fs::path& file, double secondsSince1970)
{
    const auto system = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(secondsSince1970)));
    fs::last_write_time(file, std::chrono::file_clock::from_sys(system));
}

class Peaks : public ::testing::Test {
protected:
    testing::ScratchFolder scratch{"peaks"};
    fs::path support = scratch.path() / "support";
    fs::path audio = scratch.path() / "audio";
    void SetUp() override { fs::create_directories(audio); }
};

TEST_F(Peaks, KeyTextNamesFilesInPathOrderWithSizeAndWholeSecondsAndHashesToTheFileName)
{
    std::ofstream(audio / "Drums.wav") << std::string(2000, 'x');
    std::ofstream(audio / "Bass.wav") << std::string(1000, 'x');
    setModified(audio / "Drums.wav", 1700000001.0);
    setModified(audio / "Bass.wav", 1700000000.7);
    const std::vector<fs::path> files{audio / "Drums.wav", audio / "Bass.wav"};
    EXPECT_EQ(WaveformPeaks::keyText(files, 1800), "v1|1800|Bass.wav:1000:1700000000;Drums.wav:2000:1700000001;");
    const WaveformPeaks peaks(support);
    const auto file = peaks.cacheFileURL(files, 1800, "Kestrova12/Waveforms");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path(), support / "Kestrova12" / "Waveforms");
    char expected[40];
    std::snprintf(expected, sizeof expected, "wf-%llx.peaks",
                  static_cast<unsigned long long>(selvy::fnv1a64("v1|1800|Bass.wav:1000:1700000000;Drums.wav:2000:1700000001;")));
    EXPECT_EQ(file->filename().string(), expected);
    EXPECT_EQ(selvy::fnv1a64("abc"), 0xe71fa2190541574bull);
    // The order the files are given in does not matter.
    EXPECT_EQ(peaks.cacheFileURL({files[1], files[0]}, 1800, "Kestrova12/Waveforms"), file);
}

TEST_F(Peaks, NoColumnsGiveNothingAndNoFilesGiveZerosWithoutACacheFile)
{
    WaveformPeaks peaks(support);
    EXPECT_TRUE(peaks.merged({audio / "x.wav"}, 0, 0, "W").empty());
    EXPECT_EQ(peaks.merged({}, 5, 0, "W"), std::vector<float>(5, 0.0f));
    EXPECT_FALSE(fs::exists(support / "W") && !fs::is_empty(support / "W"));
}

TEST_F(Peaks, TheLouderChannelAndTheLongerFileFillTheirBins)
{
    // Stereo, silent left, one full-scale sample on the right in the middle of 10 s.
    writeWav(audio / "Stereo.wav", 1000, 2, 10000, [](int64_t f, int c) { return c == 1 && f == 5000 ? -1.0f : 0.0f; });
    // 5 s at half scale beside it: it reaches only the first half of the bins.
    writeWav(audio / "Short.wav", 1000, 1, 5000, [](int64_t, int) { return 0.5f; });
    WaveformPeaks peaks(support);
    const std::vector<float> bins = peaks.merged({audio / "Stereo.wav", audio / "Short.wav"}, 10, 0, "W");
    ASSERT_EQ(bins.size(), 10u);
    for (size_t b = 0; b < 5; ++b) EXPECT_FLOAT_EQ(bins[b], 0.5f) << b;
    EXPECT_FLOAT_EQ(bins[5], 1.0f);
    for (size_t b = 6; b < 10; ++b) EXPECT_FLOAT_EQ(bins[b], 0.0f) << b;
    // A 48 kHz and a 44.1 kHz file of equal length fill the same bins.
    writeWav(audio / "A48.wav", 48000, 1, 48000, [](int64_t f, int) { return f >= 24000 ? 0.25f : 0.0f; });
    writeWav(audio / "B44.wav", 44100, 1, 44100, [](int64_t f, int) { return f < 22050 ? 0.75f : 0.0f; });
    const std::vector<float> mixed = peaks.merged({audio / "A48.wav", audio / "B44.wav"}, 4, 0, "W");
    EXPECT_EQ(mixed, (std::vector<float>{0.75f, 0.75f, 0.25f, 0.25f}));
}

TEST_F(Peaks, ACacheFileOfTheWrongLengthIsRecomputedAndRewrittenExactly)
{
    writeWav(audio / "Tone.wav", 1000, 1, 4000, [](int64_t f, int) { return f % 2 ? 0.5f : -0.25f; });
    const std::vector<fs::path> files{audio / "Tone.wav"};
    {
        WaveformPeaks first(support);
        const auto file = first.cacheFileURL(files, 8, "W");
        ASSERT_TRUE(file);
        std::ofstream(*file, std::ios::binary) << std::string(8 * 4 - 4, '\0');
        const std::vector<float> bins = first.merged(files, 8, 0, "W");
        EXPECT_EQ(bins, std::vector<float>(8, 0.5f));
        EXPECT_EQ(fs::file_size(*file), 32u);
    }
    // A fresh process finds the rewritten file and reports the hit.
    WaveformPeaks second(support);
    std::vector<fs::path> hits;
    EXPECT_EQ(second.merged(files, 8, 0, "W", [&](const fs::path& hit) { hits.push_back(hit); }), std::vector<float>(8, 0.5f));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], *second.cacheFileURL(files, 8, "W"));
    // A second ask in the same process is answered from memory, without a hit.
    second.merged(files, 8, 0, "W", [&](const fs::path& hit) { hits.push_back(hit); });
    EXPECT_EQ(hits.size(), 1u);
}

/// A reader that claims more frames than it delivers, as a file cut short or a failing disk.
class ShortReader : public WaveformPeaks::Reader {
public:
    double sampleRate() const override { return 100; }
    int channels() const override { return 1; }
    int64_t frames() const override { return 1000; }
    int64_t read(float* interleaved, int64_t count) override
    {
        const int64_t n = std::min<int64_t>(count, 400 - m_position);
        for (int64_t i = 0; i < n; ++i) interleaved[i] = 0.8f;
        m_position += n;
        return n;
    }

private:
    int64_t m_position = 0;
};

TEST_F(Peaks, AShortReadKeepsWhatItGatheredAndIsCachedLikeAnyOther)
{
    std::ofstream(audio / "Cut.wav") << "stand-in";
    const auto shortReads = [](const fs::path&) { return std::make_unique<ShortReader>(); };
    WaveformPeaks peaks(support, shortReads);
    const std::vector<float> expected{0.8f, 0.8f, 0.8f, 0.8f, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(peaks.merged({audio / "Cut.wav"}, 10, 0, "W"), expected);
    EXPECT_EQ(peaks.fileReads(), 1);
    const fs::path kept = *peaks.cacheFileURL({audio / "Cut.wav"}, 10, "W");
    EXPECT_EQ(fs::file_size(kept), 40u);
    // The next request is answered from memory, and a later launch from the file.
    EXPECT_EQ(peaks.merged({audio / "Cut.wav"}, 10, 0, "W"), expected);
    EXPECT_EQ(peaks.fileReads(), 1);
    WaveformPeaks later(support, shortReads);
    EXPECT_EQ(later.merged({audio / "Cut.wav"}, 10, 0, "W"), expected);
    EXPECT_EQ(later.fileReads(), 0);
}

TEST_F(Peaks, ASecondOpenOfASongReadsItsPeaksFromDiskWithoutDecoding)
{
    // A song of three stems, as the song map asks for it: every stem decoded once, then never.
    std::vector<fs::path> stems;
    for (const char* name : {"Drums.wav", "Bass.wav", "Keys.wav"}) {
        stems.push_back(audio / name);
        writeWav(stems.back(), 1000, 2, 3000, [name](int64_t f, int) { return f == 1500 && name[0] == 'B' ? 0.9f : 0.1f; });
    }
    std::vector<float> first;
    {
        WaveformPeaks opened(support);
        first = opened.merged(stems, 1400, 0, "Kestrova12/Waveforms");
        EXPECT_EQ(opened.fileReads(), 3);
    }
    WaveformPeaks again(support);
    int hits = 0;
    EXPECT_EQ(again.merged(stems, 1400, 0, "Kestrova12/Waveforms", [&](const fs::path&) { ++hits; }), first);
    EXPECT_EQ(again.fileReads(), 0);
    EXPECT_EQ(hits, 1);
    EXPECT_FLOAT_EQ(first[700], 0.9f);
}

TEST_F(Peaks, AFileChangedWhileTheAppRunsGetsNewPeaks)
{
    const fs::path file = audio / "Stem.wav";
    writeWav(file, 1000, 1, 2000, [](int64_t, int) { return 0.25f; });
    setModified(file, 1700000000);
    WaveformPeaks peaks(support);
    EXPECT_EQ(peaks.merged({file}, 4, 0, "W"), std::vector<float>(4, 0.25f));
    writeWav(file, 1000, 1, 2000, [](int64_t, int) { return 0.75f; });
    setModified(file, 1700000100);
    EXPECT_EQ(peaks.merged({file}, 4, 0, "W"), std::vector<float>(4, 0.75f));
}

TEST_F(Peaks, PrewarmedPeaksAreFoundByTheAppAndCountAgainstTheCacheBudget)
{
    const fs::path file = audio / "Song.wav";
    writeWav(file, 1000, 1, 200000, [](int64_t f, int) { return f == 100 ? 0.5f : 0.0f; });
    const double seconds = 200;
    {
        WaveformPeaks warm(support);
        warm.prewarm({file}, "Kestrova12/Waveforms");
        warm.waitForPrewarms();
    }
    EXPECT_EQ(WaveformPeaks::columnCount(seconds), 2800);
    WaveformPeaks app(support);
    int hits = 0;
    const auto bins = app.merged({file}, WaveformPeaks::columnCount(seconds), 0, "Kestrova12/Waveforms", [&](const fs::path&) { ++hits; });
    EXPECT_EQ(hits, 1);
    EXPECT_FLOAT_EQ(bins[1], 0.5f);
    const preview::PreviewCache::CacheReport report = preview::PreviewCache::cacheReport(preview::PreviewCache::cacheFolders(support));
    EXPECT_EQ(report.files, 1);
    EXPECT_EQ(report.bytes, 2800 * 4);
}

TEST_F(Peaks, AProviderListsItsFilesOnTheWaveformsQueueNotWhereItIsAsked)
{
    const fs::path file = audio / "Song.wav";
    writeWav(file, 1000, 1, 200000, [](int64_t f, int) { return f == 100 ? 0.5f : 0.0f; });
    std::thread::id listedOn;
    QString queueName;
    {
        WaveformPeaks warm(support);
        warm.prewarm(
            [&] {
                listedOn = std::this_thread::get_id();
                queueName = QThread::currentThread()->objectName();
                return std::vector<fs::path>{file};
            },
            "Kestrova12/Waveforms");
        // A provider that lists nothing queues a prewarm that does nothing.
        warm.prewarm([] { return std::vector<fs::path>{}; }, "Kestrova12/Waveforms");
        warm.waitForPrewarms();
        EXPECT_EQ(warm.fileReads(), 1);
    }
    EXPECT_NE(listedOn, std::this_thread::get_id());
    EXPECT_TRUE(queueName.startsWith("SelvyUI.waveforms")) << queueName.toStdString();
    WaveformPeaks app(support);
    const auto bins = app.merged({file}, WaveformPeaks::columnCount(200), 0, "Kestrova12/Waveforms");
    EXPECT_EQ(app.fileReads(), 0);
    EXPECT_FLOAT_EQ(bins[1], 0.5f);
}

TEST(PeaksColumns, FourteenPerSecondClampedToTheRange)
{
    EXPECT_EQ(WaveformPeaks::columnCount(60), 1800);
    EXPECT_EQ(WaveformPeaks::columnCount(200), 2800);
    EXPECT_EQ(WaveformPeaks::columnCount(1000), 6000);
    EXPECT_EQ(WaveformPeaks::columnCount(0), 1800);
}

TEST(PeaksWithoutSupportFolder, ResultsComeFromMemoryOnly)
{
    testing::ScratchFolder scratch("peaks-mem");
    writeWav(scratch.path() / "T.wav", 1000, 1, 1000, [](int64_t, int) { return 0.5f; });
    WaveformPeaks peaks(std::nullopt);
    EXPECT_FALSE(peaks.cacheFileURL({scratch.path() / "T.wav"}, 4, "W"));
    EXPECT_EQ(peaks.merged({scratch.path() / "T.wav"}, 4, 0, "W"), std::vector<float>(4, 0.5f));
}

}  // namespace

}  // namespace kestrova
