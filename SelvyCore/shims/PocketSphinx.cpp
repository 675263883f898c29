// PocketSphinx and its base library, opened on first use: only speech cue detection needs them
// (they pull in BLAS, LAPACK and Fortran's run time).
#include "shims/SharedLibrary.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <jsgf.h>
#include <pocketsphinx.h>
#include <utility>

namespace {
selvy::shims::SharedLibrary& sphinx()
{
    static selvy::shims::SharedLibrary library({SELVY_SONAME_SPHINXBASE, SELVY_SONAME_POCKETSPHINX});
    return library;
}

// More arguments than any configuration of ours names; the list ends with a null.
constexpr size_t kMostArguments = 64;
}  // namespace

// A decoder starts with its configuration: without the libraries there is none.
extern "C" cmd_ln_t* cmd_ln_init(cmd_ln_t* previous, arg_t const* definitions, int32 strict, ...)
{
    if (!sphinx().available()) return nullptr;
    SELVY_SHIM_REAL(sphinx(), cmd_ln_init);
    // The name-value list ends with a null; it is passed on whole, padded with nulls, since a
    // variable argument list cannot be handed to another variadic function as it is.
    std::array<const char*, kMostArguments> arguments{};
    va_list list;
    va_start(list, strict);
    size_t count = 0;
    while (count < kMostArguments) {
        const char* argument = va_arg(list, const char*);
        if (!argument) break;
        arguments[count++] = argument;
    }
    va_end(list);
    if (count == kMostArguments) {
        std::fprintf(stderr, "fatal: more than %zu speech recognizer settings\n", kMostArguments - 1);
        std::abort();
    }
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return real(previous, definitions, strict, arguments[I]...);
    }(std::make_index_sequence<kMostArguments>{});
}
extern "C" ps_decoder_t* ps_init(cmd_ln_t* config)
{
    if (!sphinx().available()) return nullptr;
    SELVY_SHIM_REAL(sphinx(), ps_init);
    return real(config);
}

SELVY_SHIM(sphinx(), arg_t const*, ps_args, (void), ())
SELVY_SHIM(sphinx(), int, ps_free, (ps_decoder_t * ps), (ps))
SELVY_SHIM(sphinx(), cmd_ln_t*, ps_get_config, (ps_decoder_t * ps), (ps))
SELVY_SHIM(sphinx(), logmath_t*, ps_get_logmath, (ps_decoder_t * ps), (ps))
SELVY_SHIM(sphinx(), int, ps_set_fsg, (ps_decoder_t * ps, const char* name, fsg_model_t* fsg), (ps, name, fsg))
SELVY_SHIM(sphinx(), int, ps_set_search, (ps_decoder_t * ps, const char* name), (ps, name))
SELVY_SHIM(sphinx(), int, ps_start_stream, (ps_decoder_t * ps), (ps))
SELVY_SHIM(sphinx(), int, ps_start_utt, (ps_decoder_t * ps), (ps))
SELVY_SHIM(sphinx(), int, ps_end_utt, (ps_decoder_t * ps), (ps))
SELVY_SHIM(sphinx(), int, ps_process_raw, (ps_decoder_t * ps, int16 const* data, size_t samples, int noSearch, int fullUtterance),
           (ps, data, samples, noSearch, fullUtterance))
SELVY_SHIM(sphinx(), ps_seg_t*, ps_seg_iter, (ps_decoder_t * ps), (ps))
SELVY_SHIM(sphinx(), ps_seg_t*, ps_seg_next, (ps_seg_t * seg), (seg))
SELVY_SHIM(sphinx(), char const*, ps_seg_word, (ps_seg_t * seg), (seg))
SELVY_SHIM(sphinx(), void, ps_seg_frames, (ps_seg_t * seg, int* start, int* end), (seg, start, end))
SELVY_SHIM(sphinx(), double, cmd_ln_float_r, (cmd_ln_t * config, char const* name), (config, name))
SELVY_SHIM(sphinx(), int, cmd_ln_free_r, (cmd_ln_t * config), (config))
SELVY_SHIM(sphinx(), jsgf_t*, jsgf_parse_string, (const char* text, jsgf_t* parent), (text, parent))
SELVY_SHIM(sphinx(), jsgf_rule_t*, jsgf_get_public_rule, (jsgf_t * grammar), (grammar))
SELVY_SHIM(sphinx(), fsg_model_t*, jsgf_build_fsg, (jsgf_t * grammar, jsgf_rule_t* rule, logmath_t* logmath, float32 weight),
           (grammar, rule, logmath, weight))
SELVY_SHIM(sphinx(), void, jsgf_grammar_free, (jsgf_t * grammar), (grammar))
SELVY_SHIM(sphinx(), int, fsg_model_free, (fsg_model_t * fsg), (fsg))
SELVY_SHIM(sphinx(), void, err_set_logfp, (FILE * stream), (stream))
SELVY_SHIM(sphinx(), arg_t const*, fe_get_args, (void), ())
SELVY_SHIM(sphinx(), fe_t*, fe_init_auto_r, (cmd_ln_t * config), (config))
SELVY_SHIM(sphinx(), int, fe_get_output_size, (fe_t * fe), (fe))
SELVY_SHIM(sphinx(), int, fe_start_utt, (fe_t * fe), (fe))
SELVY_SHIM(sphinx(), int, fe_process_utt, (fe_t * fe, int16 const* samples, size_t count, mfcc_t*** cepstra, int32* frames),
           (fe, samples, count, cepstra, frames))
SELVY_SHIM(sphinx(), void, fe_free_2d, (void* array), (array))
SELVY_SHIM(sphinx(), int, fe_free, (fe_t * fe), (fe))
