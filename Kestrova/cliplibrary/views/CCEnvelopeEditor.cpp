/*
 * Runs the dialog that edits a clip's controller lanes. User actions on the lanes, length, grid
 * and graph pass through one Source, which forwards them to the envelope model or to a Sections
 * working copy; refresh then reads the state back into the widgets. The widgets are thus a view of
 * the source, and a value the source adjusted shows up straight after the edit. Since refresh
 * writes into the same widgets whose signals start edits, it blocks those signals where a write
 * would come back as an edit. The source has to exist before build, which reads the bar from it
 * and ends with a refresh.
 */
#include "cliplibrary/views/CCEnvelopeEditor.h"

#include "SelvyUI/ChoiceButtons.h"
#include "SelvyUI/Symbols.h"
#include "cliplibrary/views/CCGraphEditor.h"
#include "common/views/ViewParts.h"
#include "SelvyUI/Theme.h"
#include "cliplibrary/SectionsCCEdit.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

// Keeps the theme's font for the style but swaps in the system's fixed-pitch family, so digits
// hold their width while a value changes.
QFont envelopeDigits(TextStyle style)
{
    QFont font = selvy::ui::Theme::font(style);
    font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    return font;
}

/// The length stepper: it reads "8 beats · 2 bars" and steps by the grid; a typed number of
/// beats is taken when Return is pressed or the field is left.
class LengthSpinBox : public QDoubleSpinBox {
public:
    // The bar is taken once, at construction; refresh later updates the range, step and value of
    // the box but not this.
    explicit LengthSpinBox(double bar) : m_bar(bar) {}

protected:
    // The text made here is parsed again by valueFromText, so the label has to begin with the beat
    // count followed by a space.
    QString textFromValue(double value) const override
    {
        return QString::fromStdString(CCEnvelopeModel::lengthLabel(value, m_bar));
    }
    // Text without a leading number falls back to the current value, which leaves the length as it
    // was.
    double valueFromText(const QString& text) const override { return leadingNumber(text).value_or(value()); }
    // Never answers Invalid, because the spin box would then refuse the keystroke, and half-typed
    // numbers and the unit words must stay typeable. The range is not checked here; the spin box
    // bounds the number when it takes it.
    QValidator::State validate(QString& text, int&) const override
    {
        if (text.trimmed().isEmpty()) return QValidator::Intermediate;
        return leadingNumber(text) ? QValidator::Acceptable : QValidator::Intermediate;
    }

private:
    static std::optional<double> leadingNumber(const QString& text)
    {
        bool ok = false;
        const double number = text.trimmed().section(' ', 0, 0).toDouble(&ok);
        if (!ok || !std::isfinite(number)) return std::nullopt;
        return number;
    }
    double m_bar;
};

}  // namespace

/// What the sheet draws and edits: a saved clip's copy of its message, or a Sections clip's
/// working copy in its tab. The controls are the same; the grid and the bar differ.
struct CCEnvelopeEditor::Source {
    // The editor deletes its source through a pointer to this base, so the destructor must be
    // virtual.
    virtual ~Source() = default;
    // Refers to the live list, so adding or removing a lane can invalidate a reference or lane
    // pointer a caller still holds.
    virtual const std::vector<CCLane>& lanes() const = 0;
    virtual int sel() const = 0;
    virtual double lenBeats() const = 0;
    virtual CCEnvelopeModel::GridUnit gridUnit() const = 0;
    virtual double gridStep() const = 0;
    /// Beats in a bar, for the length text and the graph's bar lines.
    virtual double bar() const = 0;
    /// The graph's beat lines.
    virtual double meterBeat() const = 0;
    virtual std::vector<std::vector<CCPoint>> ghosts() const = 0;
    virtual bool canAddLane() const = 0;
    virtual std::optional<int64_t> sharedController() const = 0;
    virtual void selectLane(int index) = 0;
    virtual void addLane() = 0;
    virtual void deleteLane(int index) = 0;
    virtual void setController(int index, int64_t controller) = 0;
    virtual void setPoints(int index, std::vector<CCPoint> points) = 0;
    virtual void setLenBeats(double beats) = 0;
    virtual void setGridUnit(CCEnvelopeModel::GridUnit unit) = 0;
    /// Save: true when the sheet closes.
    virtual bool save(CCEnvelopeEditor& sheet) = 0;
    virtual void cancel() = 0;

    // An index of -1 or one past the end counts as no selection; selectedLane is then null and
    // refresh hides the controller box, the trash and the graph.
    bool hasSelection() const { return sel() >= 0 && sel() < static_cast<int>(lanes().size()); }
    const CCLane* selectedLane() const { return hasSelection() ? &lanes()[static_cast<std::size_t>(sel())] : nullptr; }
};

// Works on the model the sheet itself owns. The result leaves as a message through the sheet's
// signal, so whoever opened the sheet decides where it goes.
struct CCEnvelopeEditor::ModelSource final : Source {
    explicit ModelSource(CCEnvelopeModel& model) : m(model) {}
    const std::vector<CCLane>& lanes() const override { return m.lanes(); }
    int sel() const override { return m.sel(); }
    double lenBeats() const override { return m.lenBeats(); }
    CCEnvelopeModel::GridUnit gridUnit() const override { return m.gridUnit(); }
    double gridStep() const override { return m.gridStep(); }
    double bar() const override { return m.bar(); }
    double meterBeat() const override { return m.bar() * 0.25; }
    std::vector<std::vector<CCPoint>> ghosts() const override { return m.ghosts(); }
    bool canAddLane() const override { return m.canAddLane(); }
    std::optional<int64_t> sharedController() const override { return m.sharedController(); }
    void selectLane(int index) override { m.selectLane(index); }
    void addLane() override { m.addLane(); }
    void deleteLane(int index) override { m.deleteLane(index); }
    void setController(int index, int64_t controller) override { m.setController(index, controller); }
    void setPoints(int index, std::vector<CCPoint> points) override { m.setPoints(index, std::move(points)); }
    void setLenBeats(double beats) override { m.setLenBeats(beats); }
    void setGridUnit(CCEnvelopeModel::GridUnit unit) override { m.setGridUnit(unit); }
    // Without a message nothing is emitted and the sheet stays open. Otherwise the signal goes out
    // before the caller accepts the dialog, so directly connected slots run while it is still
    // open.
    bool save(CCEnvelopeEditor& sheet) override
    {
        const std::optional<MidiMsg> message = m.save();
        if (!message) return false;
        emit sheet.saved(*message);
        return true;
    }
    // Nothing to undo: the edits live in the sheet's own model and go away with it.
    void cancel() override {}
    CCEnvelopeModel& m;
};

// Works on an edit that belongs to someone else and is held by reference, so it must outlive the
// sheet. Writing the clip is left to the callback, as this source has no access to the job.
struct CCEnvelopeEditor::SectionsSource final : Source {
    SectionsSource(sections::SectionsCCEdit& edit, std::function<void()> write) : e(edit), writeClip(std::move(write)) {}
    const std::vector<CCLane>& lanes() const override { return e.lanes(); }
    int sel() const override { return e.sel(); }
    double lenBeats() const override { return e.lenBeats(); }
    CCEnvelopeModel::GridUnit gridUnit() const override { return e.gridUnit(); }
    double gridStep() const override { return e.gridStep(); }
    // Turns the meter into quarter-note beats: 6/8 gives 6 * 4 / 8 = 3, and 7/8 gives 3.5. The
    // floor of 1 under the denominator avoids a division by zero.
    double bar() const override { return e.meter().first * 4.0 / std::max(e.meter().second, 1); }
    // One beat of the meter in quarter notes: 0.5 in 6/8, which makes six lines to the bar of 3.
    double meterBeat() const override { return 4.0 / std::max(e.meter().second, 1); }
    std::vector<std::vector<CCPoint>> ghosts() const override { return e.ghosts(); }
    bool canAddLane() const override
    {
        // A new lane takes a controller of 1…127 that no lane uses.
        for (int64_t controller = 1; controller <= CCEnvelopeModel::maxController; ++controller)
            if (std::ranges::none_of(e.lanes(), [controller](const CCLane& lane) { return lane.controller == controller; })) return true;
        // All of 1 to 127 are in use. A lane on controller 0 makes no difference, since the search
        // starts at 1.
        return false;
    }
    std::optional<int64_t> sharedController() const override { return e.sharedController(); }
    void selectLane(int index) override { e.selectLane(index); }
    void addLane() override { e.addLane(); }
    void deleteLane(int index) override { e.removeLane(index); }
    void setController(int index, int64_t controller) override { e.setController(index, controller); }
    void setPoints(int index, std::vector<CCPoint> points) override { e.setPoints(index, std::move(points)); }
    void setLenBeats(double beats) override { e.setLenBeats(beats); }
    void setGridUnit(CCEnvelopeModel::GridUnit unit) override { e.setGridUnit(unit); }
    // The callback returns nothing, so success is read from the edit: if it no longer has a clip,
    // the write went through and the sheet may close. The callback must be set, as calling an
    // empty std::function throws.
    bool save(CCEnvelopeEditor&) override
    {
        writeClip();
        return !e.editing();
    }
    void cancel() override { e.cancel(); }
    sections::SectionsCCEdit& e;
    std::function<void()> writeClip;
};

// m_model is declared before m_source in the class, so it is built first and destroyed last, and
// the reference the source keeps stays valid throughout.
CCEnvelopeEditor::CCEnvelopeEditor(const std::optional<MidiMsg>& midi, double bar, QWidget* parent)
    : QDialog(parent), m_model(bar), m_source(std::make_unique<ModelSource>(m_model))
{
    // Loaded before build, whose closing refresh already shows the lanes.
    m_model.loadLanes(midi);
    build("Click the line to add a point \u00b7 drag to move \u00b7 Alt-drag a segment to curve it \u00b7 right-click a point to delete");
}

// m_model is left default-constructed here, as the controls work through the SectionsSource. The
// edit should be open on its clip beforehand, because build takes the bar for the length text from
// its meter just once.
CCEnvelopeEditor::CCEnvelopeEditor(sections::SectionsCCEdit& edit, std::function<void()> save, QWidget* parent)
    : QDialog(parent), m_source(std::make_unique<SectionsSource>(edit, std::move(save)))
{
    build("Click the line to add a point \u00b7 drag to move (snaps to the grid & to whole values) \u00b7 Ctrl fine \u00b7 "
          "Alt-drag a segment to curve it \u00b7 right-click a point to delete");
    // Escape, Cancel or the window's close: the clip stays as it was.
    connect(this, &QDialog::rejected, this, [this] { m_source->cancel(); });
}

// Defined here because Source is incomplete in the header, and unique_ptr needs the full type to
// delete it.
CCEnvelopeEditor::~CCEnvelopeEditor() = default;

// Creates the widgets once and wires them up. Whatever depends on the lanes, the selection, the
// length or the grid is left to refresh, so a new state-dependent control needs its update there.
void CCEnvelopeEditor::build(const QString& helpText)
{
    setObjectName("ccEnvelopeEditor");
    setWindowTitle("MIDI CC");
    setFixedWidth(580);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    // Lanes: one button each, "+", then the selected lane's controller and its trash.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(ViewParts::label("MIDI CC", TextStyle::headline, Tone::primary));
    auto* laneStrip = new QWidget;
    laneStrip->setObjectName("laneButtons");
    m_laneRow = new QHBoxLayout(laneStrip);
    m_laneRow->setContentsMargins(0, 0, 0, 0);
    m_laneRow->setSpacing(6);
    // The stretch stays last: refresh inserts lane buttons in front of it, which keeps them packed
    // to the left.
    m_laneRow->addStretch(1);
    // Many lanes scroll sideways instead of widening the sheet.
    auto* laneScroll = new QScrollArea;
    laneScroll->setObjectName("laneScroll");
    // The strip has its layout by now, which QScrollArea needs before setWidget for the contents
    // to show.
    laneScroll->setWidget(laneStrip);
    laneScroll->setWidgetResizable(true);
    laneScroll->setFrameShape(QFrame::NoFrame);
    laneScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    laneScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    laneScroll->setFocusPolicy(Qt::NoFocus);
    laneScroll->setMinimumWidth(120);
    // Room for the scroll bar is kept even while it is hidden, so its arrival neither covers the
    // buttons nor changes the header's height.
    laneScroll->setFixedHeight(QPushButton("CC 127").sizeHint().height() + laneScroll->horizontalScrollBar()->sizeHint().height());
    header->addWidget(laneScroll, 1);
    m_add = new QToolButton;
    m_add->setObjectName("addLane");
    m_add->setIcon(selvy::ui::Symbols::icon("plus", selvy::ui::Theme::primary(palette()), 14));
    m_add->setText("+");
    m_add->setToolTip("Automate another CC controller in this clip");
    m_add->setAccessibleName("Automate another CC controller in this clip");
    m_add->setAutoRaise(false);
    m_add->setFocusPolicy(Qt::StrongFocus);
    connect(m_add, &QToolButton::clicked, this, &CCEnvelopeEditor::addLane);
    header->addWidget(m_add);
    m_controller = new QSpinBox;
    m_controller->setObjectName("laneController");
    m_controller->setAccessibleName("Controller of the selected lane");
    m_controller->setPrefix("CC ");
    // The range starts at 0, one below the controllers canAddLane looks at, so Bank Select can
    // still be chosen by hand.
    m_controller->setRange(0, static_cast<int>(CCEnvelopeModel::maxController));
    m_controller->setFont(envelopeDigits(TextStyle::body));
    // Keyboard tracking stays on here, unlike in the length box: typing 74 sets controller 7 first
    // and then 74.
    connect(m_controller, &QSpinBox::valueChanged, this, [this](int value) { setController(value); });
    header->addWidget(m_controller);
    m_deleteLane = ViewParts::symbolButton("trash", "Delete this lane", Tone::secondary, 14);
    m_deleteLane->setObjectName("deleteLane");
    m_deleteLane->setAccessibleName("Delete this lane");
    m_deleteLane->setFocusPolicy(Qt::StrongFocus);
    connect(m_deleteLane, &QToolButton::clicked, this, &CCEnvelopeEditor::deleteSelectedLane);
    header->addWidget(m_deleteLane);
    column->addLayout(header);

    // Length and grid.
    auto* lengthRow = new QHBoxLayout;
    lengthRow->setSpacing(8);
    m_length = new LengthSpinBox(m_source->bar());
    m_length->setObjectName("clipLength");
    m_length->setAccessibleName("Clip length");
    // A QDoubleSpinBox rounds to its decimals, and the default of two would turn a length of 0.125
    // into 0.13.
    m_length->setDecimals(4);
    // With tracking on, typing 16 would first set a length of 1, and the refresh that follows
    // would rewrite the text in the middle of the number.
    m_length->setKeyboardTracking(false);
    m_length->setFont(envelopeDigits(TextStyle::body));
    m_length->setMinimumWidth(190);
    connect(m_length, &QDoubleSpinBox::valueChanged, this, [this](double value) { setLength(value); });
    lengthRow->addWidget(m_length);
    lengthRow->addSpacing(8);
    lengthRow->addStretch(1);
    m_grid = new QButtonGroup(this);
    m_grid->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const CCEnvelopeModel::GridUnit unit : CCEnvelopeModel::gridUnits) {
        const QString text = QString::fromUtf8(CCEnvelopeModel::label(unit).data(), static_cast<qsizetype>(CCEnvelopeModel::label(unit).size()));
        auto* segment = new QPushButton(text);
        segment->setObjectName(QStringLiteral("grid-%1").arg(QString::fromUtf8(CCEnvelopeModel::rawValue(unit).data())));
        segment->setAccessibleName("Grid " + text);
        // Push buttons in a dialog are auto-default, so a focused one would take Return away from
        // Save.
        segment->setAutoDefault(false);
        selvy::ui::Theme::makeSegments({segment});
        // The enum value serves as the button's id: the handler below casts it back, and refresh
        // uses it to show the current unit.
        m_grid->addButton(segment, static_cast<int>(unit));
        segments->addWidget(segment);
    }
    // A click, a key or a screen reader's Toggle: each picks the grid.
    selvy::ui::onGroupChosen(m_grid, this, [this](int id) { setGridUnit(static_cast<CCEnvelopeModel::GridUnit>(id)); });
    lengthRow->addLayout(segments);
    column->addLayout(lengthRow);

    m_graph = new CCGraphEditor;
    m_graph->setFixedHeight(240);
    // Arrives once an edit in the graph is complete. The refresh hands the lane back to the graph,
    // so changes the source made to the points are shown too.
    connect(m_graph, &CCGraphEditor::pointsEdited, this, [this](const std::vector<CCPoint>& points) {
        m_source->setPoints(m_source->sel(), points);
        refresh();
    });
    column->addWidget(m_graph);
    auto* help = ViewParts::label(helpText, TextStyle::caption2, Tone::secondary);
    help->setWordWrap(true);
    // The sheet's least height counts a wrapped text as one line: the graph, which keeps its
    // height, would lie over the help's second line.
    ViewParts::holdWrappedHeight(help);
    column->addWidget(help);

    m_conflict = ViewParts::label({}, TextStyle::caption, Tone::orange);
    m_conflict->setObjectName("sharedController");
    m_conflict->setWordWrap(true);
    ViewParts::holdWrappedHeight(m_conflict);
    column->addWidget(m_conflict);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton("Cancel");
    cancel->setObjectName("cancel");
    cancel->setAutoDefault(false);
    // Goes through reject, as Escape does, so one handler of the rejected signal covers both ways
    // out.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton("Save");
    m_save->setObjectName("save");
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &CCEnvelopeEditor::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // The lane buttons, length range and conflict text have no content until this first pass.
    refresh();
}

void CCEnvelopeEditor::selectLane(int index)
{
    m_source->selectLane(index);
    refresh();
}

void CCEnvelopeEditor::addLane()
{
    // The button is disabled in this case too, but the method is public and can be called without
    // it.
    if (!m_source->canAddLane()) return;
    m_source->addLane();
    refresh();
}

void CCEnvelopeEditor::deleteSelectedLane()
{
    // The selection is passed on unchecked, even when there is none or one lane is left; hiding
    // the trash guards the user's way in, and the source has the last word here.
    m_source->deleteLane(m_source->sel());
    refresh();
}

void CCEnvelopeEditor::setController(int64_t controller)
{
    m_source->setController(m_source->sel(), controller);
    refresh();
}

void CCEnvelopeEditor::setLength(double beats)
{
    // The source may hold the length to its own limits; the refresh then puts the kept value into
    // the box.
    m_source->setLenBeats(beats);
    refresh();
}

void CCEnvelopeEditor::setGridUnit(CCEnvelopeModel::GridUnit unit)
{
    // A new grid changes the step and the range of the length box and may change the length
    // itself, so the whole sheet is refreshed.
    m_source->setGridUnit(unit);
    refresh();
}

// Tests for a shared controller again, as a direct call gets past the disabled button. Success
// ends in accept, which does not emit rejected, so a saved Sections edit is not cancelled
// afterwards. On failure the sheet stays open and shows the source's present state.
void CCEnvelopeEditor::save()
{
    if (m_source->sharedController()) return;
    if (m_source->save(*this))
        accept();
    else
        refresh();
}

// Brings the controls in line with the source and makes no edits itself, so it may run after any
// change, including one that failed.
void CCEnvelopeEditor::refresh()
{
    const std::vector<CCLane>& lanes = m_source->lanes();
    // Lane buttons are reused in place, so a clicked button is never deleted under its click.
    while (m_laneButtons.size() > lanes.size()) {
        QPushButton* extra = m_laneButtons.back();
        m_laneButtons.pop_back();
        // deleteLater waits for the event loop, so the button is hidden first to leave the row at
        // once.
        extra->hide();
        extra->deleteLater();
    }
    while (m_laneButtons.size() < lanes.size()) {
        // Button i stands for lane i for good, because buttons are added and removed at the end.
        // With three lanes, deleting lane 1 drops the last button, and button 1 then shows what
        // was lane 2. That is why the click handler can capture the index.
        const int index = static_cast<int>(m_laneButtons.size());
        auto* button = new QPushButton;
        button->setObjectName("laneButton");
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setFont(envelopeDigits(TextStyle::caption));
        selvy::ui::onChosen(button, this, [this, index] { selectLane(index); });
        m_laneRow->insertWidget(index, button);
        m_laneButtons.push_back(button);
    }
    // Deep enough that the white lane name on it reads at 4.5:1.
    const QColor purple = selvy::ui::Theme::readable(envelopePurple(), QColor(Qt::white));
    for (size_t i = 0; i < lanes.size(); ++i) {
        QPushButton* button = m_laneButtons[i];
        const QString text = QStringLiteral("CC %1").arg(lanes[i].controller);
        const bool selected = static_cast<int>(i) == m_source->sel();
        button->setText(text);
        // The fill colour shows the selection to the eye alone; the name carries it to a screen
        // reader.
        button->setAccessibleName(text + (selected ? " (selected lane)" : ""));
        {
            // Showing the selected lane is no pick of it.
            const QSignalBlocker quiet(button);
            // Set from the source rather than from the click, so at most one button is left
            // checked.
            button->setChecked(selected);
        }
        // Bordered buttons of one shape; the selected lane's is filled purple.
        button->setStyleSheet(selected ? QStringLiteral("QPushButton { color: white; background: %1; border: 1px solid %1; border-radius: 5px; "
                                                        "padding: 3px 8px; } QPushButton:focus { border: 2px solid palette(highlight); }")
                                             .arg(purple.name())
                                       : QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 5px; padding: 3px 8px; } "
                                                        "QPushButton:focus { border: 2px solid palette(highlight); }"));
    }

    m_add->setEnabled(m_source->canAddLane());
    const CCLane* lane = m_source->selectedLane();
    m_controller->setVisible(lane != nullptr);
    if (lane) {
        // Unblocked, showing another lane's number would come back through setController as an
        // edit and start a second refresh.
        const QSignalBlocker quiet(m_controller);
        m_controller->setValue(static_cast<int>(lane->controller));
    }
    // A single lane shows no trash, so a user cannot empty the clip of lanes from here.
    m_deleteLane->setVisible(lane != nullptr && lanes.size() >= 2);

    {
        // The block covers setRange as well, since raising the minimum can move the value and
        // emit. The range goes first because setValue clamps to the range in force: going from a
        // minimum of 4 to 0.25, a length of 1 would otherwise be shown as 4.
        const QSignalBlocker quiet(m_length);
        const double step = m_source->gridStep();
        // Keeps the maximum from falling below the minimum when one grid step is longer than the
        // longest clip.
        m_length->setRange(step, std::max(step, CCEnvelopeModel::maxLengthBeats));
        m_length->setSingleStep(step);
        m_length->setValue(m_source->lenBeats());
    }
    selvy::ui::showChosen(m_grid, static_cast<int>(m_source->gridUnit()));

    m_graph->setVisible(lane != nullptr);
    // The length is held to at least the model's minimum, so the graph is not given a shorter span
    // than that.
    m_graph->setScale(std::max(m_source->lenBeats(), CCEnvelopeModel::minLengthBeats), m_source->bar(), m_source->gridStep(),
                      m_source->meterBeat());
    m_graph->setGhosts(m_source->ghosts());
    // The graph ignores these points while one of its drags is under way. Without a selection it
    // is emptied as well as hidden.
    m_graph->setPoints(lane ? lane->points : std::vector<CCPoint>{});

    // One result drives both the warning and the Save button, so Save is off exactly while two
    // lanes share a controller.
    const std::optional<int64_t> shared = m_source->sharedController();
    const std::string conflict = CCEnvelopeModel::sharedControllerText(shared);
    m_conflict->setText(QString::fromStdString(conflict));
    m_conflict->setVisible(!conflict.empty());
    m_save->setEnabled(!shared);
}

}  // namespace kestrova
