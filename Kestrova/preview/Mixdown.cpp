/*
 * Makes the audio the previews play, in two ways. Click pads and scheduled samples are added into
 * a silent mono buffer in memory, clipped once at the end, and can then be written out as a float
 * file. Stems are mixed block by block instead: each `StemStream` brings its file to stereo at the
 * preview rate and adds into a shared block, which `AlacWriter` clips and encodes. That mix is
 * written under a partial name and takes the destination's name only after it has been read back,
 * so an existing mix stays in place until then.
 */
#include "preview/Mixdown.h"

#include "audio/AudioFile.h"
#include "audio/detail/FFmpegLibrary.h"
#include "foundation/AtomicFile.h"
#include "foundation/NumberFormat.h"
#include "songbuild/CueLookups.h"

#include <QUuid>

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include <unistd.h>

namespace kestrova::preview {

namespace fs = std::filesystem;

namespace {

// Frames read or flushed at a time, and the mix block when the encoder names no frame size.
constexpr int64_t kMixBlock = 4096;
constexpr float kPadGain = 0.9f;

void clipToUnit(MonoBuffer& buffer)
{
    for (float& sample : buffer.samples) sample = std::clamp(sample, -1.0f, 1.0f);
}

std::string newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

/// A sample file's samples through the source, remembered for the length of one render.
class SampleMemo {
public:
    explicit SampleMemo(const SampleSource& source) : m_source(source) {}
    std::shared_ptr<const std::vector<float>> samples(const fs::path& file)
    {
        const auto found = m_memo.find(file);
        if (found != m_memo.end()) return found->second;
        std::shared_ptr<const std::vector<float>> decoded = m_source ? m_source(file) : nullptr;
        // A failed decode is remembered as null, so a file that cannot be read is tried once and
        // not again for each entry that names it.
        m_memo.emplace(file, decoded);
        return decoded;
    }

private:
    // Borrowed, so the source must outlive the memo; `renderSampleSchedule` keeps the memo as a
    // local for that reason.
    const SampleSource& m_source;
    std::map<fs::path, std::shared_ptr<const std::vector<float>>> m_memo;
};

/// The index of the loudest of the first 20 ms of samples (the earliest on ties).
int64_t onsetFrame(const std::vector<float>& samples)
{
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(samples.size()), previewRate / 50);
    int64_t best = 0;
    // Below any magnitude, so the first sample is taken even when it is silent; the strict
    // comparison below then keeps the earliest of equals.
    float loudest = -1;
    for (int64_t i = 0; i < count; ++i) {
        const float magnitude = std::fabs(samples[static_cast<size_t>(i)]);
        if (magnitude > loudest) {
            loudest = magnitude;
            best = i;
        }
    }
    return best;
}

/// Adds the samples, read at `rate` times their speed with linear interpolation, from frame `start`.
void addResampled(MonoBuffer& out, int64_t start, const std::vector<float>& x, double rate, float gain)
{
    const int64_t count = static_cast<int64_t>(x.size());
    const int64_t frames = out.frames();
    double position = 0;
    for (int64_t k = 0; start + k < frames; ++k) {
        const auto i = static_cast<int64_t>(position);
        // Interpolation needs a right-hand neighbour, so the last sample serves only as one, and
        // fewer than two samples add nothing.
        if (i >= count - 1) break;
        const double f = position - static_cast<double>(i);
        // At position 1.5 this is half of sample 1 and half of sample 2. A rate of 2 steps over
        // every second sample, which sounds an octave higher and lasts half as long.
        const double value = (1 - f) * x[static_cast<size_t>(i)] + f * x[static_cast<size_t>(i + 1)];
        out.samples[static_cast<size_t>(start + k)] += gain * static_cast<float>(value);
        position += rate;
    }
}

/// Writes the buffer as mono 32-bit float at the preview rate in the container `format`.
bool writeMonoFloat(const MonoBuffer& buffer, const fs::path& file, int format)
{
    SF_INFO info{};
    info.samplerate = previewRate;
    info.channels = 1;
    info.format = format | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    if (!out) return false;
    const sf_count_t written = sf_writef_float(out, buffer.samples.data(), buffer.frames());
    // Data may still be written while closing, so a failed close counts as a failed write even
    // when all frames were accepted.
    const bool closed = sf_close(out) == 0;
    return written == buffer.frames() && closed;
}

}  // namespace

std::optional<int64_t> previewFrames(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    const double frames = std::trunc(seconds * previewRate);
    // Compared as a double, since casting a value too large for the integer type is undefined.
    if (frames > static_cast<double>(maxPreviewFrames)) return std::nullopt;
    return static_cast<int64_t>(frames);
}

std::optional<MonoBuffer> silentMonoBuffer(double seconds)
{
    const std::optional<int64_t> frames = previewFrames(seconds);
    if (!frames) return std::nullopt;
    MonoBuffer buffer;
    try {
        buffer.samples.assign(static_cast<size_t>(*frames), 0.0f);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return buffer;
}

std::optional<MonoBuffer> renderPadNotes(const std::vector<ClickBar>& bars, const PadSamples& samples,
                                         const PadPitches& pitches, const std::set<std::string>& muted, double dur,
                                         double maxSec, const SampleSource& source)
{
    if (!(dur > 0) || bars.empty()) return std::nullopt;
    struct Pad {
        std::shared_ptr<const std::vector<float>> samples;
        int64_t onset = 0;
    };
    std::map<int, Pad> pads;
    // Each pad is decoded and its onset found once, before the bars are walked. A pad whose sample
    // cannot be had is dropped, and the others still sound.
    for (const auto& [note, file] : samples) {
        auto decoded = source ? source(file) : nullptr;
        if (!decoded) continue;
        const int64_t onset = onsetFrame(*decoded);
        pads.emplace(note, Pad{std::move(decoded), onset});
    }
    if (pads.empty()) return std::nullopt;
    // The extra 0.6 s lets notes near the end ring on past `dur`.
    std::optional<MonoBuffer> out = silentMonoBuffer(dur + 0.6);
    if (!out) return std::nullopt;
    const int64_t frames = out->frames();
    for (const ClickBar& bar : bars) {
        for (const selvy::liveset::ClipNote& note : selvy::songbuild::barClickNotes(bar.num, bar.den, muted)) {
            const auto pad = pads.find(static_cast<int>(note.note));
            if (pad == pads.end() || pad->second.samples->size() < 2) continue;
            // Note times count in quarter-note beats from the bar's start: beat 1.5 in a bar at 4
            // s with 0.5 s a beat falls at 4.75 s.
            const double t = bar.sec + note.time * bar.secPerBeat;
            // The small margin keeps a note that belongs exactly at `maxSec` when rounding puts it
            // slightly later.
            if (!std::isfinite(t) || t > maxSec + 0.0001) continue;
            const auto pitch = pitches.find(pad->first);
            // Twelve semitones up give a rate of 2. An onset at file frame 200 then sounds 100
            // frames after the start, so a note at 1 s (frame 44,100) is begun at frame 44,000.
            const double rate = std::exp2((pitch == pitches.end() ? 0 : pitch->second) / 12.0);
            // The pitched onset, not the file's start, falls on the beat.
            const double start = std::trunc(t * previewRate) - std::trunc(static_cast<double>(pad->second.onset) / rate);
            if (start >= static_cast<double>(frames)) continue;
            // A lead-in that would begin before the buffer is moved to frame 0 and played whole,
            // so that note's onset falls later by the same amount. `addResampled` relies on a
            // start that is not negative.
            addResampled(*out, static_cast<int64_t>(std::max(start, 0.0)), *pad->second.samples, rate, kPadGain);
        }
    }
    clipToUnit(*out);
    return out;
}

std::optional<MonoBuffer> renderSampleSchedule(const std::vector<ScheduledSample>& schedule, double duration,
                                               const SampleSource& source)
{
    if (!(duration > 0) || schedule.empty()) return std::nullopt;
    // Two seconds more than asked for, so that a sample started near the end can sound on.
    std::optional<MonoBuffer> out = silentMonoBuffer(duration + 2);
    if (!out) return std::nullopt;
    SampleMemo memo(source);
    const int64_t frames = out->frames();
    for (const ScheduledSample& entry : schedule) {
        const auto decoded = memo.samples(entry.file);
        if (!decoded || !std::isfinite(entry.time)) continue;
        // A negative time counts as 0. The comparison below is made on the double, before the cast
        // to an integer.
        const double startFrame = std::trunc(std::max(entry.time, 0.0) * previewRate);
        if (startFrame >= static_cast<double>(frames)) continue;
        const auto start = static_cast<int64_t>(startFrame);
        const int64_t count = std::min<int64_t>(static_cast<int64_t>(decoded->size()), frames - start);
        // Unlike pad notes, these samples are added from their first frame, at their own speed and
        // without a gain.
        for (int64_t i = 0; i < count; ++i) out->samples[static_cast<size_t>(start + i)] += (*decoded)[static_cast<size_t>(i)];
    }
    clipToUnit(*out);
    return out;
}

TemporaryRenderFile::~TemporaryRenderFile()
{
    // The file lives as long as its last shared owner, so whoever plays it must hold the pointer
    // until playback has ended.
    std::error_code ignored;
    fs::remove(m_path, ignored);
}

std::shared_ptr<const TemporaryRenderFile> writeTemporaryRender(const MonoBuffer& buffer, std::string_view tag)
{
    // The tag becomes part of a file name: only plain lower-case words.
    if (tag.empty() || !std::all_of(tag.begin(), tag.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return nullptr;
    std::error_code error;
    const fs::path folder = fs::temp_directory_path(error);
    if (error) return nullptr;
    auto file = std::make_shared<const TemporaryRenderFile>(folder / ("ks12-" + std::string(tag) + "-" + newUuidText() + ".caf"));
    // On failure the owner goes here and removes whatever was written.
    return writeMonoFloat(buffer, file->path(), SF_FORMAT_CAF) ? file : nullptr;
}

bool writeMonoWav(const MonoBuffer& buffer, const fs::path& file)
{
    return writeMonoFloat(buffer, file, SF_FORMAT_WAV);
}

namespace {

/// One stem read as stereo at the preview rate, block by block: mono feeds both sides, a file of
/// more channels gives its first two; other rates pass through a resampler whose held-back tail
/// is flushed at the end of the file.
class StemStream {
public:
    explicit StemStream(selvy::AudioFile file) : m_file(std::move(file)), m_channels(m_file.channels())
    {
        // A stem already at the preview rate gets no resampler, and its frames go straight to
        // `m_ready`.
        if (m_file.sampleRate() != previewRate) {
            soxr_error_t error = nullptr;
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            // Always two channels, because `refill` makes the frames stereo before they are
            // resampled.
            m_resampler = soxr_create(m_file.sampleRate(), previewRate, 2, &error, &io, &quality, nullptr);
            // Leaves `usable` false, on which `openStem` leaves the stem out of the mix.
            if (error) m_resampler = nullptr;
        }
    }
    // The object owns a raw resampler handle, which a copy would free a second time.
    StemStream(const StemStream&) = delete;
    StemStream& operator=(const StemStream&) = delete;
    ~StemStream()
    {
        if (m_resampler) soxr_delete(m_resampler);
    }

    bool usable() const { return m_file.sampleRate() == previewRate || m_resampler; }

    /// Adds up to `frames` stereo frames into `mix` (interleaved); fewer once the stem has ended.
    void addTo(float* mix, int64_t frames)
    {
        while (static_cast<int64_t>(m_ready.size() / 2) - m_readyAt < frames && !m_done) refill();
        // Less than `frames` is ready here only when the stem is done. The rest of the block then
        // keeps what the other stems added, so a short stem counts as silence after its end.
        const int64_t available = std::min<int64_t>(frames, static_cast<int64_t>(m_ready.size() / 2) - m_readyAt);
        const float* from = m_ready.data() + 2 * m_readyAt;
        for (int64_t i = 0; i < 2 * available; ++i) mix[i] += from[i];
        m_readyAt += available;
    }

private:
    // Takes one step: it adds ready frames or moves the stem towards its end. A step may add
    // nothing while the resampler still holds its input, which is why `addTo` calls it in a loop.
    void refill()
    {
        // Keep only the frames not yet mixed.
        m_ready.erase(m_ready.begin(), m_ready.begin() + 2 * m_readyAt);
        m_readyAt = 0;
        // The file is read no further; each later call draws one more piece of the resampler's
        // tail.
        if (m_fileEnded) {
            flush();
            return;
        }
        // A stem at a low rate grows by the ratio of the rates on its way to the preview rate
        // (a 1 Hz header makes each frame 44,100): read only what comes out as about one block.
        const int64_t want = m_resampler ? std::clamp<int64_t>(static_cast<int64_t>(std::ceil(
                                                                   static_cast<double>(kMixBlock) * m_file.sampleRate() / previewRate)),
                                                               1, kMixBlock)
                                         : kMixBlock;
        m_raw.resize(static_cast<size_t>(want * m_channels));
        int64_t got = 0;
        try {
            got = m_file.read(m_raw.data(), want);
        } catch (const selvy::AudioFileError&) {
            got = 0;  // a damaged stem ends where its good audio ends
        }
        if (got <= 0) {
            m_fileEnded = true;
            flush();
            return;
        }
        m_stereo.resize(static_cast<size_t>(2 * got));
        for (int64_t i = 0; i < got; ++i) {
            const float* frame = m_raw.data() + i * m_channels;
            m_stereo[static_cast<size_t>(2 * i)] = frame[0];
            m_stereo[static_cast<size_t>(2 * i + 1)] = m_channels > 1 ? frame[1] : frame[0];
        }
        if (!m_resampler) {
            m_ready.insert(m_ready.end(), m_stereo.begin(), m_stereo.end());
            return;
        }
        resample(m_stereo.data(), got);
    }

    void resample(const float* in, int64_t frames)
    {
        // A 22,050 Hz stem is read 2,048 frames at a time and comes out as about 4,096, so there
        // is room for 4,160 with the slack of 64.
        const auto room = static_cast<size_t>(frames * previewRate / m_file.sampleRate()) + 64;
        const size_t before = m_ready.size();
        m_ready.resize(before + 2 * room);
        size_t used = 0;
        size_t made = 0;
        if (soxr_process(m_resampler, in, static_cast<size_t>(frames), &used, m_ready.data() + before, room, &made)) made = 0;
        // The buffer was enlarged by the full room; cutting it to what was made keeps unwritten
        // zeros out of the mix.
        m_ready.resize(before + 2 * made);
    }

    void flush()
    {
        if (!m_resampler) {
            m_done = true;
            return;
        }
        // Ask for what the resampler still holds until it gives nothing more.
        const size_t before = m_ready.size();
        m_ready.resize(before + 2 * kMixBlock);
        size_t made = 0;
        // A null input tells the resampler that no more audio is coming, so it gives out what it
        // held back.
        if (soxr_process(m_resampler, nullptr, 0, nullptr, m_ready.data() + before, kMixBlock, &made)) made = 0;
        m_ready.resize(before + 2 * made);
        // One call may not empty the resampler, so the stem is done only when a call gives
        // nothing. An error counts as nothing too, which keeps the loop in `addTo` from running
        // on.
        if (made == 0) m_done = true;
    }

    // Must stay declared before `m_channels`, whose initialiser reads it: members are initialised
    // in the order of declaration.
    selvy::AudioFile m_file;
    int m_channels = 1;
    soxr_t m_resampler = nullptr;
    std::vector<float> m_raw;
    std::vector<float> m_stereo;
    std::vector<float> m_ready;  ///< stereo frames at the preview rate, from m_readyAt on not yet mixed
    int64_t m_readyAt = 0;
    // Set when reading stops; `m_done` follows once the resampler's tail is out as well, and until
    // then `addTo` keeps asking for more.
    bool m_fileEnded = false;
    bool m_done = false;
};

/// Writes stereo 16-bit Apple Lossless into an MPEG-4 audio file, block by block.
class AlacWriter {
public:
    AlacWriter() = default;
    AlacWriter(const AlacWriter&) = delete;
    AlacWriter& operator=(const AlacWriter&) = delete;
    ~AlacWriter()
    {
        if (!m_ff) return;
        m_ff->av_frame_free(&m_frame);
        m_ff->av_packet_free(&m_packet);
        m_ff->avcodec_free_context(&m_codec);
        if (m_format) {
            // Covers a write given up half-way; after `finish` the file is already closed and the
            // flag is off.
            if (m_opened) m_ff->avio_closep(&m_format->pb);
            m_ff->avformat_free_context(m_format);
        }
    }

    // The order matters: the encoder is set up and opened first, its final parameters are then
    // copied to the stream, and the header is written once the file is open. After a failure the
    // destructor frees whatever had been made.
    bool open(const fs::path& file)
    {
        if (!m_ff) return false;
        const AVCodec* codec = m_ff->avcodec_find_encoder(AV_CODEC_ID_ALAC);
        if (!codec) return false;
        if (m_ff->avformat_alloc_output_context2(&m_format, nullptr, "ipod", file.c_str()) < 0 || !m_format) return false;
        AVStream* stream = m_ff->avformat_new_stream(m_format, nullptr);
        m_codec = m_ff->avcodec_alloc_context3(codec);
        m_frame = m_ff->av_frame_alloc();
        m_packet = m_ff->av_packet_alloc();
        if (!stream || !m_codec || !m_frame || !m_packet) return false;
        m_codec->sample_rate = previewRate;
        m_codec->sample_fmt = AV_SAMPLE_FMT_S16P;
        // One tick is one frame, so time stamps are plain frame counts.
        m_codec->time_base = AVRational{1, previewRate};
        m_ff->av_channel_layout_default(&m_codec->ch_layout, 2);
        // Such a container keeps the codec's setup in its own header, and the encoder must be told
        // so before it is opened.
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER) m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (m_ff->avcodec_open2(m_codec, codec, nullptr) < 0) return false;
        if (m_ff->avcodec_parameters_from_context(stream->codecpar, m_codec) < 0) return false;
        stream->time_base = m_codec->time_base;
        m_stream = stream;
        if (m_ff->avio_open(&m_format->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return false;
        m_opened = true;
        if (m_ff->avformat_write_header(m_format, nullptr) < 0) return false;
        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : static_cast<int>(kMixBlock);
        return true;
    }

    int frameSize() const { return m_frameSize; }

    /// Encodes `frames` (at most `frameSize()`) interleaved stereo float frames, clipped to ±1.
    bool write(const float* stereo, int frames)
    {
        // Lets go of the last block's buffer. The encoder may still hold a reference to it, so
        // each block gets a new one and never writes into the old.
        m_ff->av_frame_unref(m_frame);
        m_frame->nb_samples = frames;
        m_frame->format = m_codec->sample_fmt;
        m_frame->sample_rate = previewRate;
        if (m_ff->av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0) return false;
        if (m_ff->av_frame_get_buffer(m_frame, 0) < 0) return false;
        // The sample format is planar: each channel has its own array, so the interleaved input is
        // split here.
        auto* left = reinterpret_cast<int16_t*>(m_frame->data[0]);
        auto* right = reinterpret_cast<int16_t*>(m_frame->data[1]);
        for (int i = 0; i < frames; ++i) {
            left[i] = toInt16(stereo[2 * i]);
            right[i] = toInt16(stereo[2 * i + 1]);
        }
        // Blocks of 4,096 frames are stamped 0, 4,096, 8,192 and so on.
        m_frame->pts = m_written;
        m_written += frames;
        return m_ff->avcodec_send_frame(m_codec, m_frame) >= 0 && drain();
    }

    bool finish()
    {
        // A null frame tells the encoder that the input is over; the packets it still held must be
        // written before the trailer.
        if (m_ff->avcodec_send_frame(m_codec, nullptr) < 0 || !drain()) return false;
        const bool trailer = m_ff->av_write_trailer(m_format) >= 0;
        const bool closed = m_ff->avio_closep(&m_format->pb) >= 0;
        m_opened = false;
        // Closing can fail on the last buffered bytes, so it counts towards success. A file
        // without a single frame is no success either.
        return trailer && closed && m_written > 0;
    }

private:
    static int16_t toInt16(float sample)
    {
        const float clipped = std::clamp(sample, -1.0f, 1.0f);
        // Full scale maps to ±32,767, and 0.25 gives 8,191.75, rounded to 8,192. Without the clip,
        // louder sums would not fit in 16 bits.
        return static_cast<int16_t>(std::lrint(clipped * 32767.0f));
    }

    bool drain()
    {
        for (;;) {
            const int received = m_ff->avcodec_receive_packet(m_codec, m_packet);
            // The first means the encoder wants more input, the usual end after a block; the
            // second comes after `finish` has ended the input.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
            if (received < 0) return false;
            // Writing the header may give the stream another time base than the one asked for, so
            // each packet is converted.
            m_ff->av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            if (m_ff->av_interleaved_write_frame(m_format, m_packet) < 0) return false;
        }
    }

    /// FFmpeg, opened on the first mix written (none when it is not installed).
    const selvy::detail::FFmpegApi* m_ff = selvy::detail::ffmpegIfInstalled();
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVStream* m_stream = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_opened = false;
    int m_frameSize = 0;
    int64_t m_written = 0;
};

/// Mixes the streams into the file; true when every frame was written.
bool writeMix(std::vector<std::unique_ptr<StemStream>>& streams, int64_t totalFrames, const fs::path& file)
{
    AlacWriter writer;
    if (!writer.open(file)) return false;
    const int block = writer.frameSize();
    std::vector<float> mix(static_cast<size_t>(2 * block));
    for (int64_t done = 0; done < totalFrames;) {
        // The last block may be shorter: 10,000 frames in blocks of 4,096 go out as 4,096, 4,096
        // and 1,808.
        const auto frames = static_cast<int>(std::min<int64_t>(block, totalFrames - done));
        // The streams add to what is there, so the block must be silent before the first of them.
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (auto& stream : streams) stream->addTo(mix.data(), frames);
        if (!writer.write(mix.data(), frames)) return false;
        done += frames;
    }
    return writer.finish();
}

}  // namespace

bool decodesAsAudio(const fs::path& file)
{
    try {
        selvy::AudioFile audio = selvy::AudioFile::open(file);
        std::vector<float> block(static_cast<size_t>(1024 * audio.channels()));
        // The reported length alone proves little, so some frames must really decode. `MixCache`
        // uses the same check before it first reuses a file.
        return audio.frames() > 0 && audio.read(block.data(), 1024) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

/// A stem opened for the mix with its length at the preview rate, or why it is left out.
struct OpenedStem {
    // Null exactly when the stem is left out; `problem` then holds the reason.
    std::unique_ptr<StemStream> stream;
    int64_t previewFrames = 0;
    std::string problem;
};

OpenedStem openStem(const fs::path& stem)
{
    OpenedStem opened;
    try {
        std::error_code error;
        if (fs::is_regular_file(stem, error) && fs::file_size(stem, error) == 0 && !error) {
            opened.problem = "the file is empty";
            return opened;
        }
        selvy::AudioFile file = selvy::AudioFile::open(stem);
        // Rate and length are read now because the file is moved into the stream below.
        const double rate = file.sampleRate();
        const int64_t frames = file.frames();
        if (frames <= 0) {
            opened.problem = "it holds no audio";
            return opened;
        }
        auto stream = rate > 0 ? std::make_unique<StemStream>(std::move(file)) : nullptr;
        if (!stream || !stream->usable()) {
            opened.problem = "its sample rate (" + selvy::NumberFormat::shortestTrimmed(rate) + " Hz) cannot be converted";
            return opened;
        }
        // 480,000 frames at 48,000 Hz become 441,000 at 44,100 Hz.
        const double atPreviewRate = std::trunc(static_cast<double>(frames) / rate * previewRate);
        if (atPreviewRate > static_cast<double>(maxPreviewFrames)) {
            opened.problem = "it is longer than a preview can play";
            return opened;
        }
        opened.stream = std::move(stream);
        opened.previewFrames = static_cast<int64_t>(atPreviewRate);
    } catch (const selvy::AudioFileError& error) {
        opened.problem = error.reason();
    } catch (const std::exception& error) {
        // No exception from opening a stem gets past here, so one bad stem does not stop the
        // others.
        opened.problem = error.what();
    }
    return opened;
}

}  // namespace

// Goes through the same `openStem` as the render, so both judge a stem by the same rules. The
// stems keep their given order.
std::vector<LeftOutStem> leftOutStems(const std::vector<fs::path>& stems)
{
    std::vector<LeftOutStem> out;
    for (const fs::path& stem : stems)
        if (OpenedStem opened = openStem(stem); !opened.stream) out.push_back({stem, opened.problem});
    return out;
}

bool renderStemMix(const std::vector<fs::path>& stems, const fs::path& destination)
{
    if (stems.empty()) return false;
    std::vector<std::unique_ptr<StemStream>> streams;
    int64_t longest = 0;
    for (const fs::path& stem : stems) {
        // A stem that cannot be read is left out of the mix (`leftOutStems` says why).
        OpenedStem opened = openStem(stem);
        if (!opened.stream) continue;
        longest = std::max(longest, opened.previewFrames);
        streams.push_back(std::move(opened.stream));
    }
    // Also ends here when every stem is too short to fill one frame at the preview rate.
    if (streams.empty() || longest == 0) return false;

    // A fresh hidden name beside the destination: a reader never meets a half-written mix, and two
    // renders of one mix never share a file.
    const fs::path partial = destination.parent_path() / (".partial-" + newUuidText() + ".m4a");
    // Locked while it is written, so the cache's upkeep tells it from a killed render's leftover.
    const int lock = selvy::createWriterLockedFile(partial);
    if (lock < 0) return false;
    // Closes the descriptor on every way out, and so holds the lock past the rename until the
    // function returns.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    std::error_code ignored;
    // One second is added after the longest stem, so a stem of 10 s gives a mix of 11 s. The
    // partial file must decode before it may take the destination's name.
    if (!writeMix(streams, longest + previewRate, partial) || !decodesAsAudio(partial)) {
        fs::remove(partial, ignored);
        return false;
    }
    std::error_code moved;
    fs::rename(partial, destination, moved);  // replaces an older mix in one step
    // The partial file lies in the destination's own folder, so the rename stays within one file
    // system. If it fails, an older mix is left as it was.
    if (moved) {
        fs::remove(partial, ignored);
        return false;
    }
    return fs::exists(destination, ignored);
}

}  // namespace kestrova::preview
