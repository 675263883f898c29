#pragma once

#include "foundation/Progress.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selvy {

/// One recognised word.
struct SpokenToken {
    std::string text;  ///< as the engine spells it; consumers normalise
    double start = 0;  ///< seconds from the beginning of the transcribed file
    /// When the word ends, in the same seconds, when the engine says; absent when it does
    /// not. Consumers use it to tell a pause between words from words said together.
    std::optional<double> end = std::nullopt;
    bool operator==(const SpokenToken&) const = default;
};

/// Speech recognition of a guide stem. Every implementation keeps this contract:
/// - the answer is absent when no transcript could be produced (not permitted, not possible
///   here, the engine failed or took too long); absent never means silence;
/// - otherwise the words come in spoken order (ascending `start`), possibly none;
/// - `contextualStrings` (the cue vocabulary, upper-case cue names) are a recognition hint
///   and never filter the result;
/// - the call may be made from any thread, returns exactly once, and never throws.
class Executor;

class GuideTranscriber {
public:
    virtual ~GuideTranscriber() = default;
    virtual std::optional<std::vector<SpokenToken>> transcribe(const std::filesystem::path& audio,
                                                               const std::vector<std::string>& contextualStrings) = 0;
    /// `transcribe` that stops with `Cancelled` when the token asks it to. This one checks
    /// before and after; an engine that can stop part-way overrides it to check as it goes.
    virtual std::optional<std::vector<SpokenToken>> transcribeCancellable(const std::filesystem::path& audio,
                                                                          const std::vector<std::string>& contextualStrings,
                                                                          const Progress& progress)
    {
        progress.check();
        auto tokens = transcribe(audio, contextualStrings);
        progress.check();
        return tokens;
    }
};

/// Where the core gets its transcriber: the host's maker when it answers one, else the
/// built-in recognizer for the locale.
namespace GuideTranscriberFactory {

/// Makes the host's transcriber, or nothing to fall back to the built-in one
/// (`Environment::makeTranscriber`).
using Maker = std::function<std::unique_ptr<GuideTranscriber>()>;

/// The maker's transcriber when it answers one, else the built-in recognizer for `locale`
/// ("en_US"), running on `executor` (none: the calling thread). Never null.
std::unique_ptr<GuideTranscriber> make(std::string_view locale, const Maker& makeTranscriber = {},
                                       const Executor* executor = nullptr);

}  // namespace GuideTranscriberFactory

}  // namespace selvy
