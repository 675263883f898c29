/*
 * Sets up the lyrics and chart windows one at a time so that each can be pictured, using a song, a
 * lyric sheet and a printed chart of its own. Methods that open something return its widget or
 * start work, and the matching ready methods tell when slow reading or drawing has ended. The
 * calls build on one another: dressSong picks the job, openTab needs that job, the sheets need the
 * tab, and openChartLyrics reads the PDF that readChart wrote. finish closes what is left and
 * restores the setting that was changed.
 */
#include "tours/views/LyricsTour.h"

#include "SelvyUI/ChartLyricsSheet.h"
#include "SelvyUI/ChartReview.h"
#include "shell/views/AppShell.h"
#include "lyrics/views/ChartImportDialogs.h"
#include "lyrics/views/LyricLaneEditor.h"
#include "lyrics/views/LyricsTab.h"
#include "editor/views/SongEditorWindow.h"
#include "charts/ChartImporter.h"
#include "importer/MultiTracksImporter.h"
#include "converter/JobListService.h"
#include "defaults/LaneDefaultsService.h"
#include "defaults/SettingsService.h"
#include "common/OffMainThread.h"

#include <QApplication>
#include <QFont>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QTabWidget>
#include <QTextBlock>
#include <QThreadPool>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

const char* kLyrics =
    "{Intro}\n{Verse 1}\n[G]Morning has [C]come to the valley\n[D]Light on the water a[G]gain\n{Chorus}\n[G]Shine on [C]every [G]shore\n"
    "[Em]Hold on, [D]hold [G]on\n{Verse 2}\n[G]Evening falls on the [C]river\n[D]Lights come on one by [G]one\n{Chorus}\n[G]Shine on [C]every [G]shore";
// The same words as above with the chords as numbers in the key of G, so G is 1, C is 4, D is 5
// and Em is 6m. The intro also has a line of chords without words. Section names match those that
// dressSong gives the song.
const char* kNumbers =
    "{Intro}\n[1] [4] [1]\n{Verse 1}\n[1]Morning has [4]come to the valley\n[5]Light on the water a[1]gain\n{Chorus}\n[1]Shine on [4]every [1]shore\n"
    "[6m]Hold on, [5]hold [1]on\n{Verse 2}\n[1]Evening falls on the [4]river\n[5]Lights come on one by [1]one\n{Chorus}\n[1]Shine on [4]every [1]shore";

/// A two-page chord chart as a chart service prints one: title, song info, section names and
/// chord lines over the words.
void writeChartPdf(const fs::path& file)
{
    // The page is set up before the painter starts, because that begins the first page. At 72 dots
    // per inch one unit is one point, so positions and font size can be read as points.
    QPdfWriter writer(QString::fromStdString(file.string()));
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setResolution(72);
    writer.setTitle("Morning Song");
    QPainter painter(&writer);
    // Chords are placed over syllables by spaces alone, which works only if all characters are
    // equally wide. The style hint asks for another monospaced font where this one is not
    // installed.
    QFont mono("DejaVu Sans Mono");
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    QFont heading = mono;
    heading.setBold(true);
    const std::vector<std::vector<std::string>> pages{
        {"#Morning Song", "Test Band", "", "#VERSE 1", "G           C", "Morning has come to the valley",
         "D                  G", "Light on the water again", "", "#CHORUS", "G        C     G", "Shine on every shore", "Em       D    G",
         "Hold on, hold on"},
        {"#VERSE 2", "G                    C", "Evening falls on the river", "D                     G", "Lights come on one by one", "",
         "#CHORUS", "G        C     G", "Shine on every shore"}};
    for (size_t p = 0; p < pages.size(); ++p) {
        // The first page exists as soon as painting starts, so only the later ones are requested.
        if (p > 0) writer.newPage();
        int y = 72;
        for (const std::string& line : pages[p]) {
            // A leading # marks a heading and is cut off before drawing, so "#CHORUS" prints as a
            // bold CHORUS. Empty strings draw nothing but still move down a line. The first page's
            // 14 lines run from 72 to 306 in steps of 18.
            const bool isHeading = !line.empty() && line.front() == '#';
            painter.setFont(isHeading ? heading : mono);
            painter.drawText(72, y, QString::fromStdString(isHeading ? line.substr(1) : line));
            y += 18;
        }
    }
}

}  // namespace

LyricsTour::LyricsTour(AppShell& shell, fs::path workFolder, QObject* parent) : QObject(parent), m_shell(shell), m_folder(std::move(workFolder))
{
    // An existing folder is fine. This overload throws if the folder can't be made, so a tour
    // without a place for its PDF does not start.
    fs::create_directories(m_folder);
}

// Defined here because deleting the tab held in m_tab needs the full LyricsTab type.
LyricsTour::~LyricsTour() = default;

void LyricsTour::dressSong()
{
    const AppServices& app = m_shell.services();
    if (app.jobs.list().empty()) app.jobs.undoClearJobs();
    // The first job is taken as a fallback, then each finished job that did not come from the
    // library replaces it, so the last such job wins. From a failed, a finished, a library and
    // another finished job, the fourth is chosen.
    for (const ConvertJob& job : app.jobs.list())
        if (!m_jobID || (job.status == ConvertJob::Status::done && !job.loadedFromLibrary)) m_jobID = job.id;
    if (!m_jobID) return;
    // Remembered before it is overwritten, so that finish can put the user's choice back.
    m_lyricsWasOn = app.settings.controlTracks().trkLyrics();
    app.settings.controlTracks().setTrkLyrics(true);
    const std::vector<LyricDefault>& defaults = app.laneDefaults.lyricDefaults();
    app.jobs.updateJob(*m_jobID, [&](ConvertJob& song) {
        // The three lists run in parallel and must stay equally long. Verse 1 starts at beat 16
        // and the first Chorus at 48, so that verse lasts 32 beats.
        song.sectionNames = {"Intro", "Verse 1", "Chorus", "Verse 2", "Chorus"};
        song.sectionBeats = {0, 16, 48, 80, 112};
        song.sectionNotes = {"", "soft, keys only", "full band", "", "big finish"};
        // Old lanes go first, then one is made for each default. The first lane gets the letter
        // chords and the others the number chords, and without defaults the song has no lanes.
        song.textTracks.clear();
        for (size_t i = 0; i < defaults.size(); ++i) {
            SongText lane;
            lane.name = defaults[i].name;
            lane.strip = defaults[i].strip;
            lane.body = i == 0 ? kLyrics : kNumbers;
            song.textTracks.push_back(lane);
        }
    });
}

QWidget* LyricsTour::songEditor()
{
    if (!m_jobID) return nullptr;
    // Set before the window opens, so that the editor finds its song.
    m_shell.services().jobs.setEditingJobID(*m_jobID);
    auto* window = qobject_cast<SongEditorWindow*>(m_shell.openWindow("songEditor"));
    if (!window || !window->editor()) return window;
    QTabWidget* tabs = window->editor()->tabView();
    // Tab titles write a plain ampersand as "&&", since Qt reads a single one as a shortcut mark.
    // The title is turned back before it is compared.
    for (int i = 0; tabs && i < tabs->count(); ++i)
        if (tabs->tabText(i).replace("&&", "&") == "Lyrics & Chords") tabs->setCurrentIndex(i);
    return window;
}

void LyricsTour::openTab()
{
    // The editor window is closed because the tab is shown on its own from here, over the same job
    // and services.
    if (QWidget* editor = m_shell.window("songEditor")) editor->close();
    if (!m_jobID) return;
    SongEditorTabContext context{m_shell.songEditorServices(), *m_jobID, [] {}};
    m_tab = std::make_unique<LyricsTab>(context, LyricsTab::Services{});
    m_tab->setWindowTitle("Lyrics & Chords");
    m_tab->resize(1280, 760);
    m_tab->show();
    // The lane that keeps its chords, with the caret on a chorus line, as the preview follows it.
    m_tab->select(m_shell.services().jobs.job(*m_jobID)->textTracks.back().id);
    // Section 2 is the first Chorus, as sections count from 0. The caret goes to the end of its
    // first line, and a lane without that section is left alone.
    if (selvy::ui::HighlightingTextEditor* chorus = m_tab->laneEditor()->sectionEditor(2)) {
        chorus->setFocus();
        QTextCursor cursor(chorus->document()->findBlockByNumber(0));
        cursor.movePosition(QTextCursor::EndOfBlock);
        chorus->setTextCursor(cursor);
    }
}

QWidget* LyricsTour::tab() const { return m_tab.get(); }

QWidget* LyricsTour::openDefaults()
{
    if (!m_tab) return nullptr;
    m_tab->editDefaults();
    QWidget* sheet = m_tab->defaultsSheet();
    if (sheet) sheet->resize(sheet->minimumSize());
    return sheet;
}

// Only starts the work: the sheet appears later, and chartReady tells when. The PDF is written
// here first, then read in the background so the interface stays responsive.
void LyricsTour::readChart()
{
    if (!m_tab) return;
    if (QWidget* defaults = m_tab->defaultsSheet()) defaults->close();
    m_pdf = m_folder / "Morning Song.pdf";
    writeChartPdf(m_pdf);
    QPointer<LyricsTab> tab(m_tab.get());
    selvy::startHandedOver(m_shell.backgroundWork(), [tab, file = m_pdf] {
        selvy::ChartImporter::ReadResult read = selvy::ChartImporter::read(file);
        // The result is queued to the application's thread, where widgets may be touched. The tab
        // is tested there and not on the worker, because it may have been closed in the meantime.
        QMetaObject::invokeMethod(qApp, selvy::HandedOver([tab, read = std::move(read)] {
            if (tab && read.chart) tab->presentParsedChart(*read.chart, read.pdf);
        }), Qt::QueuedConnection);
    });
}

bool LyricsTour::chartReady() const
{
    ChartImportDialog* sheet = m_tab ? m_tab->chartSheet() : nullptr;
    // Without a tab there is nothing to wait for. With one, the sheet must exist and its PDF pane,
    // if it has one, must have loaded.
    return !m_tab || (sheet && (!sheet->panes()->pdfPane() || sheet->panes()->pdfPane()->isLoaded()));
}

void LyricsTour::moveCaretToSecondPage()
{
    ChartImportDialog* sheet = m_tab ? m_tab->chartSheet() : nullptr;
    if (!sheet) return;
    sheet->resize(sheet->minimumSize());
    selvy::ui::HighlightingTextEditor* editor = sheet->editor();
    // The caret on the second verse's first line, printed on page 2.
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        if (block.text().contains("Evening")) {
            // A cursor made from a block stands at its start. The search stops at the first match,
            // which is enough because the word occurs once in the chart.
            QTextCursor cursor(block);
            editor->setTextCursor(cursor);
            editor->setFocus();
            break;
        }
}

bool LyricsTour::pageShown() const
{
    ChartImportDialog* sheet = m_tab ? m_tab->chartSheet() : nullptr;
    // Pages count from 0, so a value above 0 means that the view has followed the caret to the
    // second page.
    return !sheet || !sheet->panes()->pdfPane() || sheet->panes()->pdfPane()->shownPage() > 0;
}

QWidget* LyricsTour::chartSheet() const { return m_tab ? m_tab->chartSheet() : nullptr; }

QWidget* LyricsTour::formatHelp()
{
    ChartImportDialog* sheet = m_tab ? m_tab->chartSheet() : nullptr;
    if (!sheet) return nullptr;
    sheet->header()->showHelp();
    return sheet->header()->helpPopup();
}

void LyricsTour::closeChart()
{
    ChartImportDialog* sheet = m_tab ? m_tab->chartSheet() : nullptr;
    if (!sheet) return;
    // The help popup belongs to the sheet's header, so it is closed before the sheet is rejected.
    if (QWidget* help = sheet->header()->helpPopup()) help->close();
    sheet->reject();
}

QWidget* LyricsTour::openNotes()
{
    if (!m_tab) return nullptr;
    selvy::charts::ParsedChart map;
    map.format = selvy::charts::ChartFormat::songMap;
    // Chorus appears twice with different words, as the dressed song has two of them. Verse 2 is
    // left out, so the sheet also has a section without a cue. No PDF is passed, since this map
    // was not read from a file.
    map.sectionCues = {{"Intro", "Pads swell"}, {"Verse 1", "Breakdown"}, {"Chorus", "Build with energy"}, {"Chorus", "All in, big"}};
    m_tab->presentParsedChart(map, std::nullopt);
    QWidget* sheet = m_tab->notesSheet();
    if (sheet) sheet->resize(sheet->minimumSize());
    return sheet;
}

void LyricsTour::openChartLyrics()
{
    if (m_tab && m_tab->notesSheet()) m_tab->notesSheet()->reject();
    selvy::ui::ChartLyricsSheetDialog::Input input;
    // Read directly this time, so the call returns only when the chart is parsed. A file without a
    // readable chart gives an empty one.
    const selvy::ChartImporter::ReadResult read = selvy::ChartImporter::read(m_pdf);
    input.chart = read.chart.value_or(selvy::charts::ParsedChart{});
    input.sourceURL = m_pdf;
    // Two sets with lyric lanes: the track template and the song built from it, when there is one.
    input.laneSources.push_back(selvy::MultiTracksImporter::tracksTemplateURL());
    for (const ConvertJob& job : m_shell.services().jobs.list())
        if (job.builtSet) {
            input.laneSources.push_back(*job.builtSet);
            break;
        }
    input.songInfoHasKey = true;
    // Both callbacks do nothing, so using the sheet can't change the song.
    input.onSongInfo = [](std::optional<double>, std::optional<std::string>, std::optional<std::string>) {};
    input.onApply = [](const selvy::liveset::LoopLyrics&) {};
    auto* sheet = new selvy::ui::ChartLyricsSheetDialog(std::move(input), startsOn(m_shell.backgroundWork()));
    // The sheet deletes itself when closed. m_chartLyrics is a guarded pointer and becomes null
    // then, which the methods below rely on.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->resize(sheet->minimumSize());
    sheet->show();
    m_chartLyrics = sheet;
}

bool LyricsTour::chartLyricsReady() const
{
    auto* sheet = qobject_cast<selvy::ui::ChartLyricsSheetDialog*>(m_chartLyrics.data());
    if (!sheet) return true;
    // The Original pane draws its pages on a worker: the picture waits for them.
    const selvy::ui::OriginalPdfView* original = sheet->panes() ? sheet->panes()->pdfPane() : nullptr;
    return !sheet->readingLanes() && (!original || original->isLoaded());
}

QWidget* LyricsTour::chartLyricsSheet() const { return m_chartLyrics; }

void LyricsTour::finish()
{
    if (m_chartLyrics) m_chartLyrics->close();
    // The tab goes before the editing job is cleared, so it is not left open without a song.
    m_tab.reset();
    m_shell.services().settings.controlTracks().setTrkLyrics(m_lyricsWasOn);
    m_shell.services().jobs.setEditingJobID(std::nullopt);
}

}  // namespace kestrova
