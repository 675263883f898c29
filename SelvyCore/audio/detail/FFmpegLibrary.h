#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include "audio/AudioFile.h"

#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace selvy::detail {

// Every FFmpeg function the reader (and the preview's Apple Lossless writer) calls, with the
// library that exports it. FFmpeg is opened
// at run time on the first file that needs it: linking it would load its whole codec tree
// (well over a hundred shared libraries) into every start of every program, while most runs
// never decode a compressed stem.
#define SELVY_FFMPEG_FUNCTIONS(X)                                                                      \
    X(kAvUtil, av_strerror)                                                                            \
    X(kAvUtil, av_log_set_level)                                                                       \
    X(kAvUtil, av_frame_alloc)                                                                         \
    X(kAvUtil, av_frame_free)                                                                          \
    X(kAvUtil, av_frame_unref)                                                                         \
    X(kAvUtil, av_channel_layout_default)                                                              \
    X(kAvUtil, av_channel_layout_copy)                                                                 \
    X(kAvUtil, av_channel_layout_uninit)                                                               \
    X(kAvUtil, av_frame_get_buffer)                                                                    \
    X(kSwResample, swr_alloc_set_opts2)                                                                \
    X(kSwResample, swr_init)                                                                           \
    X(kSwResample, swr_free)                                                                           \
    X(kSwResample, swr_get_out_samples)                                                                \
    X(kSwResample, swr_convert)                                                                        \
    X(kAvCodec, avcodec_alloc_context3)                                                                \
    X(kAvCodec, avcodec_free_context)                                                                  \
    X(kAvCodec, avcodec_parameters_to_context)                                                         \
    X(kAvCodec, avcodec_open2)                                                                         \
    X(kAvCodec, avcodec_send_packet)                                                                   \
    X(kAvCodec, avcodec_receive_frame)                                                                 \
    X(kAvCodec, av_packet_alloc)                                                                       \
    X(kAvCodec, av_packet_free)                                                                        \
    X(kAvCodec, av_packet_unref)                                                                       \
    X(kAvCodec, av_packet_rescale_ts)                                                                  \
    X(kAvCodec, avcodec_find_encoder)                                                                  \
    X(kAvCodec, avcodec_parameters_from_context)                                                       \
    X(kAvCodec, avcodec_send_frame)                                                                    \
    X(kAvCodec, avcodec_receive_packet)                                                                \
    X(kAvFormat, avformat_open_input)                                                                  \
    X(kAvFormat, avformat_find_stream_info)                                                            \
    X(kAvFormat, avformat_close_input)                                                                 \
    X(kAvFormat, av_find_best_stream)                                                                  \
    X(kAvFormat, av_read_frame)                                                                        \
    X(kAvFormat, avformat_alloc_output_context2)                                                       \
    X(kAvFormat, avformat_new_stream)                                                                  \
    X(kAvFormat, avformat_free_context)                                                                \
    X(kAvFormat, avformat_write_header)                                                                \
    X(kAvFormat, av_write_trailer)                                                                     \
    X(kAvFormat, av_interleaved_write_frame)                                                           \
    X(kAvFormat, avio_open)                                                                            \
    X(kAvFormat, avio_closep)

/// FFmpeg's entry points, resolved from the shared libraries the headers describe.
struct FFmpegApi {
#define SELVY_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    SELVY_FFMPEG_FUNCTIONS(SELVY_FFMPEG_MEMBER)
#undef SELVY_FFMPEG_MEMBER
};

/// The libraries, in the order they are opened (each after the ones it needs).
enum FFmpegLibraryIndex { kAvUtil, kSwResample, kAvCodec, kAvFormat, kFFmpegLibraryCount };

/// The shared-object names of the FFmpeg release the headers belong to (its ABI), e.g.
/// "libavformat.so.59", in `FFmpegLibraryIndex` order.
std::span<const char* const> ffmpegSonames();

/// The outcome of opening FFmpeg: its entry points, or why they are not available.
struct FFmpegLoad {
    std::shared_ptr<const FFmpegApi> api;  ///< null when loading failed
    std::string failure;                   ///< what is missing, e.g. "libavcodec.so.59 is not installed (...)"
};

/// Opens the libraries by these names (`FFmpegLibraryIndex` order) and resolves every entry
/// point. Libraries that open stay open for the life of the process.
FFmpegLoad loadFFmpeg(std::span<const char* const> sonames);

/// The error for `file` when FFmpeg could not be loaded for the `failure` reason: it names the
/// file, what is missing and what to install.
AudioFileError ffmpegMissing(const std::filesystem::path& file, const std::string& failure);

/// FFmpeg for reading `file`: loaded once per process on first use. Throws `AudioFileError`
/// naming the file and what is missing when FFmpeg is not installed.
const FFmpegApi& ffmpegFor(const std::filesystem::path& file);
/// FFmpeg when it is installed; null otherwise. Never throws.
const FFmpegApi* ffmpegIfInstalled();

}  // namespace selvy::detail
