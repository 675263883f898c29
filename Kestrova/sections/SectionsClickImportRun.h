#pragma once

#include "sections/SectionsClickPreview.h"
#include "sections/SectionsJobBinding.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

/// The click import as the Sections tab runs it: the recording is analysed on a worker (a newer
/// analysis supersedes an older one, and one that ends after the panel closed touches nothing),
/// bar 1, the mode and the steady tempo are chosen, "Listen with the band" plays the choice
/// against the stems, and Apply writes it into the song through the tab's job binding. Lives on
/// the GUI thread.
class QThreadPool;

namespace kestrova::sections {

struct ClickImportServices {
    /// Runs a task on a worker thread of the host's (a pool it joins as it quits); must be given.
    std::function<void(std::function<void()>)> runInBackground{};
    /// The pool the "Listen" preview renders on (one the host joins as it quits); must be given.
    QThreadPool* previewPool = nullptr;
    /// Reads a recording into hits and tempo; on a worker. Absent: `analyzeClickRecording`.
    std::function<ClickAnalysisResult(const std::filesystem::path&, ClickSubdivision)> analyze{};
    /// The user's click sounds for the preview with the song's click mutes (pad name to muted),
    /// as the one job holds them when asked; on a worker.
    std::function<preview::ClickLane::PadSetup(const std::map<std::string, bool>& mutes)> padSetup{};
    /// The song's values the preview plays against (its pads are the run's); on the GUI thread.
    std::function<ClickPreviewSong()> song{};
};

class ClickImportRun : public QObject {
    Q_OBJECT
public:
    ClickImportRun(SectionsJobBinding& binding, ClickPreviewPlayer& player, ClickPreviewRenderer renderer, ClickImportServices services,
                   QObject* parent = nullptr);
    ~ClickImportRun() override;

    const ClickImport& import() const { return m_import; }
    bool analyzing() const { return m_analyzing; }
    /// Why the last analysis gave nothing (the file named); absent otherwise.
    const std::optional<std::string>& problem() const { return m_problem; }
    bool hearOriginal() const { return m_hearOriginal; }
    ClickPreviewRun& preview() { return m_preview; }
    /// The pool the "Listen" preview and the picker's reads run on.
    QThreadPool& previewPool() const;
    /// Runs `task` on the run's worker (the app's pool, joined as it quits).
    void run(std::function<void()> task) const;
    /// Hits were found and nothing is being read: bar 1 and the preview can be shown.
    bool hasHits() const { return m_import.source && !m_import.onsets.empty() && !m_analyzing; }
    /// Apply has something to write: two hits or more from bar 1 on.
    bool canApply() const;

    /// Opens the import on a recording (the song's own click when one was found), reading it.
    void open(const std::optional<std::filesystem::path>& source);
    /// Another recording: the preview stops and the file is read.
    void chooseFile(const std::filesystem::path& source);
    /// What one click is; the file is read again for it and the preview stops.
    void setSubdivision(ClickSubdivision subdivision);
    /// Bar 1: the hit and the nudge off it. A running preview starts again from the new bar 1.
    void setBarOne(std::size_t startIndex, double nudge);
    void setMode(ClickTempoMode mode);
    /// The steady tempo as typed; a running preview goes on.
    void setNormalizeBPM(double bpm);
    /// Plays the click recording itself (true) or the user's click sounds (false).
    void setHearOriginal(bool original);
    /// "Listen with the band" or "Stop".
    void toggleListen();
    /// Stops the preview, gives the player back and writes the import into the song. The
    /// sentence of a refusal, with the song untouched, when it could not.
    std::optional<std::string> apply();
    /// Stops the preview and gives the player back; the song is untouched. A reading still
    /// under way is dropped when it ends.
    void close();

signals:
    void changed();

private:
    void analyze();
    /// Reads the click sounds again with the song's current mutes (another view changed them).
    void loadPads();
    /// Keeps sounds read with `mutes` unless the song's mutes changed since they were asked for.
    void takePads(const std::map<std::string, bool>& mutes, preview::ClickLane::PadSetup pads);
    void restartPreview();
    ClickPreviewSong song() const;

    SectionsJobBinding& m_binding;
    ClickImportServices m_services;
    ClickImport m_import;
    bool m_analyzing = false;
    std::optional<std::string> m_problem;
    bool m_hearOriginal = false;
    std::optional<preview::ClickLane::PadSetup> m_pads;
    std::map<std::string, bool> m_padMutes;  ///< the mutes `m_pads` was read with
    std::uint64_t m_generation = 0;
    ClickPreviewRun m_preview;
    std::shared_ptr<ClickImportRun*> m_self;
};

}  // namespace kestrova::sections
