#pragma once

#include "charts/ParsedChart.h"
#include "foundation/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>

class QDialog;

namespace kestrova {

class AppShell;
class LyricsTab;

/// The screenshot tour's lyrics scenes: a song dressed with sections, notes and two lanes of
/// lyrics with chords, its Lyrics & Chords tab in the Song Editor and alone, the defaults
/// editor, a chart PDF written with Qt's PDF writer and reviewed beside its original, the
/// format help, a song map's notes and the click loop's chart sheet over two sets. Each step
/// does one thing; the `…Ready` checks say when the next one can look. Main thread.
class LyricsTour : public QObject {
    Q_OBJECT
public:
    LyricsTour(AppShell& shell, std::filesystem::path workFolder, QObject* parent = nullptr);
    ~LyricsTour() override;

    void dressSong();
    /// The Song Editor on the dressed song, its Lyrics & Chords tab shown.
    QWidget* songEditor();
    void openTab();
    QWidget* tab() const;
    QWidget* openDefaults();
    void readChart();
    bool chartReady() const;
    void moveCaretToSecondPage();
    bool pageShown() const;
    QWidget* chartSheet() const;
    QWidget* formatHelp();
    void closeChart();
    QWidget* openNotes();
    void openChartLyrics();
    bool chartLyricsReady() const;
    QWidget* chartLyricsSheet() const;
    void finish();

private:
    AppShell& m_shell;
    std::filesystem::path m_folder;
    std::optional<selvy::Uuid> m_jobID;
    bool m_lyricsWasOn = false;
    std::unique_ptr<LyricsTab> m_tab;
    std::filesystem::path m_pdf;
    QPointer<QDialog> m_chartLyrics;
};

}  // namespace kestrova
