/*
 * Shows one song of the job list for editing and keeps its widgets in step with the job. The
 * window follows the job list's editing id: its sync builds a song editor when the id names a
 * listed job and the window is visible, and drops it when the job, the id or the visibility goes.
 * The editor widget holds a model and no song state of its own; the model's changed signal runs
 * refresh, which rewrites the header, banner, build bar, tabs and alert from the model. Buttons
 * call the model directly, and the result comes back through the same signal. Teardown order
 * matters: the tab pages hold pointers to the model, so they are deleted before it.
 */
#include "editor/views/SongEditorWindow.h"

#include "SelvyUI/HoverHelp.h"
#include "SelvyUI/RenderPulse.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "common/views/TimingWarningBanner.h"
#include "common/views/ViewParts.h"
#include "converter/JobListService.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

namespace {

/// A small indeterminate bar standing for a spinner.
QProgressBar* spinner(const char* name, const QString& what, QSize size)
{
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    // An equal minimum and maximum of 0 puts a QProgressBar in its busy state, moving without a
    // percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(size);
    bar->setAccessibleName(what);
    return bar;
}

}  // namespace

// --- SongEditor ----------------------------------------------------------------------------------

SongEditor::SongEditor(SongEditorServices services, selvy::Uuid jobID, SongEditorHooks hooks, std::vector<SongEditorTab> tabs,
                       std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), m_editor(std::make_unique<SongEditorModel>(std::move(services), jobID, std::move(hooks), std::move(dismiss))),
      m_tabList(std::move(tabs)), m_stack(new QStackedLayout(this))
{
    setObjectName("songEditor");
    // refreshTabs walks this list to get both the tab order and the insert positions, so it must
    // be in ascending tag order. The sort is stable, so tabs with equal tags keep the order they
    // were given in.
    std::stable_sort(m_tabList.begin(), m_tabList.end(), [](const SongEditorTab& a, const SongEditorTab& b) { return a.tag < b.tag; });
    setMinimumSize(900, 560);
    // A click on a bare part of the editor takes the focus out of a text field, so a Return after
    // it counts as pressed outside any field.
    setFocusPolicy(Qt::ClickFocus);
    // Sees each key press where it starts, before the field it is typed in acts on it.
    qApp->installEventFilter(this);
    // The loading page is built at once because refresh may need it straight away; the full layout
    // waits until the job has been read.
    m_loading = makeLoadingView();
    m_stack->addWidget(m_loading);
    connect(m_editor.get(), &SongEditorModel::changed, this, &SongEditor::refresh);
    refresh();
}

SongEditor::~SongEditor()
{
    // The alert is a child of this widget and outlives the body of this destructor. Cutting its
    // connection keeps a late finished signal from reaching the model while it is being taken
    // down.
    if (m_alert) m_alert->disconnect(this);
    // The model's tabs are views over the job: they go before the editor's state does.
    delete m_layout;
    m_layout = nullptr;
    // When the window dropped this editor, the model has already been told and ignores the second
    // call. The call matters for an editor that is destroyed directly: its draft is saved here.
    m_editor->disappeared();
}

QMessageBox* SongEditor::applyAlert() const { return m_alert.data(); }

// Also sets m_loadingText, which stays empty until refresh fills in the song's title.
QWidget* SongEditor::makeLoadingView()
{
    auto* view = new QWidget;
    view->setObjectName("loadingView");
    auto* column = new QVBoxLayout(view);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(spinner("loadingSpinner", "Loading", QSize(64, 8)), 0, Qt::AlignHCenter);
    m_loadingText = ViewParts::label(QString(), TextStyle::headline, Tone::secondary);
    m_loadingText->setObjectName("loadingText");
    m_loadingText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// Builds the widgets without any song data; refresh, which calls this once, fills in texts and
// visibility right after. The member pointers set here are valid only from then on, which is why
// pressDefault checks m_layout before it touches a button.
QWidget* SongEditor::makeLayout()
{
    auto* view = new QWidget;
    view->setObjectName("editorLayout");
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header bar.
    auto* header = new QWidget;
    header->setObjectName("headerBar");
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 10, 10, 10);
    headerRow->setSpacing(8);
    m_title = ViewParts::label(QString(), TextStyle::headline, Tone::primary);
    m_title->setObjectName("editorTitle");
    headerRow->addWidget(m_title, 1);
    m_applySpinner = spinner("applySpinner", "Writing the changes", QSize(24, 6));
    headerRow->addWidget(m_applySpinner);
    m_apply = new QPushButton(selvy::ui::Symbols::icon("square.and.arrow.down", selvy::ui::Theme::orange(), 14), "Apply changes");
    m_apply->setObjectName("applyChanges");
    m_apply->setAccessibleName("Apply changes");
    m_apply->setToolTip("Write these changes back into the song's .als (backs up first)");
    m_apply->setStyleSheet(QString("QPushButton { color: %1; }").arg(selvy::ui::Theme::orange().name()));
    connect(m_apply, &QPushButton::clicked, m_editor.get(), &SongEditorModel::applyChanges);
    headerRow->addWidget(m_apply);
    m_close = new QPushButton;
    m_close->setObjectName("closeEditor");
    connect(m_close, &QPushButton::clicked, m_editor.get(), &SongEditorModel::dismiss);
    headerRow->addWidget(m_close);
    column->addWidget(header);

    m_banner = new TimingWarningBanner;
    column->addWidget(m_banner);
    column->addWidget(ViewParts::divider());

    auto* tabHolder = new QWidget;
    auto* tabPad = new QVBoxLayout(tabHolder);
    tabPad->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName("editorTabs");
    m_tabs->setAccessibleName("Song Editor tabs");
    m_tabs->setDocumentMode(true);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // QTabWidget reports index -1 when its last tab goes, and an index means nothing until
        // refreshTabs has filled m_tabKeys.
        if (index < 0 || index >= static_cast<int>(m_tabKeys.size())) return;
        const int key = m_tabKeys[static_cast<size_t>(index)];
        // A hint page selects the tag it stands in for: key -5 gives -1 - (-5) = 4. If that tab is
        // turned on later, it is already the chosen one.
        m_editor->setEditorTab(key >= 0 ? key : -1 - key);
    });
    tabPad->addWidget(m_tabs);
    column->addWidget(tabHolder, 1);

    // Build bar.
    m_buildDivider = ViewParts::divider();
    column->addWidget(m_buildDivider);
    m_buildBar = new QWidget;
    m_buildBar->setObjectName("buildBar");
    auto* buildRow = new QHBoxLayout(m_buildBar);
    buildRow->setContentsMargins(16, 12, 16, 12);
    buildRow->setSpacing(12);
    m_buildCaption = ViewParts::label(QString(), TextStyle::caption, Tone::secondary);
    m_buildCaption->setObjectName("buildCaption");
    // A song the build would refuse has the build's whole sentence here.
    m_buildCaption->setWordWrap(true);
    buildRow->addWidget(m_buildCaption, 1);
    m_building = new QWidget;
    m_building->setObjectName("building");
    auto* buildingRow = new QHBoxLayout(m_building);
    buildingRow->setContentsMargins(0, 0, 0, 0);
    buildingRow->setSpacing(6);
    buildingRow->addWidget(spinner("buildSpinner", "Building", QSize(24, 6)));
    buildingRow->addWidget(ViewParts::label("Building\u2026", TextStyle::callout, Tone::secondary));
    buildRow->addWidget(m_building);
    m_build = new QPushButton(selvy::ui::Symbols::icon("hammer.fill", QColor(20, 20, 20), 16), "BUILD");
    m_build->setObjectName("buildButton");
    m_build->setFont(selvy::ui::Theme::font(TextStyle::headline));
    m_build->setStyleSheet("QPushButton { background: rgb(245,166,35); color: rgb(20,20,20); border-radius: 6px; padding: 6px 14px; }"
                           "QPushButton:disabled { background: rgba(245,166,35,90); color: rgba(20,20,20,120); }");
    connect(m_build, &QPushButton::clicked, m_editor.get(), &SongEditorModel::buildSong);
    buildRow->addWidget(m_build);
    m_pulse = new selvy::ui::Pulsing(m_build, QColor(255, 255, 255));
    column->addWidget(m_buildBar);
    return view;
}

void SongEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Keys reach the editor (Return presses its default button) until a control takes focus.
    if (!isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    m_editor->appeared();
    // The refresh in the constructor ran while the widget was hidden and so left out the preview
    // pre-render. This one can start it if the job has been read; otherwise a later changed signal
    // does.
    refresh();
}

// Brings every widget in line with the model. It can run any number of times, since it sets values
// rather than toggling them, and the costly parts guard themselves: the layout and the pre-render
// happen once, and the tabs are touched only when their set differs.
void SongEditor::refresh()
{
    const ConvertJob* job = m_editor->job();
    // The job has left the list. The widgets keep their last state until the window drops this
    // editor.
    if (!job) return;
    if (m_editor->loading()) {
        m_loadingText->setText(QString::fromStdString(SongEditorModel::loadingText(*job)));
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    // Built on the first refresh after loading, so the tabs are made over a job that has been
    // read.
    if (!m_layout) {
        m_layout = makeLayout();
        m_stack->addWidget(m_layout);
    }
    m_stack->setCurrentWidget(m_layout);

    const SongEditorHeader header = m_editor->header();
    m_title->setText(QString::fromStdString(header.title));
    m_apply->setVisible(header.showApply);
    m_apply->setEnabled(!header.applying);
    // While a write-back runs, the apply button stays visible but disabled with the spinner beside
    // it; without unapplied edits both are hidden.
    m_applySpinner->setVisible(header.showApply && header.applying);
    m_close->setText(QString::fromStdString(header.closeLabel));
    m_close->setDefault(header.closeIsDefault);
    m_close->setAccessibleName(QString::fromStdString(header.closeLabel));
    m_close->setToolTip(header.closeIsDefault ? QString() : "Close the editor without building. Your edits are kept.");

    m_banner->setMismatches(m_editor->timingMismatches());
    m_banner->setVisible(!m_editor->timingMismatches().empty());

    const bool buildBar = m_editor->showsBuildBar();
    m_buildDivider->setVisible(buildBar);
    m_buildBar->setVisible(buildBar);
    const BuildBarState state = m_editor->buildBar();
    m_buildCaption->setText(QString::fromStdString(state.caption));
    ViewParts::setTone(m_buildCaption, state.warning ? Tone::orange : Tone::secondary);
    // The progress row and the BUILD button share one place: with the bar shown, exactly one of
    // them is visible. Combining each flag with buildBar also stops the pulse when the bar is
    // hidden.
    m_building->setVisible(buildBar && state.working);
    m_build->setVisible(buildBar && !state.working);
    m_build->setText(QString::fromStdString(state.buttonLabel));
    m_build->setAccessibleName(QString::fromStdString(state.buttonLabel));
    m_build->setEnabled(state.enabled);
    m_build->setToolTip(QString::fromStdString(state.help));
    m_pulse->setActive(buildBar && state.pulsing);

    refreshTabs();
    refreshAlert();
    // Runs once per editor, and only after loading, because the loading branch above returns
    // early. The flag is set before the call so that a refresh caused by it cannot start a second
    // one.
    if (!m_preRendered && isVisible()) {
        m_preRendered = true;
        m_editor->preRenderPreview();
    }
}

// Works out which pages the job should have now, compares their keys with those shown, and adds or
// removes just the difference, so pages that stay keep their widgets and state. For example, when
// tag 4 goes from hint to real tab, keys 0, 2, 3, -5, 5 become 0, 2, 3, 4, 5: page -5 is deleted
// and page 4 is inserted at index 3.
void SongEditor::refreshTabs()
{
    const ConvertJob* job = m_editor->job();
    if (!job) return;
    // Each listed tab shows, or, left out, its hint when it has one (keyed -1 - its tag).
    std::vector<const SongEditorTab*> present;
    std::vector<int> tags;
    std::vector<int> keys;
    for (const SongEditorTab& tab : m_tabList) {
        // A tab without a present function is shown for each job.
        if (!tab.present || tab.present(*job, m_editor->services())) {
            present.push_back(&tab);
            tags.push_back(tab.tag);
            keys.push_back(tab.tag);
        } else if (!tab.absentHint.isEmpty()) {
            present.push_back(&tab);
            // The extra 1 keeps hint keys apart from tags: tag 0 becomes -1, where a plain minus
            // sign would leave it at 0 and confuse the hint with the tab.
            keys.push_back(-1 - tab.tag);
        }
    }
    // The usual case, since refresh runs on each change of the job. Going on would reselect the
    // tab for nothing.
    if (keys == m_tabKeys) return;

    // The tab view's own selection changes while tabs come and go; only the final one counts.
    const QSignalBlocker quiet(m_tabs);
    // Removal comes before insertion: what remains is then in tag order, and each new page can go
    // in at its final index.
    for (auto it = m_tabPages.begin(); it != m_tabPages.end();) {
        if (std::find(keys.begin(), keys.end(), it->first) == keys.end()) {
            m_tabs->removeTab(m_tabs->indexOf(it->second));
            // removeTab only takes the page out of the tab view and does not delete it.
            delete it->second;
            it = m_tabPages.erase(it);
        } else {
            ++it;
        }
    }
    // The callbacks hold a plain pointer to the model. That holds because the pages are deleted
    // before the model, here or in the destructor.
    SongEditorTabContext context{m_editor->services(), m_editor->jobID(), [editor = m_editor.get()] { editor->dismiss(); }};
    context.mixCache = m_editor->hooks().mixCache;
    context.peaks = m_editor->hooks().peaks;
    // Decided when a page is made: a page that already exists keeps the context it was built with.
    if (m_editor->offersRenameDefaults()) context.openRenameDefaults = [editor = m_editor.get()] { editor->setDefaultsOpen(true); };
    if (m_editor->hooks().timeLyrics)
        context.timeLyrics = [time = m_editor->hooks().timeLyrics, id = m_editor->jobID()](int lane) { time(id, lane); };
    for (size_t i = 0; i < present.size(); ++i) {
        const SongEditorTab& tab = *present[i];
        const int key = keys[i];
        if (m_tabPages.count(key)) continue;
        if (key < 0) {
            m_tabPages[key] = makeAbsentHint(tab);
            m_tabs->insertTab(static_cast<int>(i), m_tabPages[key],
                              selvy::ui::Symbols::icon(tab.symbol.toStdString(), palette().color(QPalette::WindowText), 14),
                              QString(tab.title).replace("&", "&&"));
            m_tabs->setTabToolTip(static_cast<int>(i), tab.absentHint);
            continue;
        }
        QWidget* page = tab.make ? tab.make(context, nullptr) : nullptr;
        // A tab that yields no widget still gets an empty page. Skipping it would shift the tabs
        // after it against m_tabKeys, which is read by tab index.
        if (!page) page = new QWidget;
        page->setAccessibleName(tab.title);
        // The Song tab is a long column: it scrolls, with its scroll bar shown, unless it
        // scrolls by itself already.
        if (tab.tag == SongEditorTag::song && !qobject_cast<QAbstractScrollArea*>(page)) {
            auto* scroll = new QScrollArea;
            scroll->setObjectName("songTabScroll");
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            scroll->setWidget(page);
            // The scroll area now owns the page and is the widget the tab view holds, so it is
            // what m_tabPages must record. With the inner page there, indexOf would not find the
            // tab on removal.
            page = scroll;
            page->setAccessibleName(tab.title);
        }
        m_tabPages[key] = page;
        m_tabs->insertTab(static_cast<int>(i), page, selvy::ui::Symbols::icon(tab.symbol.toStdString(), palette().color(QPalette::WindowText), 14),
                          // A tab bar reads "&" as a shortcut mark; a title's "&" is shown as typed.
                          QString(tab.title).replace("&", "&&"));
    }
    m_shownTags = tags;
    m_tabKeys = keys;
    const int chosen = m_editor->editorTab();
    // The chosen tag may be shown as the tab itself or as its hint: a chosen 4 matches key 4 or
    // key -5.
    const auto selected = std::find_if(m_tabKeys.begin(), m_tabKeys.end(), [chosen](int key) { return key == chosen || key == -1 - chosen; });
    if (selected != m_tabKeys.end()) {
        m_tabs->setCurrentIndex(static_cast<int>(selected - m_tabKeys.begin()));
    } else if (!m_tabKeys.empty()) {
        // The selected tab left and left no hint: the first tab shows instead.
        m_tabs->setCurrentIndex(0);
        // The tab view's signals are blocked here, so the model has to be told directly. m_tabKeys
        // is already up to date, so a refresh set off by this call stops at the comparison above.
        m_editor->setEditorTab(m_tabKeys.front() >= 0 ? m_tabKeys.front() : -1 - m_tabKeys.front());
    }
}

QWidget* SongEditor::makeAbsentHint(const SongEditorTab& tab)
{
    auto* page = new QWidget;
    page->setObjectName("absentTabHint");
    page->setAccessibleName(tab.title + ": off");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->addStretch(1);
    QLabel* text = ViewParts::label(tab.absentHint, selvy::ui::Theme::TextStyle::body, ViewParts::Tone::secondary);
    text->setObjectName("absentTabHintText");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // The hint is read as the page's description, and can be focused and read on its own.
    text->setFocusPolicy(Qt::TabFocus);
    text->setAccessibleName(tab.absentHint);
    page->setAccessibleDescription(tab.absentHint);
    // In the middle two thirds of the page, as many lines as the words take.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(text, 4);
    row->addStretch(1);
    column->addLayout(row);
    // Two parts of stretch below against one above place the words about a third of the way down
    // the free height.
    column->addStretch(2);
    return page;
}

// Null when the tab itself is shown, when it has no hint, or before the tabs have been built.
QWidget* SongEditor::absentTabHint(int tag) const
{
    const auto found = m_tabPages.find(-1 - tag);
    return found == m_tabPages.end() ? nullptr : found->second;
}

// Keeps at most one alert in step with the model's warning: opens it when a warning appears,
// updates its text while it is up and closes it when the warning is gone.
void SongEditor::refreshAlert()
{
    const std::optional<std::string> warning = m_editor->applyWarning();
    if (!warning) {
        if (m_alert) {
            // A warning that comes while this alert is still closing gets an alert of its own.
            QMessageBox* closing = m_alert;
            m_alert = nullptr;
            // The warning is already cleared, so this close must not acknowledge it again; that
            // could wipe out a newer warning which no one has read.
            closing->disconnect(this);
            closing->close();
        }
        return;
    }
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, "Some changes weren't written", "Some changes weren't written", QMessageBox::NoButton,
                                  this);
        m_alert->setObjectName("applyWarning");
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->setWindowModality(Qt::WindowModal);
        QPushButton* ok = m_alert->addButton("OK", QMessageBox::RejectRole);
        ok->setAccessibleName("OK");
        m_alert->setDefaultButton(ok);
        m_alert->setEscapeButton(ok);
        // OK and every other way of closing the alert clear the warning.
        connect(m_alert, &QMessageBox::finished, this, [this] { m_editor->acknowledgeApplyWarning(); });
        // open returns at once, unlike exec, so refresh does not wait inside a nested event loop
        // for the answer.
        m_alert->open();
    }
    m_alert->setInformativeText(QString::fromStdString(*warning));
}

namespace {

// QTextEdit and QPlainTextEdit are separate classes, so both are tested. A spin box is tested
// itself because it takes the focus on behalf of its inner line edit.
bool takesText(const QObject* widget)
{
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

// The cast is unchecked: call this only for a key press or key release.
bool isReturnKey(const QEvent* event)
{
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// Installed on the application, so it sees events for all its objects; the type test comes first
// to let the others through quickly.
bool SongEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A press is noted where it starts: once a field has committed and let go of its focus, the
    // editor could no longer tell that the press was typed into it.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isReturnKey(event)) {
        // Only the event's address is kept, to be compared in keyPressEvent and never followed. It
        // is forgotten on release, since a later event may be created at the same address.
        if (event->type() == QEvent::KeyRelease) m_textReturn = nullptr;
        else if (event != m_textReturn && takesText(watched) && isAncestorOf(static_cast<QWidget*>(watched))) m_textReturn = event;
    }
    // The press is only noted, not consumed, so the field still receives it.
    return QWidget::eventFilter(watched, event);
}

// Qt offers a key press its target ignored to the parent widgets in turn, as the same event
// object. A line edit passes Return on this way after handling it, so a Return arriving here may
// well have been typed in a field.
void SongEditor::keyPressEvent(QKeyEvent* event)
{
    // Return presses the default button (BUILD for a song waiting to be built, "Done" for a
    // reopened one) when no text field has it: Return in a field ends its typing, and must
    // never build a song with a half-typed title, nor close the editor.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool typedInField = event == m_textReturn;
    m_textReturn = nullptr;
    QWidget* focus = window()->focusWidget();
    // Both tests are needed. If a title field commits on Return and gives up its focus, the focus
    // test finds no field, but the noted event still marks the press as typed.
    const bool inText = typedInField || (focus && isAncestorOf(focus) && takesText(focus));
    if (isReturn && event->modifiers() == Qt::NoModifier && !inText) {
        pressDefault();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Does nothing while the alert is up or the loading page shows.
void SongEditor::pressDefault()
{
    if (m_alert || !m_layout || m_stack->currentWidget() != m_layout) return;
    if (m_editor->showsBuildBar()) {
        if (m_build->isVisible() && m_build->isEnabled()) m_build->click();
        // With the build bar shown, Return means BUILD or nothing: a disabled or hidden button
        // must not make it fall through to closing the editor.
        return;
    }
    if (m_editor->header().closeIsDefault) m_close->click();
}

// --- SongEditorWindow ----------------------------------------------------------------------------

const QString SongEditorWindow::hintText = "Open \u201cSong Editor\u201d from a song to edit it here.";

SongEditorWindow::SongEditorWindow(SongEditorServices services, SongEditorHooks hooks, std::vector<SongEditorTab> tabs, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_hooks(std::move(hooks)), m_tabList(std::move(tabs)), m_stack(new QStackedLayout(this))
{
    setWindowTitle("Song Editor");
    resize(1120, 720);
    m_hint = ViewParts::label(hintText, TextStyle::body, Tone::secondary);
    m_hint->setObjectName("editorHint");
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setMinimumSize(520, 380);
    m_stack->addWidget(m_hint);
    connect(&m_services.jobs, &JobListService::jobsChanged, this, [this] { sync(); });
    connect(&m_services.jobs, &JobListService::editingJobIDChanged, this, [this] { sync(); });
    // The window is not visible yet, so this leaves the hint page; the first show builds the
    // editor.
    sync();
}

// Saves the draft while the services are still there. The editor remains a child of the window, so
// it is destroyed with it even if its deferred deletion has not run.
SongEditorWindow::~SongEditorWindow() { dropEditor(); }

void SongEditorWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // sync builds an editor only for a visible window, so a song chosen while the window was
    // closed is picked up here.
    sync();
}

void SongEditorWindow::closeEvent(QCloseEvent* event)
{
    // The editor goes with the window (its draft is saved); a build or write-back goes on.
    dropEditor();
    QWidget::closeEvent(event);
}

void SongEditorWindow::dropEditor()
{
    if (!m_editor) return;
    SongEditor* editor = m_editor;
    // Cleared first, so a nested call made while the draft is being saved returns at once instead
    // of dropping the same editor twice.
    m_editor = nullptr;
    // The draft is saved now; the widget goes once the event that closed it (BUILD, "Done")
    // has returned, since that event may still run inside the editor.
    editor->editorModel().disappeared();
    m_stack->removeWidget(editor);
    editor->hide();
    editor->deleteLater();
    m_stack->setCurrentWidget(m_hint);
}

// Run on each change of the job list or of the editing id, and on show. An id whose job is no
// longer listed counts as no song at all.
void SongEditorWindow::sync()
{
    const std::optional<selvy::Uuid>& id = m_services.jobs.editingJobID();
    const bool listed = id && m_services.jobs.job(*id);
    if (!listed || !isVisible()) {
        // A closed window keeps no editor: the next show starts a fresh one.
        if (!listed || m_editor) dropEditor();
        return;
    }
    // Edits made in the editor change the job list and lead back here. Keeping the editor for the
    // same job saves it from being rebuilt, with focus and selected tab lost, on each edit.
    if (m_editor && m_editor->jobID() == *id) return;
    // The previous song's draft is saved before the next song's model exists.
    dropEditor();
    // Dismissing closes the window, whose close event calls dropEditor, often from a button inside
    // this very editor; that is why the widget is deleted later rather than at once.
    m_editor = new SongEditor(m_services, *id, m_hooks, m_tabList, [this] { close(); });
    m_stack->addWidget(m_editor);
    // Making the editor current shows it, and its show event is what starts the model.
    m_stack->setCurrentWidget(m_editor);
}

}  // namespace kestrova
