// libsndfile, opened on first use: only commands that read or write audio need it (it pulls
// in FLAC, Vorbis, Opus, MPEG and LAME).
#include "shims/SharedLibrary.h"

#include <sndfile.h>

#include <mutex>

namespace {
selvy::shims::SharedLibrary& sndfile()
{
    static selvy::shims::SharedLibrary library({SELVY_SONAME_SNDFILE});
    return library;
}

/// libsndfile keeps one process-wide open log and error code, which every open writes (also a
/// successful one) and the answers for no file read. Workers open stems side by side, so the
/// opens and those answers take turns; the reads and writes of an open file need no turn.
std::mutex& sharedState()
{
    static std::mutex mutex;
    return mutex;
}
}  // namespace

// Opening is where every use starts: without the library it fails as a failed open does, and
// `sf_strerror(nullptr)` says which library is missing.
extern "C" SNDFILE* sf_open(const char* path, int mode, SF_INFO* info)
{
    if (!sndfile().available()) return nullptr;
    SELVY_SHIM_REAL(sndfile(), sf_open);
    const std::lock_guard turn(sharedState());
    return real(path, mode, info);
}
extern "C" SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* io, int mode, SF_INFO* info, void* user)
{
    if (!sndfile().available()) return nullptr;
    SELVY_SHIM_REAL(sndfile(), sf_open_virtual);
    const std::lock_guard turn(sharedState());
    return real(io, mode, info, user);
}
extern "C" const char* sf_strerror(SNDFILE* file)
{
    if (!sndfile().available()) return sndfile().failure().c_str();
    SELVY_SHIM_REAL(sndfile(), sf_strerror);
    if (file) return real(file);
    const std::lock_guard turn(sharedState());
    return real(file);
}
extern "C" int sf_error(SNDFILE* file)
{
    if (!sndfile().available()) return SF_ERR_SYSTEM;
    SELVY_SHIM_REAL(sndfile(), sf_error);
    if (file) return real(file);
    const std::lock_guard turn(sharedState());
    return real(file);
}

SELVY_SHIM(sndfile(), int, sf_close, (SNDFILE * file), (file))
SELVY_SHIM(sndfile(), int, sf_command, (SNDFILE * file, int command, void* data, int size), (file, command, data, size))
SELVY_SHIM(sndfile(), int, sf_format_check, (const SF_INFO* info), (info))
SELVY_SHIM(sndfile(), sf_count_t, sf_seek, (SNDFILE * file, sf_count_t frames, int whence), (file, frames, whence))
SELVY_SHIM(sndfile(), sf_count_t, sf_readf_int, (SNDFILE * file, int* frames, sf_count_t count), (file, frames, count))
SELVY_SHIM(sndfile(), sf_count_t, sf_readf_float, (SNDFILE * file, float* frames, sf_count_t count), (file, frames, count))
SELVY_SHIM(sndfile(), sf_count_t, sf_readf_double, (SNDFILE * file, double* frames, sf_count_t count), (file, frames, count))
SELVY_SHIM(sndfile(), sf_count_t, sf_writef_float, (SNDFILE * file, const float* frames, sf_count_t count), (file, frames, count))
SELVY_SHIM(sndfile(), sf_count_t, sf_writef_double, (SNDFILE * file, const double* frames, sf_count_t count), (file, frames, count))
