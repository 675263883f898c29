#include "songlibrary/views/SongLibraryView.h"

#include "SelvyUI/ChoiceButtons.h"
#include "SelvyUI/LibraryRules.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/RenderPulse.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/TagFilterMenuButton.h"
#include "SelvyUI/Theme.h"
#include "songlibrary/views/LibraryBatchViews.h"
#include "songlibrary/views/LibraryMenus.h"
#include "songlibrary/views/LibrarySongList.h"
#include "common/views/ViewParts.h"
#include "cards/LibraryOpTexts.h"
#include "cards/LibraryValues.h"
#include "songlibrary/LibraryBatchFlows.h"

#include <QAction>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace rules = selvy::ui::LibraryRules;
namespace theme = selvy::ui::Theme;
using ViewParts::Tone;
using TextStyle = theme::TextStyle;

namespace {

QWidget* tinted(QWidget* widget, QColor color, double opacity)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    color.setAlphaF(static_cast<float>(opacity));
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    return widget;
}

const char* const batchLater = "Comes with the library's batch operations";
const char* const countInSectionsEntry = "Disable section cues for AbleSet Cues plugin";
const char* const countInSectionsHelp =
    "Match the AbleSet Cues plugin's \"Count-In Sections During Playback\" setting: on, the plugin announces sections and +GUIDE keeps "
    "only the count-in and performance cues.";
const char* const loopGuideEntry = "Include Loop Guide";
const char* const jumpGuideEntry = "Include Jump Guide";
const char* const paletteEntry = "Cue Palette…";
const char* const convertAllEntry = "Convert all to drum-rack guide…";
const char* const consistentEntry = "Make all consistent";
const char* const learnEntry = "Learn every voice in this library…";
const char* const restoreEntry = "Restore originals from backup…";
const char* const consistentOffEntry = "Make all consistent: songs are off";
const char* const applyEntry = "Apply";
const char* const optionsHelp = "AbleSet Cues options";
const char* const outOfSyncHelp = "Some songs are out of sync: open to Make all consistent";

}  // namespace

SongLibraryView::SongLibraryView(SongLibraryModel& library, Actions actions, QWidget* parent)
    : QWidget(parent), m_library(library), m_actions(std::move(actions))
{
    setObjectName("songLibrary");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_banner = new UnconvertedBanner([this] {
        if (m_actions.goToConvert) m_actions.goToConvert();
    });
    column->addWidget(m_banner);

    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName("librarySplit");
    split->setChildrenCollapsible(false);
    QWidget* listPane = makeListPane();
    listPane->setMinimumWidth(280);
    listPane->setMaximumWidth(360);
    split->addWidget(listPane);
    if (LibraryBatchFlows* batch = m_actions.batch; batch && !m_actions.song.makeConsistent)
        m_actions.song.makeConsistent = [batch](const std::filesystem::path& set) { batch->upkeep().makeSongConsistent(set); };
    m_detail = new LibraryDetailPage(m_library, m_actions.song);
    m_detail->setMinimumWidth(320);
    split->addWidget(m_detail);
    split->setStretchFactor(1, 1);
    split->setSizes({340, 760});
    column->addWidget(split, 1);

    connect(&m_library, &SongLibraryModel::songsChanged, this, [this] {
        rebuildRows();
        refreshStatus();
    });
    connect(&m_library.pass(), &LibraryCardPass::factsChanged, this, [this] {
        rebuildRows();
        refreshStatus();
    });
    connect(&m_library.editing(), &LibrarySongEditing::editsStateChanged, this, &SongLibraryView::rebuildRows);
    connect(&m_library, &SongLibraryModel::unconvertedCountChanged, m_banner, &UnconvertedBanner::setCount);
    connect(&m_library, &SongLibraryModel::scanningChanged, this, &SongLibraryView::refreshStatus);
    connect(&m_library, &SongLibraryModel::workingChanged, this, &SongLibraryView::refreshStatus);
    connect(&m_library.pass(), &LibraryCardPass::checkingProgressChanged, m_progressRow, &LibraryReadingRow::setProgress);
    connect(&m_library.selection(), &LibrarySelection::selectionChanged, this, [this](const std::optional<std::filesystem::path>& set) {
        selectSong(set);
        refreshDetail();
    });
    connect(&m_library.editing(), &LibrarySongEditing::upgradeSongChanged, this, &SongLibraryView::presentUpgradeAlert);
    connect(&m_library.editing(), &LibrarySongEditing::applyMessageChanged, this, [this](const std::optional<std::string>& message) {
        if (!message) return;
        auto* alert = new QMessageBox(QMessageBox::Warning, "Apply changes", QString::fromStdString(*message), QMessageBox::Ok, this);
        alert->setObjectName("libraryApplyAlert");
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QMessageBox::finished, this, [this] { m_library.editing().clearApplyMessage(); });
        alert->open();
    });
    connect(&m_library.editing(), &LibrarySongEditing::songEditorRequested, this, [this](const selvy::Uuid& id) {
        if (m_actions.openSongEditor) m_actions.openSongEditor(id);
    });

    rebuildRows();
    refreshStatus();
    m_banner->setCount(m_library.unconvertedCount());
    m_progressRow->setProgress(m_library.pass().checkingProgress());
    refreshDetail();
    wireBatch();
}

QAction* SongLibraryView::optionsEntry(const QString& text) const
{
    // An entry is also found by the text it was made with, whatever it reads now.
    for (QAction* action : m_optionsMenu->actions())
        if (action->text() == text || (!action->data().toString().isEmpty() && action->data().toString() == text)) return action;
    return nullptr;
}

void SongLibraryView::wireBatch()
{
    LibraryBatchFlows* batch = m_actions.batch;
    if (!batch) return;
    m_batchDialogs = new LibraryBatchDialogs(*batch, this, m_actions.voices);
    connect(batch, &LibraryBatchFlows::busyChanged, this, &SongLibraryView::refreshBatchControls);
    connect(batch, &LibraryBatchFlows::noteChanged, this, &SongLibraryView::showNote);
    showNote(batch->note());
    connect(&batch->guideKind(), &LibraryGuideKindFlows::optionsChanged, this, &SongLibraryView::refreshBatchControls);
    connect(&m_library, &SongLibraryModel::songsChanged, this, &SongLibraryView::refreshBatchControls);
    connect(&m_library.pass(), &LibraryCardPass::factsChanged, this, &SongLibraryView::refreshBatchControls);

    // A click, a key or a screen reader's Toggle: each asks for the conversion; the segments
    // then show the library's guide kind again until it is done.
    selvy::ui::onChosen(m_cues, this, [this, batch] {
        batch->guideKind().askCuesConversion(false);
        refreshStatus();
    });
    selvy::ui::onChosen(m_drumRack, this, [this, batch] {
        batch->guideKind().askDrumRackConversion(false);
        refreshStatus();
    });
    LibraryGuideKindFlows* guideKind = &batch->guideKind();
    LibraryUpkeepFlows* upkeep = &batch->upkeep();
    LibraryVoiceFlows* voices = &batch->voices();
    connect(optionsEntry(countInSectionsEntry), &QAction::toggled, guideKind, &LibraryGuideKindFlows::setCountInSections);
    connect(optionsEntry(loopGuideEntry), &QAction::toggled, guideKind, &LibraryGuideKindFlows::setLoopGuide);
    connect(optionsEntry(jumpGuideEntry), &QAction::toggled, guideKind, &LibraryGuideKindFlows::setJumpGuide);
    connect(optionsEntry(convertAllEntry), &QAction::triggered, guideKind, [guideKind] { guideKind->askDrumRackConversion(true); });
    connect(optionsEntry(consistentEntry), &QAction::triggered, upkeep, [upkeep] { upkeep->askMakeConsistent(); });
    connect(optionsEntry(learnEntry), &QAction::triggered, voices, [voices] { voices->askLearnVoices(); });
    connect(optionsEntry(restoreEntry), &QAction::triggered, upkeep, [upkeep] { upkeep->askRestoreAll(); });
    // The library's sync and the Cues songs left behind by changed settings.
    connect(optionsEntry(applyEntry), &QAction::triggered, guideKind, [guideKind] { guideKind->askCuesApply(); });
    connect(m_cuesApply, &QPushButton::clicked, guideKind, [guideKind] { guideKind->askCuesApply(); });
    connect(guideKind, &LibraryGuideKindFlows::cuesSettingsDirtyChanged, this, &SongLibraryView::refreshSync);
    connect(upkeep, &LibraryUpkeepFlows::clickChoiceChanged, this, &SongLibraryView::refreshSync);
    connect(batch, &LibraryBatchFlows::busyChanged, this, &SongLibraryView::refreshSync);
    connect(&m_library, &SongLibraryModel::songsChanged, this, &SongLibraryView::refreshSync);
    connect(&m_library.pass(), &LibraryCardPass::factsChanged, this, &SongLibraryView::refreshSync);
    upkeep->refreshClickChoice();
    refreshSync();
    refreshBatchControls();
    m_batchDialogs->progressOverlay()->setProgress(batch->progress());
}

void SongLibraryView::refreshBatchControls()
{
    LibraryBatchFlows* batch = m_actions.batch;
    if (!batch) return;
    const bool free = !batch->busy();
    const bool listed = !m_library.songs().empty();
    const bool known = std::any_of(m_library.songs().begin(), m_library.songs().end(),
                                   [this](const LibrarySong& song) { return m_library.pass().facts(song.als) != nullptr; });
    for (QPushButton* button : {m_drumRack, m_cues}) {
        button->setEnabled(free && listed && known);
        button->setToolTip({});
    }
    const size_t without = m_library.pass().songsWithoutCues().size();
    m_cues->setToolTip(QString::fromStdString(librarytexts::guidePickerHelp(m_library.pass().allSongsAreCues(), without)));
    m_drumRack->setToolTip(m_cues->toolTip());
    const struct {
        const char* text;
        bool checked;
    } toggles[] = {{countInSectionsEntry, batch->guideKind().countInSections()},
                   {loopGuideEntry, batch->guideKind().loopGuide()},
                   {jumpGuideEntry, batch->guideKind().jumpGuide()}};
    for (const auto& toggle : toggles) {
        QAction* action = optionsEntry(toggle.text);
        const QSignalBlocker quiet(action);
        action->setEnabled(true);
        action->setChecked(toggle.checked);
    }
    optionsEntry(convertAllEntry)->setEnabled(free && listed);
    optionsEntry(consistentEntry)->setEnabled(free && listed);
    optionsEntry(learnEntry)->setEnabled(free && listed && m_library.libraryRoot().has_value());
    optionsEntry(restoreEntry)->setEnabled(free && listed);
}

bool SongLibraryView::optionsPulsing() const { return m_optionsPulse && m_optionsPulse->isActive(); }

void SongLibraryView::refreshSync()
{
    LibraryBatchFlows* batch = m_actions.batch;
    if (!batch) return;
    const bool off = batch->upkeep().outOfSync();
    const QColor tone = off ? theme::orange() : theme::primary(palette());
    m_options->setIcon(selvy::ui::Symbols::icon(off ? "ellipsis.circle.fill" : "ellipsis.circle", tone, 16));
    m_options->setToolTip(off ? outOfSyncHelp : optionsHelp);
    m_optionsPulse->setActive(off && isVisible());
    QAction* consistent = optionsEntry(consistentEntry);
    consistent->setText(off ? consistentOffEntry : consistentEntry);
    consistent->setIcon(selvy::ui::Symbols::icon("wand.and.stars", tone, 16));

    const size_t cues = m_library.pass().songsWithCues().size();
    const bool apply = batch->guideKind().cuesSettingsDirty() && cues > 0;
    m_cuesApply->setVisible(apply);
    m_cuesApply->setEnabled(!batch->busy());
    m_cuesApply->setToolTip(QString::fromStdString("Apply the current Cues settings + palette to all " + librarytexts::counted(cues, "AbleSet Cues song")));
    m_cuesApplyPulse->setActive(apply && isVisible());
    optionsEntry(applyEntry)->setEnabled(apply && !batch->busy());
}

SongRenameSheet* SongLibraryView::openRename(const std::filesystem::path& set)
{
    const LibrarySong* song = m_library.song(set);
    if (!song || m_rename || m_library.pass().isLocked(set) || !m_actions.rename.plan || (m_actions.batch && m_actions.batch->busy())) return nullptr;
    auto* sheet = new SongRenameSheet(*song, m_actions.rename, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_rename = sheet;
    connect(sheet, &SongRenameSheet::renamed, this, [this](const std::filesystem::path&) {
        m_library.selection().select(std::nullopt);
        m_library.rescan();
    });
    sheet->open();
    return sheet;
}

QWidget* SongLibraryView::makeListPane()
{
    auto* pane = new QWidget;
    pane->setObjectName("libraryListPane");
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeStatusBar());
    column->addWidget(ViewParts::divider());

    m_progressRow = new LibraryReadingRow;
    column->addWidget(m_progressRow);

    m_searchRow = new QWidget;
    auto* searchOuter = new QHBoxLayout(m_searchRow);
    searchOuter->setContentsMargins(8, 6, 8, 6);
    auto* searchBox = tinted(new QWidget, theme::secondary(palette()), 0.1);
    auto* search = new QHBoxLayout(searchBox);
    search->setContentsMargins(6, 6, 6, 6);
    search->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(selvy::ui::Symbols::pixmap("magnifyingglass", theme::secondary(palette()), 14));
    search->addWidget(glass);
    m_search = new QLineEdit;
    m_search->setObjectName("librarySearch");
    m_search->setAccessibleName("Search songs");
    m_search->setPlaceholderText("Search title, artist, key, #tag");
    m_search->setFrame(false);
    search->addWidget(m_search, 1);
    m_clearSearch = ViewParts::symbolButton("xmark.circle.fill", "Clear the search", Tone::secondary, 14);
    m_clearSearch->setObjectName("libraryClearSearch");
    m_clearSearch->setAccessibleName("Clear the search");
    m_clearSearch->setVisible(false);
    search->addWidget(m_clearSearch);
    m_tags = new selvy::ui::TagFilterMenuButton;
    m_tags->setObjectName("libraryTagFilter");
    m_tags->setAccessibleName("Filter by tags");
    search->addWidget(m_tags);
    searchOuter->addWidget(searchBox);
    column->addWidget(m_searchRow);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearSearch->setVisible(!text.isEmpty());
        m_rows->setSearch(text.toStdString());
        followFilter();
    });
    connect(m_clearSearch, &QToolButton::clicked, m_search, &QLineEdit::clear);
    connect(m_tags, &selvy::ui::TagFilterMenuButton::filterChanged, this, [this](const std::set<std::string>& filter) {
        m_tags->setFilter(filter);
        m_rows->setTagFilter(filter);
        followFilter();
    });

    m_rows = new LibrarySongListModel(this);
    m_list = new QListView;
    m_list->setObjectName("librarySongList");
    m_list->setAccessibleName("Songs");
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new LibrarySongDelegate(m_list));
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(m_list, 1);
    // The keyboard moves the current row; a screen reader selects a row without moving it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { followSelection(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { followSelection(); });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid()) return;
        QMenu* menu = contextMenu(std::filesystem::path(m_rows->shownRow(index.row()).set));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });

    // What a run on one song said (a guide family chosen from its menu): shown here, where it
    // was started, until dismissed.
    m_noteRow = new QWidget;
    m_noteRow->setObjectName("libraryNoteRow");
    auto* noteLine = new QHBoxLayout(m_noteRow);
    noteLine->setContentsMargins(12, 6, 8, 6);
    noteLine->setSpacing(6);
    m_note = ViewParts::label({}, TextStyle::caption, Tone::primary);
    m_note->setObjectName("libraryNote");
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    noteLine->addWidget(m_note, 1);
    QToolButton* dismissNote = ViewParts::symbolButton("xmark.circle.fill", "Dismiss", Tone::secondary, 14);
    dismissNote->setObjectName("libraryNoteDismiss");
    dismissNote->setAccessibleName("Dismiss the message");
    dismissNote->setFocusPolicy(Qt::StrongFocus);
    connect(dismissNote, &QToolButton::clicked, this, [this] {
        if (m_actions.batch) m_actions.batch->dismissNote();
    });
    noteLine->addWidget(dismissNote, 0, Qt::AlignTop);
    m_noteRow->setVisible(false);
    column->addWidget(m_noteRow);

    column->addWidget(ViewParts::divider());
    column->addWidget(makeBottomBar());
    return pane;
}

QWidget* SongLibraryView::makeStatusBar()
{
    auto* bar = new QWidget;
    bar->setObjectName("libraryStatusBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    m_count = ViewParts::label({}, TextStyle::caption, Tone::secondary);
    m_count->setObjectName("librarySongCount");
    row->addWidget(m_count);
    row->addStretch(1);
    m_busy = ViewParts::busyBar("libraryBusy");
    row->addWidget(m_busy);
    auto* kinds = new QWidget;
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(0);
    m_drumRack = new QPushButton("Drum Rack");
    m_cues = new QPushButton("Cues");
    for (QPushButton* button : {m_drumRack, m_cues}) {
        button->setCheckable(true);
        button->setAccessibleName(button->text() == "Cues" ? "Guide kind: Cues" : "Guide kind: Drum Rack");
        button->setObjectName(button->text() == "Cues" ? "libraryGuideCues" : "libraryGuideDrumRack");
        button->setEnabled(false);
        button->setToolTip(batchLater);
        button->setFocusPolicy(Qt::StrongFocus);
        kindRow->addWidget(button);
    }
    selvy::ui::Theme::makeSegments({m_drumRack, m_cues});
    row->addWidget(kinds);
    // A menu button: a click, the keyboard and a screen reader's press all open the menu.
    auto* options = new selvy::ui::MenuButton;
    options->setArrowShown(false);
    m_options = options;
    m_options->setAutoRaise(true);
    m_options->setToolTip("AbleSet Cues options");
    m_options->setIcon(selvy::ui::Symbols::icon("ellipsis.circle", theme::primary(palette()), 16));
    m_options->setIconSize(QSize(16, 16));
    m_options->setCursor(Qt::PointingHandCursor);
    m_options->setObjectName("libraryOptions");
    m_options->setAccessibleName("Library Options");
    m_options->setFocusPolicy(Qt::StrongFocus);
    m_optionsMenu = new QMenu(m_options);
    m_optionsMenu->setObjectName("libraryOptionsMenu");
    m_optionsMenu->setTitle("Library Options");
    m_optionsMenu->addSection("Library Options");
    for (const char* toggle : {countInSectionsEntry, loopGuideEntry, jumpGuideEntry}) {
        QAction* action = m_optionsMenu->addAction(toggle);
        action->setCheckable(true);
        const bool countIn = std::string_view(toggle) == countInSectionsEntry;
        action->setChecked(!countIn);
        action->setEnabled(false);
        // The one entry with help of its own: shown on hover and read as its description.
        if (countIn) {
            action->setToolTip(countInSectionsHelp);
            action->setStatusTip(countInSectionsHelp);
            action->setWhatsThis(countInSectionsHelp);
        }
    }
    m_optionsMenu->setToolTipsVisible(true);
    m_optionsMenu->addSeparator();
    QAction* paletteAction = m_optionsMenu->addAction(selvy::ui::Symbols::icon("paintpalette", theme::primary(palette())), paletteEntry);
    paletteAction->setEnabled(m_actions.palette.sounds != nullptr);
    connect(paletteAction, &QAction::triggered, this, [this] { openPalette(); });
    m_optionsMenu->addSeparator();
    const std::pair<const char*, const char*> entries[] = {{"checkmark.circle.fill", applyEntry},
                                                           {"pianokeys", convertAllEntry},
                                                           {"wand.and.stars", consistentEntry},
                                                           {"waveform.badge.plus", learnEntry},
                                                           {"arrow.uturn.backward", restoreEntry}};
    for (const auto& [symbol, text] : entries) {
        QAction* action = m_optionsMenu->addAction(selvy::ui::Symbols::icon(symbol, theme::primary(palette())), text);
        action->setData(QString(text));
        action->setEnabled(false);
    }
    auto* tint = new TintedEntriesStyle({consistentOffEntry}, theme::orange());
    tint->setParent(m_optionsMenu);
    m_optionsMenu->setStyle(tint);
    m_optionsPulse = new selvy::ui::Pulsing(m_options, theme::orange());
    connect(m_optionsMenu, &QMenu::aboutToShow, this, &SongLibraryView::refreshBatchControls);
    m_options->setMenu(m_optionsMenu);
    row->addWidget(m_options);
    m_rescan = ViewParts::symbolButton("arrow.clockwise", "Re-scan the library folder", Tone::primary, 16);
    m_rescan->setObjectName("libraryRescan");
    m_rescan->setAccessibleName("Re-scan the library folder");
    m_rescan->setFocusPolicy(Qt::StrongFocus);
    connect(m_rescan, &QToolButton::clicked, &m_library, &SongLibraryModel::rescan);
    row->addWidget(m_rescan);
    return bar;
}

QWidget* SongLibraryView::makeBottomBar()
{
    auto* bar = new QWidget;
    bar->setObjectName("libraryBottomBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    auto* folder = new QPushButton("Library folder…");
    folder->setObjectName("libraryFolder");
    folder->setAccessibleName("Library folder…");
    folder->setIcon(selvy::ui::Symbols::icon("folder", theme::primary(palette()), 14));
    folder->setMinimumWidth(folder->fontMetrics().horizontalAdvance(folder->text()) + 48);
    connect(folder, &QPushButton::clicked, this, [this] {
        if (!m_actions.chooseFolder) return;
        const QString chosen = m_actions.chooseFolder();
        if (chosen.isEmpty()) return;
        m_library.setLibraryRootPath(chosen.toStdString());
        m_library.rescan();
    });
    row->addWidget(folder);
    auto* load = ViewParts::symbolButton("plus", "Load any finished Kestrova .als", Tone::primary, 14);
    load->setObjectName("libraryLoadSet");
    load->setAccessibleName("Load any finished Kestrova .als");
    load->setFocusPolicy(Qt::StrongFocus);
    connect(load, &QPushButton::clicked, this, [this] {
        if (!m_actions.chooseSet) return;
        const QString chosen = m_actions.chooseSet();
        if (chosen.isEmpty() || m_library.loadFinishedSet(chosen.toStdString())) return;
        auto* alert = new QMessageBox(QMessageBox::Information, "Not a Kestrova song",
                                      "The Song Library only works with songs built by Kestrova 12. If this is a MultiTracks "
                                      "download, convert it first on the Convert screen.",
                                      QMessageBox::NoButton, this);
        alert->setObjectName("libraryForeignAlert");
        alert->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* convert = alert->addButton("Go to Convert", QMessageBox::AcceptRole);
        alert->addButton("Cancel", QMessageBox::RejectRole);
        connect(alert, &QMessageBox::finished, this, [this, alert, convert] {
            if (alert->clickedButton() == convert && m_actions.goToConvert) m_actions.goToConvert();
        });
        alert->open();
    });
    row->addWidget(load);
    m_cuesApply = new QPushButton("Apply");
    m_cuesApply->setObjectName("libraryCuesApply");
    m_cuesApply->setAccessibleName("Apply");
    m_cuesApply->setIcon(selvy::ui::Symbols::icon("checkmark.circle.fill", theme::primary(palette()), 14));
    m_cuesApply->setDefault(true);
    m_cuesApply->setVisible(false);
    m_cuesApplyPulse = new selvy::ui::Pulsing(m_cuesApply, theme::accent());
    row->addWidget(m_cuesApply);
    row->addStretch(1);
    return bar;
}

QMenu* SongLibraryView::contextMenu(const std::filesystem::path& set)
{
    auto* menu = new QMenu(this);
    menu->setObjectName("librarySongMenu");
    const bool locked = m_library.pass().isLocked(set);
    // A song saved by another Live is never opened for editing here.
    menu->addAction("Edit", this, [this, set] { m_library.editing().openInSongEditor(set); })->setEnabled(!locked);
    menu->addAction("Arrangements…", this, [this, set] {
        if (m_actions.song.openArrangements) m_actions.song.openArrangements(set);
    });
    LibraryBatchFlows* batch = m_actions.batch;
    const bool free = batch && !batch->busy();
    // The song's own voice rewrites its set: never a locked song's.
    if (batch)
        addGuideFamilyMenu(menu, batch->voices(), set, free && !locked);
    else
        menu->addAction("Guide Family")->setEnabled(false);
    QAction* card = menu->addAction("Update Song Card…", this, [batch, set] {
        if (batch) batch->upkeep().askCardCheck(set);
    });
    card->setEnabled(free);
    QAction* rename = menu->addAction("Rename…", this, [this, set] { openRename(set); });
    rename->setEnabled(free && !locked && m_actions.rename.plan && m_actions.rename.apply);
    // Offered for a song the library's last pass found a backup beside; the dialog looks at
    // the backup again, off the window's thread, when it opens.
    if (const selvy::cards::LibraryCardFacts* facts = m_library.pass().facts(set); facts && facts->hasBackup) {
        QAction* reset = menu->addAction("Reset to Backup…", this, [batch, set] {
            if (batch) batch->upkeep().askReset(set);
        });
        reset->setEnabled(free && !locked);
    }
    menu->addAction("Open in Ableton", this, [this, set] {
        if (m_actions.song.openInLive) m_actions.song.openInLive(set);
    });
    menu->addAction("Show in File Manager", this, [this, set] {
        if (m_actions.song.reveal) m_actions.song.reveal(set);
    });
    menu->addSeparator();
    QAction* trash = menu->addAction("Delete Song…", this, [batch, set] {
        if (batch) batch->upkeep().askTrash(set);
    });
    trash->setEnabled(free);
    return menu;
}

void SongLibraryView::rebuildRows()
{
    m_syncingSelection = true;
    m_rows->setRows(libraryRows(m_library), librarySearchEntries(m_library));
    m_tags->setTags(m_rows->allTags());
    m_syncingSelection = false;
    selectSong(m_library.selection().selectedSet());
    refreshDetail();
}

void SongLibraryView::selectSong(const std::optional<std::filesystem::path>& set)
{
    const int row = set ? m_rows->rowOf(*set) : -1;
    const QModelIndex wanted = row >= 0 ? m_rows->index(row) : QModelIndex();
    if (m_list->currentIndex() == wanted && (!wanted.isValid() || m_list->selectionModel()->isSelected(wanted))) return;
    m_syncingSelection = true;
    if (wanted.isValid())
        m_list->selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
    else
        m_list->selectionModel()->clear();
    m_syncingSelection = false;
}

void SongLibraryView::followSelection()
{
    if (m_syncingSelection) return;
    // The selected row wins over the current one: selecting through the accessibility interface
    // leaves the current row where it was.
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    const QModelIndex chosen = selected.isEmpty() ? m_list->currentIndex() : selected.front();
    if (!chosen.isValid() || chosen.row() >= m_rows->rowCount()) return;
    if (chosen != m_list->currentIndex()) {
        m_syncingSelection = true;
        m_list->selectionModel()->setCurrentIndex(chosen, QItemSelectionModel::NoUpdate);
        m_syncingSelection = false;
    }
    const std::filesystem::path set = m_rows->shownRow(chosen.row()).set;
    if (m_library.selection().selectedSet() != set) m_library.selection().select(set);
}

void SongLibraryView::showNote(const std::string& note)
{
    m_note->setText(QString::fromStdString(note));
    m_noteRow->setVisible(!note.empty());
}

void SongLibraryView::followFilter()
{
    selectSong(m_library.selection().selectedSet());
    refreshStatus();
    refreshDetail();
}

void SongLibraryView::refreshDetail()
{
    // A song the search or the tag filter hides is not shown beside a list that leaves it out;
    // it stays selected and shows again when the filter lets it back.
    const std::optional<std::filesystem::path>& set = m_library.selection().selectedSet();
    const bool shown = set && m_rows->rowOf(*set) >= 0;
    const std::optional<std::filesystem::path> wanted = shown ? set : std::nullopt;
    if (m_detail->shownSet() != wanted) m_detail->showSong(wanted);
}

void SongLibraryView::refreshStatus()
{
    m_count->setText(QString::fromStdString(rules::songCountText(static_cast<size_t>(m_rows->rowCount()), m_library.songs().size())));
    m_busy->setVisible(m_library.scanning() || m_library.working());
    m_searchRow->setVisible(!m_library.songs().empty());
    const bool cues = m_library.pass().allSongsAreCues();
    const QSignalBlocker quietCues(m_cues);
    const QSignalBlocker quietDrumRack(m_drumRack);
    m_cues->setChecked(cues);
    m_drumRack->setChecked(!cues);
}

void SongLibraryView::presentUpgradeAlert()
{
    const auto& song = m_library.editing().upgradeSong();
    if (!song) {
        if (m_upgradeAlert) m_upgradeAlert->close();
        return;
    }
    if (m_upgradeAlert) return;
    const std::filesystem::path set = song->als;
    auto* alert = new QMessageBox(QMessageBox::Warning, QString::fromStdString(selvy::cards::lockAlertTitle()),
                                  QString::fromStdString(selvy::cards::lockAlertMessage(song->title, song->displayName, m_library.pass().liveMajor(set))),
                                  QMessageBox::NoButton, this);
    alert->setObjectName("libraryUpgradeAlert");
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* open = alert->addButton("Open in Ableton", QMessageBox::AcceptRole);
    alert->addButton("OK", QMessageBox::RejectRole);
    connect(alert, &QMessageBox::finished, this, [this, alert, open, set] {
        if (alert->clickedButton() == open && m_actions.song.openInLive) m_actions.song.openInLive(set);
        m_library.editing().clearUpgradeSong();
    });
    m_upgradeAlert = alert;
    alert->open();
}

CuePaletteEditor* SongLibraryView::openPalette()
{
    if (!m_actions.palette.sounds) return nullptr;
    if (m_palette) {
        m_palette->raise();
        m_palette->activateWindow();
        return m_palette;
    }
    auto* sheet = new CuePaletteEditor(m_actions.palette, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_palette = sheet;
    sheet->open();
    return sheet;
}

void SongLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_library.showScreen();
    // The pulses run only while they can be seen.
    refreshSync();
}

void SongLibraryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_library.hideScreen();
}

}  // namespace kestrova
