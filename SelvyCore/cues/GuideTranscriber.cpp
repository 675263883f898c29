#include "cues/GuideTranscriber.h"

#include "cues/SphinxGuideTranscriber.h"

#include <mutex>

namespace selvy::GuideTranscriberFactory {

namespace {

struct Installed {
    std::mutex mutex;
    Override makeTranscriber;
};

Installed& installed()
{
    static Installed value;
    return value;
}

}  // namespace

void setOverride(Override makeTranscriber)
{
    std::lock_guard lock(installed().mutex);
    installed().makeTranscriber = std::move(makeTranscriber);
}

Override currentOverride()
{
    std::lock_guard lock(installed().mutex);
    return installed().makeTranscriber;
}

std::unique_ptr<GuideTranscriber> make(std::string_view locale)
{
    if (const Override makeTranscriber = currentOverride()) {
        if (auto transcriber = makeTranscriber()) return transcriber;
    }
    return std::make_unique<SphinxGuideTranscriber>(std::string(locale));
}

}  // namespace selvy::GuideTranscriberFactory
