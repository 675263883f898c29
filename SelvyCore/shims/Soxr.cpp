// libsoxr, opened on first use: only cue detection resamples (it pulls in OpenMP).
#include "shims/SharedLibrary.h"

#include <soxr.h>

namespace {
selvy::shims::SharedLibrary& libsoxr()
{
    static selvy::shims::SharedLibrary library({SELVY_SONAME_SOXR});
    return library;
}
}  // namespace

// The I/O and quality settings are plain values filled in before `soxr_create`; without the
// library they stay empty and `soxr_create` reports what is missing.
extern "C" soxr_io_spec_t soxr_io_spec(soxr_datatype_t in, soxr_datatype_t out)
{
    if (!libsoxr().available()) return soxr_io_spec_t{};
    SELVY_SHIM_REAL(libsoxr(), soxr_io_spec);
    return real(in, out);
}
extern "C" soxr_quality_spec_t soxr_quality_spec(unsigned long recipe, unsigned long flags)
{
    if (!libsoxr().available()) return soxr_quality_spec_t{};
    SELVY_SHIM_REAL(libsoxr(), soxr_quality_spec);
    return real(recipe, flags);
}
extern "C" soxr_t soxr_create(double inRate, double outRate, unsigned channels, soxr_error_t* error, soxr_io_spec_t const* io,
                              soxr_quality_spec_t const* quality, soxr_runtime_spec_t const* runtime)
{
    if (!libsoxr().available()) {
        if (error) *error = libsoxr().failure().c_str();
        return nullptr;
    }
    SELVY_SHIM_REAL(libsoxr(), soxr_create);
    return real(inRate, outRate, channels, error, io, quality, runtime);
}

SELVY_SHIM(libsoxr(), void, soxr_delete, (soxr_t resampler), (resampler))
SELVY_SHIM(libsoxr(), soxr_error_t, soxr_process,
           (soxr_t resampler, soxr_in_t in, size_t inLength, size_t* inDone, soxr_out_t out, size_t outLength, size_t* outDone),
           (resampler, in, inLength, inDone, out, outLength, outDone))
