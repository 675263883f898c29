#include "audio/detail/AudioBackends.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace selvy::detail {

namespace {

std::string describe(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

void quietLibrary()
{
    // FFmpeg prints every probe failure to stderr; a file that is not audio is an ordinary
    // answer here, reported through the result, so the library stays silent.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Format = std::unique_ptr<AVFormatContext, FormatCloser>;

/// Opens the container and reads its stream descriptions. Empty with `error` set on failure.
Format openContainer(const std::filesystem::path& file, int& error)
{
    quietLibrary();
    AVFormatContext* raw = nullptr;
    error = avformat_open_input(&raw, file.c_str(), nullptr, nullptr);
    if (error < 0) return nullptr;
    Format format(raw);
    error = avformat_find_stream_info(format.get(), nullptr);
    if (error < 0) return nullptr;
    return format;
}

/// The container's playing time of the stream in seconds: the stream's own duration, else
/// the container's; 0 when neither is known.
double streamSeconds(const AVFormatContext* format, const AVStream* stream)
{
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) return static_cast<double>(format->duration) / AV_TIME_BASE;
    return 0;
}

class FFmpegReader final : public AudioFile::Backend {
public:
    explicit FFmpegReader(const std::filesystem::path& file) : m_path(file)
    {
        int error = 0;
        m_format = openContainer(file, error);
        if (!m_format) throw AudioFileError(file, describe(error));
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec) throw AudioFileError(file, "it holds no audio stream that can be decoded");
        const AVStream* stream = m_format->streams[m_stream];

        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec) throw AudioFileError(file, "out of memory");
        if ((error = avcodec_parameters_to_context(m_codec.get(), stream->codecpar)) < 0) throw AudioFileError(file, describe(error));
        if ((error = avcodec_open2(m_codec.get(), codec, nullptr)) < 0) throw AudioFileError(file, describe(error));
        if (m_codec->sample_rate <= 0 || m_codec->ch_layout.nb_channels <= 0)
            throw AudioFileError(file, "its audio stream has no sample rate or channels");

        m_rate = m_codec->sample_rate;
        m_channels = m_codec->ch_layout.nb_channels;
        m_frames = std::llround(streamSeconds(m_format.get(), stream) * m_rate);

        AVChannelLayout layout{};
        if (m_codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, m_channels);
        else
            av_channel_layout_copy(&layout, &m_codec->ch_layout);
        SwrContext* resampler = nullptr;
        error = swr_alloc_set_opts2(&resampler, &layout, AV_SAMPLE_FMT_FLT, m_codec->sample_rate, &layout, m_codec->sample_fmt,
                                    m_codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        m_resampler.reset(resampler);
        if (error < 0 || (error = swr_init(m_resampler.get())) < 0) throw AudioFileError(file, describe(error));

        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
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
        if (n == 0 && m_failure) throw AudioFileError(m_path, *m_failure);
        std::copy_n(m_pending.begin() + static_cast<std::ptrdiff_t>(m_offset), n * m_channels, interleaved);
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
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0) {
            convert(m_frame.get());
            av_frame_unref(m_frame.get());
            return;
        }
        if (received == AVERROR_EOF) {
            convert(nullptr);
            m_finished = true;
            return;
        }
        if (received != AVERROR(EAGAIN)) {
            m_failure = describe(received);
            return;
        }
        const int got = av_read_frame(m_format.get(), m_packet.get());
        if (got == AVERROR_EOF) {
            avcodec_send_packet(m_codec.get(), nullptr);
            return;
        }
        if (got < 0) {
            m_failure = describe(got);
            return;
        }
        int sent = 0;
        if (m_packet->stream_index == m_stream) sent = avcodec_send_packet(m_codec.get(), m_packet.get());
        av_packet_unref(m_packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) m_failure = describe(sent);
    }

    /// Appends a decoded frame (or, for null, what the converter still holds) as interleaved floats.
    void convert(const AVFrame* frame)
    {
        const int inFrames = frame ? frame->nb_samples : 0;
        const int room = swr_get_out_samples(m_resampler.get(), inFrames);
        if (room <= 0) return;
        const size_t before = m_pending.size();
        m_pending.resize(before + static_cast<size_t>(room) * static_cast<size_t>(m_channels));
        auto* out = reinterpret_cast<uint8_t*>(m_pending.data() + before);
        const int made = swr_convert(m_resampler.get(), &out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                     inFrames);
        if (made < 0) {
            m_pending.resize(before);
            m_failure = describe(made);
            return;
        }
        m_pending.resize(before + static_cast<size_t>(made) * static_cast<size_t>(m_channels));
    }

    std::filesystem::path m_path;
    Format m_format;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    std::unique_ptr<SwrContext, ResamplerCloser> m_resampler;
    std::unique_ptr<AVPacket, PacketCloser> m_packet;
    std::unique_ptr<AVFrame, FrameCloser> m_frame;
    int m_stream = -1;
    double m_rate = 0;
    int m_channels = 0;
    int64_t m_frames = 0;
    int64_t m_delivered = 0;
    std::vector<float> m_pending;
    size_t m_offset = 0;
    bool m_finished = false;
    std::optional<std::string> m_failure;
};

}  // namespace

std::unique_ptr<AudioFile::Backend> openWithFFmpeg(const std::filesystem::path& file)
{
    return std::make_unique<FFmpegReader>(file);
}

std::optional<AudioFile::Declared> declaredByFFmpeg(const std::filesystem::path& file)
{
    int error = 0;
    const Format format = openContainer(file, error);
    if (!format) return std::nullopt;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return std::nullopt;
    const AVStream* stream = format->streams[index];
    const double rate = stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : 0;
    return AudioFile::Declared{streamSeconds(format.get(), stream), rate};
}

}  // namespace selvy::detail
