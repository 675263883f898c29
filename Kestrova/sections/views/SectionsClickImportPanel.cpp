/*
 * Lets the user take a tempo map from a click recording and hear it against the band before
 * applying it. The panel's controls call setters on the run, and the run's changed signal brings
 * refresh(), which redraws the rows from the run, down to whether Apply is enabled. The bar-1
 * picker is the one row part that is created and destroyed along the way, as hits come and go. The
 * small adapter at the top lends the tab's player to the preview, and restoreTimeline() has to
 * follow a preview to give the player back to the timeline.
 */
#include "sections/views/SectionsClickImportPanel.h"

#include "common/views/ViewParts.h"
#include "preview/AudioPreviewer.h"
#include "preview/StemMixPlayer.h"
#include "preview/output/SinkOutput.h"

#include "SelvyUI/ChoiceButtons.h"
#include "SelvyUI/ClickStartPicker.h"
#include "SelvyUI/Theme.h"
#include "foundation/Counted.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

// ---- The player while the preview holds it ---------------------------------------------------

double SectionsClickPreviewPlayer::fileDuration() const { return m_player.fileDuration(); }
void SectionsClickPreviewPlayer::pause() { m_player.pause(); }
void SectionsClickPreviewPlayer::setLeadSeconds(double seconds) { m_player.setLeadSeconds(seconds); }
void SectionsClickPreviewPlayer::setAudioOffset(double seconds) { m_player.setAudioOffset(seconds); }
double SectionsClickPreviewPlayer::audioOffset() const { return m_player.audioOffset(); }
// An empty optional stands for no guide file, so the preview plays without the timeline's guide.
void SectionsClickPreviewPlayer::clearGuide() { m_player.voices().setGuide(std::optional<std::filesystem::path>{}); }
void SectionsClickPreviewPlayer::setClickFile(const std::optional<std::filesystem::path>& file, double offset) { m_player.voices().setClick(file, offset); }
// The render is passed on by moving the shared pointer, so this adapter keeps no hold of its own
// on the temporary file.
void SectionsClickPreviewPlayer::setClickRender(std::shared_ptr<const preview::TemporaryRenderFile> render, double offset)
{
    m_player.voices().setClick(std::move(render), offset);
}
void SectionsClickPreviewPlayer::playFromSongStart() { m_player.play(0.0); }
// Nothing here remembers the player's settings from before the preview. The lead-in is read again
// from the timeline, and the refresh of the preview audio is what brings back the rest.
void SectionsClickPreviewPlayer::restoreTimeline()
{
    m_player.setLeadSeconds(m_controller.timeline().leadInSeconds());
    m_controller.previews().refreshPreviewAudio();
}

// ---- The panel -------------------------------------------------------------------------------

namespace {

// The id is the number that the group's handlers receive and that showChosen() is given, so the 0
// and 1 at the call sites must match the tests in the constructor and in refresh(). The group does
// not own the button; the layout it is added to gives it a parent.
QRadioButton* choice(const QString& title, const char* name, QButtonGroup* group, int id)
{
    auto* button = new QRadioButton(title);
    button->setObjectName(name);
    button->setAccessibleName(title);
    group->addButton(button, id);
    return button;
}

// Rounds to the nearest whole number, halves away from zero: 119.5 and 119.6 both read 120, and
// 119.4 reads 119. Only the text is rounded, not the tempo held in the import.
QString wholeBPM(double bpm)
{
    return QString::number(static_cast<long long>(std::round(bpm)));
}

}  // namespace

// The run is kept by reference and must outlive the panel. Either callback may be empty: without
// bandLoaded the listen button stays enabled, and without chooseFile the Choose button does
// nothing. The rows are built first, connected next and filled by refresh() last, so no value set
// while building reaches the run as a user's choice.
SectionsClickImportPanel::SectionsClickImportPanel(ClickImportRun& run, std::function<bool()> bandLoaded,
                                                   std::function<std::optional<std::filesystem::path>(QWidget*)> chooseFile, QWidget* parent)
    : QDialog(parent), m_run(run), m_bandLoaded(std::move(bandLoaded)), m_chooseFile(std::move(chooseFile))
{
    setObjectName("sectionsClickImport");
    setWindowTitle("Import tempo / click");
    setAccessibleName("Import tempo / click");
    setMinimumWidth(640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addWidget(ViewParts::label("Import tempo / click", TextStyle::headline, Tone::primary));

    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(8);
    fileRow->addWidget(ViewParts::label("File", TextStyle::body, Tone::secondary));
    m_file = new ViewParts::ElidedLabel;
    m_file->setObjectName("clickImportFile");
    fileRow->addWidget(m_file, 1);
    auto* choose = new QPushButton("Choose…");
    choose->setObjectName("clickImportChoose");
    choose->setAccessibleName("Choose the click file");
    // Return applies; it never reopens the file chooser, wherever the focus starts.
    choose->setAutoDefault(false);
    fileRow->addWidget(choose);
    column->addLayout(fileRow);

    auto* clickIs = new QHBoxLayout;
    clickIs->setSpacing(8);
    clickIs->addWidget(ViewParts::label("Click is", TextStyle::body, Tone::primary));
    m_subdivision = new QButtonGroup(this);
    clickIs->addWidget(choice("1/4 notes", "clickImportQuarter", m_subdivision, 0));
    clickIs->addWidget(choice("1/8 notes", "clickImportEighth", m_subdivision, 1));
    clickIs->addStretch(1);
    column->addLayout(clickIs);

    m_status = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_status->setObjectName("clickImportStatus");
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    m_barOne = new QWidget;
    auto* barOne = new QVBoxLayout(m_barOne);
    barOne->setContentsMargins(0, 0, 0, 0);
    barOne->setSpacing(4);
    barOne->addWidget(ViewParts::label("Where bar 1 starts", TextStyle::subheadline, Tone::primary));
    auto* barHelp = ViewParts::label("Click the hit that's the song's first downbeat, or drag the yellow line to slide it exactly onto the "
                                     "beat. Anything before it, silence or a count, is left out, and the tempo and every stem line up from there.",
                                     TextStyle::caption, Tone::secondary);
    barHelp->setWordWrap(true);
    barOne->addWidget(barHelp);
    // An empty slot under the help text. refresh() puts the picker here once there are hits, so it
    // can come and go without disturbing the other rows.
    m_pickerHolder = new QVBoxLayout;
    barOne->addLayout(m_pickerHolder);
    column->addWidget(m_barOne);

    auto* tempo = new QHBoxLayout;
    tempo->setSpacing(8);
    tempo->addWidget(ViewParts::label("Tempo", TextStyle::body, Tone::primary));
    m_mode = new QButtonGroup(this);
    auto* modes = new QVBoxLayout;
    modes->addWidget(choice("Map to click (follow the tempo)", "clickImportFollow", m_mode, 0));
    modes->addWidget(choice("Normalize to one tempo", "clickImportNormalize", m_mode, 1));
    tempo->addLayout(modes);
    tempo->addStretch(1);
    column->addLayout(tempo);

    m_steady = new QWidget;
    auto* steady = new QVBoxLayout(m_steady);
    steady->setContentsMargins(18, 0, 0, 0);
    steady->setSpacing(4);
    auto* bpmRow = new QHBoxLayout;
    bpmRow->setSpacing(6);
    bpmRow->addWidget(ViewParts::label("BPM", TextStyle::body, Tone::secondary));
    m_bpm = new QDoubleSpinBox;
    m_bpm->setObjectName("clickImportBPM");
    m_bpm->setAccessibleName("BPM");
    m_bpm->setDecimals(2);
    // With two decimals the box rounds what it is given, so it may hold a slightly different tempo
    // from the run's; refresh() allows for that.
    m_bpm->setRange(0, 999);
    m_bpm->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_bpm->setFixedWidth(70);
    bpmRow->addWidget(m_bpm);
    bpmRow->addStretch(1);
    steady->addLayout(bpmRow);
    steady->addWidget(ViewParts::label("Stems are warped to this steady tempo (Ableton warp markers from the click).", TextStyle::caption2,
                                       Tone::secondary));
    column->addWidget(m_steady);

    m_previewBlock = new QWidget;
    auto* previewColumn = new QVBoxLayout(m_previewBlock);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(4);
    auto* listenRow = new QHBoxLayout;
    listenRow->setSpacing(10);
    // Has no text yet because refresh() switches it between listening and stopping.
    m_listen = new QPushButton;
    m_listen->setObjectName("clickImportListen");
    m_listen->setAutoDefault(false);
    listenRow->addWidget(m_listen);
    m_source = new QButtonGroup(this);
    listenRow->addWidget(choice("Your click sounds", "clickImportOwnSounds", m_source, 0));
    listenRow->addWidget(choice("The click file", "clickImportOriginal", m_source, 1));
    m_preparing = ViewParts::label("Preparing…", TextStyle::caption, Tone::secondary);
    m_preparing->setObjectName("clickImportPreparing");
    listenRow->addWidget(m_preparing);
    listenRow->addStretch(1);
    previewColumn->addLayout(listenRow);
    m_explain = ViewParts::label("", TextStyle::caption, Tone::secondary);
    m_explain->setWordWrap(true);
    previewColumn->addWidget(m_explain);
    column->addWidget(m_previewBlock);

    m_refusal = ViewParts::label("", TextStyle::caption, Tone::red);
    m_refusal->setObjectName("clickImportRefusal");
    m_refusal->setWordWrap(true);
    column->addWidget(m_refusal);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("clickImportCancel");
    cancel->setAccessibleName("Cancel");
    // Push buttons in a dialog are auto-default, so one with the focus would take Return for
    // itself. Turning that off here and on the Choose and Listen buttons leaves Return to Apply.
    cancel->setAutoDefault(false);
    m_apply = new QPushButton("Apply");
    m_apply->setObjectName("clickImportApply");
    m_apply->setAccessibleName("Apply");
    m_apply->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_apply);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(choose, &QPushButton::clicked, this, [this] {
        if (!m_chooseFile) return;
        // No file chosen leaves the present recording and its hits as they are.
        if (const std::optional<std::filesystem::path> file = m_chooseFile(this)) m_run.chooseFile(*file);
    });
    // A click, a key or a screen reader's Toggle: each picks the choice.
    selvy::ui::onGroupChosen(m_subdivision, this,
                             [this](int id) { m_run.setSubdivision(id == 1 ? ClickSubdivision::eighth : ClickSubdivision::quarter); });
    selvy::ui::onGroupChosen(m_mode, this, [this](int id) { m_run.setMode(id == 1 ? ClickTempoMode::normalize : ClickTempoMode::followClick); });
    // A spin box reports each change while the user is still typing, so the run may see 1, 12 and
    // then 120. refresh() leaves the box alone while it has the focus, so a half-typed number is
    // not overwritten.
    connect(m_bpm, &QDoubleSpinBox::valueChanged, this, [this](double bpm) { m_run.setNormalizeBPM(bpm); });
    selvy::ui::onGroupChosen(m_source, this, [this](int id) { m_run.setHearOriginal(id == 1); });
    connect(m_listen, &QPushButton::clicked, this, [this] { m_run.toggleListen(); });
    connect(cancel, &QPushButton::clicked, this, &SectionsClickImportPanel::reject);
    connect(m_apply, &QPushButton::clicked, this, &SectionsClickImportPanel::applyImport);
    // The handlers above do not redraw anything themselves; they count on this signal to show the
    // result.
    connect(&m_run, &ClickImportRun::changed, this, &SectionsClickImportPanel::refresh);
    refresh();
}

SectionsClickImportPanel::~SectionsClickImportPanel() = default;

QWidget* SectionsClickImportPanel::picker() const
{
    return m_picker;
}

// Reads the label itself, so it also returns the reason that refresh() shows when bar 1 is too
// late, not only the answer to a pressed Apply.
QString SectionsClickImportPanel::refusal() const
{
    return m_refusal->text();
}

// Compares the picker's start and nudge with the run's. A drag in the picker passes its numbers to
// setBarOne(), so as long as the run stores them unchanged the two agree and the picker survives
// its own edit. The exact comparison of the nudge depends on that too: a run that rounded it would
// cause a new picker on each refresh.
bool SectionsClickImportPanel::pickerOutOfStep() const
{
    // Bar 1 set from elsewhere (restored from the song, or by a caller) is shown by a new picker.
    const auto* picker = qobject_cast<const selvy::ui::ClickStartPicker*>(m_picker);
    // A missing picker counts as in step here, because refresh() tests for that case separately.
    if (!picker) return false;
    const ClickImport& import = m_run.import();
    return picker->model().startIndex != static_cast<int>(import.startIndex) || picker->model().nudge != import.nudge;
}

// Remembers nothing of what was shown before, apart from the picker and m_refusalIsBarOne, so it
// can run after any change and in any state of the run.
void SectionsClickImportPanel::refresh()
{
    const ClickImport& import = m_run.import();
    m_file->setText(import.source ? QString::fromStdString(import.source->filename().string()) : QString("none chosen"));
    selvy::ui::showChosen(m_subdivision, import.subdivision == ClickSubdivision::eighth ? 1 : 0);
    // The first match wins: a running analysis hides an earlier problem, and a problem hides the
    // hit count. The green line needs both a count and an average tempo.
    if (m_run.analyzing()) {
        m_status->setText("Loading tempo map…");
        ViewParts::setTone(m_status, Tone::secondary);
    } else if (m_run.problem()) {
        m_status->setText(QString::fromStdString(*m_run.problem()));
        ViewParts::setTone(m_status, Tone::red);
    } else if (import.hitCount && import.averageBPM) {
        m_status->setText(QString("✓ %1 · ~%2 BPM").arg(QString::fromStdString(selvy::Text::counted(static_cast<int64_t>(*import.hitCount), "hit"))).arg(wholeBPM(*import.averageBPM)));
        ViewParts::setTone(m_status, Tone::green);
    } else {
        m_status->setText("Choose a click file to build its tempo map.");
        ViewParts::setTone(m_status, Tone::secondary);
    }

    const bool hits = m_run.hasHits();
    m_barOne->setVisible(hits);
    m_previewBlock->setVisible(hits);
    if (!hits && m_picker) {
        // The pointer is cleared along with the picker, because picker() hands it out and the next
        // refresh tests it to decide whether to build a new one.
        delete m_picker;
        m_picker = nullptr;
    } else if (hits && (!m_picker || pickerOutOfStep())) {
        // A new file or subdivision clears the hits first, so a picker still standing shows the
        // recording and hits of now.
        delete m_picker;
        // Hits are taken to imply a source file, so the source is read without a test. The start
        // and nudge passed in are the ones pickerOutOfStep() later compares.
        auto* picker = new selvy::ui::ClickStartPicker(*import.source, import.onsets, static_cast<int>(import.startIndex), import.nudge,
                                                          m_run.previewPool());
        picker->setObjectName("clickImportPicker");
        // The picker's index is signed and the run's is not. Without the max() an index of -1
        // would turn into a huge position; with it, -1 becomes 0.
        connect(picker, &selvy::ui::ClickStartPicker::startChanged, this,
                [this](int index, double nudge) { m_run.setBarOne(static_cast<std::size_t>(std::max(index, 0)), nudge); });
        // A child of the picker, so the two are destroyed together and a replaced picker leaves no
        // previewer behind. Its background tasks go through the run, which the lambda holds by
        // plain pointer.
        auto* previewer = new preview::AudioPreviewer(
            std::make_unique<preview::SinkOutput>(), [run = &m_run](std::function<void()> task) { run->run(std::move(task)); }, picker);
        connect(picker, &selvy::ui::ClickStartPicker::listenRequested, previewer,
                [previewer](const QString& file, double from, double seconds) { previewer->play(file.toStdString(), from, seconds); });
        m_pickerHolder->addWidget(picker);
        m_picker = picker;
    }

    selvy::ui::showChosen(m_mode, import.mode == ClickTempoMode::normalize ? 1 : 0);
    m_steady->setVisible(import.mode == ClickTempoMode::normalize);
    // A box in use is left alone. The signals are blocked because of the rounding: for a tempo of
    // 120.456 the box holds 120.46, and an unblocked change would send 120.46 back and overwrite
    // the run's finer value.
    if (!m_bpm->hasFocus() && m_bpm->value() != import.normalizeBPM) {
        const QSignalBlocker quiet(m_bpm);
        m_bpm->setValue(import.normalizeBPM);
    }

    const bool active = m_run.preview().active();
    m_listen->setText(active ? "Stop" : "Listen with the band");
    m_listen->setAccessibleName(active ? "Stop" : "Listen with the band");
    m_listen->setEnabled(!m_bandLoaded || m_bandLoaded());
    selvy::ui::showChosen(m_source, m_run.hearOriginal() ? 1 : 0);
    m_preparing->setVisible(m_run.preview().state() == ClickPreviewRun::State::preparing);
    // Hearing the file itself comes first, as the tempo mode makes no difference to what this
    // choice explains. Only the user's own click sounds need a text for each mode.
    if (m_run.hearOriginal())
        m_explain->setText("The imported file against the band, from bar 1: checks the file lines up with the tracks.");
    else if (import.mode == ClickTempoMode::followClick)
        m_explain->setText("Your Settings click sounds following the tempo it read, from bar 1: what the song will play.");
    else
        m_explain->setText("Your click sounds at one steady tempo against the band as recorded. The build warps the band to it, so a "
                           "little drift here is expected.");
    // Apply is off until a tempo can be read from bar 1 on. A recording with too few hits says so
    // in the status line; bar 1 on one of the last hits says it here, so the button is never
    // off without a reason in sight.
    const bool applicable = m_run.canApply();
    m_apply->setEnabled(applicable);
    // Leaves the status line to speak for a missing file, a running analysis and a problem. What
    // remains is a recording with hits whose bar 1 leaves too few of them after it.
    const bool barOneTooLate = !applicable && import.hitCount && !m_run.analyzing() && !m_run.problem();
    if (barOneTooLate) {
        m_refusal->setText(QString::fromStdString(clickApplyRefusalText(ClickApplyRefusal::tooFewHits, import)));
    } else if (m_refusalIsBarOne) {
        // Clears only a reason that refresh() wrote itself. The answer to a pressed Apply stays in
        // place until a later Apply succeeds or another reason replaces it.
        m_refusal->clear();
    }
    m_refusalIsBarOne = barOneTooLate;
}

// A value from apply() is a refusal: its text is shown and the panel stays open for another try.
// No value means success, and the panel then closes through accept(), so the close() call in
// reject() is not made on this path.
void SectionsClickImportPanel::applyImport()
{
    if (const std::optional<std::string> refused = m_run.apply()) {
        m_refusal->setText(QString::fromStdString(*refused));
        // Marks the text as the answer to a press, so the next refresh() does not clear it.
        m_refusalIsBarOne = false;
        return;
    }
    m_refusal->clear();
    accept();
}

// QDialog sends Escape and the window's close button here as well as Cancel, so the run is closed
// whichever way the user leaves without applying. Calling QDialog::reject() directly would skip
// that.
void SectionsClickImportPanel::reject()
{
    m_run.close();
    QDialog::reject();
}

// The base class handles the event first and its answer is returned unchanged; the height is
// measured only afterwards. A layout request covers rows that appear or vanish, and a resize
// covers wrapped text that needs more lines in a narrower panel.
bool SectionsClickImportPanel::event(QEvent* event)
{
    const bool handled = QDialog::event(event);
    if ((event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize) && layout()) {
        // Setting the least height grows the panel at once when it is shorter.
        const int least = std::max(layout()->totalMinimumSize().height(), layout()->totalMinimumHeightForWidth(width()));
        // With rows that need 420 pixels by their plain minimum but 455 at this width, the larger
        // value, 455, is set. It is set only when it differs, because a new minimum can resize the
        // panel and bring this event back; the test ends that loop once the height settles.
        if (minimumHeight() != least) setMinimumHeight(least);
    }
    return handled;
}

}  // namespace kestrova
