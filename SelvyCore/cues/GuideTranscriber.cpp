#include "cues/GuideTranscriber.h"

#include "cues/SphinxGuideTranscriber.h"

namespace selvy::GuideTranscriberFactory {

std::unique_ptr<GuideTranscriber> make(std::string_view locale, const Maker& makeTranscriber)
{
    if (makeTranscriber) {
        if (auto transcriber = makeTranscriber()) return transcriber;
    }
    return std::make_unique<SphinxGuideTranscriber>(std::string(locale));
}

}  // namespace selvy::GuideTranscriberFactory
