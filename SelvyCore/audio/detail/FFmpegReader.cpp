/*
 * Decodes audio through a table of FFmpeg entry points, and can read a file's length and rate
 * without decoding it. The reader's constructor opens container, decoder and converter in that
 * order, since each is set up from the one before. After that `read` pulls: while too few frames
 * are buffered it calls `decodeMore`, which feeds packets to the decoder and passes decoded frames
 * to `convert`, which appends floats to `m_pending`. Decoding errors are kept in `m_failure`
 * rather than thrown on the spot, so the frames decoded before them still reach the caller.
 */
#include "audio/detail/AudioBackends.h"
#include "audio/detail/FFmpegLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace selvy::detail {

namespace {

std::string describe(const FFmpegApi& ff, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ff.av_strerror(error, text, sizeof text);
    return text;
}

// Each closer keeps the entry points it frees through; they live for the whole process.
struct FormatCloser {
    const FFmpegApi* ff = nullptr;
    void operator()(AVFormatContext* context) const { ff->avformat_close_input(&context); }
};
struct CodecCloser {
    const FFmpegApi* ff = nullptr;
    void operator()(AVCodecContext* context) const { ff->avcodec_free_context(&context); }
};
struct ResamplerCloser {
    const FFmpegApi* ff = nullptr;
    void operator()(SwrContext* context) const { ff->swr_free(&context); }
};
struct PacketCloser {
    const FFmpegApi* ff = nullptr;
    void operator()(AVPacket* packet) const { ff->av_packet_free(&packet); }
};
struct FrameCloser {
    const FFmpegApi* ff = nullptr;
    void operator()(AVFrame* frame) const { ff->av_frame_free(&frame); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;

/// Opens the container and reads its stream descriptions. Empty with `error` set on failure.
Format openContainer(const FFmpegApi& ff, const std::filesystem::path& file, int& error)
{
    AVFormatContext* raw = nullptr;
    error = ff.avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
    // A failed avformat_open_input frees the context itself, so there is nothing to close here.
    // Once `format` owns the context, the later early return closes it.
    if (error < 0) return Format(nullptr, FormatCloser{&ff});
    Format format(raw, FormatCloser{&ff});
    error = ff.avformat_find_stream_info(format.get(), nullptr);
    if (error < 0) return Format(nullptr, FormatCloser{&ff});
    return format;
}

/// The container's playing time of the stream in seconds: the stream's own duration, else
/// the container's; 0 when neither is known.
double streamSeconds(const AVFormatContext* format, const AVStream* stream)
{
    // The stream's duration counts time_base units: 441000 units of 1/44100 s make 10 s. The
    // container's counts units of 1/AV_TIME_BASE s.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) return static_cast<double>(format->duration) / AV_TIME_BASE;
    return 0;
}

class FFmpegReader final : public AudioFile::Backend {
public:
    // When a step throws, the reader's own destructor does not run; the members built so far free
    // what they hold through their closers.
    explicit FFmpegReader(const std::filesystem::path& file)
        : m_ff(ffmpegFor(file)), m_path(file), m_format(nullptr, FormatCloser{&m_ff}), m_codec(nullptr, CodecCloser{&m_ff}),
          m_resampler(nullptr, ResamplerCloser{&m_ff}), m_packet(nullptr, PacketCloser{&m_ff}), m_frame(nullptr, FrameCloser{&m_ff})
    {
        int error = 0;
        m_format = openContainer(m_ff, file, error);
        if (!m_format) throw AudioFileError(file, describe(m_ff, error));
        const AVCodec* codec = nullptr;
        // Passing `&codec` limits the choice to streams FFmpeg has a decoder for, and returns that
        // decoder.
        m_stream = m_ff.av_find_best_stream(m_format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec) throw AudioFileError(file, "it holds no audio stream that can be decoded");
        const AVStream* stream = m_format->streams[m_stream];

        m_codec.reset(m_ff.avcodec_alloc_context3(codec));
        if (!m_codec) throw AudioFileError(file, "out of memory");
        if ((error = m_ff.avcodec_parameters_to_context(m_codec.get(), stream->codecpar)) < 0)
            throw AudioFileError(file, describe(m_ff, error));
        if ((error = m_ff.avcodec_open2(m_codec.get(), codec, nullptr)) < 0) throw AudioFileError(file, describe(m_ff, error));
        if (m_codec->sample_rate <= 0 || m_codec->ch_layout.nb_channels <= 0)
            throw AudioFileError(file, "its audio stream has no sample rate or channels");

        m_rate = m_codec->sample_rate;
        m_channels = m_codec->ch_layout.nb_channels;
        // Rounded because seconds times rate seldom lands on a whole number; 2.5 s at 44100 Hz
        // gives 110250. A 0 means the length is unknown, and `read` then goes on until the decoder
        // ends.
        m_frames = std::llround(streamSeconds(m_format.get(), stream) * m_rate);

        // Some streams give a channel count but no speaker order; the default layout for that
        // count stands in. Input and output share layout and rate, so the converter changes only
        // the sample format, to interleaved floats.
        AVChannelLayout layout{};
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            m_ff.av_channel_layout_default(&layout, m_channels);
        else
            m_ff.av_channel_layout_copy(&layout, &m_codec->ch_layout);
        SwrContext* resampler = nullptr;
        error = m_ff.swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLT, m_codec->sample_rate, &layout, m_codec->sample_fmt,
                                    m_codec->sample_rate, 0, nullptr);
        // The converter has its own copy of the layout by now. Releasing ours before the error
        // check covers both outcomes.
        m_ff.av_channel_layout_uninit(&layout);
        m_resampler.reset(resampler);
        if (error < 0 || (error = m_ff.swr_init(m_resampler.get())) < 0) throw AudioFileError(file, describe(m_ff, error));

        m_packet.reset(m_ff.av_packet_alloc());
        m_frame.reset(m_ff.av_frame_alloc());
        if (!m_packet || !m_frame) throw AudioFileError(file, "out of memory");
    }

    double sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }
    int64_t frames() const override { return m_frames > 0 ? m_frames : 0; }

    int64_t read(float* interleaved, int64_t count) override
    {
        // Encoders pad the last packet; the container's duration says where playing stops.
        if (m_frames > 0) count = std::min(count, m_frames - m_delivered);
        if (count <= 0) return 0;
        while (pendingFrames() < count && !m_finished && !m_failure) decodeMore();
        const int64_t n = std::min(count, pendingFrames());
        // A failure is thrown only once the buffer is empty. Until then the caller gets a short
        // count, and since `m_failure` stays set, the next call throws.
        if (n == 0 && m_failure) throw AudioFileError(m_path, *m_failure);
        std::copy_n(m_pending.begin() + static_cast<std::ptrdiff_t>(m_offset), n * m_channels, interleaved);
        // `m_offset` counts floats, not frames: 100 stereo frames move it by 200.
        m_offset += static_cast<size_t>(n * m_channels);
        m_delivered += n;
        if (m_offset == m_pending.size()) {
            m_pending.clear();
            m_offset = 0;
        }
        return n;
    }

private:
    int64_t pendingFrames() const { return static_cast<int64_t>((m_pending.size() - m_offset) / static_cast<size_t>(m_channels)); }

    /// Moves the decoder on by one frame of output, or one packet of input.
    void decodeMore()
    {
        // Output is asked for before input, because one packet can yield several frames. Only
        // EAGAIN, the decoder's request for more input, leads on to reading a packet.
        const int received = m_ff.avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0) {
            convert(m_frame.get());
            m_ff.av_frame_unref(m_frame.get());
            return;
        }
        if (received == AVERROR_EOF) {
            // The decoder is drained, but the converter may still hold samples. They are appended
            // before `m_finished` stops the loop in `read`.
            convert(nullptr);
            m_finished = true;
            return;
        }
        if (received != AVERROR(EAGAIN)) {
            m_failure = describe(m_ff, received);
            return;
        }
        const int got = m_ff.av_read_frame(m_format.get(), m_packet.get());
        if (got == AVERROR_EOF) {
            // A null packet puts the decoder into draining mode: the following calls receive its
            // delayed frames and then AVERROR_EOF, which sets `m_finished`.
            m_ff.avcodec_send_packet(m_codec.get(), nullptr);
            return;
        }
        if (got < 0) {
            m_failure = describe(m_ff, got);
            return;
        }
        int sent = 0;
        // Packets of other streams, such as cover art, are skipped, but they still have to be
        // unreferenced below before the packet is used again.
        if (m_packet->stream_index == m_stream) sent = m_ff.avcodec_send_packet(m_codec.get(), m_packet.get());
        m_ff.av_packet_unref(m_packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) m_failure = describe(m_ff, sent);
    }

    /// Appends a decoded frame (or, for null, what the converter still holds) as interleaved floats.
    void convert(const AVFrame* frame)
    {
        const int inFrames = frame ? frame->nb_samples : 0;
        // This is an upper bound, not the exact count. The buffer grows to fit it and is cut back
        // to what was made: room for 1056 stereo frames with 1024 made keeps 2048 new floats.
        const int room = m_ff.swr_get_out_samples(m_resampler.get(), inFrames);
        if (room <= 0) return;
        const size_t before = m_pending.size();
        m_pending.resize(before + static_cast<size_t>(room) * static_cast<size_t>(m_channels));
        auto* out = reinterpret_cast<uint8_t*>(m_pending.data() + before);
        const int made = m_ff.swr_convert(m_resampler.get(), &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                     inFrames);
        if (made < 0) {
            // Drops the unused room, so that `read` does not hand out zeros as decoded sound.
            m_pending.resize(before);
            m_failure = describe(m_ff, made);
            return;
        }
        m_pending.resize(before + static_cast<size_t>(made) * static_cast<size_t>(m_channels));
    }

    // Declared ahead of the owning pointers because members are initialised in this order and the
    // closers take this reference's address.
    const FFmpegApi& m_ff;
    std::filesystem::path m_path;
    Format m_format;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    std::unique_ptr<SwrContext, ResamplerCloser> m_resampler;
    std::unique_ptr<AVPacket, PacketCloser> m_packet;
    std::unique_ptr<AVFrame, FrameCloser> m_frame;
    int m_stream = -1;
    double m_rate = 0;
    int m_channels = 0;
    // Expected length in frames, from the declared duration; 0 or less when unknown.
    int64_t m_frames = 0;
    int64_t m_delivered = 0;
    // Decoded floats, of which those before `m_offset` have already been handed out. Both are
    // reset once everything is consumed.
    std::vector<float> m_pending;
    size_t m_offset = 0;
    bool m_finished = false;
    std::optional<std::string> m_failure;
};

}  // namespace

// Does not return null: a file that cannot be opened makes the constructor throw AudioFileError.
std::unique_ptr<AudioFile::Backend> openWithFFmpeg(const std::filesystem::path& file)
{
    return std::make_unique<FFmpegReader>(file);
}

std::optional<AudioFile::Declared> declaredByFFmpeg(const std::filesystem::path& file)
{
    // A file no library reads declares nothing, also when FFmpeg is not installed: the
    // reason surfaces when the file is opened for reading.
    const FFmpegApi* ff = ffmpegIfInstalled();
    if (!ff) return std::nullopt;
    int error = 0;
    const Format format = openContainer(*ff, file, error);
    if (!format) return std::nullopt;
    // No decoder is requested, so a stream can be declared here and still be refused by the
    // reader, which needs one.
    const int index = ff->av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    const AVStream* stream = format->streams[index];
    // A rate of 0 tells the caller that the header names none; the length may still be known.
    const double rate = stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : 0;
    return AudioFile::Declared{streamSeconds(format.get(), stream), rate};
}

}  // namespace selvy::detail
