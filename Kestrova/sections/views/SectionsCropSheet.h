#pragma once
#include <QDialog>

#include "sections/SectionsCrop.h"
#include "sections/SectionsCropRun.h"

#include <functional>
#include <memory>

class QLabel;

namespace kestrova {

namespace preview {
class AudioPreviewer;
}
class SectionsTab;

/// The waveform area of the crop sheet: the window's waveform over a half-beat grid, the
/// audio outside the crop shaded, and the two yellow handles, dragged with the pointer.
class SectionsCropWaveform : public QWidget {
    Q_OBJECT
public:
    SectionsCropWaveform(sections::CropSheet& sheet, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override { return {400, 180}; }
    /// The x of a time in the area.
    double xOf(double time) const;

signals:
    void handlesMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    sections::CropSheet& m_sheet;
    bool m_draggingStart = true;
};

/// The sheet that crops one spoken cue out of the song's guide recording: the recording around
/// the cue is loaded on a worker when the sheet opens, the handles mark the crop, "Trim silence"
/// pulls them in to the spoken part, "Play" plays the crop and "Use crop" hands it to `onApply`.
/// Cancel hands nothing. Main thread.
class SectionsCropSheet : public QDialog {
    Q_OBJECT
public:
    SectionsCropSheet(sections::CropSheet sheet, sections::CueCropRun& run, std::function<void(double start, double end)> onApply,
                      QWidget* parent = nullptr);
    ~SectionsCropSheet() override;

    const sections::CropSheet& sheet() const { return m_sheet; }
    /// The waveform has arrived (or the recording could not be read).
    bool loaded() const { return m_loaded; }
    SectionsCropWaveform* waveform() const { return m_wave; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void useCrop();

    sections::CropSheet m_sheet;
    sections::CueCropRun& m_run;
    std::function<void(double, double)> m_onApply;
    SectionsCropWaveform* m_wave = nullptr;
    std::unique_ptr<preview::AudioPreviewer> m_previewer;
    bool m_loadStarted = false;
    bool m_loaded = false;
};

/// Opens the crop sheet for the song's guide cue of `cueID` over the song's guide recording (the
/// cue's start and end, its beat, the song's tempo); "Use crop" stores the crop as the song's
/// family's own recording of the cue and moves the cue to it, off the window's thread. Null,
/// and nothing shown, when the song has no guide recording or no such cue.
SectionsCropSheet* openCropSheet(SectionsTab& tab, const selvy::Uuid& cueID);
/// The same sheet for a cue that may not be in the song yet (a lane cue to be made a cue of its own).
SectionsCropSheet* openCropSheetFor(SectionsTab& tab, const GuideCue& cue);

}  // namespace kestrova
