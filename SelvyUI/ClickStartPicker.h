#pragma once

#include "SelvyUI/ClickStartModel.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QThreadPool;
class QSlider;
class QToolButton;
class QPushButton;

namespace selvy::ui {

/// The waveform of a click recording with its detected hits and the yellow bar-1 line, which
/// the user moves by clicking a hit, dragging the line, stepping from hit to hit, snapping back
/// onto the hit, zooming (slider or pinch) and scrolling (slider, wheel or swipe). Reads the
/// recording on worker threads; the owner hears the choice through `startChanged` and plays the
/// recording for "Listen" through `listenRequested`.
class ClickStartPicker : public QWidget {
    Q_OBJECT
public:
    /// What the picker reads of a recording, on a worker thread.
    struct Reader {
        /// Length in seconds; 0 when the file can't be opened.
        std::function<double(const std::filesystem::path&)> duration{};
        /// Largest magnitudes of the first channel over `bins` slices of start … end seconds;
        /// empty when the file can't be read.
        std::function<std::vector<float>(const std::filesystem::path&, int bins, double start, double end)> windowPeaks{};
    };
    /// Reads files through the core's audio reader.
    static Reader fileReader();

    /// Bins read for the window in view, however long the recording is.
    static constexpr int windowBins = 900;

    /// The recording is read on `pool`, which the host joins as it quits.
    ClickStartPicker(std::filesystem::path recording, std::vector<double> onsets, int startIndex, double nudge, QThreadPool& pool,
                     Reader reader = fileReader(), QWidget* parent = nullptr);

    /// A new recording and its hits; the choice is kept.
    void setRecording(std::filesystem::path recording, std::vector<double> onsets);
    const ClickStartModel& model() const { return m_model; }
    /// True once the recording's length and the peaks of the first window have arrived.
    bool isLoaded() const { return m_model.loadedWindow().has_value(); }

    /// The waveform area (for tests that drive it with the pointer).
    QWidget* waveform() const { return m_waveform; }

signals:
    void startChanged(int startIndex, double nudge);
    /// "Listen": play the recording from `from` seconds for `seconds`.
    void listenRequested(const QString& file, double from, double seconds);

private:
    friend class ClickStartWaveform;
    void load();
    void loadPeaks();
    void changed(bool choiceMayHaveChanged);
    void refreshControls();

    std::filesystem::path m_recording;
    ClickStartModel m_model;
    Reader m_reader;
    QThreadPool& m_pool;
    unsigned m_loadSerial = 0;
    bool m_peaksPending = false;

    // Worker tasks hold this weakly; a result arriving after the picker is gone is dropped.
    std::shared_ptr<ClickStartPicker*> m_self;

    QWidget* m_waveform = nullptr;
    QToolButton* m_before = nullptr;
    QToolButton* m_after = nullptr;
    QPushButton* m_firstHit = nullptr;
    QPushButton* m_snap = nullptr;
    QPushButton* m_listen = nullptr;
    QSlider* m_zoom = nullptr;
    QSlider* m_scroll = nullptr;
    QLabel* m_range = nullptr;
    QLabel* m_status = nullptr;
};

}  // namespace selvy::ui
