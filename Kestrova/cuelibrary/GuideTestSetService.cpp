/*
 * Builds a test set on a worker thread and reports its start and outcome through signals and an
 * optional callback. What the worker needs is gathered first on the calling thread and moved or
 * copied into the task, so the task does not reach into the service. The outcome comes back as a
 * value, either a path or an error text.
 */
#include "cuelibrary/GuideTestSetService.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "importer/MultiTracksImporter.h"
#include "defaults/SettingsService.h"
#include "common/OffMainThread.h"
#include "packs/GuidePack.h"
#include "packs/OwnRecordings.h"
#include "songbuild/GuideCueLanes.h"

#include <QThreadPool>

namespace kestrova {

namespace fs = std::filesystem;

GuideTestSetService::GuideTestSetService(GuideTestSetInputs inputs, QObject* parent) : QObject(parent), m_inputs(std::move(inputs)) {}

void GuideTestSetService::buildGuideTestSet(std::function<void(bool)> done)
{
    // A call during a build is dropped, and its callback is not run.
    if (m_buildingTest) return;
    const auto& destination = m_inputs.settings->destination();
    const fs::path folder = destination ? *destination : selvy::homeFolder() / "Desktop";
    const fs::path output = folder / "Guide Cue Test.als";
    std::vector<selvy::songbuild::CustomCueRecording> ownCues;
    for (const auto& cue : selvy::GuidePack::myCues(m_inputs.lookup.find())) ownCues.push_back({cue.name, cue.url});
    const fs::path templateFile = m_inputs.templateSet.empty() ? selvy::MultiTracksImporter::tracksTemplateURL() : m_inputs.templateSet;
    // Set before the signals, so a slot that asks for another build is already turned away.
    m_buildingTest = true;
    emit buildingTestChanged(true);
    emit statusPosted("Building the guide test set\u2026");
    struct Outcome {
        std::optional<fs::path> written;
        std::string error;
    };
    // Asked for here and not in the task, so the build uses the groups chosen at the moment it was
    // started.
    auto groups = m_inputs.cueGroups ? m_inputs.cueGroups() : std::vector<selvy::SoundLibrary::CueGroup>{};
    runOffMainThread(
        this, *m_inputs.workers,
        [templateFile, output, ownCues = std::move(ownCues), groups = std::move(groups)] {
            // A standard exception is turned into text here, so a failed build still reaches the
            // code below that clears the busy flag.
            try {
                return Outcome{selvy::songbuild::rewriteGuideCues(templateFile, output, ownCues, groups), {}};
            } catch (const std::exception& error) {
                return Outcome{std::nullopt, error.what()};
            }
        },
        [this, done = std::move(done)](Outcome outcome) {
            // Cleared before the signals and the callback, so either may start the next build. The
            // callback comes last, after the status line and the reveal.
            m_buildingTest = false;
            emit buildingTestChanged(false);
            if (outcome.written) {
                emit statusPosted("\u2705 Guide test set built: open it in Ableton and play from the top.");
                if (m_inputs.reveal) m_inputs.reveal(*outcome.written);
            } else {
                emit statusPosted("\u26A0\uFE0F Test set failed: " + outcome.error);
            }
            if (done) done(outcome.written.has_value());
        });
}

}  // namespace kestrova
