#pragma once

#include "SelvyUI/CueFamilyControls.h"
#include "SelvyUI/CueLibraryModel.h"
#include "preview/AudioPreviewer.h"

#include <functional>
#include <memory>

class QThreadPool;

namespace selvy {
class UserDefaults;
}

namespace kestrova {

class SoundLibraryService;

/// The Cue Library's listen buttons on the app's previewer: one stretch of one recording at a
/// time, decoded off the window's thread.
class CueAuditionPlayer : public selvy::ui::CueLibraryPlayer {
public:
    /// `runInBackground` decodes on a worker of the host's; it must be given.
    CueAuditionPlayer(std::unique_ptr<preview::AudioOutput> output, std::function<void(std::function<void()>)> runInBackground);

    void play(const std::filesystem::path& file, double startSeconds, double durationSeconds) override;
    void stop() override;

    preview::AudioPreviewer& previewer() { return m_previewer; }

private:
    preview::AudioPreviewer m_previewer;
};

/// The family controls' hooks in the app: the platform's folder-or-zip panel and file manager,
/// and the Cue Library and the rack import opened as sheets over the controls' window on
/// `userLibrary`, working on `worker` and listening through `player`. The sheets remember their
/// size in `defaults`. With `sounds`, an open Cue Library lists the families again when the
/// installed ones change, and what it changes on disk is offered to the app's family list
/// at once. All four must outlive the sheets.
selvy::ui::CueFamilyControls::Hooks cueFamilyHooks(std::filesystem::path userLibrary, QThreadPool* worker, selvy::ui::CueLibraryPlayer* player,
                                                   selvy::UserDefaults* defaults, SoundLibraryService* sounds = nullptr);

}  // namespace kestrova
