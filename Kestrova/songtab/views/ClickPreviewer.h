#pragma once

#include "preview/ClickAudition.h"

#include "foundation/Uuid.h"
#include "cuelibrary/SoundLibraryReads.h"

#include <QObject>

#include <functional>
#include <memory>

namespace kestrova {

class ClickSoundsService;
class JobListService;
class TemplatePads;

/// What a click preview reads: the song, the template's click pads, the click sounds chosen
/// and where the User Library is. The services must outlive the previewer.
struct ClickPreviewSources {
    const JobListService& jobs;
    TemplatePads& pads;
    const ClickSoundsService& clicks;
    LibraryLookup lookup;
};

/// The Song Editor's two-bar click preview: a song's click at its tempo and meter, with the
/// click sounds chosen in Settings, the user's transpositions and the song's left-out pads,
/// on a sound output of its own. Each editor makes a fresh one. Finding the sample files,
/// reading the template's pads and rendering all run on worker threads; a newer press (or a
/// stop) drops what an older one still prepares. Main thread.
class ClickPreviewer : public QObject {
    Q_OBJECT
public:
    /// Runs a task on a worker thread of the host's (a pool the app joins as it quits).
    using Background = std::function<void(std::function<void()>)>;

    /// `samples` decodes a sample file; empty: one decoded-sample cache shared by every
    /// previewer of the process.
    ClickPreviewer(ClickPreviewSources sources, std::unique_ptr<preview::AudioOutput> output, preview::SampleSource samples,
                   Background background, QObject* parent = nullptr);
    ~ClickPreviewer() override;

    /// Stops what plays, then plays two bars of the job's click. A job that is gone, a tempo
    /// that is not above 0, a meter that is not playable or every pad left out only stop.
    void previewClick(const selvy::Uuid& jobID);
    /// Stops what plays; nothing when nothing plays.
    void stopClickPreview();

    preview::ClickAudition& audition() { return *m_audition; }

signals:
    /// A rendered preview started to sound.
    void started();

private:
    void playWithPads(const selvy::Uuid& jobID, double bpm, int num, int den, uint64_t request);

    ClickPreviewSources m_sources;
    Background m_background;
    std::unique_ptr<preview::ClickAudition> m_audition;
    uint64_t m_request = 0;
};

}  // namespace kestrova
