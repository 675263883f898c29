// KissFFT, opened on first use: only cue matching transforms audio.
#include "shims/SharedLibrary.h"

#include <kiss_fftr.h>

namespace {
selvy::shims::SharedLibrary& kissfft()
{
    static selvy::shims::SharedLibrary library({SELVY_SONAME_KISSFFT});
    return library;
}
}  // namespace

// A transform starts with its set-up: without the library there is none.
extern "C" kiss_fftr_cfg kiss_fftr_alloc(int length, int inverse, void* memory, size_t* memoryLength)
{
    if (!kissfft().available()) return nullptr;
    SELVY_SHIM_REAL(kissfft(), kiss_fftr_alloc);
    return real(length, inverse, memory, memoryLength);
}

SELVY_SHIM(kissfft(), void, kiss_fftr, (kiss_fftr_cfg setup, const kiss_fft_scalar* in, kiss_fft_cpx* out), (setup, in, out))
