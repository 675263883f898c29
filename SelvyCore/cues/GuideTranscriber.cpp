/*
 * Chooses the transcriber: the host's maker is asked first, and an empty maker or a null answer
 * falls through to a SphinxGuideTranscriber with the locale and executor.
 */
#include "cues/GuideTranscriber.h"

#include "cues/SphinxGuideTranscriber.h"

namespace selvy::GuideTranscriberFactory {

std::unique_ptr<GuideTranscriber> make(std::string_view locale, const Maker& makeTranscriber, const Executor* executor)
{
    if (makeTranscriber) {
        if (auto transcriber = makeTranscriber()) return transcriber;
    }
    SphinxGuideTranscriber::Options options;
    options.executor = executor;
    return std::make_unique<SphinxGuideTranscriber>(std::string(locale), std::move(options));
}

}  // namespace selvy::GuideTranscriberFactory
