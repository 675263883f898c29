#pragma once

#include "sections/SectionsCrop.h"
#include "sections/SectionsJobBinding.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/// The file work of the cue crop sheet, off the GUI thread: the sheet's load (the recording's
/// length, then the waveform of 8 s either side of the cue) and "Use crop" (the crop stored as the
/// family's own recording of the cue, then the cue moved to it). Lives on the GUI thread.
namespace kestrova::sections {

/// The sheet for a cue as it is once the recording has been looked at: its span from the
/// recording's length and its window fitted to the waveform. Reads the file: never on the GUI
/// thread.
CropSheet loadCropSheet(const CropSheet& asked);
/// Takes a load into a sheet the user may have worked in meanwhile: the span, window and
/// waveform are the load's, the handles stay where the user put them (within the new window).
void takeLoadedCropSheet(CropSheet& shown, const CropSheet& loaded);

struct CropServices {
    /// Runs a task on a worker thread of the host's (a pool it joins as it quits); must be given.
    std::function<void(std::function<void()>)> runInBackground{};
    /// Absent: `loadCropSheet`.
    std::function<CropSheet(const CropSheet&)> load{};
    /// Absent: `saveCueCrop`.
    std::function<CueCropSaved(const CueCropRecording&)> save{};
};

class CueCropRun : public QObject {
    Q_OBJECT
public:
    CueCropRun(SectionsJobBinding& binding, CropServices services = {}, QObject* parent = nullptr);
    ~CueCropRun() override;

    /// Loads the sheet on a worker; `deliver` runs on the GUI thread with the loaded sheet
    /// unless `receiver` has gone by then (a sheet closed before its load ended).
    void load(const CropSheet& asked, QObject* receiver, std::function<void(const CropSheet&)> deliver);
    /// "Use crop" for `cue`: stores the crop of `recording` for the family on a worker, then moves
    /// the cue to the crop. A crop that could not be stored leaves the song as it was and says why
    /// through `failed`.
    void useCrop(const GuideCue& cue, const CueCropRecording& recording);
    bool saving() const { return m_saving > 0; }

signals:
    /// The cue took the crop; `stored` is the family's new recording, when one was made.
    void applied(const selvy::Uuid& cue, const std::optional<std::filesystem::path>& stored);
    void failed(const QString& problem);

public:
    /// Runs `task` on the run's worker (the app's pool, joined as it quits).
    void run(std::function<void()> task) const;

private:

    SectionsJobBinding& m_binding;
    CropServices m_services;
    int m_saving = 0;
    std::shared_ptr<CueCropRun*> m_self;
};

}  // namespace kestrova::sections
