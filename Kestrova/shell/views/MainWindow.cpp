/*
 * Builds the main window: a header of commands above a stack that swaps the converter for the song
 * library, with a menu bar around them. Clicks and drops go to the services, whose change signals
 * lead back to the refresh and rebuild methods; these read the current state afresh, so they can
 * run at any time once the widgets exist. Song cards follow the job list and are reused between
 * rebuilds. The window also raises its own minimum height when the header's buttons wrap.
 */
#include "shell/views/MainWindow.h"

#include "foundation/FileNames.h"
#include "SelvyUI/Brand.h"
#include "SelvyUI/FlowLayout.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/UpdatePill.h"
#include "shell/views/AppShell.h"
#include "shell/views/AppUpdater.h"
#include "converter/views/ControlTracksSection.h"
#include "shell/views/FileManagerReveal.h"
#include "converter/views/JobCard.h"
#include "shell/views/SongArrangeOpening.h"
#include "songlibrary/views/LibraryBatchViews.h"
#include "shell/views/LibraryBatchSetup.h"
#include "songlibrary/views/SongLibraryView.h"
#include "common/views/FolderPanel.h"
#include "common/views/ViewParts.h"
#include "converter/views/WindowText.h"
#include "converter/ConvertRunService.h"
#include "converter/JobListService.h"
#include "defaults/PlacesService.h"
#include "defaults/SettingsService.h"
#include "converter/SourceFoldersService.h"
#include "converter/SourcesService.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace kestrova {

namespace fs = std::filesystem;

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

/// The dimmed layer with a progress card shown over the song area while a folder is read.
class ScanOverlay : public QWidget {
public:
    explicit ScanOverlay(QWidget* parent) : QWidget(parent) { setObjectName("scanOverlay"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Dims the area at about a quarter strength (64 of 255) and then paints the card's rounded
        // background, as the card is a plain widget. The card is found by its object name, so
        // renaming it in makeSongArea() would lose the background. Its geometry fits this painter
        // because it is a direct child.
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 64));
        if (QWidget* card = findChild<QWidget*>("scanCard")) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette().color(QPalette::Window));
            painter.drawRoundedRect(QRectF(card->geometry()), 14, 14);
        }
    }
};

QPushButton* textButton(const QString& text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // As wide as its words: the header holds up to seven commands beside the brand.
    button->setStyleSheet("QPushButton { padding: 3px 7px; }");
    button->setFont(selvy::ui::Theme::font(selvy::ui::Theme::TextStyle::callout));
    // Keeps layouts from stretching the button; the header's flow can then place each one at its
    // own width.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedHeight(24);
    return button;
}

using selvy::FileNames::lastComponent;

}  // namespace

ContentView::ContentView(AppShell& shell, MainWindowServices services, QWidget* parent)
    : QWidget(parent), m_shell(shell), m_services(services)
{
    setObjectName("contentView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(ViewParts::divider());

    // The order of pages matters: the converter is page 0 and the library page 1, and
    // setShowLibrary() switches by these indexes.
    m_areas = new QStackedWidget;
    auto* converter = new QWidget;
    auto* converterColumn = new QVBoxLayout(converter);
    converterColumn->setContentsMargins(0, 0, 0, 0);
    converterColumn->setSpacing(0);
    m_controlTracks = new ControlTracksSection(m_services.settings.controlTracks(), m_services.places, m_services.jobs);
    converterColumn->addWidget(m_controlTracks);
    converterColumn->addWidget(ViewParts::divider());
    // The only row with a stretch, so the song area takes the spare height while the control
    // tracks and the bottom keep theirs.
    converterColumn->addWidget(makeSongArea(), 1);
    converterColumn->addWidget(ViewParts::divider());
    converterColumn->addWidget(makeBottom());
    m_areas->addWidget(converter);

    m_areas->addWidget(makeLibrary());
    column->addWidget(m_areas, 1);

    connect(&m_services.convertRun, &ConvertRunService::convertingChanged, this, [this] { refreshHeader(); });
    JobListService& jobs = m_services.jobs;
    // The list of cards may have changed, and with it whether Clear has anything to clear, so both
    // are brought up to date.
    connect(&jobs, &JobListService::jobsChanged, this, [this] {
        rebuildCards();
        refreshHeader();
    });
    // An edit mark changes how a card looks, not which songs are listed, so the cards are
    // refreshed in place.
    connect(&jobs, &JobListService::editedJobIDsChanged, this, [this] {
        for (JobCard* one : m_cards) one->refresh();
    });
    connect(&jobs, &JobListService::clearedJobsChanged, this, [this] { refreshHeader(); });
    connect(&m_services.sourceFolders, &SourceFoldersService::scannedFoldersChanged, this, [this] { refreshHeader(); });
    // The status text appears in two places, the bottom line and the card over the song area while
    // a folder is read.
    connect(&jobs, &JobListService::statusChanged, this, [this] {
        refreshBottom();
        refreshOverlay();
    });
    // A request to open the editor, used up as it is served. The id is copied first because
    // `asked` may refer to the very value the reset clears. If the reset signals again, it does so
    // with no id and is ignored.
    connect(&jobs, &JobListService::openEditorForJobIDChanged, this, [this, &jobs](const std::optional<selvy::Uuid>& asked) {
        if (const auto id = asked) {
            jobs.setOpenEditorForJobID(std::nullopt);
            jobs.setEditingJobID(*id);
            openEditorWindow();
        }
    });
    connect(&m_services.settings, &SettingsService::destinationChanged, this, [this] { refreshBottom(); });
    connect(&m_services.sources, &SourcesService::scanningInputChanged, this, [this] { refreshOverlay(); });
    connect(&m_services.sources, &SourcesService::zipPromptChanged, this, [this] { presentZipPrompt(); });
    // Signals tell only of later changes, so the first state is read here, after the widgets these
    // calls touch have been made.
    rebuildCards();
    refreshHeader();
    refreshBottom();
    refreshOverlay();
    // A prompt may already be waiting when the window is built. The queued call opens the box from
    // the event loop, after this constructor is done and the view has been placed in its window.
    if (m_services.sources.zipPrompt()) QMetaObject::invokeMethod(this, &ContentView::presentZipPrompt, Qt::QueuedConnection);
}

QWidget* ContentView::makeHeader()
{
    auto* header = new QWidget;
    header->setObjectName("header");
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(10);

    m_pill = new selvy::ui::UpdatePill(KESTROVA_VERSION, "Check for updates");
    // The updater signals only when the flag flips, so a window opened after that has to read the
    // current value itself.
    m_pill->setUpdateAvailable(m_shell.updater().updateAvailable());
    // window() is asked at the click, not now: while the header is built the view has not yet been
    // put into the main window.
    connect(m_pill, &selvy::ui::UpdatePill::clicked, this, [this] { m_shell.updater().checkForUpdates(window()); });
    connect(&m_shell.updater(), &AppUpdater::updateAvailableChanged, m_pill, &selvy::ui::UpdatePill::setUpdateAvailable);
    auto* brand = new selvy::ui::BrandMark("Kestrova ", "12", selvy::ui::Theme::accent(),
                                           QStringLiteral("Kestrova 12 version %1, MultiTracks to Ableton Live 12").arg(KESTROVA_VERSION),
                                           m_pill);
    brand->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(brand, 0, Qt::AlignVCenter);

    m_librarySwitch = textButton("Song Library", "librarySwitch");
    connect(m_librarySwitch, &QPushButton::clicked, this, [this] { setShowLibrary(!m_showLibrary); });
    m_createSong = textButton("Create New Song\u2026", "createSong");
    // Both ask through the model's choosers: one panel, one start folder rule, one reading of
    // the answer.
    connect(m_createSong, &QPushButton::clicked, this, [this] { m_services.sources.chooseStemFolder(); });
    m_chooseFolder = textButton("Choose Folder\u2026", "chooseFolder");
    connect(m_chooseFolder, &QPushButton::clicked, this, [this] { m_services.sources.chooseSourceFolder(); });
    m_rescan = ViewParts::symbolButton("arrow.clockwise", "Re-scan your folders for newly-downloaded songs", Tone::secondary);
    m_rescan->setObjectName("rescan");
    connect(m_rescan, &QToolButton::clicked, this, [this] { m_services.sources.rescanSources(); });
    m_undoClear = textButton("Undo Clear", "undoClear");
    m_undoClear->setIcon(selvy::ui::Symbols::icon("arrow.uturn.backward", palette().color(QPalette::ButtonText), 14));
    m_undoClear->setToolTip("Bring back the songs you just cleared");
    connect(m_undoClear, &QPushButton::clicked, this, [this] { m_services.jobs.undoClearJobs(); });
    m_clear = textButton("Clear", "clear");
    connect(m_clear, &QPushButton::clicked, this, &ContentView::confirmClear);
    m_settings = ViewParts::symbolButton("gearshape", "Settings: cues, click, User Library, AbleSet, OSC", Tone::secondary, 18);
    m_settings->setObjectName("settings");
    connect(m_settings, &QToolButton::clicked, this, [this] { m_shell.openWindow("settings"); });
    // The commands wrap onto a second line rather than run under the brand in a narrow window.
    auto* commands = new QWidget;
    commands->setObjectName("headerCommands");
    auto* flow = new selvy::ui::FlowBox(commands, 8, 6);
    flow->setRowAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QWidget* item : std::initializer_list<QWidget*>{m_librarySwitch, m_createSong, m_chooseFolder, m_rescan, m_undoClear, m_clear, m_settings})
        flow->addWidget(item);
    // Lets the row ask how tall the commands are at a given width. MainWindow::event() depends on
    // this too: without it the layout would not report the height of wrapped buttons.
    QSizePolicy wrapping(QSizePolicy::Preferred, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    commands->setSizePolicy(wrapping);
    row->addWidget(commands, 1);
    return header;
}

QWidget* ContentView::makeSongArea()
{
    auto* area = new QWidget;
    area->setObjectName("songArea");
    // The area is a plain QWidget with no handlers of its own, so drops and resizes are caught by
    // this view's eventFilter(), which knows the area by its object name.
    area->setAcceptDrops(true);
    area->installEventFilter(this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    m_songStack = new QStackedWidget;
    layout->addWidget(m_songStack);

    // Page 0 of the song stack; the scrolling list is page 1. rebuildCards() picks between them by
    // whether the convert screen has any songs.
    auto* empty = new QWidget;
    empty->setObjectName("emptyState");
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    auto* symbol = new QLabel;
    symbol->setPixmap(selvy::ui::Symbols::pixmap("square.and.arrow.down.on.square", selvy::ui::Theme::secondary(palette()), 40));
    emptyColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(ViewParts::label("Drop the folder that holds your MultiTracks downloads", TextStyle::body, Tone::secondary), 0,
                           Qt::AlignHCenter);
    emptyColumn->addWidget(ViewParts::label("or click Choose Folder\u2026: every song inside is listed; set the artist for each, then Convert",
                                            TextStyle::caption, Tone::tertiary),
                           0, Qt::AlignHCenter);
    emptyColumn->addWidget(ViewParts::label("A folder of plain stems makes a new song and opens it in the Song Editor", TextStyle::caption,
                                            Tone::tertiary),
                           0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_songStack->addWidget(empty);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName("songList");
    // The list follows the width of the scroll area, so cards stretch with the window.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(12, 12, 12, 12);
    m_listLayout->setSpacing(10);
    m_convertedGroup = new QWidget;
    m_convertedGroup->setObjectName("alreadyConverted");
    auto* groupColumn = new QVBoxLayout(m_convertedGroup);
    // The group's cards stand flush with the cards above it; only its toggle is set in, so its
    // arrow lines up with the cards' own contents.
    groupColumn->setContentsMargins(0, 0, 0, 0);
    groupColumn->setSpacing(10);
    m_convertedToggle = new QToolButton;
    m_convertedToggle->setObjectName("alreadyConvertedToggle");
    m_convertedToggle->setAutoRaise(true);
    m_convertedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont groupFont = selvy::ui::Theme::font(TextStyle::caption);
    groupFont.setWeight(QFont::Medium);
    m_convertedToggle->setFont(groupFont);
    m_convertedToggle->setIcon(selvy::ui::Symbols::icon("checkmark.seal.fill", selvy::ui::Theme::green(), 14));
    QPalette greenText = m_convertedToggle->palette();
    greenText.setColor(QPalette::ButtonText, selvy::ui::Theme::readable(selvy::ui::Theme::green(), greenText));
    m_convertedToggle->setPalette(greenText);
    connect(m_convertedToggle, &QToolButton::clicked, this, [this] { setShowConverted(!m_showConverted); });
    auto* toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(4, 0, 4, 0);
    toggleRow->addWidget(m_convertedToggle, 0, Qt::AlignLeft);
    toggleRow->addStretch(1);
    groupColumn->addLayout(toggleRow);
    m_convertedCards = new QWidget;
    m_convertedLayout = new QVBoxLayout(m_convertedCards);
    m_convertedLayout->setContentsMargins(0, 0, 0, 0);
    m_convertedLayout->setSpacing(10);
    groupColumn->addWidget(m_convertedCards);
    // The group sits below the unconverted cards with the stretch last. rebuildCards() looks up
    // the group's position and inserts cards in front of it, so the group has to stay in this
    // layout even while hidden.
    m_listLayout->addWidget(m_convertedGroup);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_songStack->addWidget(m_scroll);

    // A child of the area but not part of its layout, so it can lie over the list. Nothing sizes
    // it automatically: the Resize case of eventFilter() and refreshOverlay() do that.
    m_overlay = new ScanOverlay(area);
    auto* overlayColumn = new QVBoxLayout(m_overlay);
    auto* card = new QWidget;
    card->setObjectName("scanCard");
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(28, 28, 28, 28);
    cardColumn->setSpacing(12);
    auto* spinner = new QProgressBar;
    // An empty range makes Qt show a busy bar, as there is no count of what is still to be read.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(160, 8);
    cardColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_overlayText = ViewParts::label(QString(), TextStyle::callout, Tone::secondary);
    m_overlayText->setObjectName("scanText");
    cardColumn->addWidget(m_overlayText, 0, Qt::AlignHCenter);
    overlayColumn->addWidget(card, 0, Qt::AlignCenter);
    m_overlay->hide();
    return area;
}

QWidget* ContentView::makeBottom()
{
    auto* bottom = new QWidget;
    bottom->setObjectName("bottomArea");
    auto* column = new QVBoxLayout(bottom);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* status = new ViewParts::ElidedLabel;
    status->setFont(selvy::ui::Theme::font(TextStyle::caption));
    ViewParts::setTone(status, Tone::secondary);
    // Kept as a plain pointer, yet refreshBottom() casts it back to ElidedLabel without a check,
    // so the widget made here must stay of that type.
    m_status = status;
    m_status->setObjectName("status");
    column->addWidget(m_status);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* folder = new QLabel;
    folder->setPixmap(selvy::ui::Symbols::pixmap("folder", selvy::ui::Theme::secondary(palette()), 16));
    row->addWidget(folder);
    m_destination = ViewParts::label(QString(), TextStyle::caption, Tone::secondary);
    m_destination->setObjectName("destination");
    row->addWidget(m_destination);
    auto* output = textButton("Output\u2026", "outputButton");
    // The same chooser Convert and BUILD ask with when no library folder is set.
    connect(output, &QPushButton::clicked, this, [this] { m_services.sources.chooseLibraryFolder(); });
    row->addWidget(output);
    row->addStretch(1);
    column->addLayout(row);
    return bottom;
}

std::vector<JobCard*> ContentView::cards() const { return m_cards; }

// Null when the job has no card, for instance because it is not on the convert screen.
JobCard* ContentView::card(const selvy::Uuid& id) const
{
    const auto found = std::find_if(m_cards.begin(), m_cards.end(), [&](JobCard* one) { return one->jobID() == id; });
    return found == m_cards.end() ? nullptr : *found;
}

// Brings the cards in line with the job list in two passes: the first works out the wanted order,
// the second moves, makes or removes cards if that order differs from the last one.
void ContentView::rebuildCards()
{
    std::vector<selvy::Uuid> order;
    size_t converted = 0;
    // Unconverted songs come first, then converted ones, each group in the job list's own order.
    // With A converted, B, C converted and D, the order is B, D, A, C and `converted` is 2.
    for (const bool group : {false, true})
        for (const ConvertJob& job : m_services.jobs.list())
            if (job.alreadyConverted == group && JobListService::onConvertScreen(job)) {
                order.push_back(job.id);
                if (group) ++converted;
            }
    if (order != m_cardOrder) {
        // Cards of songs still listed stay (a card in the middle of its motion keeps moving);
        // only new songs get new cards, so a scan that adds songs one by one stays cheap.
        std::map<selvy::Uuid, JobCard*> kept;
        // Takes every card out of both layouts so the loop below can add them in the new order.
        // removeWidget() neither deletes nor hides a card, and does nothing in the layout that
        // does not hold it.
        for (JobCard* one : m_cards) {
            kept[one->jobID()] = one;
            m_listLayout->removeWidget(one);
            m_convertedLayout->removeWidget(one);
        }
        m_cards.clear();
        for (const bool group : {false, true})
            for (const ConvertJob& job : m_services.jobs.list()) {
                if (job.alreadyConverted != group || !JobListService::onConvertScreen(job)) continue;
                JobCard* card = nullptr;
                // A card that is used again leaves `kept`, so what remains there after the loop
                // belongs to songs no longer listed.
                if (const auto found = kept.find(job.id); found != kept.end()) {
                    card = found->second;
                    kept.erase(found);
                    card->refresh();
                } else {
                    card = new JobCard(m_services.jobs, job.id, [this] { openEditorWindow(); });
                    card->setReduceMotion(m_reduceMotion);
                }
                // Inserting at the group's current index keeps the list order: with the group at
                // 0, B goes in at 0 and pushes the group to 1, then D goes in at 1, after B.
                if (group) m_convertedLayout->addWidget(card);
                else m_listLayout->insertWidget(m_listLayout->indexOf(m_convertedGroup), card);
                // A kept card that changes group is reparented, and Qt hides a reparented widget
                // until a queued event shows it again: show it now so the list never lacks it.
                card->show();
                m_cards.push_back(card);
            }
        for (const auto& [id, gone] : kept) {
            // Hidden at once so it leaves the list now, but deleted later, since this rebuild may
            // be running inside a signal that the card's own action set off.
            gone->hide();
            gone->deleteLater();
        }
        m_cardOrder = order;
    } else {
        for (JobCard* one : m_cards) one->refresh();
    }
    m_convertedGroup->setVisible(converted > 0);
    m_convertedToggle->setText(QString::fromStdString(WindowText::alreadyConvertedLabel(converted)));
    // The arrow and the cards are set from the remembered choice, so a rebuild neither opens nor
    // closes the group.
    m_convertedToggle->setArrowType(m_showConverted ? Qt::DownArrow : Qt::RightArrow);
    m_convertedCards->setVisible(m_showConverted);
    m_songStack->setCurrentIndex(m_services.jobs.convertScreenCount() == 0 ? 0 : 1);
}

void ContentView::setShowConverted(bool shown)
{
    m_showConverted = shown;
    m_convertedToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    m_convertedCards->setVisible(shown);
}

// The setting is remembered as well as passed on, because rebuildCards() gives it to cards made
// later.
void ContentView::setReduceMotion(bool still)
{
    m_reduceMotion = still;
    for (JobCard* one : m_cards) one->setReduceMotion(still);
}

// The header is refreshed too, as most of its commands belong to the converter and are hidden
// while the library shows.
void ContentView::setShowLibrary(bool shown)
{
    m_showLibrary = shown;
    m_areas->setCurrentIndex(shown ? 1 : 0);
    refreshHeader();
}

// Visibility says whether a command applies, enabling whether it may run now. With three songs
// listed and a conversion running, Clear is shown but greyed; with no songs it is hidden. Re-scan
// needs at least one scanned folder, Undo Clear at least one cleared job.
void ContentView::refreshHeader()
{
    m_librarySwitch->setText(m_showLibrary ? "Convert" : "Song Library");
    m_librarySwitch->setIcon(selvy::ui::Symbols::icon(m_showLibrary ? "arrow.uturn.backward" : "music.note.list",
                                                      palette().color(QPalette::ButtonText), 14));
    m_librarySwitch->setToolTip(m_showLibrary ? "Back to converting" : "Browse and inspect your finished songs");
    m_createSong->setVisible(!m_showLibrary);
    m_chooseFolder->setVisible(!m_showLibrary);
    m_rescan->setVisible(!m_showLibrary && !m_services.sourceFolders.scannedFolders().empty());
    m_rescan->setEnabled(!m_services.convertRun.converting());
    m_undoClear->setVisible(!m_showLibrary && !m_services.jobs.clearedJobs().empty());
    m_clear->setVisible(!m_showLibrary && m_services.jobs.convertScreenCount() > 0);
    m_clear->setEnabled(!m_services.convertRun.converting());
}

void ContentView::refreshBottom()
{
    auto* status = static_cast<ViewParts::ElidedLabel*>(m_status);
    status->setFullText(QString::fromStdString(m_services.jobs.status()));
    m_status->setVisible(!m_services.jobs.status().empty());
    const auto& destination = m_services.settings.destination();
    // Only the last part of the path is shown, so /music/Out reads "Out"; the tone also tells a
    // chosen folder from the prompt to choose one.
    m_destination->setText(destination ? QString::fromStdString(lastComponent(*destination)) : QString("Choose output folder"));
    ViewParts::setTone(m_destination, destination ? Tone::primary : Tone::secondary);
}

void ContentView::refreshOverlay()
{
    m_overlay->setVisible(m_services.sources.scanningInput());
    m_overlayText->setText(m_services.jobs.status().empty() ? QString("Reading folder\u2026") : QString::fromStdString(m_services.jobs.status()));
    // isVisible() is true only when the parents are shown as well. Before the window appears this
    // step is skipped, and the area's first Resize event sizes the layer instead.
    if (m_overlay->isVisible()) {
        m_overlay->setGeometry(m_overlay->parentWidget()->rect());
        m_overlay->raise();
    }
}

// The call carries only the window's identifier, not a job, so the editor request and the
// library's action both set the editing job on the job list before coming here.
void ContentView::openEditorWindow() { m_shell.openWindow("songEditor"); }

// Hands the library view its actions as callbacks, so opening sheets, choosing files and switching
// back to the converter stay here. Most capture this view, which must therefore outlive their use.
QWidget* ContentView::makeLibrary()
{
    SongLibraryView::Actions actions;
    actions.song.openArrangements = [this](const std::filesystem::path& set) {
        // Named as the library lists it, with the stems of its job or of its own folders.
        ArrangeSheetSong song;
        // When the library has no input for the set, the sheet is still opened, with `song` left
        // at its defaults.
        if (std::optional<ArrangeSheetInput> input = m_services.songLibrary.editing().arrangeSheetInput(set))
            song = {std::move(input->title), std::move(input->stems)};
        openSongArrangeSheet(m_shell, set, this, std::move(song));
    };
    actions.song.openInLive = [](const std::filesystem::path& set) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(set.string())));
    };
    actions.song.reveal = [](const std::filesystem::path& set) { FileManagerReveal::reveal(set); };
    actions.openSongEditor = [this](const selvy::Uuid& id) {
        m_services.jobs.setEditingJobID(id);
        openEditorWindow();
    };
    actions.goToConvert = [this] { setShowLibrary(false); };
    actions.chooseFolder = [this] {
        const auto folder = FolderPanel::choose(this, "Choose the folder that holds your built songs");
        // An empty string stands for no folder chosen.
        return folder ? QString::fromStdString(folder->string()) : QString();
    };
    // This view is the parent of the flows and so deletes them.
    actions.batch = makeLibraryBatchFlows(m_shell.services(), m_shell.defaults(), this);
    actions.chooseSet = [this] { return QFileDialog::getOpenFileName(this, "Choose a finished Kestrova .als to load"); };
    actions.rename = libraryRenameServices(m_shell.services());
    actions.palette = libraryPaletteServices(m_shell.services());
    actions.voices = libraryVoiceReportServices(m_shell.services());
    m_libraryView = new SongLibraryView(m_services.songLibrary, std::move(actions));
    return m_libraryView;
}

// Runs for a prompt that arrives and for one that goes away. With none pending it closes an open
// box; with a box already up it leaves that one alone instead of stacking a second.
void ContentView::presentZipPrompt()
{
    const auto& prompt = m_services.sources.zipPrompt();
    if (!prompt) {
        if (m_zipAlert) m_zipAlert->close();
        return;
    }
    if (m_zipAlert) return;
    const size_t count = prompt->zips.size();
    auto* alert = new QMessageBox(this);
    alert->setObjectName("zipAlert");
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Question);
    alert->setWindowTitle("Kestrova 12");
    alert->setText(QString::fromStdString(WindowText::zipTitle(count)));
    alert->setInformativeText(QString::fromStdString(WindowText::zipMessage(*prompt)));
    // Both unzip buttons have the accept role, so the role cannot tell them apart; the handler
    // compares the clicked button itself. It passes true only for the button that also trashes the
    // archives.
    QPushButton* unzip = alert->addButton("Unzip", QMessageBox::AcceptRole);
    QPushButton* trash = alert->addButton(QString::fromStdString(WindowText::zipTrashButton(count)), QMessageBox::AcceptRole);
    alert->addButton("Not Now", QMessageBox::RejectRole);
    alert->setDefaultButton(unzip);
    connect(alert, &QMessageBox::finished, this, [this, alert, unzip, trash] {
        QAbstractButton* clicked = alert->clickedButton();
        if (clicked == unzip) m_services.sources.resolveZipPrompt(false);
        else if (clicked == trash) m_services.sources.resolveZipPrompt(true);
        else m_services.sources.dismissZipPrompt();  // "Not Now" and any other way of closing
    });
    m_zipAlert = alert;
    // Returns at once; the answer arrives in the handler above.
    alert->open();
}

void ContentView::confirmClear()
{
    const size_t count = m_services.jobs.convertScreenCount();
    // Stops when there is nothing to clear or when a confirmation is already being asked for.
    if (count == 0 || m_clearConfirmation) return;
    auto* box = new QMessageBox(this);
    box->setObjectName("clearConfirmation");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle("Kestrova 12");
    box->setText(QString::fromStdString(WindowText::clearTitle(count)));
    box->setInformativeText(WindowText::clearMessage);
    QPushButton* clear = box->addButton(QString::fromStdString(WindowText::clearButton(count)), QMessageBox::DestructiveRole);
    box->addButton("Cancel", QMessageBox::RejectRole);
    // Return confirms: the clear only forgets the list, and Undo brings it back.
    box->setDefaultButton(clear);
    // Closing the box in any way other than its Clear button leaves the list as it is.
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        if (box->clickedButton() == clear) m_services.jobs.clearJobs();
    });
    m_clearConfirmation = box;
    box->open();
}

// Local paths are passed on in the order they were dropped, and other URLs, such as web links, are
// skipped. The result says whether the drop held any URLs, not how many were used.
bool ContentView::dropURLs(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls)
        if (url.isLocalFile()) m_services.sources.addSourceFolder(fs::path(url.toLocalFile().toStdString()));
    return !urls.isEmpty();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    auto* area = qobject_cast<QWidget*>(watched);
    if (area && area->objectName() == "songArea") {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // Left unaccepted without URLs, so the drag shows as refused over the area and no drop
            // follows. Returning true ends the handling here.
            if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (dropURLs(drop->mimeData()->urls())) drop->acceptProposedAction();
            return true;
        }
        // Resizing is only observed: it goes on to the base class so the area still lays out its
        // own contents.
        case QEvent::Resize: m_overlay->setGeometry(area->rect()); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can be shown many times; restoreSession() makes sure that only the first one
    // counts.
    restoreSession();
}

void ContentView::restoreSession()
{
    if (m_didRestoreSession) return;
    // Set before the checks below, so a first show that restores nothing also uses up the chance,
    // and songs cleared later are not followed by the old folders coming back.
    m_didRestoreSession = true;
    // The flag belongs to one view, while the services are shared. A second main window opened
    // over a list already in use therefore needs this test to avoid adding the saved folders
    // again.
    if (m_services.jobs.convertScreenCount() > 0 || !m_services.sourceFolders.scannedFolders().empty()) return;
    for (const fs::path& folder : m_services.sourceFolders.restoredSourceFolders()) m_services.sources.addSourceFolder(folder);
}

// The menu actions hold a reference to the shell, which must outlive the window. The window
// deletes itself on close, so a pointer to it is not valid after that.
MainWindow::MainWindow(AppShell& shell, MainWindowServices services, QWidget* parent) : QMainWindow(parent)
{
    setObjectName("mainWindow");
    setWindowTitle("Kestrova 12");
    setAttribute(Qt::WA_DeleteOnClose);
    m_content = new ContentView(shell, services);
    setCentralWidget(m_content);
    setMinimumSize(620, 460);
    resize(820, 640);
    QMenu* app = menuBar()->addMenu("Kestrova 12");
    QAction* about = app->addAction("About Kestrova 12");
    about->setObjectName("aboutAction");
    connect(about, &QAction::triggered, this, [&shell] { shell.openWindow("about"); });
    QAction* updates = app->addAction("Check for Updates\u2026");
    updates->setObjectName("checkForUpdatesAction");
    connect(updates, &QAction::triggered, this, [this, &shell] { shell.updater().checkForUpdates(this); });
    app->addSeparator();
    QAction* quit = app->addAction("Quit Kestrova 12");
    quit->setShortcut(QKeySequence::Quit);
    // Closes the windows one by one instead of ending the event loop directly, so each gets its
    // close event and may refuse.
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    QMenu* windows = menuBar()->addMenu("Window");
    QAction* arrangements = windows->addAction("Arrangements\u2026");
    arrangements->setObjectName("arrangementsAction");
    connect(arrangements, &QAction::triggered, this, [this, &shell] { chooseSongToArrange(shell, this); });
    connect(windows->addAction("OSC Command Library"), &QAction::triggered, this, [&shell] { shell.openWindow("oscLibrary"); });
    connect(windows->addAction("Settings"), &QAction::triggered, this, [&shell] { shell.openWindow("settings"); });
}

// Keeps the minimum height in step with the content, which a fixed minimum cannot do once the
// header's commands wrap. The base class goes first so the layout has dealt with the event before
// it is measured.
bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) && layout()) {
        int least = layout()->totalMinimumSize().height();
        // Rows that wrap at this width (the header's buttons) need their wrapped height.
        if (const QLayout* inner = centralWidget() ? centralWidget()->layout() : nullptr; inner && inner->hasHeightForWidth()) {
            // The inner layout covers only the central widget, so the menu bar's height is added.
            // If the wrapped content needs 500 and the bar is 24, the window needs 524, even where
            // the layout's plain minimum says 480.
            const int bar = menuBar() && menuBar()->isVisible() ? menuBar()->height() : 0;
            least = std::max(least, inner->totalMinimumHeightForWidth(centralWidget()->width()) + bar);
        }
        // 460 is the floor set in the constructor. The value is worked out anew each time, so it
        // drops again when a wider window lets the buttons return to one line.
        least = std::max(460, least);
        // Set only when it differs, because a new minimum can itself cause another resize or
        // layout request and bring control back here.
        if (minimumHeight() != least) setMinimumHeight(least);
    }
    return handled;
}

}  // namespace kestrova
