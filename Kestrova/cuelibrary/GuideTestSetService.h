#pragma once

#include <QObject>

#include "cuelibrary/SoundLibraryReads.h"
#include "packs/SoundLibrary.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QThreadPool;

namespace kestrova {

class SettingsService;

/// What the guide test set is built from. The pool and the settings must outlive the service,
/// and the pool's owner joins it before the service goes.
struct GuideTestSetInputs {
    /// Finds the User Library, whose own cue recordings the set plays.
    LibraryLookup lookup;
    /// The track template; empty: the installed one.
    std::filesystem::path templateSet;
    /// The song library folder the set goes into.
    const SettingsService* settings = nullptr;
    /// Where the set is built.
    QThreadPool* workers = nullptr;
    /// The cue groups chosen now.
    std::function<std::vector<selvy::SoundLibrary::CueGroup>()> cueGroups;
    /// Shows the built set in the file manager.
    std::function<void(const std::filesystem::path&)> reveal;
};

/// Builds "Guide Cue Test.als": the template's guide track playing every cue, so the user hears
/// the chosen voice and groups in Live. One build at a time. Main thread.
class GuideTestSetService : public QObject {
    Q_OBJECT
public:
    /// `inputs.settings` and `workers` must be set.
    explicit GuideTestSetService(GuideTestSetInputs inputs, QObject* parent = nullptr);

    bool buildingTest() const { return m_buildingTest; }
    /// Builds the set in the song library folder (else ~/Desktop) in the background, telling
    /// its progress through `statusPosted`; `done` (optional) runs on the main thread with the
    /// outcome. Does nothing while a build runs.
    void buildGuideTestSet(std::function<void(bool)> done = {});

signals:
    void buildingTestChanged(bool building);
    /// A line for the app's status bar.
    void statusPosted(const std::string& text);

private:
    GuideTestSetInputs m_inputs;
    bool m_buildingTest = false;
};

}  // namespace kestrova
