/*
 * Draws the Cue Library dialog and turns clicks, menu picks and file panels into calls on its
 * CueLibraryModel. The constructor builds the fixed frame once, and the first show starts the
 * model. From then on the model's `changed` signal and the view's own filters run refresh, which
 * updates the fixed controls and lays the list out anew, so handlers in the rows capture keys,
 * names and paths by value. Panels, questions and the file manager are reached through `m_hooks`;
 * an empty hook leaves its action undone.
 */
#include "SelvyUI/CueLibrarySheet.h"

#include "SelvyUI/ChoiceButtons.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/FamNode.h"
#include "SelvyUI/GuideFamilyMenu.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/ResizableSheet.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ViewChecks.h"
#include "SelvyUI/SmallText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace fs = std::filesystem;

namespace selvy::ui {

namespace {

using Row = selvy::CueLibrarySheet::MatchRow;
using Recording = selvy::CueLibrarySheet::Recording;

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// With a null parent the application's palette stands in for the background. Such a label gets its
// parent from the layout it is added to.
QLabel* label(const QString& text, Theme::TextStyle style, const QColor& ink, QWidget* parent, bool wrap = false)
{
    // A tint (green, orange) as text is made readable on what the label sits on, with the room
    // the thin strokes of a caption need.
    const QColor window = (parent ? parent->palette() : QApplication::palette()).color(QPalette::Window);
    QLabel* made = Theme::text(text, style, Theme::readableAt(ink, window, Theme::smallTextRatio), wrap);
    made->setParent(parent);
    return made;
}

// Shared by the cue, recording and compare rows, so that they have the same edges and height
// padding.
QHBoxLayout* rowLayout(QWidget* row, int spacing)
{
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

CueLibrarySheet::Hooks CueLibrarySheet::Hooks::desktop()
{
    Hooks hooks;
    hooks.chooseAudio = [](QWidget* parent, const QString& message) -> std::optional<fs::path> {
        const QString file = QFileDialog::getOpenFileName(parent, message, QString(),
                                                          QObject::tr("Audio files (*.wav *.aif *.aiff *.mp3 *.m4a *.flac *.ogg *.caf)"));
        // A cancelled panel gives an empty string, which becomes none here; the callers test for
        // that and stop.
        if (file.isEmpty()) return std::nullopt;
        return fs::path(file.toStdString());
    };
    hooks.confirm = [](QWidget* parent, const QString& title, const QString& message, const QString& confirmTitle) {
        // The title is passed twice, as window title and as main text, because macOS shows no
        // window title on a message box.
        QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
        box.setInformativeText(message);
        QPushButton* destroy = box.addButton(confirmTitle, QMessageBox::DestructiveRole);
        // Cancel is the default button, so a bare Return answers no. Leaving the box with Escape
        // also counts as no, since only a click on `destroy` gives true.
        box.setDefaultButton(box.addButton(QMessageBox::Cancel));
        box.exec();
        return box.clickedButton() == destroy;
    };
    hooks.reveal = [](const fs::path& file) {
        // Qt cannot select a file portably; the folder that holds it is opened.
        QDesktopServices::openUrl(QUrl::fromLocalFile(qs(file.parent_path().string())));
    };
    hooks.prompts = CuePrompts::dialogs();
    return hooks;
}

// Builds the frame from top to bottom: header, hint, tabs, search row, message line, list and
// summary. The model is made before the widgets whose handlers call it and is a child of the
// dialog, so `worker` and `player`, which may be null, have to outlive the dialog.
CueLibrarySheet::CueLibrarySheet(CueLibraryModel::Places places, std::string initialFamily, std::optional<std::string> initialCompare, Hooks hooks,
                                 QThreadPool* worker, CueLibraryPlayer* player, UserDefaults* defaults, QWidget* parent)
    : QDialog(parent), m_hooks(std::move(hooks))
{
    setWindowTitle(tr("Cue Library"));
    setMinimumSize(680, 480);
    resize(760, 680);
    if (defaults != nullptr) resizableSheet(this, "cueLibrary", QSize(680, 480), *defaults);
    m_model = new CueLibraryModel(std::move(places), std::move(initialFamily), std::move(initialCompare), worker, player, this);
    const QColor secondary = Theme::secondary(palette());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 10, 12, 0);
    header->setSpacing(8);
    header->addWidget(label(tr("Cue Library"), Theme::TextStyle::headline, Theme::primary(palette()), this));
    QLabel* familyLabel = label(tr("Family"), Theme::TextStyle::body, secondary, this);
    header->addWidget(familyLabel);
    m_familyMenu = new GuideFamilyMenu(this);
    familyLabel->setBuddy(m_familyMenu);
    connect(m_familyMenu, &GuideFamilyMenu::familyChosen, this, [this](const QString& family) { m_model->selectFamily(family.toStdString()); });
    header->addWidget(m_familyMenu);
    m_loading = new QProgressBar(this);
    // A range from 0 to 0 turns the bar into a busy indicator without a percentage, as a load
    // reports no progress. refresh shows it only while the model is loading.
    m_loading->setRange(0, 0);
    m_loading->setTextVisible(false);
    m_loading->setFixedSize(40, 8);
    m_loading->setAccessibleName(tr("Loading"));
    header->addWidget(m_loading);
    m_newFamily = new QPushButton(Symbols::icon("folder.badge.plus", Theme::primary(palette()), 14), tr("New Family…"), this);
    m_newFamily->setAccessibleName(tr("New Family"));
    // Return is "Done", even while this first button has the focus.
    m_newFamily->setAutoDefault(false);
    connect(m_newFamily, &QPushButton::clicked, this, &CueLibrarySheet::newFamily);
    header->addWidget(m_newFamily);
    header->addStretch(1);
    auto* done = new QPushButton(tr("Done"), this);
    done->setObjectName(QStringLiteral("cueLibraryDone"));
    done->setDefault(true);
    done->setAutoDefault(true);
    // The preview is stopped before the dialog closes; otherwise the recording could sound on for
    // the rest of its six seconds.
    connect(done, &QPushButton::clicked, this, [this] {
        m_model->finish();
        accept();
    });
    header->addWidget(done);
    column->addLayout(header);

    QLabel* hint = label(tr("Looking at a family here doesn't change the one your songs use. Pick that in Settings."), Theme::TextStyle::caption,
                         secondary, this, true);
    hint->setContentsMargins(12, 2, 12, 0);
    column->addWidget(hint);

    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(12, 8, 12, 4);
    tabs->setSpacing(10);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_cuesTab = new QPushButton(tr("Cues"), this);
    m_otherTab = new QPushButton(tr("Songs in Another Family"), this);
    // A button group is exclusive by default: checking one tab unchecks the other, and a click on
    // the open tab cannot leave both unchecked.
    auto* group = new QButtonGroup(this);
    for (QPushButton* tab : {m_cuesTab, m_otherTab}) {
        tab->setCheckable(true);
        tab->setAutoDefault(false);
        group->addButton(tab);
        segments->addWidget(tab);
    }
    Theme::makeSegments({m_cuesTab, m_otherTab});
    // A click, a key or a screen reader's Toggle: each opens the tab.
    onChosen(m_cuesTab, this, [this] { m_model->setTab(CueLibraryModel::Tab::cues); });
    onChosen(m_otherTab, this, [this] { m_model->setTab(CueLibraryModel::Tab::otherFamily); });
    tabs->addLayout(segments);
    tabs->addStretch(1);
    m_add = new QPushButton(Symbols::icon("plus", Theme::primary(palette()), 14), tr("Add a Recording…"), this);
    m_add->setAccessibleName(tr("Add a Recording"));
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, [this] { addRecording(std::nullopt); });
    tabs->addWidget(m_add);
    column->addLayout(tabs);

    m_searchRow = new QWidget(this);
    auto* search = new QHBoxLayout(m_searchRow);
    search->setContentsMargins(12, 0, 12, 8);
    search->setSpacing(10);
    m_search = new QLineEdit(m_searchRow);
    m_search->setPlaceholderText(tr("Search cues"));
    m_search->setAccessibleName(tr("Search cues"));
    m_search->setMinimumWidth(140);
    m_search->setMaximumWidth(260);
    m_search->setClearButtonEnabled(true);
    // The search belongs to the view, so a keystroke lays out the rows already loaded and starts
    // no file work. The same holds for the check box below.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filters.search = text.toStdString();
        refresh();
    });
    search->addWidget(m_search);
    m_onlyMissing = new QCheckBox(tr("Only missing"), m_searchRow);
    connect(m_onlyMissing, &QCheckBox::toggled, this, [this](bool on) {
        m_filters.onlyMissing = on;
        refresh();
    });
    search->addWidget(m_onlyMissing);
    search->addStretch(1);
    column->addWidget(m_searchRow);

    m_error = label(QString(), Theme::TextStyle::caption, Theme::red(), this, true);
    m_error->setContentsMargins(12, 0, 12, 6);
    column->addWidget(m_error);
    column->addWidget(divider(this));
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    column->addWidget(divider(this));
    m_summary = label(QString(), Theme::TextStyle::caption, secondary, this, true);
    m_summary->setContentsMargins(8, 8, 8, 8);
    column->addWidget(m_summary);

    // Connected last, because refresh uses the widgets above without null checks. The direct call
    // puts the empty state on screen until start has listed the families.
    connect(m_model, &CueLibraryModel::changed, this, &CueLibrarySheet::refresh);
    refresh();
}

void CueLibrarySheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loading waits for the first show, so a dialog that is built but not shown reads no files.
    // The flag keeps a later hide and show from listing and loading again.
    if (!m_started) {
        m_started = true;
        m_model->start();
    }
}

QString CueLibrarySheet::badgeText(bool mine)
{
    return mine ? tr("Yours") : tr("Stock");
}

// Tells an own recording by its place. generic_string writes forward slashes on each platform, so
// one pattern is enough, and the slashes on both sides keep a file called _Imported.wav from
// matching. Max/_Imported/BRIDGE.wav is an own file, Max/BRIDGE.wav is not, and neither is a row
// without a file.
bool CueLibrarySheet::ownFile(const Row& row) const
{
    return row.url && row.url->generic_string().find("/_Imported/") != std::string::npos;
}

// Brings the fixed controls in line with the model, then rebuilds the list. It runs on each
// `changed` and on each filter edit, so it must stay free of model actions: they emit `changed`
// and would lead straight back here.
void CueLibrarySheet::refresh()
{
    const CueLibraryModel& model = *m_model;
    const bool cues = model.tab() == CueLibraryModel::Tab::cues;
    m_familyMenu->setFamilies(model.families());
    m_familyMenu->setSelection(model.selectedFamily());
    m_loading->setVisible(model.loading());
    {
        // Showing the open tab is no pick of it.
        const QSignalBlocker quietCues(m_cuesTab);
        // Each tab needs its own blocker, because in the exclusive group checking one also
        // unchecks the other. An unblocked change could run setTab, which emits `changed` and
        // would enter refresh again.
        const QSignalBlocker quietOther(m_otherTab);
        m_cuesTab->setChecked(cues);
        m_otherTab->setChecked(!cues);
    }
    m_add->setVisible(cues);
    // No family is selected before the first list arrives or when none is installed, so the button
    // stays off in both cases.
    m_add->setEnabled(model.currentFamily().has_value());
    m_searchRow->setVisible(cues);
    m_error->setText(model.cueError() ? qs(*model.cueError()) : QString());
    m_error->setVisible(model.cueError().has_value());
    m_summary->setText(qs(CueLibraryTexts::summaryLine(model.tab(), model.selectedFamily(), model.loaded())));
    relayList();
}

void CueLibrarySheet::relayList()
{
    // The rows are laid out again from the model at each change; nothing is kept in them.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("cueLibraryList"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(12, 8, 12, 8);
    list->setSpacing(2);
    // The old compare menu goes away with the list it sits in. Only layOutOtherFamily sets this
    // pointer again, so on the cues tab it stays null.
    m_compareMenu = nullptr;
    if (m_model->tab() == CueLibraryModel::Tab::cues) {
        layOutCues(list);
    } else {
        layOutOtherFamily(list);
    }
    list->addStretch(1);
    // takeWidget gives the old list back undeleted, where setWidget alone would delete it on the
    // spot. A click on a button inside that list is often what led here, so its deletion waits for
    // the event loop; deleting it now would destroy the button while its signal is still being
    // handled.
    QWidget* old = m_scroll->takeWidget();
    m_scroll->setWidget(content);
    m_content = content;
    if (old != nullptr) old->deleteLater();
}

void CueLibrarySheet::layOutCues(QVBoxLayout* list)
{
    // The `selvy::` prefix is needed: inside this class the bare name CueLibrarySheet means the
    // dialog, not the namespace that holds the loaded data and its helpers.
    const selvy::CueLibrarySheet::Loaded& loaded = m_model->loaded();
    const auto section = [&](const QString& title, const std::vector<Row>& rows) {
        // The filters decide whether the section appears and which rows it lists, but counter and
        // colour below come from the unfiltered rows. With ten cues of which two are missing, a
        // search that leaves one playing cue still shows an orange heading, so the search cannot
        // make a family look complete.
        const std::vector<Row> shown = m_filters.rows(rows);
        if (shown.empty()) return;
        // `m_content` still names the list being replaced at this point. Adding the heading to
        // `list` below moves it to the new one.
        auto* head = new QWidget(m_content);
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 10, 0, 4);
        headRow->setSpacing(6);
        headRow->addWidget(label(title, Theme::TextStyle::headline, Theme::primary(palette()), head));
        const std::string counter = CueLibraryTexts::sectionCounter(rows);
        const bool all = std::none_of(rows.begin(), rows.end(), [](const Row& row) { return !row.plays; });
        if (all) {
            auto* mark = new QLabel(head);
            mark->setPixmap(Symbols::pixmap("checkmark.circle.fill", Theme::green(), 12));
            headRow->addWidget(mark);
        }
        QLabel* count = label(qs(counter), Theme::TextStyle::caption, all ? Theme::green() : Theme::orange(), head);
        count->setObjectName(QStringLiteral("sectionCounter"));
        headRow->addWidget(count);
        headRow->addStretch(1);
        list->addWidget(head);
        for (const Row& row : shown) list->addWidget(cueRow(row));
    };
    section(tr("Sections"), loaded.sectionRows);
    section(tr("Performance cues"), loaded.performanceRows);
    section(tr("Count-in"), loaded.countRows);
    // These recordings have their own filter because they are not cues: "Only missing" empties
    // this part whatever the search says, and then its heading and its closing note are left out
    // too.
    const std::vector<Recording> others = m_filters.otherRecordings(loaded.otherRecordings);
    if (others.empty()) return;
    QLabel* head = label(tr("Other recordings in this family"), Theme::TextStyle::headline, Theme::primary(palette()), nullptr);
    head->setContentsMargins(0, 10, 0, 4);
    list->addWidget(head);
    for (const Recording& recording : others) list->addWidget(recordingRow(recording));
    list->addWidget(label(tr("Recordings no cue above plays. A song can still say one by its name, and any cue can play one from its menu."),
                          Theme::TextStyle::caption, Theme::secondary(palette()), nullptr, true));
}

QToolButton* CueLibrarySheet::listenButton(const std::optional<fs::path>& file, const QString& what)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("listen"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIconSize(QSize(20, 20));
    // The test for a file comes first because two empty optionals compare equal: without it, a row
    // with no file would look as if it were playing whenever nothing has been played. The
    // comparison is by path, so two cues that share one recording both light up.
    const bool playing = file && m_model->playing() == file;
    const QColor ink = playing ? Theme::accent() : Theme::secondary(palette());
    button->setIcon(Symbols::icon(playing ? "speaker.wave.2.fill" : "play.circle", ink, 20));
    button->setToolTip(tr("Listen"));
    button->setAccessibleName(tr("Listen to %1").arg(what));
    button->setProperty("playing", playing);
    if (!file) {
        // Keeps its place so the columns of all rows line up.
        button->setEnabled(false);
        button->setIcon(QIcon());
        button->setFixedSize(26, 26);
        return button;
    }
    button->setFixedSize(26, 26);
    // listen emits `changed`, which rebuilds the list while this click is still being handled. The
    // button survives until the click is done because relayList defers the deletion, and the new
    // button for the same file then shows the playing icon.
    connect(button, &QToolButton::clicked, this, [this, file] { m_model->listen(file); });
    return button;
}

QLabel* CueLibrarySheet::badge(bool mine)
{
    auto* made = new QLabel(badgeText(mine));
    made->setObjectName(QStringLiteral("badge"));
    QFont font = Theme::font(Theme::TextStyle::caption2);
    font.setWeight(QFont::DemiBold);
    made->setFont(font);
    const QColor tint = mine ? Theme::green() : Theme::secondary(palette());
    QColor fill = tint;
    // An alpha of 36 out of 255 leaves about 14 percent of the tint. The ink is therefore made
    // readable against this fill laid over the window colour, which is what really lies behind the
    // text, not against the full tint.
    fill.setAlpha(36);
    const QColor ink = Theme::readable(tint, ViewChecks::over(fill, palette().color(QPalette::Window)));
    // Each colour goes into the style sheet as four numbers: a fill of red 10, green 20 and blue
    // 30 becomes rgba(10, 20, 30, 36). The finished ink and fill texts then take the two places in
    // the outer pattern.
    const QString rgba = QStringLiteral("rgba(%1, %2, %3, %4)");
    made->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 7px; padding: 1px 6px; }")
                            .arg(rgba.arg(ink.red()).arg(ink.green()).arg(ink.blue()).arg(ink.alpha()),
                                 rgba.arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alpha())));
    made->setToolTip(mine ? tr("Your own recording, in this family's _Imported folder. It plays instead of a stock one with the same name.")
                          : tr("One of the family's own recordings"));
    // Fixed in both directions, so the spare width of a row goes to its stretch and the pill keeps
    // hugging its text.
    made->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return made;
}

// Makes the round dots button with an empty menu that belongs to it and goes with it; the caller
// fills the menu. InstantPopup opens the menu on a plain click, so the button needs no click
// handler of its own.
QToolButton* CueLibrarySheet::menuButton(const QString& what)
{
    auto* button = new MenuButton;
    button->setObjectName(QStringLiteral("rowMenu"));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(Symbols::icon("ellipsis.circle", Theme::secondary(palette()), 16));
    button->setArrowShown(false);
    button->setAccessibleName(tr("Actions for %1").arg(what));
    button->setMenu(new QMenu(button));
    return button;
}

// `row` refers to an element of a list local to layOutCues, which is gone before a click can come.
// The handlers below therefore copy the key, the suggestion or the whole row instead of capturing
// the reference.
QWidget* CueLibrarySheet::cueRow(const Row& row)
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("cueRow"));
    widget->setProperty("cue", qs(row.cue));
    QHBoxLayout* layout = rowLayout(widget, 10);
    layout->addWidget(listenButton(row.url, qs(row.cue)));
    auto* text = new QWidget(widget);
    // recordingRow gives its name the same least width, so the badges of both kinds of row line up
    // as long as the text fits in it.
    text->setMinimumWidth(220);
    auto* lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    lines->addWidget(label(qs(row.cue), Theme::TextStyle::body, Theme::primary(palette()), text));
    if (const std::optional<std::string> second = CueLibraryTexts::cueSecondLine(row)) {
        QLabel* line = label(qs(*second), Theme::TextStyle::caption, row.plays ? Theme::secondary(palette()) : Theme::orange(), text);
        line->setObjectName(QStringLiteral("secondLine"));
        lines->addWidget(line);
    }
    layout->addWidget(text);
    if (row.plays) layout->addWidget(badge(ownFile(row)));
    layout->addStretch(1);
    // A cue that nothing plays shows its repairs as buttons in the row: its suggestion first if it
    // has one, then adding a file. A cue that plays has them only in its menu.
    if (!row.plays) {
        if (row.suggestion) {
            auto* use = new QPushButton(tr("Play “%1”").arg(qs(*row.suggestion)), widget);
            use->setObjectName(QStringLiteral("playSuggestion"));
            use->setAutoDefault(false);
            use->setToolTip(tr("Say %1 with the %2 recording").arg(qs(row.cue), qs(*row.suggestion)));
            // Answers are stored under `row.key`; `row.cue` is the text on screen. Passing the
            // shown text instead could store the answer where the row is not looked up.
            connect(use, &QPushButton::clicked, this, [this, key = row.key, suggestion = *row.suggestion] { m_model->setAlias(key, suggestion); });
            layout->addWidget(use);
        }
        auto* add = new QPushButton(tr("Add Recording…"), widget);
        add->setObjectName(QStringLiteral("addRecording"));
        add->setAccessibleName(tr("Add a recording of %1").arg(qs(row.cue)));
        add->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, [this, key = row.key] { addRecording(key); });
        layout->addWidget(add);
    }
    QToolButton* menu = menuButton(qs(row.cue));
    // Each opening fills the menu again from the recordings the model holds at that moment. The
    // call below fills it once in advance, so that its actions exist before the first opening.
    connect(menu->menu(), &QMenu::aboutToShow, this, [this, menu = menu->menu(), row] { fillCueMenu(menu, row); });
    fillCueMenu(menu->menu(), row);
    layout->addWidget(menu);
    return widget;
}

void CueLibrarySheet::fillCueMenu(QMenu* menu, const Row& row)
{
    // This runs more than once for the same menu, so it starts from an empty one; otherwise each
    // opening would add the entries again.
    menu->clear();
    if (row.plays) {
        menu->addAction(ownFile(row) ? tr("Replace Your Recording…") : tr("Use Your Own Recording…"), this, [this, row] { useOwnRecording(row); });
    } else {
        menu->addAction(tr("Add Recording…"), this, [this, key = row.key] { addRecording(key); });
    }
    QMenu* different = menu->addMenu(tr("Play a Different Recording"));
    // The suggestion stands apart at the top, so the likely pick needs no search through the full
    // list of recordings below it.
    if (row.suggestion) {
        different->addAction(tr("%1  (suggested)").arg(qs(*row.suggestion)), this,
                             [this, key = row.key, suggestion = *row.suggestion] { m_model->setAlias(key, suggestion); });
        different->addSeparator();
    }
    fillRecordingItems(different, row);
    // Passing none removes the stored answer, so the entry appears only where there is an answer
    // to remove; automatic matching then decides again.
    if (row.isExplicit) {
        menu->addAction(tr("Back to Automatic"), this, [this, key = row.key] { m_model->setAlias(key, std::nullopt); });
    }
    const std::vector<Recording>& recordings = m_model->loaded().recordings;
    // The delete question needs the whole Recording, while the row knows only its file, so the
    // recording is looked up by path. The test of `row.url` inside the search protects the
    // dereference for a row without a file. Deletion is offered only if the file is an own one and
    // is also among the loaded recordings.
    const auto own = std::find_if(recordings.begin(), recordings.end(), [&](const Recording& recording) { return row.url && recording.url == *row.url; });
    if (ownFile(row) && own != recordings.end()) {
        menu->addSeparator();
        QAction* remove = menu->addAction(tr("Delete Your Recording…"), this, [this, recording = *own] { requestDelete(recording); });
        remove->setProperty("destructive", true);
    }
    if (row.url) {
        menu->addSeparator();
        menu->addAction(tr("Show in File Manager"), this, [this, file = *row.url] {
            if (m_hooks.reveal) m_hooks.reveal(file);
        });
    }
}

// Offers the recordings of the loaded family as answers for one cue, with a tick before the one
// that plays now. Picking the ticked one stores it too, which turns an automatic match into a
// stored answer. Cue rows and compare rows share this list.
void CueLibrarySheet::fillRecordingItems(QMenu* menu, const Row& row)
{
    for (const Recording& recording : m_model->loaded().recordings) {
        const bool playing = row.plays && *row.plays == recording.name;
        menu->addAction((playing ? QStringLiteral("✓ ") : QString()) + qs(recording.name), this,
                        [this, key = row.key, name = recording.name] { m_model->setAlias(key, name); });
    }
}

// Unlike a cue row's menu, this one is filled once and not at each opening, because its entries
// depend on the recording alone and a new load builds a new row.
QWidget* CueLibrarySheet::recordingRow(const Recording& recording)
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("recordingRow"));
    widget->setProperty("recording", qs(recording.name));
    QHBoxLayout* layout = rowLayout(widget, 10);
    layout->addWidget(listenButton(recording.url, qs(recording.name)));
    QLabel* name = label(qs(recording.name), Theme::TextStyle::body, Theme::primary(palette()), widget);
    name->setMinimumWidth(220);
    layout->addWidget(name);
    layout->addWidget(badge(recording.mine));
    layout->addStretch(1);
    QToolButton* menu = menuButton(qs(recording.name));
    fillRecordingMenu(menu->menu(), recording);
    layout->addWidget(menu);
    return widget;
}

void CueLibrarySheet::fillRecordingMenu(QMenu* menu, const Recording& recording)
{
    // An own recording is replaced in its stored file. A stock one is left as it is: the picked
    // file is added as an own recording under the same name, which then plays instead of it.
    if (recording.mine) {
        menu->addAction(tr("Replace Your Recording…"), this, [this, file = recording.url] { replaceRecording(file); });
        menu->addSeparator();
        QAction* remove = menu->addAction(tr("Delete Your Recording…"), this, [this, recording] { requestDelete(recording); });
        remove->setProperty("destructive", true);
    } else {
        menu->addAction(tr("Use Your Own Recording…"), this, [this, name = recording.name] { addRecording(name); });
    }
    menu->addSeparator();
    menu->addAction(tr("Show in File Manager"), this, [this, file = recording.url] {
        if (m_hooks.reveal) m_hooks.reveal(file);
    });
}

// Lays out the compare tab by urgency: first the cues nothing plays, then the answers set by hand,
// then the matches that need no attention, folded away. The groups come from helpers that pick
// rows out of one loaded list, so the counter and the groups describe the same load.
void CueLibrarySheet::layOutOtherFamily(QVBoxLayout* list)
{
    const CueLibraryModel& model = *m_model;
    const std::vector<Row>& rows = model.loaded().rows;
    const QString family = qs(familyDisplayName(model.selectedFamily()));
    const QColor secondary = Theme::secondary(palette());
    list->addWidget(label(tr("A set that speaks %1 can play a song written in another family. ").arg(family) +
                              tr("Each cue that song says is on the left, and the %1 recording that says it on the right.").arg(family),
                          Theme::TextStyle::caption, secondary, nullptr, true));

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 6, 0, 6);
    headerRow->setSpacing(8);
    QLabel* written = label(tr("Songs written in"), Theme::TextStyle::caption, secondary, header);
    headerRow->addWidget(written);
    m_compareMenu = new GuideFamilyMenu(header);
    m_compareMenu->setObjectName(QStringLiteral("compareMenu"));
    m_compareMenu->setAccessibleName(tr("Songs written in"));
    written->setBuddy(m_compareMenu);
    m_compareMenu->setFamilies(model.compareChoices());
    m_compareMenu->setSelection(model.compareFamily());
    // The choice goes to the model, which stores it, shows it at once through `changed` and then
    // reloads; the menu built here is replaced along the way.
    connect(m_compareMenu, &GuideFamilyMenu::familyChosen, this, [this](const QString& chosen) { m_model->chooseCompareFamily(chosen.toStdString()); });
    headerRow->addWidget(m_compareMenu);
    headerRow->addStretch(1);
    const std::vector<Row> missing = selvy::CueLibrarySheet::missingRows(rows);
    if (missing.empty()) {
        auto* mark = new QLabel(header);
        mark->setPixmap(Symbols::pixmap("checkmark.circle.fill", Theme::green(), 12));
        headerRow->addWidget(mark);
    }
    QLabel* counter = label(qs(CueLibraryTexts::compareCounter(rows)), Theme::TextStyle::caption, missing.empty() ? Theme::green() : Theme::orange(), header);
    counter->setObjectName(QStringLiteral("compareCounter"));
    headerRow->addWidget(counter);
    list->addWidget(header);

    // The compare menu is already in the list by now, so a family can still be picked. The rows
    // are also empty before the first load has landed.
    if (rows.empty()) {
        list->addWidget(label(tr("Pick another family to line its cues up against this one's."), Theme::TextStyle::caption, secondary, nullptr, true));
        return;
    }
    // `above` is the gap in pixels over the heading. The label is adopted by `list`, so it needs
    // no parent here.
    const auto heading = [&](const QString& text, int above) {
        QLabel* made = label(text, Theme::TextStyle::caption, secondary, nullptr);
        QFont font = made->font();
        font.setWeight(QFont::DemiBold);
        made->setFont(font);
        made->setContentsMargins(0, above, 0, 2);
        list->addWidget(made);
    };
    if (!missing.empty()) {
        auto* line = new QWidget;
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 4, 0, 4);
        lineRow->setSpacing(8);
        // The stretch of 1 gives the wrapping text the width that the button beside it leaves
        // over.
        lineRow->addWidget(label(tr("Nothing plays for these. A song that says one goes silent, and the set keeps its original wording on the "
                                    "stage display."),
                                 Theme::TextStyle::caption, Theme::orange(), line, true),
                           1);
        // acceptSuggestions picks its rows with the same helper, so the button is there only if
        // there is something to store. If nothing plays BRIDGE 7 and BRIDGE is suggested, one
        // click stores BRIDGE as its answer, together with the other suggestions.
        const std::vector<Row> suggested = selvy::CueLibrarySheet::suggestedRows(rows);
        if (!suggested.empty()) {
            auto* use = new QPushButton(qs(CueLibraryTexts::suggestionsButtonTitle(rows)), line);
            use->setObjectName(QStringLiteral("useSuggestions"));
            use->setAutoDefault(false);
            use->setToolTip(tr("Each numbered cue plays its un-numbered recording: BRIDGE 7 says BRIDGE."));
            connect(use, &QPushButton::clicked, m_model, &CueLibraryModel::acceptSuggestions);
            lineRow->addWidget(use);
        }
        list->addWidget(line);
        for (const Row& row : missing) list->addWidget(matchRow(row));
    }
    const std::vector<Row> chosen = selvy::CueLibrarySheet::explicitRows(rows);
    if (!chosen.empty()) {
        heading(tr("Set by you"), 8);
        for (const Row& row : chosen) list->addWidget(matchRow(row));
    }
    const std::vector<Row> renamed = selvy::CueLibrarySheet::renamedRows(rows);
    // Either kind of match is enough for the button to appear, so a family whose words are the
    // same throughout still gets it and its rows can be opened and changed.
    if (!renamed.empty() || model.loaded().identicalCount > 0) {
        auto* disclose = new QToolButton;
        disclose->setObjectName(QStringLiteral("matchedDisclosure"));
        disclose->setCheckable(true);
        // The state is set before `toggled` is connected below. The other way round, with the
        // matches shown, setting it would call refresh in the middle of this layout, which would
        // build another button and do the same again without end.
        disclose->setChecked(m_filters.showMatched);
        disclose->setAutoRaise(true);
        disclose->setArrowType(m_filters.showMatched ? Qt::DownArrow : Qt::RightArrow);
        disclose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclose->setText(qs(CueLibraryTexts::matchedLabel(model.loaded())));
        disclose->setFocusPolicy(Qt::StrongFocus);
        // The flag outlives the button: refresh builds a new one, which takes its check mark and
        // arrow direction from `m_filters`, so the part stays open over later reloads.
        connect(disclose, &QToolButton::toggled, this, [this](bool on) {
            m_filters.showMatched = on;
            refresh();
        });
        list->addWidget(disclose);
        // The rows are built only while the part is open, so a closed one costs a single button at
        // each rebuild however many cues match.
        if (m_filters.showMatched) {
            if (!renamed.empty()) {
                heading(tr("Different words"), 4);
                for (const Row& row : renamed) list->addWidget(matchRow(row));
            }
            const std::vector<Row> same = selvy::CueLibrarySheet::identicalRows(rows);
            if (!same.empty()) {
                heading(tr("The same word in both families"), renamed.empty() ? 0 : 6);
                for (const Row& row : same) list->addWidget(matchRow(row));
            }
            list->addWidget(label(tr("Pick a different recording on any line to change what plays for it."), Theme::TextStyle::caption,
                                  Theme::tertiary(palette()), nullptr));
        }
    }
}

// Lays out one compare line: the cue, an arrow, a menu button naming the recording that says it,
// and the controls its state calls for. A stored answer gets a tag and an undo button, a missing
// cue with a suggestion gets "Use it", and an automatic match gets neither.
QWidget* CueLibrarySheet::matchRow(const Row& row)
{
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("matchRow"));
    widget->setProperty("cue", qs(row.cue));
    QHBoxLayout* layout = rowLayout(widget, 8);
    if (!row.plays) {
        auto* warning = new QLabel(widget);
        warning->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", Theme::orange(), 12));
        layout->addWidget(warning);
    }
    QLabel* cue = label(qs(row.cue), Theme::TextStyle::callout, Theme::primary(palette()), widget);
    // A fixed width keeps the arrows of a group in one column; a cue too long for it can be read
    // in the tooltip.
    cue->setFixedWidth(168);
    cue->setToolTip(qs(row.cue));
    layout->addWidget(cue);
    auto* arrow = new QLabel(widget);
    arrow->setPixmap(Symbols::pixmap("arrow.right", Theme::tertiary(palette()), 12));
    layout->addWidget(arrow);
    auto* answer = new MenuButton(widget);
    answer->setObjectName(QStringLiteral("answerMenu"));
    answer->setAutoRaise(true);
    answer->setPopupMode(QToolButton::InstantPopup);
    answer->setFocusPolicy(Qt::StrongFocus);
    answer->setAccessibleName(tr("Recording that says %1").arg(qs(row.cue)));
    // Text and ink together tell the state. While nothing plays, the button is orange and shows
    // the suggestion or "pick one"; a recording set by the user has the primary ink and an
    // automatic match the paler secondary one. A silent BRIDGE 7 with the suggestion BRIDGE thus
    // reads BRIDGE in orange, which is an offer and not yet an answer.
    QColor ink = Theme::orange();
    QString shown = tr("pick one");
    if (row.plays) {
        shown = qs(*row.plays);
        ink = row.isExplicit ? Theme::primary(palette()) : Theme::secondary(palette());
    } else if (row.suggestion) {
        shown = qs(*row.suggestion);
    }
    answer->setText(shown);
    // The palette is copied and only its button text colour changed, so the button keeps its other
    // colours.
    QPalette inkPalette = answer->palette();
    inkPalette.setColor(QPalette::ButtonText, ink);
    answer->setPalette(inkPalette);
    auto* menu = new QMenu(answer);
    // Filled once while the row is built; a pick stores an answer, and the reload after it builds
    // a new row with a new menu. The suggestion and the way back to automatic stand above the
    // plain recordings, each with its own separator.
    if (row.suggestion) {
        menu->addAction(tr("%1  (suggested)").arg(qs(*row.suggestion)), this,
                        [this, key = row.key, suggestion = *row.suggestion] { m_model->setAlias(key, suggestion); });
        menu->addSeparator();
    }
    if (row.isExplicit) {
        menu->addAction(tr("Back to automatic"), this, [this, key = row.key] { m_model->setAlias(key, std::nullopt); });
        menu->addSeparator();
    }
    fillRecordingItems(menu, row);
    answer->setMenu(menu);
    layout->addWidget(answer);
    // The stored answer is tested first, so a row that has one offers the undo even if nothing
    // plays for it and a suggestion exists.
    if (row.isExplicit) {
        QLabel* tag = label(tr("set by you"), Theme::TextStyle::caption2, Theme::secondary(palette()), widget);
        tag->setStyleSheet(QStringLiteral("QLabel { background: rgba(128, 128, 128, 40); border-radius: 6px; padding: 1px 5px; }"));
        layout->addWidget(tag);
        auto* undo = new QToolButton(widget);
        undo->setObjectName(QStringLiteral("undoAnswer"));
        undo->setAutoRaise(true);
        undo->setIcon(Symbols::icon("arrow.uturn.backward", Theme::tertiary(palette()), 14));
        undo->setToolTip(tr("Back to automatic matching"));
        undo->setAccessibleName(tr("Back to automatic matching for %1").arg(qs(row.cue)));
        undo->setFocusPolicy(Qt::StrongFocus);
        connect(undo, &QToolButton::clicked, this, [this, key = row.key] { m_model->setAlias(key, std::nullopt); });
        layout->addWidget(undo);
    } else if (!row.plays && row.suggestion) {
        auto* use = new QPushButton(tr("Use it"), widget);
        use->setObjectName(QStringLiteral("useIt"));
        use->setAutoDefault(false);
        use->setToolTip(tr("Play %1 for %2").arg(qs(*row.suggestion), qs(row.cue)));
        use->setAccessibleName(tr("Play %1 for %2").arg(qs(*row.suggestion), qs(row.cue)));
        connect(use, &QPushButton::clicked, this, [this, key = row.key, suggestion = *row.suggestion] { m_model->setAlias(key, suggestion); });
        layout->addWidget(use);
    }
    layout->addStretch(1);
    // The listen button comes last here, so a row without a file can leave it out; no later column
    // would shift, and no blank one is needed as in a cue row.
    if (row.url) layout->addWidget(listenButton(row.url, qs(row.cue)));
    return widget;
}

// The family is checked before the panel opens, so nobody picks a file that has nowhere to go;
// canAddRecording puts the reason on the message line. Each cancelled step ends the action with
// nothing stored.
void CueLibrarySheet::addRecording(const std::optional<std::string>& cue)
{
    if (!m_model->canAddRecording() || !m_hooks.chooseAudio) return;
    const std::optional<fs::path> file = m_hooks.chooseAudio(this, qs(CueLibraryTexts::addPanelMessage(m_model->selectedFamily(), cue)));
    if (!file) return;
    std::optional<std::string> name = cue;
    // Only the button above the list and other callers without a cue come this way. The prompt is
    // handed the file's stem, so for Intro 2.wav it receives "Intro 2".
    if (!name) {
        if (!m_hooks.prompts.askForCueName) return;
        name = m_hooks.prompts.askForCueName(this, file->stem().string());
        if (!name) return;
    }
    m_model->addRecording(*file, *name);
}

// The target tells the two cases apart: with `replace` set, that stored file gets new content,
// otherwise the picked file is added under the target's cue. The cue comes from the target and not
// from the row, since the two may differ.
void CueLibrarySheet::useOwnRecording(const Row& row)
{
    const CueLibraryTexts::OwnRecordingTarget target = CueLibraryTexts::ownRecordingTarget(row);
    if (target.replace) {
        replaceRecording(*target.replace);
    } else {
        addRecording(target.cue);
    }
}

void CueLibrarySheet::replaceRecording(const fs::path& stored)
{
    // Both a missing chooser and a cancelled panel return before the model is called, so a running
    // preview goes on and the stored file stays.
    if (!m_hooks.chooseAudio) return;
    const std::optional<fs::path> file = m_hooks.chooseAudio(this, qs(CueLibraryTexts::replacePanelMessage(stored)));
    if (!file) return;
    m_model->replaceRecording(stored, *file);
}

void CueLibrarySheet::requestDelete(const Recording& recording)
{
    // The model holds the recording as pending while the question is open. Each answer has to go
    // back through confirmDelete or cancelDelete, or the deletion would stay pending. Without a
    // `confirm` hook the answer is no, so nothing is deleted unasked.
    m_model->requestDelete(recording);
    const bool confirmed = m_hooks.confirm && m_hooks.confirm(this, qs(CueLibraryTexts::deleteTitle(recording)), qs(CueLibraryTexts::deleteMessage(recording)), tr("Delete Recording"));
    if (confirmed) {
        m_model->confirmDelete();
    } else {
        m_model->cancelDelete();
    }
}

void CueLibrarySheet::newFamily()
{
    // Without a prompt there is no name to create, so the button does nothing. A name goes on as
    // it was typed; the model selects the family under the name that creation returns.
    if (!m_hooks.prompts.askForText) return;
    const std::optional<std::string> name =
        m_hooks.prompts.askForText(this, "My Voice", tr("New guide family").toStdString(), tr("An empty family you can add recordings to.").toStdString());
    if (!name) return;
    m_model->newFamily(*name);
}

}  // namespace selvy::ui
