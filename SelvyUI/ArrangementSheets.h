#pragma once

#include "SelvyUI/ArrangementRules.h"
#include "SelvyUI/ChartLyricsSheet.h"
#include "SelvyUI/ChartReview.h"
#include "charts/ChartImporter.h"
#include "charts/ParsedChart.h"
#include "foundation/Uuid.h"
#include "music/TimeSignature.h"
#include "liveset/LoopLyrics.h"
#include "songcard/ArrangementRecords.h"

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QKeyEvent;
class QPushButton;
class QSpinBox;
class QComboBox;
class QButtonGroup;
class QCheckBox;

/// The arrangement editor's small sheets and the trim popover. Each edits its presenter's
/// values through bindings and hands the parsed result to a closure; none touches an
/// arrangement. Main thread only.
namespace selvy::ui {

/// A value that lives in the presenter: read when the sheet opens, written on every edit.
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

/// Head and tail bars of one section's trim, with Cancel and Apply.
class TrimPopover : public QFrame {
    Q_OBJECT
public:
    TrimPopover(std::optional<songcard::MapSection> section, Binding<int64_t> head, Binding<int64_t> tail, QColor accent,
                std::function<void()> onCancel, std::function<void()> onApply, QWidget* parent = nullptr);
    QSpinBox* headStepper() const { return m_head; }
    QSpinBox* tailStepper() const { return m_tail; }
    QString playsText() const;

protected:
    /// Return and Enter press "Apply", from the steppers too: the popover is no dialog, so no
    /// default button would take them.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    QPushButton* m_apply = nullptr;
    int64_t m_fullBars = 0;
    Binding<int64_t> m_headValue;
    Binding<int64_t> m_tailValue;
    QSpinBox* m_head = nullptr;
    QSpinBox* m_tail = nullptr;
    QLabel* m_plays = nullptr;
};

/// The list of the song's map sections to insert, a click loop, and the way back to the song map.
class AddSongSectionSheet : public QDialog {
    Q_OBJECT
public:
    AddSongSectionSheet(std::vector<songcard::MapSection> map, std::set<int64_t> unused, QColor accent,
                        std::optional<QColor> liveTint, std::function<void(int64_t)> onPick, std::function<void()> onReset,
                        std::function<QColor(int64_t)> colorOf, QWidget* parent = nullptr);
    /// Offers the click-loop row, which calls `action` and closes.
    void addingClickLoop(std::function<void()> action);

private:
    void build();
    std::vector<songcard::MapSection> m_map;
    std::set<int64_t> m_unused;
    QColor m_accent;
    std::optional<QColor> m_liveTint;
    std::function<void(int64_t)> m_onPick;
    std::function<void()> m_onReset;
    std::function<void()> m_onAddClickLoop;
    std::function<QColor(int64_t)> m_colorOf;
};

/// What a caller gives a click loop's lyrics section: the loop's set-up, the songs whose lyrics
/// can go on it and their named arrangements, the sets whose lyric lanes a chart can fill, and
/// how a chart file is chosen and read (the defaults: a file panel, the chart reader, and the
/// shared pool for every file read).
struct LoopLyricsOptions {
    Binding<std::optional<liveset::LoopLyrics>> lyrics;
    std::vector<LoopLyricsSource::Song> songs;
    std::function<LoopLyricsSource::NamedSections(const std::string&)> arrangements;
    /// Handed to the chart review, which offers these sets' lyric lanes.
    std::vector<std::filesystem::path> laneSources;
    std::function<std::optional<std::filesystem::path>()> chooseFile;
    /// A chosen chart file as a review starts from it; any thread.
    std::function<ChartImporter::ReadResult(const std::filesystem::path&)> readChart;
    /// The chart of a PDF a set-up was read from, read again to edit it; none when it no longer
    /// reads. Any thread.
    std::function<std::optional<charts::ParsedChart>(const std::filesystem::path&)> readPDF;
    /// Runs a file read on a worker; also given to the chart review.
    ChartBackground background;
    /// Remembers the chart review's size when given.
    UserDefaults* defaults = nullptr;
};

/// A click loop's name, optional key, tempo, time signature, count-in and, for callers that
/// give one, its lyrics: none, a song's in the order of one of its arrangements, or a chart's,
/// reviewed and turned into lanes by the chart lyrics sheet.
class ClickLoopSheet : public QDialog {
    Q_OBJECT
public:
    /// Called with the tempo (0: the bar before's), the time signature (none: the bar before's),
    /// the count-in flag and its bars.
    using Apply = std::function<void(double, std::optional<TimeSignature>, bool, int64_t)>;
    /// One chart review to present: the chart as read, the PDF shown beside it (none for a text
    /// chart) and the set-up being edited again (none for a new import).
    struct ChartJob {
        charts::ParsedChart chart;
        std::optional<std::filesystem::path> url;
        std::optional<liveset::LoopLyrics> editing;
    };

    ClickLoopSheet(Binding<std::string> name, Binding<std::string> bpm, Binding<std::string> meter, Binding<bool> countIn,
                   Binding<int64_t> countInBars, std::optional<Binding<std::string>> key, QString title,
                   std::function<void()> onRemove, Apply onApply, QWidget* parent = nullptr);
    /// Applies when the tempo is valid; otherwise nothing happens.
    void apply();
    /// Adds the lyrics section (before the warning line).
    void setLyrics(LoopLyricsOptions options);
    /// Chooses a source in the Lyrics picker by its tag.
    void chooseLyricsSource(const std::string& tag);
    /// Opens the chart review of the current chart set-up again, its chart read anew from the
    /// source PDF when that is still there (on a worker); nothing without a chart set-up.
    void editChart();
    /// Takes the tempo, time signature and key a chart offers, each only when the loop can carry
    /// it, and shows them.
    void applySongInfo(std::optional<double> bpm, std::optional<std::string> timeSig, std::optional<std::string> key);
    bool readingChart() const { return m_readingChart; }
    QString chartError() const;
    /// The chart review open now, if any.
    ChartLyricsSheetDialog* chartReview() const { return m_chartReview.data(); }
    /// The review to present now; none when no review is open.
    const std::optional<ChartJob>& chartJob() const { return m_chartJob; }

private:
    void refresh();
    void refreshFields();
    void refreshLyrics();
    void importChart();
    void readOnWorker(std::function<std::function<void(ClickLoopSheet&)>()> read);
    void present(ChartJob job);
    Binding<std::string> m_bpm;
    Binding<std::string> m_meter;
    Binding<bool> m_countIn;
    Binding<int64_t> m_countInBars;
    std::optional<Binding<std::string>> m_key;
    Apply m_onApply;
    QLineEdit* m_tempoField = nullptr;
    QComboBox* m_meters = nullptr;
    QComboBox* m_keys = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_apply = nullptr;
    QButtonGroup* m_countInChoice = nullptr;
    std::optional<LoopLyricsOptions> m_lyrics;
    QWidget* m_lyricsSection = nullptr;
    QComboBox* m_lyricsSource = nullptr;
    QComboBox* m_lyricsArrangement = nullptr;
    QPushButton* m_editChart = nullptr;
    QWidget* m_reading = nullptr;
    QLabel* m_chartError = nullptr;
    bool m_readingChart = false;
    std::optional<ChartJob> m_chartJob;
    QPointer<ChartLyricsSheetDialog> m_chartReview;
};

/// On/off and the two lengths of a seam's crossfade, or of the fades around a click loop or a
/// skipped section.
class SeamCrossfadeSheet : public QDialog {
    Q_OBJECT
public:
    SeamCrossfadeSheet(Binding<bool> on, Binding<std::string> before, Binding<std::string> after,
                       std::function<void(bool, double, double)> onApply, bool clickLoop, bool skip, QWidget* parent = nullptr);
    void apply();

private:
    void refresh();
    Binding<bool> m_on;
    Binding<std::string> m_before;
    Binding<std::string> m_after;
    std::function<void(bool, double, double)> m_onApply;
    QWidget* m_lengths = nullptr;
    QLabel* m_warning = nullptr;
    QPushButton* m_apply = nullptr;
};

/// How many times AbleSet plays a section.
class LoopCountSheet : public QDialog {
    Q_OBJECT
public:
    LoopCountSheet(Binding<std::string> text, std::function<void(int64_t)> onApply, QWidget* parent = nullptr);
    void apply();

private:
    void refresh();
    Binding<std::string> m_text;
    std::function<void(int64_t)> m_onApply;
    QLabel* m_status = nullptr;
    QPushButton* m_apply = nullptr;
};

}  // namespace selvy::ui
