/*
 * Builds the lane list: a header with the spacing box and add buttons, the guide lane's row, and
 * one row for each custom lane of the controller's job. Controls change the song through the
 * controller's edit and selectLane, and refresh carries the controller's state back into the
 * widgets. Rows are matched to lanes by id, which decides whether refresh updates them in place or
 * makes them again. Adding a cue runs from a row's menu through addToLane, which takes the
 * playhead from the caller's Actions and reports back through them. The guide row and the custom
 * rows share one song audio flag that enables their cue buttons.
 */
#include "app/SectionsLaneRows.h"

#include "app/CommandLibrarySheet.h"
#include "app/CustomLaneDefaultsSheet.h"
#include "app/LivePalette.h"
#include "app/ViewParts.h"
#include "model/LaneDefaultsService.h"

#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

/// The purple the timeline draws custom lanes in.
QColor lanePurple()
{
    return QColor(0x8e, 0x5c, 0xd9);
}

/// A lane row: a press on it, away from its controls, selects its lane.
class LaneRowFrame : public QWidget {
public:
    explicit LaneRowFrame(std::function<void()> pressed) : m_pressed(std::move(pressed)) {}

protected:
    // Runs for presses on the row itself and for those a child, such as a label, lets through. The
    // base handler then ignores the event, so it goes on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_pressed) m_pressed();
        QWidget::mousePressEvent(event);
    }

private:
    std::function<void()> m_pressed;
};

}  // namespace

// The controller and the lane service are borrowed and must outlive this widget. The service may
// be null: then there is no Library button, no default lanes in the add menu and no saved clips to
// add.
SectionsLaneRows::SectionsLaneRows(SectionsController& controller, LaneDefaultsService* lanes, Actions actions, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_lanes(lanes), m_actions(std::move(actions))
{
    setObjectName("sectionsLaneRows");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(ViewParts::label("Lanes", TextStyle::caption, Tone::secondary));
    header->addWidget(ViewParts::label("Each lane's “Add cue” drops at the playhead, then steps by the spacing", TextStyle::caption2, Tone::tertiary));
    header->addStretch(1);
    header->addWidget(ViewParts::label("Spacing", TextStyle::caption, Tone::secondary));
    m_spacing = new QComboBox;
    m_spacing->setObjectName("sectionsSpacing");
    m_spacing->setAccessibleName("Spacing");
    m_spacing->setToolTip("How far apart consecutive custom-lane clips are placed (a note value).");
    // The beats travel as item data: a choice reads them from the item, and refresh finds the item
    // to show by them.
    for (const SpacingOption& option : spacingOptions) m_spacing->addItem(qs(std::string(option.title)), option.beats);
    m_spacing->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    header->addWidget(m_spacing);
    auto* addLane = new QToolButton;
    addLane->setObjectName("sectionsAddLane");
    addLane->setText("Add lane");
    addLane->setAccessibleName("Add lane");
    addLane->setIcon(selvy::ui::Symbols::icon("plus", palette().color(QPalette::ButtonText)));
    addLane->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addLane->setAutoRaise(true);
    addLane->setPopupMode(QToolButton::InstantPopup);
    auto* laneMenu = new QMenu(addLane);
    laneMenu->setObjectName("sectionsAddLaneMenu");
    // Filled as it opens: the default lanes may have changed in their sheet meanwhile.
    connect(laneMenu, &QMenu::aboutToShow, this, [this, laneMenu] { fillAddLaneMenu(*laneMenu); });
    addLane->setMenu(laneMenu);
    header->addWidget(addLane);
    if (m_lanes) {
        auto* library = new QPushButton("Library…");
        library->setObjectName("sectionsClipLibrary");
        library->setAccessibleName("Library…");
        library->setToolTip("The clips you saved, to add to any lane");
        connect(library, &QPushButton::clicked, this, [this] { openSheet(new CommandLibrarySheet(*m_lanes, this)); });
        header->addWidget(library);
    }
    column->addLayout(header);
    // Must come before refresh, which updates this row's widgets. The custom rows get a column of
    // their own below it, so they can be made again without touching the guide row.
    makeGuideRow(column);
    m_rowsColumn = new QVBoxLayout;
    m_rowsColumn->setSpacing(6);
    column->addLayout(m_rowsColumn);

    // Read before refresh, because the rows take their enabled state from it. Later changes arrive
    // through setSongAudio.
    m_songAudio = m_controller.timeline().hasSongAudio();
    // The activated signal comes only from a choice by the user, so the index that refresh sets is
    // not written back to the controller.
    connect(m_spacing, &QComboBox::activated, this, [this](int index) { m_controller.setPlaceSpacing(m_spacing->itemData(index).toDouble()); });
    refresh();
}

// The row is made once and kept for the life of the widget; updateGuideRow hides it when the song
// has no guide lane.
void SectionsLaneRows::makeGuideRow(QVBoxLayout* column)
{
    const LaneSel guide = LaneSel::of(LaneSel::Kind::guide);
    // A press on the row always selects the guide lane, while its circle below toggles the
    // selection.
    m_guideRow = new LaneRowFrame([this, guide] { m_controller.selectLane(guide); });
    m_guideRow->setObjectName("sectionsGuideLaneRow");
    auto* line = new QHBoxLayout(m_guideRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_guideSelect = new QToolButton;
    m_guideSelect->setObjectName("sectionsGuideLaneSelect");
    m_guideSelect->setAutoRaise(true);
    m_guideSelect->setCheckable(true);
    m_guideSelect->setAccessibleName("Select the guide lane");
    m_guideSelect->setToolTip("Select the guide lane");
    m_guideSelect->setCursor(Qt::PointingHandCursor);
    connect(m_guideSelect, &QToolButton::clicked, this,
            [this] { m_controller.selectLane(toggleGuideLaneSelection(m_controller.selectedLane(), LaneSel::Kind::guide)); });
    line->addWidget(m_guideSelect);
    auto* megaphone = new QLabel;
    megaphone->setPixmap(selvy::ui::Symbols::pixmap("megaphone", selvy::ui::Theme::secondary(palette()), 16));
    line->addWidget(megaphone);
    auto* title = ViewParts::label("Guide", TextStyle::body, Tone::primary);
    title->setFixedWidth(200);
    line->addWidget(title);
    m_guideAddCue = new QToolButton;
    m_guideAddCue->setObjectName("sectionsGuideLaneAddCue");
    m_guideAddCue->setText("Add cue");
    m_guideAddCue->setAccessibleName("Add cue");
    m_guideAddCue->setToolTip("Add a cue to the guide lane at the playhead");
    m_guideAddCue->setIcon(selvy::ui::Symbols::icon("plus.circle", palette().color(QPalette::ButtonText)));
    m_guideAddCue->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_guideAddCue->setAutoRaise(true);
    m_guideAddCue->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_guideAddCue);
    menu->setObjectName("sectionsGuideLaneAddCueMenu");
    // Filled as it opens: what the family can speak changes with the family and its samples.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Cleared even when no fill action was given; the menu is then simply empty.
        menu->clear();
        if (m_actions.fillGuideAddMenu) m_actions.fillGuideAddMenu(*menu);
    });
    m_guideAddCue->setMenu(menu);
    line->addWidget(m_guideAddCue);
    line->addWidget(ViewParts::label("cues show in the lane above", TextStyle::caption2, Tone::tertiary));
    line->addStretch(1);
    column->addWidget(m_guideRow);
}

// Shows the controller's state on the guide row. The circle is set from the controller's selection
// because a click has already flipped the button's own checked state.
void SectionsLaneRows::updateGuideRow()
{
    m_guideRow->setVisible(m_controller.guideLanes().guideLane);
    const bool selected = m_controller.selectedLane() == LaneSel::of(LaneSel::Kind::guide);
    m_guideSelect->setChecked(selected);
    // The icon is made again only when the selection differs from the one last shown, so repeated
    // refreshes leave it alone.
    if (m_guideSelected != selected) {
        m_guideSelected = selected;
        m_guideSelect->setIcon(selected ? selvy::ui::Symbols::icon("largecircle.fill.circle", selvy::ui::Theme::orange())
                                        : selvy::ui::Symbols::icon("circle", selvy::ui::Theme::secondary(palette())));
    }
    m_guideAddCue->setEnabled(m_songAudio);
}

// Takes a sheet made with new: it deletes itself on closing, so callers must not keep the pointer.
// It blocks its parent window, but show returns at once and the caller's code runs on while the
// sheet is open.
void SectionsLaneRows::openSheet(QWidget* sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

// The blank lane is offered in every case; the default lanes and their editor need the lane
// service.
void SectionsLaneRows::fillAddLaneMenu(QMenu& menu)
{
    menu.clear();
    menu.addAction("Blank lane", this, [this] { addLane([](ConvertJob& job) { return addBlankLane(job); }); });
    if (!m_lanes) return;
    // This list is gone by the time an action fires, so each action carries its own copy of the
    // name.
    const std::vector<std::string> defaults = defaultLaneNames(m_lanes->customLaneDefaults());
    if (!defaults.empty()) {
        menu.addSection("Default lanes");
        for (const std::string& name : defaults)
            menu.addAction(qs(name), this, [this, name] { addLane([&name](ConvertJob& job) { return addDefaultLane(job, name); }); });
    }
    menu.addSeparator();
    menu.addAction("Edit defaults…", this, [this] { openSheet(new CustomLaneDefaultsSheet(*m_lanes, this)); });
}

// The add function changes the job inside the controller's edit and returns the new lane's id.
// Selecting waits until the edit is over, when the lane is part of the song; if the edit never ran
// the function, the selection stays as it was.
void SectionsLaneRows::addLane(const std::function<selvy::Uuid(ConvertJob&)>& add)
{
    std::optional<selvy::Uuid> made;
    m_controller.edit([&](ConvertJob& job) { made = add(job); });
    // A new lane is the one the user works on next.
    if (made) m_controller.selectLane(LaneSel::custom(*made));
}

// Appends to the menu without clearing it, so a caller that reuses a menu must clear it first.
// Without song audio the added entries are disabled, and disabling a submenu's entry closes off
// everything in it.
void SectionsLaneRows::fillAddCueMenu(QMenu& menu, const selvy::Uuid& lane)
{
    // Only what this adds is greyed without song audio: the strip's menu holds more above it.
    const QList<QAction*> before = menu.actions();
    // A copy, empty without the lane service. Whether it holds clips is passed on when the entries
    // are chosen.
    const std::vector<CommandDef> saved = m_lanes ? m_lanes->commandLibrary() : std::vector<CommandDef>{};
    for (const LaneAddMenuEntry& entry : customLaneAddMenu(!saved.empty())) {
        const QString title = qs(std::string(entry.title));
        switch (entry.item) {
        // One action per note number, named by abletonNoteName, so 60 appears as C3. The number
        // travels with the action as the note to add.
        case LaneAddItem::note: {
            QMenu* notes = menu.addMenu(title);
            notes->setObjectName("sectionsLaneNotes");
            for (const int64_t note : midiNumbers())
                notes->addAction(qs(noteRowTitle(note, [](int64_t n) { return abletonNoteName(n); })), this,
                                 [this, lane, note] { addToLane(lane, LaneAddItem::note, note); });
            break;
        }
        // Each action holds its own copy of the clip, so it can still be added after the list read
        // above is gone. The pointer given to addToLane points at that copy.
        case LaneAddItem::fromLibrary: {
            QMenu* library = menu.addMenu(title);
            library->setObjectName("sectionsLaneLibrary");
            for (const CommandDef& clip : saved)
                library->addAction(qs(savedClipLabel(clip)), this, [this, lane, clip] { addToLane(lane, LaneAddItem::fromLibrary, 0, &clip); });
            break;
        }
        case LaneAddItem::divider:
            menu.addSeparator();
            break;
        case LaneAddItem::cc:
        case LaneAddItem::osc:
        case LaneAddItem::blank:
            menu.addAction(title, this, [this, lane, item = entry.item] { addToLane(lane, item); });
            break;
        }
    }
    // There is no playhead to add at until the song's audio is known.
    for (QAction* action : menu.actions())
        if (!before.contains(action) && !action->isSeparator()) action->setEnabled(m_songAudio);
}

// Adds one cue at the playhead in a single edit, then tells the caller what came of it. The note
// number matters only for a note and the saved clip only for a library entry; the other kinds
// ignore both.
LaneAddResult SectionsLaneRows::addToLane(const selvy::Uuid& lane, LaneAddItem item, int64_t note, const CommandDef* saved)
{
    // A copy: the edit changes the job the controller's timeline is kept for.
    const SectionsTimeline timeline = m_controller.timeline();
    // Read once, before the edit. Without a playhead action the cue goes to 0 seconds, the start
    // of the song.
    const music::Seconds playhead(m_actions.playhead ? m_actions.playhead() : 0.0);
    LaneAddResult result;
    m_controller.edit([&](ConvertJob& job) {
        switch (item) {
        case LaneAddItem::note: result = addNoteSpot(job, lane, timeline, playhead, note); break;
        case LaneAddItem::cc: result = addCCSpot(job, lane, timeline, playhead); break;
        case LaneAddItem::osc: result = addOscSpot(job, lane, timeline, playhead); break;
        // Without a clip nothing is added, and the result stays at its defaults.
        case LaneAddItem::fromLibrary:
            if (saved) result = addSavedClipSpot(job, lane, timeline, playhead, *saved);
            break;
        case LaneAddItem::blank: result = addBlankSpot(job, lane, timeline, playhead); break;
        case LaneAddItem::divider: break;
        }
    });
    // The callbacks run after the edit has returned, so the caller sees the changed job and may
    // start an edit of its own.
    if (result.placement == Placement::taken && m_actions.spotTaken) m_actions.spotTaken();
    // An editor opens only for a spot that was really made, and only if the caller supplied that
    // editor.
    if (result.spot) {
        if (result.followUp == LaneAddFollowUp::openCCEditor && m_actions.openCCEditor) m_actions.openCCEditor(lane, *result.spot);
        if (result.followUp == LaneAddFollowUp::openOscEditor && m_actions.openOscEditor) m_actions.openOscEditor(lane, *result.spot);
    }
    return result;
}

// Builds a lane's widgets and returns them without placing them; refresh adds the row to the
// column, which also gives it its parent. The connections hold the lane's id and not a reference
// to the lane, since the song's list of lanes can change while the row exists.
SectionsLaneRows::Row SectionsLaneRows::makeRow(const CustomLaneModel& lane)
{
    Row row;
    row.lane = lane.id;
    const selvy::Uuid id = lane.id;
    // Pressing the row selects its lane even if it is selected already; only the circle can take
    // the selection away.
    row.widget = new LaneRowFrame([this, id] { m_controller.selectLane(LaneSel::custom(id)); });
    row.widget->setObjectName("sectionsLaneRow");
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    row.select = new QToolButton;
    row.select->setObjectName("sectionsLaneSelect");
    row.select->setAutoRaise(true);
    row.select->setCheckable(true);
    row.select->setAccessibleName("Select this lane");
    row.select->setToolTip("Select this lane");
    row.select->setCursor(Qt::PointingHandCursor);
    connect(row.select, &QToolButton::clicked, this,
            [this, id] { m_controller.selectLane(toggleCustomLaneSelection(m_controller.selectedLane(), id)); });
    line->addWidget(row.select);

    row.name = new QLineEdit;
    row.name->setObjectName("sectionsLaneName");
    row.name->setAccessibleName("Lane name");
    row.name->setPlaceholderText("Lane name (e.g. “AbleSet OSC”)");
    row.name->setFixedWidth(220);
    // Every keystroke lands in the song; nothing more happens on Return.
    connect(row.name, &QLineEdit::textEdited, this,
            [this, id](const QString& text) { m_controller.edit([&](ConvertJob& job) { renameCustomLane(job, id, text.toStdString()); }); });
    line->addWidget(row.name);

    row.addCue = new QToolButton;
    row.addCue->setObjectName("sectionsLaneAddCue");
    row.addCue->setText("Add cue");
    row.addCue->setAccessibleName("Add cue");
    row.addCue->setToolTip("Add a cue to this lane at the playhead");
    row.addCue->setIcon(selvy::ui::Symbols::icon("plus.circle", palette().color(QPalette::ButtonText)));
    row.addCue->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row.addCue->setAutoRaise(true);
    row.addCue->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(row.addCue);
    menu->setObjectName("sectionsLaneAddCueMenu");
    // Filled as it opens: the saved clips may have changed in the library meanwhile.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, id] {
        menu->clear();
        fillAddCueMenu(*menu, id);
    });
    row.addCue->setMenu(menu);
    line->addWidget(row.addCue);

    row.count = ViewParts::label("", TextStyle::caption2, Tone::secondary);
    row.count->setObjectName("sectionsLaneCount");
    line->addWidget(row.count);
    line->addStretch(1);

    auto* trash = ViewParts::symbolButton("trash", "Delete this lane", Tone::secondary);
    trash->setObjectName("sectionsLaneDelete");
    connect(trash, &QToolButton::clicked, this, [this, id] {
        // The current selection goes through the removal and only then back to the controller, so
        // the controller gets its selection after the lane has left the job.
        std::optional<LaneSel> selection = m_controller.selectedLane();
        m_controller.edit([&](ConvertJob& job) { removeCustomLane(job, id, selection); });
        m_controller.selectLane(selection);
    });
    line->addWidget(trash);
    // Fills in the circle, name, count and enabled state, so a new row needs no second pass.
    updateRow(row, lane);
    return row;
}

// Brings an existing row up to date without replacing a widget, which keeps the focus in a name
// field that is being edited.
void SectionsLaneRows::updateRow(Row& row, const CustomLaneModel& lane)
{
    const bool selected = isSelectedCustomLane(m_controller.selectedLane(), lane.id);
    row.select->setChecked(selected);
    // As in the guide row, the icon is made again only when the selection changed.
    if (row.selected != selected) {
        row.selected = selected;
        row.select->setIcon(selected ? selvy::ui::Symbols::icon("largecircle.fill.circle", lanePurple())
                                     : selvy::ui::Symbols::icon("circle", selvy::ui::Theme::secondary(palette())));
    }
    // The text being typed is the lane's name already; setting it again would move the cursor.
    const QString name = qs(lane.name);
    // Setting the text from code does not emit textEdited, so this does not start another edit of
    // the job.
    if (row.name->text() != name) row.name->setText(name);
    row.count->setText(qs(laneCueCountText(lane.spots.size())));
    row.addCue->setEnabled(m_songAudio);
}

// Only the buttons need changing here: the add cue menus read the flag themselves each time they
// open.
void SectionsLaneRows::setSongAudio(bool known)
{
    if (known == m_songAudio) return;
    m_songAudio = known;
    for (Row& row : m_rows) row.addCue->setEnabled(known);
    m_guideAddCue->setEnabled(known);
}

// Shows the controller's current state: the spacing, the guide row, then the custom lanes. When
// the lane ids and their order match the rows, each row is updated in place, as after a rename or
// an added cue. Otherwise all custom rows are made again: lanes A, B turned into B, A have the
// same count but differ at the first id.
void SectionsLaneRows::refresh()
{
    {
        const QSignalBlocker block(m_spacing);
        // A spacing that is not in the box gives -1, and the box then keeps the choice it shows.
        const int index = m_spacing->findData(m_controller.placeSpacing());
        if (index >= 0) m_spacing->setCurrentIndex(index);
    }
    updateGuideRow();
    const std::vector<CustomLaneModel>& lanes = m_controller.job().customLanes;
    bool same = lanes.size() == m_rows.size();
    // Starting from the size check keeps the index within both lists, and the loop stops at the
    // first id that differs.
    for (std::size_t i = 0; same && i < lanes.size(); ++i) same = lanes[i].id == m_rows[i].lane;
    if (!same) {
        // Lanes came or went: the rows are made again, in the song's order.
        for (Row& row : m_rows) {
            // Hidden at once, gone once the press that may have removed it has returned.
            row.widget->hide();
            row.widget->deleteLater();
        }
        m_rows.clear();
        for (const CustomLaneModel& lane : lanes) {
            m_rows.push_back(makeRow(lane));
            m_rowsColumn->addWidget(m_rows.back().widget);
        }
        // The new rows were already filled by makeRow, so the update below is not needed.
        return;
    }
    for (std::size_t i = 0; i < lanes.size(); ++i) updateRow(m_rows[i], lanes[i]);
}

// Gives null for a lane without a row, which includes a lane added since the last refresh. The
// widget stays owned here and goes away when the rows are made again, so callers should look it up
// anew instead of keeping it.
QWidget* SectionsLaneRows::row(const selvy::Uuid& lane) const
{
    for (const Row& row : m_rows)
        if (row.lane == lane) return row.widget;
    return nullptr;
}

}  // namespace kestrova
