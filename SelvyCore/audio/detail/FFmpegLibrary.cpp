#include "audio/detail/FFmpegLibrary.h"

#include "audio/AudioFile.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
}

#include <array>
#include <dlfcn.h>

namespace selvy::detail {

namespace {

std::string soname(const char* base, int major) { return std::string(base) + ".so." + std::to_string(major); }

const std::array<std::string, kFFmpegLibraryCount>& sonameStrings()
{
    static const std::array<std::string, kFFmpegLibraryCount> names = {
        soname("libavutil", LIBAVUTIL_VERSION_MAJOR), soname("libswresample", LIBSWRESAMPLE_VERSION_MAJOR),
        soname("libavcodec", LIBAVCODEC_VERSION_MAJOR), soname("libavformat", LIBAVFORMAT_VERSION_MAJOR)};
    return names;
}

std::string lastDlError()
{
    const char* error = dlerror();
    return error ? error : "unknown reason";
}

FFmpegLoad loadInstalled()
{
    FFmpegLoad load = loadFFmpeg(ffmpegSonames());
    // FFmpeg prints every probe failure to stderr; a file that is not audio is an ordinary
    // answer here, reported through the result, so the library stays silent.
    if (load.api) load.api->av_log_set_level(AV_LOG_QUIET);
    return load;
}

const FFmpegLoad& installed()
{
    // Opened once for the process: the dynamic loader keeps the libraries for its whole life
    // anyway, and every reader on every thread shares the same entry points.
    static const FFmpegLoad load = loadInstalled();
    return load;
}

}  // namespace

std::span<const char* const> ffmpegSonames()
{
    static const std::array<const char*, kFFmpegLibraryCount> names = [] {
        std::array<const char*, kFFmpegLibraryCount> out{};
        for (size_t i = 0; i < out.size(); ++i) out[i] = sonameStrings()[i].c_str();
        return out;
    }();
    return names;
}

FFmpegLoad loadFFmpeg(std::span<const char* const> sonames)
{
    if (sonames.size() != kFFmpegLibraryCount) return {nullptr, "the FFmpeg library list is incomplete"};
    std::array<void*, kFFmpegLibraryCount> handles{};
    for (size_t i = 0; i < handles.size(); ++i) {
        // Local binding: FFmpeg's symbols stay out of the global namespace, so nothing loaded
        // later binds to them by accident. Handles are never closed (see `installed`).
        handles[i] = dlopen(sonames[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) return {nullptr, std::string(sonames[i]) + " could not be loaded (" + lastDlError() + ")"};
    }
    auto api = std::make_shared<FFmpegApi>();
#define SELVY_FFMPEG_RESOLVE(library, name)                                                                              \
    api->name = reinterpret_cast<decltype(&::name)>(dlsym(handles[library], #name));                                    \
    if (!api->name) return {nullptr, std::string(sonames[library]) + " lacks the function " #name " (" + lastDlError() + ")"};
    SELVY_FFMPEG_FUNCTIONS(SELVY_FFMPEG_RESOLVE)
#undef SELVY_FFMPEG_RESOLVE
    return {std::move(api), {}};
}

AudioFileError ffmpegMissing(const std::filesystem::path& file, const std::string& failure)
{
    std::string names;
    for (const char* name : ffmpegSonames()) names += (names.empty() ? "" : ", ") + std::string(name);
    return AudioFileError(file, "decoding it needs the FFmpeg libraries, and " + failure + ". Install FFmpeg's shared libraries (" + names +
                                    ") or convert the file to WAV or FLAC.");
}

const FFmpegApi& ffmpegFor(const std::filesystem::path& file)
{
    const FFmpegLoad& load = installed();
    if (!load.api) throw ffmpegMissing(file, load.failure);
    return *load.api;
}

const FFmpegApi* ffmpegIfInstalled() { return installed().api.get(); }

}  // namespace selvy::detail
