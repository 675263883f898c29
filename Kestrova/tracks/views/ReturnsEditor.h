#pragma once

#include "tracks/views/ReturnDefaultsSheet.h"
#include "editor/views/SongEditorTabs.h"
#include "job/ConvertJob.h"
#include "tracks/ReturnsEdits.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QThreadPool;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class JobListService;
class PlacesService;
class SettingsService;

/// Paints the lines from each stem row to its return row over the tab's content; every mouse
/// event passes through to the rows below.
class RouteLinesOverlay : public QWidget {
    Q_OBJECT
public:
    explicit RouteLinesOverlay(QWidget* parent);
    void setLines(std::vector<ReturnsEdits::RouteLine> lines);
    const std::vector<ReturnsEdits::RouteLine>& lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ReturnsEdits::RouteLine> m_lines;
};

/// The Song Editor's Tracks tab: one row per stem (mute, colour, track name, return), the
/// song's own click and guide, the song's returns with their outputs, and lines from each
/// stem to its return. Lays out and paints only: every edit is a `ReturnsEdits` function
/// written into the job at once through the job list. The click and guide stems and the
/// default stem colours are read on the file queue, once per stem list. Main thread.
class ReturnsEditor : public QWidget {
    Q_OBJECT
public:
    struct Services {
        JobListService& jobs;
        PlacesService& places;
        const SettingsService& settings;
        /// Where the stem lists and default colours are read.
        QThreadPool& fileWork;
        /// The palette index the build gives each stem by default; runs on `fileWork`.
        std::function<std::map<std::string, int64_t>(const std::vector<std::string>&)> defaultStemColors;
    };

    /// `onRenameDefaults` empty: no "Name Rules…" button.
    ReturnsEditor(Services services, selvy::Uuid jobID, std::function<void()> onRenameDefaults, QWidget* parent = nullptr);
    ~ReturnsEditor() override;

    /// The tab as the editor lists it: tag 2, "Tracks", "slider.horizontal.3".
    static SongEditorTab entry();

    /// The rectangles rows last reported, by "s:" stem and "r:" bus id, in content coordinates.
    const std::map<std::string, QRectF>& rowFrames() const { return m_frames; }
    RouteLinesOverlay* overlay() const { return m_overlay; }
    /// Whether the file queue has answered for the current stems.
    bool stemsLoaded() const { return m_loaded.has_value(); }
    /// The places sheet while it is open.
    ReturnDefaultsSheet* placesSheet() const { return m_sheet; }
    void openPlacesSheet();
    /// Applies the active place ("Apply Return Rules").
    void applyActivePlace();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Loaded {
        std::vector<std::string> stems;  ///< the list they were read for
        std::vector<std::string> controlStems;
        std::map<std::string, int64_t> colors;
    };

    std::optional<ConvertJob> job() const;
    void edit(const std::function<void(ConvertJob&)>& change);
    void refresh();
    void loadStems(const ConvertJob& job);
    void rebuild(const ConvertJob& job);
    void updateValues(const ConvertJob& job);
    void updateApplyButton();
    void watch(QWidget* row, const std::string& key);
    void refreshFrames();
    QWidget* stemRow(const std::string& stem);
    QWidget* controlRow(const std::string& stem);
    QWidget* returnRow(const ReturnBus& bus);

    Services m_services;
    selvy::Uuid m_jobID;
    std::function<void()> m_onRenameDefaults;
    std::optional<Loaded> m_loaded;
    std::optional<std::vector<std::string>> m_loading;
    std::string m_structure;
    std::map<std::string, QWidget*> m_frameRows;
    std::map<std::string, QRectF> m_frames;
    std::vector<std::function<void(const ConvertJob&)>> m_updaters;
    /// The return whose name is being typed, and the stems that follow it.
    ReturnsEdits::ReturnNameTyping m_returnTyping;

    QToolButton* m_apply = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_canvas = nullptr;
    QScrollArea* m_stemScroll = nullptr;
    QWidget* m_stemColumn = nullptr;
    QWidget* m_returnColumn = nullptr;
    RouteLinesOverlay* m_overlay = nullptr;
    QPointer<ReturnDefaultsSheet> m_sheet;
};

}  // namespace kestrova
