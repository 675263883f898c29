/*
 * Shows one song's arrangement for editing: it builds the widgets once, then copies the model's
 * state into them on each refresh. Controls write to the model or call the player and do not
 * update other widgets themselves; the change signals of both come back through scheduleRefresh(),
 * which queues a single refresh(). That fills the header, toolbar, timeline and footer and ends by
 * opening whichever editing dialog or popover the model's state asks for. The dialogs read and
 * write the model's fields directly, so they must not outlive it.
 */
#include "arrangement/views/SongArrangeSheet.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/ArrangementSheets.h"
#include "SelvyUI/ArrangementTimeline.h"
#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/ResizableSheet.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/ToggleSwitch.h"
#include "common/views/LivePalette.h"
#include "arrange/AbleSetArrangement.h"
#include "cards/StemFiles.h"
#include "preview/MixCache.h"
#include "preview/output/SinkOutput.h"
#include "arrangement/ArrangementSheetModel.h"
#include "common/OffMainThread.h"
#include "preview/StemMixPlayer.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QThreadPool>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>

namespace kestrova {

namespace {

namespace ui = selvy::ui;
using ui::Theme::Ink;
using ui::Theme::TextStyle;

using selvy::ui::qs;

QColor liveTintColor() { return QColor::fromRgbF(0.25f, 0.56f, 1.0f, 1.0f); }

// The components are fractions from 0 to 1, as fromRgbF expects: 1, 0.5, 0 with opacity 1 gives a
// solid orange.
QColor routeColor(const ui::RouteColor& c)
{
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue), static_cast<float>(c.opacity));
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    ui::Theme::makeDivider(line);
    return line;
}

}  // namespace

SongArrangeSheet::SongArrangeSheet(std::unique_ptr<ArrangementSheetModel> model, std::unique_ptr<preview::StemMixPlayer> player, QString title,
                                   std::vector<std::filesystem::path> stems, selvy::UserDefaults& defaults, QWidget* parent)
    : QDialog(parent), m_model(std::move(model)), m_player(std::move(player)), m_stems(std::move(stems))
{
    setObjectName("songArrange");
    setWindowTitle("Arrangements");
    setMinimumSize(820, 520);
    resize(1180, 680);
    ui::resizableSheet(this, "songArrange", QSize(820, 520), defaults);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* head = header();
    if (auto* songTitle = head->findChild<QLabel*>("songTitle")) songTitle->setText(title);
    column->addWidget(head);
    column->addWidget(divider());

    // The pages must be added in this order, since refresh() picks them by number: 0 while the
    // card loads, 1 for the editor, 2 for the error text.
    m_middle = new QStackedWidget;
    auto* progress = new QWidget;
    auto* progressLayout = new QVBoxLayout(progress);
    auto* busy = new QProgressBar;
    // A range of 0 to 0 makes the bar run without showing a percentage, as the load reports no
    // progress.
    busy->setRange(0, 0);
    busy->setMaximumWidth(160);
    busy->setAccessibleName("Loading the song card");
    progressLayout->addWidget(busy, 0, Qt::AlignCenter);
    m_middle->addWidget(progress);

    auto* editor = new QWidget;
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 8, 0, 0);
    editorLayout->setSpacing(8);
    editorLayout->addWidget(toolbar());
    m_timeline = new ui::ArrangementTimeline;
    editorLayout->addWidget(m_timeline, 1);
    m_middle->addWidget(editor);

    auto* error = new QWidget;
    auto* errorLayout = new QVBoxLayout(error);
    errorLayout->setSpacing(10);
    errorLayout->addStretch(1);
    auto* errorIcon = new QLabel;
    errorIcon->setPixmap(ui::Symbols::pixmap("square.stack.3d.up.slash", ui::Theme::tertiary(palette()), 34));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignCenter);
    m_errorText = ui::Theme::text("", TextStyle::body, Ink::secondary);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setContentsMargins(40, 0, 40, 0);
    m_errorText->setObjectName("loadError");
    errorLayout->addWidget(m_errorText);
    errorLayout->addStretch(1);
    m_middle->addWidget(error);
    column->addWidget(m_middle, 1);
    column->addWidget(divider());
    column->addWidget(footer());

    // The model, its draft, its editing sheets and the player each report changes on their own,
    // and a single action may set off several of them. All lead to the same queued refresh, so
    // their order does not matter.
    connect(m_model.get(), &ArrangementSheetModel::changed, this, &SongArrangeSheet::scheduleRefresh);
    connect(&m_model->draftModel(), &ArrangementDraftModel::changed, this, &SongArrangeSheet::scheduleRefresh);
    connect(&m_model->sheets(), &ArrangementEditSheets::changed, this, &SongArrangeSheet::scheduleRefresh);
    // The stems wait for the card to come back, and load even when it came back with an error.
    // Without stems the player is left alone and the play button stays disabled.
    connect(m_model.get(), &ArrangementSheetModel::loadFinished, this, [this] {
        if (!m_stems.empty()) m_player->load(m_stems);
    });
    connect(m_model.get(), &ArrangementSheetModel::savedAndDone, this, &QDialog::accept);
    connect(m_player.get(), &preview::StemMixPlayer::changed, this, &SongArrangeSheet::scheduleRefresh);
    // The first refresh puts the waiting page and the empty texts in place before the load begins.
    // The load starts last, when the connections that receive its result exist.
    refresh();
    m_model->start();
}

SongArrangeSheet::~SongArrangeSheet()
{
    // Both windows hold a raw pointer to the editing sheets inside the model. Left to Qt, they
    // would be deleted as children after this class's members, the model included, and the
    // popover's destroyed handler would then reach into freed memory. Deleting them here keeps the
    // model alive until they are gone.
    delete m_sheet.data();
    delete m_trim.data();
}

// Builds the row with its texts empty; the constructor sets the song title by looking up its
// object name, and refresh() fills the menu label and the name field.
QWidget* SongArrangeSheet::header()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* heading = ui::Theme::text("Arrangements", TextStyle::title3, Ink::primary, false);
    QFont font = heading->font();
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    titles->addWidget(heading);
    auto* song = ui::Theme::text("", TextStyle::subheadline, Ink::secondary, false);
    song->setObjectName("songTitle");
    titles->addWidget(song);
    titles->addStretch(1);
    row->addLayout(titles);
    row->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_arrangements = new ui::MenuButton;
    m_arrangements->setObjectName("arrangementMenu");
    m_arrangements->setAccessibleName("Arrangements menu");
    m_arrangements->setPopupMode(QToolButton::InstantPopup);
    m_arrangements->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_arrangements->setIcon(ui::Symbols::icon("square.stack.3d.down.right", ui::Theme::secondary(palette()), 14));
    // setMenu() does not take ownership, so the button is made the menu's parent. The same menu
    // object is kept for the life of the sheet and only its entries are replaced.
    m_arrangements->setMenu(new QMenu(m_arrangements));
    controls->addWidget(m_arrangements);
    m_name = new QLineEdit;
    m_name->setPlaceholderText("Name this arrangement");
    m_name->setAccessibleName("Arrangement name");
    m_name->setFixedWidth(180);
    // The text is stored as typed, blanks included; the model trims it when it compares or saves.
    // touch() is needed because `name` is a plain field that sends no signal, and the save
    // button's title and state depend on it.
    ui::onFieldText(m_name, this, [this](const QString& text) {
        m_model->name = text.toStdString();
        m_model->touch();
    });
    controls->addWidget(m_name);
    right->addLayout(controls);
    auto* note = new QWidget;
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->setSpacing(4);
    auto* noteIcon = new QLabel;
    noteIcon->setPixmap(ui::Symbols::pixmap("info.circle", ui::Theme::tertiary(palette()), 11));
    noteRow->addWidget(noteIcon);
    // Play plays the song as built, never the arrangement: the note says only what the sheet and
    // this computer do with it.
    QLabel* noteText = ui::Theme::text(
        "This never changes the song. kestrova arrange render SONG.als --named NAME --out NEW.als writes it as a set.",
        TextStyle::caption2, Ink::tertiary, false);
    noteText->setObjectName("arrangementNote");
    noteRow->addWidget(noteText);
    right->addWidget(note, 0, Qt::AlignRight);
    row->addLayout(right);
    return box;
}

QWidget* SongArrangeSheet::toolbar()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    m_play = new QToolButton;
    m_play->setObjectName("playButton");
    m_play->setAccessibleName("Play");
    m_play->setAutoRaise(true);
    // The player's own state decides between the two, not the icon, which may lag behind by one
    // queued refresh.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->isPlaying()) m_player->pause();
        else m_player->play();
    });
    row->addWidget(m_play);
    m_previewState = ui::Theme::text("", TextStyle::caption2, Ink::tertiary, false);
    m_previewState->setObjectName("previewState");
    row->addWidget(m_previewState);
    m_summaryDot = new QLabel;
    m_summaryDot->setFixedSize(8, 8);
    row->addWidget(m_summaryDot);
    m_summary = ui::Theme::text("", TextStyle::caption, Ink::secondary);
    m_summary->setObjectName("dropSummary");
    // Room for two lines and 2 pixels: a line spacing of 15 gives 32. Longer text is cut off here,
    // and refresh() puts all of it in the tooltip.
    m_summary->setMaximumHeight(m_summary->fontMetrics().lineSpacing() * 2 + 2);
    row->addWidget(m_summary, 1);
    m_ableSetRow = new QWidget;
    auto* ableSetLayout = new QHBoxLayout(m_ableSetRow);
    ableSetLayout->setContentsMargins(0, 0, 0, 0);
    ableSetLayout->setSpacing(4);
    m_ableSet = new ui::ToggleSwitch(liveTintColor());
    m_ableSet->setCheckable(true);
    m_ableSet->setAccessibleName("AbleSet");
    // A click, a key or a screen reader's Toggle (which flips the switch and sends no click).
    connect(m_ableSet, &QAbstractButton::toggled, this, [this](bool checked) { m_model->draftModel().setViaAbleSet(checked); });
    ableSetLayout->addWidget(m_ableSet);
    auto* ableSetLabel = ui::Theme::text("AbleSet", TextStyle::caption, Ink::primary, false);
    ableSetLayout->addWidget(ableSetLabel);
    ui::hoverInfo(m_ableSetRow,
                  {"AbleSet", "forward.end", liveTintColor(),
                   "On: AbleSet carries this arrangement's skips and loops. A section you drop stays in a set built with it, with +SKIP "
                   "on it, so it can be brought back live, the guide announces what comes next, and the loop button on a card sets "
                   "+LOOP. Off: no loops, and a dropped section is really cut. Everything else, a reorder, a repeat, a trim, a click "
                   "loop, is always built into the set. Saved with the arrangement."});
    row->addWidget(m_ableSetRow);
    row->addSpacing(8);
    auto* zoomOut = new QLabel;
    zoomOut->setPixmap(ui::Symbols::pixmap("minus.magnifyingglass", ui::Theme::secondary(palette()), 12));
    row->addWidget(zoomOut);
    m_zoom = new QSlider(Qt::Horizontal);
    m_zoom->setAccessibleName("Zoom");
    // The slider works in whole percent and the model in factors, so 40 to 300 stands for a zoom
    // of 0.4 to 3.0.
    m_zoom->setRange(40, 300);
    m_zoom->setValue(100);
    m_zoom->setFixedWidth(130);
    connect(m_zoom, &QSlider::valueChanged, this, [this](int value) {
        m_model->zoom = value / 100.0;
        m_model->touch();
    });
    row->addWidget(m_zoom);
    auto* zoomIn = new QLabel;
    zoomIn->setPixmap(ui::Symbols::pixmap("plus.magnifyingglass", ui::Theme::secondary(palette()), 12));
    row->addWidget(zoomIn);
    return box;
}

QWidget* SongArrangeSheet::footer()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(6);
    auto* summary = new QHBoxLayout;
    summary->setSpacing(10);
    m_played = ui::Theme::text("", TextStyle::body, Ink::primary, false);
    m_played->setObjectName("playedBars");
    QFont played = m_played->font();
    played.setWeight(QFont::DemiBold);
    m_played->setFont(played);
    m_difference = ui::Theme::text("", TextStyle::caption, ui::Theme::readable(ui::Theme::accent(), palette()), false);
    m_difference->setObjectName("barDifference");
    m_asBuilt = ui::Theme::text("", TextStyle::caption, Ink::secondary, false);
    m_unchanged = ui::Theme::text("", TextStyle::caption, Ink::tertiary, false);
    m_unchanged->setObjectName("unchanged");
    m_status = ui::Theme::text("", TextStyle::caption, Ink::secondary, false);
    m_status->setObjectName("status");
    // These four stay together on the left; the stretch after them pushes the status to the right
    // edge.
    for (QLabel* label : {m_played, m_difference, m_asBuilt, m_unchanged}) summary->addWidget(label);
    summary->addStretch(1);
    summary->addWidget(m_status);
    column->addLayout(summary);
    // Left empty here; refresh() fills it with one row for each warning and clears it again the
    // next time.
    m_warnings = new QVBoxLayout;
    m_warnings->setSpacing(2);
    column->addLayout(m_warnings);
    auto* save = new QHBoxLayout;
    save->setSpacing(10);
    m_reset = new QPushButton("Reset to Default Song Map");
    // Push buttons in a dialog become auto-default unless told otherwise, and Return would then
    // press whichever has the focus. Turning it off on this button and on Cancel leaves Return to
    // the save button.
    m_reset->setAutoDefault(false);
    connect(m_reset, &QPushButton::clicked, this, [this] { m_model->draftModel().resetToDefault(); });
    save->addWidget(m_reset);
    save->addStretch(1);
    m_nameHint = ui::Theme::text("Name it to save", TextStyle::caption, Ink::secondary, false);
    save->addWidget(m_nameHint);
    auto* cancel = new QPushButton("Cancel");
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    save->addWidget(cancel);
    m_save = new QPushButton("Save arrangement");
    m_save->setObjectName("saveArrangement");
    m_save->setDefault(true);
    // The model checks again whether it can save, so a click that arrives before the button has
    // been disabled writes nothing.
    connect(m_save, &QPushButton::clicked, this, [this] { m_model->save(); });
    save->addWidget(m_save);
    column->addLayout(save);
    return box;
}

// Several changes within one event lead to a single refresh: the first sets the flag and queues
// the call, the others return at once. Call this instead of refresh() from anything a widget's
// signal can reach, because refresh() deletes and rebuilds widgets.
void SongArrangeSheet::scheduleRefresh()
{
    // A control's own signal may start the change: the views it lives in are rebuilt afterwards.
    if (m_refreshQueued) return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the refresh, so a change signalled while it runs queues another instead
        // of being lost.
        m_refreshQueued = false;
        refresh();
    }, Qt::QueuedConnection);
}

// Runs on each refresh, as the tick follows the name field and the entries follow the saved list.
// The tick marks the entry whose name equals the field exactly, so it also appears when that name
// is typed by hand.
void SongArrangeSheet::rebuildArrangementMenu()
{
    QMenu* menu = m_arrangements->menu();
    menu->clear();
    connect(menu->addAction("Song as built"), &QAction::triggered, this, [this] { m_model->pickSongAsBuilt(); });
    const auto& saved = m_model->saved();
    if (!saved.empty()) {
        menu->addSeparator();
        menu->addSection("Saved on this song");
        for (const auto& arrangement : saved) {
            const QString label = (arrangement.name == m_model->name ? "\u2713 " : "") + qs(arrangement.name);
            // The arrangement is captured by value because the model replaces its list after each
            // save or deletion, which would leave a reference dangling.
            connect(menu->addAction(label), &QAction::triggered, this, [this, arrangement] { m_model->pickSaved(arrangement); });
        }
        menu->addSeparator();
        QMenu* remove = menu->addMenu("Delete");
        for (const auto& arrangement : saved)
            connect(remove->addAction(qs(arrangement.name)), &QAction::triggered, this, [this, name = arrangement.name] { m_model->remove(name); });
    }
    m_arrangements->setText(qs(m_model->menuTitle()));
}

// Turns the model's list of entries into a menu for the section at `index`. The order is the
// model's; only the grouping is decided here, with a separator before a remove entry and one after
// a rename-back entry. The caller's widget owns the menu.
QMenu* SongArrangeSheet::sectionMenu(int64_t index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    std::map<std::string, QMenu*> submenus;
    const auto entries = m_model->sheets().sectionMenu(index);
    for (const auto& entry : entries) {
        if (entry.kind == ArrangementEditSheets::MenuEntry::Kind::remove) menu->addSeparator();
        QMenu* target = menu;
        if (!entry.submenu.empty()) {
            // The lookup inserts a null pointer for a new name, and the reference lets the next
            // line fill it in. Entries sharing a submenu name thus land in one submenu, placed
            // where the first of them came.
            QMenu*& sub = submenus[entry.submenu];
            if (!sub) sub = menu->addMenu(qs(entry.submenu));
            target = sub;
        }
        QAction* action = target->addAction(qs(entry.title));
        action->setEnabled(entry.enabled);
        if (entry.kind == ArrangementEditSheets::MenuEntry::Kind::countIn) {
            action->setCheckable(true);
            action->setChecked(entry.checked);
        }
        connect(action, &QAction::triggered, this, [this, index, entry] {
            // The menu belongs to a card that the change rebuilds: run it after the menu is gone.
            QMetaObject::invokeMethod(this, [this, index, entry] { m_model->sheets().runMenuEntry(index, entry); }, Qt::QueuedConnection);
        });
        if (entry.kind == ArrangementEditSheets::MenuEntry::Kind::renameBack) target->addSeparator();
    }
    return menu;
}

// The dialog comes first if both are up; the result is null when neither is.
QWidget* SongArrangeSheet::openSheet() const
{
    if (m_sheet) return m_sheet.data();
    return m_trim.data();
}

// Copies the whole state into the widgets rather than tracking what changed, so it may run at any
// time and as often as needed. Controls that would report the new value as user input are silenced
// while they are set. The dialogs come last, because the trim popover is placed beside a card of
// the timeline updated above it.
void SongArrangeSheet::refresh()
{
    const ArrangementSheetModel& model = *m_model;
    const ArrangementDraftModel& drafts = model.draftModel();
    const ArrangementEditSheets& sheets = model.sheets();
    // A load that ended without a usable draft falls to the error page, whose text the next line
    // supplies.
    m_middle->setCurrentIndex(!model.loaded() ? 0 : model.editing() ? 1 : 2);
    m_errorText->setText(qs(model.errorText()));
    ui::showFieldText(m_name, qs(model.name));
    rebuildArrangementMenu();

    // Toolbar.
    const double audio = std::max(0.0, m_player->fileDuration() - m_player->audioOffset());
    m_play->setIcon(ui::Symbols::icon(m_player->isPlaying() ? "pause.fill" : "play.fill", ui::Theme::primary(palette()), 14));
    m_play->setAccessibleName(m_player->isPlaying() ? "Pause" : "Play");
    // `audio` is what remains of the file after the offset, never below zero: 200 seconds with an
    // offset of 2 leave 198. At zero there is nothing to play, which also covers the time before
    // the player knows a duration.
    m_play->setEnabled(!m_stems.empty() && audio > 0);
    // Preparing wins over the missing stems; with nothing to say the label is hidden, so it takes
    // no space in the row.
    m_previewState->setText(m_player->preparingPreview() ? "preparing audio\u2026" : m_stems.empty() ? "no stems found for this song" : "");
    m_previewState->setVisible(!m_previewState->text().isEmpty());
    const auto& summary = drafts.summary();
    // The lambda runs only when the summary is not live, and dims the secondary colour to 60
    // percent of its own opacity: 0.5 becomes 0.3.
    const QColor summaryColor = summary.live ? liveTintColor() : [&] {
        QColor c = ui::Theme::secondary(palette());
        c.setAlphaF(c.alphaF() * 0.6f);
        return c;
    }();
    QPixmap dot(8, 8);
    dot.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the pixmap before the
        // label takes it. The transparent fill above is needed because a new pixmap's contents are
        // undefined.
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(summaryColor);
        p.drawEllipse(QRectF(0, 0, 8, 8));
    }
    m_summaryDot->setPixmap(dot);
    m_summary->setText(qs(summary.text));
    m_summary->setToolTip(qs(summary.text));
    m_ableSetRow->setVisible(drafts.ableSetAddOn());
    {
        // setChecked() sends toggled() just as a click does. Unblocked, showing the draft's value
        // would be written back to the draft as if the user had chosen it.
        const QSignalBlocker quiet(m_ableSet);
        m_ableSet->setChecked(drafts.draft() && drafts.draft()->viaAbleSet());
    }
    // This blocker lasts to the end of the function; without it the slider would write its rounded
    // value back into the model and call for another refresh.
    const QSignalBlocker blockZoom(m_zoom);
    // Rounded, not truncated: 0.57 times 100 comes out just under 57 in floating point, and a
    // plain cast would move the slider to 56.
    m_zoom->setValue(static_cast<int>(std::lround(model.zoom * 100)));

    // Timeline.
    if (model.editing()) {
        ui::ArrangementTimeline::Values values;
        // A pointer to the draft, not a copy. Dereferencing it is valid because editing(), checked
        // above, is true only when there is a draft.
        values.draft = &*drafts.draft();
        values.peaks = m_player->visiblePeaks();
        values.duration = audio;
        values.tempo = drafts.tempo();
        values.zoom = model.zoom;
        values.addingAt = sheets.addingAt;
        // Passes on the trim still being set in the popover, so the timeline can show it before it
        // is applied.
        if (sheets.trimming) values.pendingTrim = std::tuple{*sheets.trimming, sheets.trimHead, sheets.trimTail};
        values.accent = ui::Theme::accent();
        values.loopsEnabled = drafts.loopsEnabled();
        for (const auto& [index, colour] : summary.tints) values.liveTints[index] = routeColor(colour);
        values.splices = drafts.splices();
        values.colorOf = [](int64_t index) { return AbletonPalette::color(index); };
        ui::ArrangementTimeline::Actions actions;
        actions.onAdd = [this](int64_t p) { m_model->sheets().onAdd(p); };
        actions.onRemove = [this](int64_t i) { m_model->draftModel().onRemove(i); };
        actions.onLoop = [this](int64_t i) { m_model->draftModel().onLoop(i); };
        actions.onSetLoop = [this](int64_t i, int64_t n) { m_model->draftModel().onSetLoop(i, n); };
        actions.onLoopCustom = [this](int64_t i) { m_model->sheets().onLoopCustom(i); };
        actions.onSeam = [this](int64_t i) { m_model->sheets().onSeam(i); };
        actions.onPlay = [this](int64_t i) {
            // A section without a play position leaves the player where it is.
            if (const std::optional<double> at = m_model->draftModel().playPosition(i)) m_player->seek(*at);
        };
        actions.menu = [this](int64_t i, QWidget* parent) { return sectionMenu(i, parent); };
        m_timeline->setValues(std::move(values), std::move(actions));
    }

    // Footer.
    const ArrangementDraftModel::BarTexts bars = drafts.barTexts();
    m_played->setText(qs(bars.played));
    m_difference->setText(qs(bars.difference));
    m_asBuilt->setText(qs(bars.asBuilt));
    m_unchanged->setText(qs(bars.unchanged));
    m_difference->setVisible(!bars.difference.empty());
    m_unchanged->setVisible(!bars.unchanged.empty());
    m_status->setText(qs(model.status()));
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // by hand. Without this, old warnings would stay on screen beneath the new ones.
    while (QLayoutItem* item = m_warnings->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::string& warning : drafts.warnings()) {
        auto* line = new QWidget;
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->setSpacing(4);
        auto* icon = new QLabel;
        const QColor warningInk = ui::Theme::readable(ui::Theme::orange(), palette());
        icon->setPixmap(ui::Symbols::pixmap("exclamationmark.triangle.fill", warningInk, 11));
        lineRow->addWidget(icon, 0, Qt::AlignTop);
        auto* text = ui::Theme::text(qs(warning), TextStyle::caption, warningInk);
        text->setObjectName("planWarning");
        lineRow->addWidget(text, 1);
        m_warnings->addWidget(line);
    }
    // Disabled while the draft equals the default map, when a reset would change nothing.
    m_reset->setEnabled(drafts.draft() && !drafts.draft()->isIdentity());
    m_nameHint->setVisible(model.showsNameHint());
    m_save->setText(qs(model.saveTitle()));
    m_save->setEnabled(model.canSave());
    presentSheets();
}

// Brings the open windows in line with the model: an editing sheet appears because a field such as
// `addingAt` is set, not because a button opened it. At most one dialog is up at a time, while the
// trim popover is handled apart from it. It runs after each refresh, so it must leave a window
// that is already open alone.
void SongArrangeSheet::presentSheets()
{
    // The sheets live as long as the model, which this view owns.
    ArrangementEditSheets* edits = &m_model->sheets();
    const ArrangementEditSheets& state = *edits;
    const std::optional<selvy::arrange::ArrangementDraft>& draft = m_model->draftModel().draft();
    // The trim has been applied or cancelled, so the popover goes. Its destroyed handler then
    // finds `trimming` empty and does not cancel a second time.
    if (!state.trimming && m_trim) m_trim->deleteLater();
    if (state.trimming && !m_trim && draft) {
        const int64_t index = *state.trimming;
        // Each pair reads and writes one field of the model, so the popover keeps no values of its
        // own. The setters call touch(), which refreshes the timeline with every step of the trim.
        m_trim = new ui::TrimPopover(
            draft->mapSection(index),
            {[edits] { return edits->trimHead; }, [edits](int64_t v) { edits->trimHead = v; edits->touch(); }},
            {[edits] { return edits->trimTail; }, [edits](int64_t v) { edits->trimTail = v; edits->touch(); }}, ui::Theme::accent(),
            [edits] { edits->cancelTrim(); }, [edits] { edits->applyTrim(); }, this);
        m_trim->setWindowFlags(Qt::Popup);
        m_trim->setAttribute(Qt::WA_DeleteOnClose);
        m_trim->adjustSize();
        // The fallback when no card matches: centred and 120 pixels down. In a sheet 1180 wide, a
        // popover of 300 starts at 590 - 150 = 440. A matching card moves it to 8 pixels from the
        // card's right edge.
        QPoint at = mapToGlobal(QPoint(width() / 2 - m_trim->width() / 2, 120));
        for (ui::SectionCard* card : m_timeline->cards())
            if (card->values().index == index) at = card->mapToGlobal(QPoint(card->width() - 8, 24));
        // Kept inside the sheet, so the popover is whole whichever card it belongs to.
        const QRect inside(mapToGlobal(QPoint(8, 8)), size() - QSize(16, 16));
        // The upper bound is raised to the lower one when the popover is larger than the sheet,
        // since std::clamp is undefined with its bounds reversed. The popover then starts at the
        // left or top edge and overhangs the other side.
        at.setX(std::clamp(at.x(), inside.left(), std::max(inside.left(), inside.right() - m_trim->width())));
        at.setY(std::clamp(at.y(), inside.top(), std::max(inside.top(), inside.bottom() - m_trim->height())));
        m_trim->move(at);
        // A click outside closes a popup without pressing either button. If the trim is still open
        // by then, it counts as cancelled; otherwise the next refresh would bring the popover
        // back.
        connect(m_trim, &QObject::destroyed, this, [edits] {
            if (edits->trimming) edits->cancelTrim();
        });
        m_trim->show();
    }
    // An open dialog is never replaced; a later refresh, after it has gone, opens the next one if
    // the state still asks for it.
    if (m_sheet) return;
    QDialog* sheet = nullptr;
    // The order of these branches decides which dialog opens should several fields be set: adding
    // a section, then the loop count, the click loop and the seam.
    if (state.addingAt && draft) {
        auto* add = new ui::AddSongSectionSheet(
            draft->song().map(), draft->unusedMapIndices(), ui::Theme::accent(),
            state.addSheetLive() ? std::optional<QColor>(liveTintColor()) : std::nullopt, [edits](int64_t m) { edits->pickMapSection(m); },
            [edits] { edits->resetFromAddSheet(); }, [](int64_t index) { return AbletonPalette::color(index); }, this);
        add->addingClickLoop([edits] { edits->addClickLoop(); });
        // finished() follows both a cancel and a choice. The field is still set only if the choice
        // has not cleared it already, so the state is closed once. The dialogs below follow the
        // same pattern.
        connect(add, &QDialog::finished, this, [edits] {
            if (edits->addingAt) edits->closeAddSheet();
        });
        sheet = add;
    } else if (state.loopCountFor) {
        // The text typed here goes straight to the model without touch(), so typing causes no
        // refresh; the count takes effect through applyLoopCount().
        sheet = new ui::LoopCountSheet({[edits] { return edits->loopCountText; }, [edits](std::string t) { edits->loopCountText = std::move(t); }},
                                       [edits](int64_t n) { edits->applyLoopCount(n); }, this);
        connect(sheet, &QDialog::finished, this, [edits] {
            if (edits->loopCountFor) edits->closeLoopCount();
        });
    } else if (state.tempoFor) {
        sheet = new ui::ClickLoopSheet({[edits] { return edits->loopName; }, [edits](std::string t) { edits->loopName = std::move(t); }},
                                       {[edits] { return edits->tempoText; }, [edits](std::string t) { edits->tempoText = std::move(t); }},
                                       {[edits] { return edits->loopMeter; }, [edits](std::string t) { edits->loopMeter = std::move(t); }},
                                       {[edits] { return edits->loopCountIn; }, [edits](bool on) { edits->loopCountIn = on; }},
                                       {[edits] { return edits->loopCountInBars; }, [edits](int64_t n) { edits->loopCountInBars = n; }},
                                       std::nullopt, "Click loop", {},
                                       [edits](double bpm, std::optional<selvy::TimeSignature> meter, bool countIn, int64_t bars) {
                                           edits->applyClickLoop(bpm, meter, countIn, bars);
                                       },
                                       this);
        connect(sheet, &QDialog::finished, this, [edits] {
            if (edits->tempoFor) edits->closeClickLoop();
        });
    } else if (state.seamFor) {
        sheet = new ui::SeamCrossfadeSheet({[edits] { return edits->seamOn; }, [edits](bool on) { edits->seamOn = on; }},
                                           {[edits] { return edits->seamBefore; }, [edits](std::string t) { edits->seamBefore = std::move(t); }},
                                           {[edits] { return edits->seamAfter; }, [edits](std::string t) { edits->seamAfter = std::move(t); }},
                                           [edits](bool on, double before, double after) { edits->applySeam(on, before, after); },
                                           state.seamIsClickLoop(), state.seamFollowsSkip(), this);
        connect(sheet, &QDialog::finished, this, [edits] {
            if (edits->seamFor) edits->closeSeam();
        });
    }
    if (!sheet) return;
    // The dialog deletes itself on closing, and its window modality blocks this sheet meanwhile.
    // open() returns at once, unlike exec(), so refresh() can finish and the player keeps sending
    // its updates.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->open();
}

void SongArrangeSheet::hideEvent(QHideEvent* event)
{
    // Saving, cancelling and closing the window all hide it, so this one place stops the sound for
    // each of them.
    m_player->pause();
    QDialog::hideEvent(event);
}

}  // namespace kestrova
