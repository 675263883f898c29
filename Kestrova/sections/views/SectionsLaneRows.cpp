/*
 * Builds the tab's lane rows: three guide rows, a count-in option and a row for each custom lane,
 * with the menus that add lanes and cues. The song stays in the controller: the controls edit it
 * or change the selection there, and refresh() writes the song's state back into the widgets, with
 * signals blocked where a write would pass for a press. Menus are filled as they open. Adding a
 * cue needs the playhead, so those items are greyed while m_songAudio is false, and the outcome of
 * an add goes out through the Actions callbacks, which may be unset.
 */
#include "sections/views/SectionsLaneRows.h"
#include "sections/views/SectionsClipMenus.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/QtText.h"
#include "cliplibrary/views/CommandLibrarySheet.h"
#include "defaults/views/DefaultsListSheet.h"
#include "common/views/LivePalette.h"
#include "common/views/ViewParts.h"
#include "defaults/LaneDefaultsService.h"
#include "defaults/SectionPreset.h"
#include "sections/lanes/SectionsCueMenu.h"
#include "sections/lanes/SectionsGuideLanes.h"
#include "sections/lanes/SectionsLaneCues.h"

#include "foundation/Text.h"

#include "SelvyUI/MenuButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

using selvy::ui::qs;

/// A custom lane's name field is this wide; the guide lanes' symbol and title take the same room.
constexpr int customLaneNameWidth = 220;
constexpr int titleSymbolWidth = 16;
constexpr int titleSymbolGap = 4;

/// The purple the timeline draws custom lanes in.
QColor lanePurple()
{
    return QColor(0x8e, 0x5c, 0xd9);
}

/// A custom lane as a screen reader names it among its twins: "the Lights lane", or "custom
/// lane 2" while it has no name.
QString customLaneCalled(const ConvertJob& job, const selvy::Uuid& lane)
{
    // The number in the fallback is the lane's place in the song, counted from 1, so it changes
    // when lanes before it come or go. The name is trimmed first: a lane called just "  " counts
    // as unnamed, and as the second lane it reads "custom lane 2".
    const auto at = std::find_if(job.customLanes.begin(), job.customLanes.end(), [&](const CustomLaneModel& one) { return one.id == lane; });
    const QString name = at == job.customLanes.end() ? QString() : qs(at->name).trimmed();
    if (!name.isEmpty()) return "the " + name + " lane";
    return QString("custom lane %1").arg(at - job.customLanes.begin() + 1);
}

/// A lane row: a press on it, away from its controls, selects its lane.
class LaneRowFrame : public QWidget {
public:
    explicit LaneRowFrame(std::function<void()> pressed) : m_pressed(std::move(pressed)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Buttons and the name field accept their own presses, so those do not get here, while a
        // press on a plain label passes through to the row. The base call comes after the
        // callback, so the row must still exist then; refresh() keeps to this by retiring rows
        // with deleteLater.
        if (event->button() == Qt::LeftButton && m_pressed) m_pressed();
        QWidget::mousePressEvent(event);
    }

private:
    std::function<void()> m_pressed;
};

}  // namespace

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
    // The beats travel as the item's data, which is what the activated handler passes to the
    // controller and what refresh() searches to show the current spacing.
    for (const SpacingOption& option : spacingOptions) m_spacing->addItem(qs(std::string(option.title)), option.beats);
    m_spacing->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    header->addWidget(m_spacing);
    auto* addLane = new selvy::ui::MenuButton;
    addLane->setObjectName("sectionsAddLane");
    addLane->setText("Add lane");
    addLane->setAccessibleName("Add lane");
    addLane->setIcon(selvy::ui::Symbols::icon("plus", palette().color(QPalette::ButtonText)));
    addLane->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addLane->setAutoRaise(true);
    auto* laneMenu = new QMenu(addLane);
    laneMenu->setObjectName("sectionsAddLaneMenu");
    // Filled as it opens: the default lanes may have changed in their sheet meanwhile.
    connect(laneMenu, &QMenu::aboutToShow, this, [this, laneMenu] { fillAddLaneMenu(*laneMenu); });
    addLane->setMenu(laneMenu);
    header->addWidget(addLane);
    // The lanes service may be null. The rows still work then, without this button, the default
    // lanes or the saved clips.
    if (m_lanes) {
        auto* library = new QPushButton("Library…");
        library->setObjectName("sectionsClipLibrary");
        library->setAccessibleName("Library…");
        library->setToolTip("The clips you saved, to add to any lane");
        connect(library, &QPushButton::clicked, this, [this] { openSheet(new CommandLibrarySheet(*m_lanes, this)); });
        header->addWidget(library);
    }
    column->addLayout(header);
    // The guide rows have to exist before makeCountInOption, which measures the first row's select
    // button for its indent. The order in this list also matters, as the widgets are placed by
    // index below, with the option right after the guide row.
    m_guideRows = {makeGuideRow(LaneSel::Kind::guide), makeGuideRow(LaneSel::Kind::loopGuide), makeGuideRow(LaneSel::Kind::jumpGuide)};
    m_countInOption = makeCountInOption();
    column->addWidget(m_guideRows[0].widget);
    column->addWidget(m_countInOption);
    column->addWidget(m_guideRows[1].widget);
    column->addWidget(m_guideRows[2].widget);
    // Custom rows get a layout of their own, so refresh() can throw them away and make them again
    // without disturbing the fixed rows above.
    m_rowsColumn = new QVBoxLayout;
    m_rowsColumn->setSpacing(6);
    column->addLayout(m_rowsColumn);

    // Set before the refresh() below, because the rows take the enabled state of their "Add cue"
    // buttons from it.
    m_songAudio = m_controller.timeline().hasSongAudio();
    // activated is sent when the user picks an item, not when code sets the index, so showing the
    // song's spacing does not write it back.
    connect(m_spacing, &QComboBox::activated, this, [this](int index) { m_controller.setPlaceSpacing(m_spacing->itemData(index).toDouble()); });
    refresh();
}

// One builder serves the three fixed lanes. The guide lane has its own wording and symbol and
// returns early, before the count and the trash button are made; updateGuideRows therefore tests
// those two pointers before using them.
SectionsLaneRows::GuideRow SectionsLaneRows::makeGuideRow(LaneSel::Kind lane)
{
    const bool guide = lane == LaneSel::Kind::guide;
    const GuideLaneLook& look = guideLaneLook(lane);
    const QString title = guide ? QString("Guide") : qs(std::string(look.title));
    // Object names by lane: "sectionsGuideLane…", "sectionsLoopGuideLane…", "sectionsJumpGuideLane…".
    const QString prefix = guide ? QString("sectionsGuideLane") : "sections" + QString(title).remove(' ') + "Lane";
    GuideRow row;
    row.lane = lane;
    row.widget = new LaneRowFrame([this, lane] { m_controller.selectLane(LaneSel::of(lane)); });
    row.widget->setObjectName(prefix + "Row");
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    row.select = new QToolButton;
    row.select->setObjectName(prefix + "Select");
    row.select->setAutoRaise(true);
    row.select->setCheckable(true);
    const QString selectText = guide ? QString("Select the guide lane") : "Select the " + title + " lane";
    row.select->setAccessibleName(selectText);
    row.select->setToolTip(selectText);
    row.select->setCursor(Qt::PointingHandCursor);
    // A click, a key or a screen reader's Toggle (which flips the button and sends no click).
    connect(row.select, &QToolButton::toggled, this,
            [this, lane] { m_controller.selectLane(toggleGuideLaneSelection(m_controller.selectedLane(), lane)); });
    line->addWidget(row.select);
    // The symbol and the title take the width of a custom lane's name field, so every row's
    // "Add cue" starts at the same x.
    auto* titleBlock = new QWidget;
    // Of the 220 pixels the symbol takes 16 and the gap 4, which leaves 200 for the title.
    titleBlock->setFixedWidth(customLaneNameWidth);
    auto* titleLine = new QHBoxLayout(titleBlock);
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(titleSymbolGap);
    auto* symbol = new QLabel;
    symbol->setFixedWidth(titleSymbolWidth);
    symbol->setPixmap(selvy::ui::Symbols::pixmap(guide ? "megaphone" : look.symbol, selvy::ui::Theme::secondary(palette()), titleSymbolWidth));
    titleLine->addWidget(symbol);
    titleLine->addWidget(ViewParts::label(title, TextStyle::body, Tone::primary), 1);
    line->addWidget(titleBlock);
    row.addCue = new selvy::ui::MenuButton;
    row.addCue->setObjectName(prefix + "AddCue");
    row.addCue->setText("Add cue");
    // Each lane's "Add cue" reads apart from the others' to a screen reader.
    row.addCue->setAccessibleName(guide ? QString("Add cue to the guide lane") : "Add cue to the " + title + " lane");
    row.addCue->setToolTip(guide ? QString("Add a cue to the guide lane at the playhead") : "Add a cue to the " + title + " lane at the playhead");
    row.addCue->setIcon(selvy::ui::Symbols::icon("plus.circle", palette().color(QPalette::ButtonText)));
    row.addCue->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row.addCue->setAutoRaise(true);
    auto* menu = new QMenu(row.addCue);
    menu->setObjectName(prefix + "AddCueMenu");
    // Filled as it opens: what the family can speak changes with the family and its samples.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, lane] {
        // The same menu object serves every opening, so the items of the last one have to go
        // first. The guide lane's items come from the fillGuideAddMenu callback; when that is
        // unset, its menu stays empty.
        menu->clear();
        if (lane != LaneSel::Kind::guide)
            fillGuideLaneCueMenu(*menu, lane);
        else if (m_actions.fillGuideAddMenu)
            m_actions.fillGuideAddMenu(*menu);
    });
    row.addCue->setMenu(menu);
    line->addWidget(row.addCue);
    if (guide) {
        line->addWidget(ViewParts::label("cues show in the lane above", TextStyle::caption2, Tone::tertiary));
        line->addStretch(1);
        return row;
    }
    row.count = ViewParts::label("", TextStyle::caption2, Tone::secondary);
    row.count->setObjectName(prefix + "Count");
    line->addWidget(row.count);
    line->addStretch(1);
    row.trash = ViewParts::symbolButton("trash", qs(std::string(look.removeHelp)), Tone::secondary);
    row.trash->setObjectName(prefix + "Remove");
    connect(row.trash, &QToolButton::clicked, this, [this, lane] {
        // The selection is copied out, handed to removeGuideLane together with the job, and set
        // again after the edit with whatever that call left in it. Selecting comes last so that
        // the controller sees a song from which the lane has already gone.
        std::optional<LaneSel> selection = m_controller.selectedLane();
        m_controller.edit([&](ConvertJob& job) { removeGuideLane(job, lane, selection); });
        m_controller.selectLane(selection);
    });
    line->addWidget(row.trash);
    return row;
}

QWidget* SectionsLaneRows::makeCountInOption()
{
    // The indent adds up the select button's width, the row spacing of 8, the symbol's 16 and its
    // gap of 4: with a button 24 pixels wide the box starts at 52. The layout's own spacing is 0
    // so that nothing is added to that sum. Changing the spacing in makeGuideRow means changing
    // the 8 here.
    auto* option = new QWidget;
    option->setObjectName("sectionsCuesCountInOption");
    auto* line = new QHBoxLayout(option);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // Lined up with the rows' titles: the room of the select circle and of the symbol.
    line->addSpacing(m_guideRows[0].select->sizeHint().width() + 8 + titleSymbolWidth + titleSymbolGap);
    m_countInSwitch = new QCheckBox(qs(std::string(cuesCountInOptionTitle)));
    m_countInSwitch->setObjectName("sectionsCuesCountInSwitch");
    m_countInSwitch->setAccessibleName(qs(std::string(cuesCountInOptionTitle)));
    m_countInSwitch->setToolTip(qs(std::string(cuesCountInOptionHelp)));
    connect(m_countInSwitch, &QCheckBox::toggled, this,
            [this](bool on) { m_controller.edit([on](ConvertJob& job) { setCuesCountInOption(job, on); }); });
    line->addWidget(m_countInSwitch);
    line->addStretch(1);
    return option;
}

void SectionsLaneRows::fillGuideLaneCueMenu(QMenu& menu, LaneSel::Kind lane)
{
    // Titled as the lane spells the names; the cue stored is the English name.
    const std::string& laneLang = m_controller.laneContext().laneLang;
    addGuideLaneNameItems(menu, guideLaneCueNames(lane, GuideLaneNamesUse::addCue, m_controller.guideSamples(), laneLang), laneLang, this,
                          [this, lane](const std::string& name) { addGuideLaneCue(lane, name); });
    // Separators are passed over, and a heading made with QMenu::addSection is one too. The names
    // stay readable without song audio but cannot be picked.
    for (QAction* action : menu.actions())
        if (!action->isSeparator()) action->setEnabled(m_songAudio);
}

Placement SectionsLaneRows::addGuideLaneCue(LaneSel::Kind lane, const std::string& label)
{
    // The guide lane and custom lanes are turned away before any edit, with the same answer that
    // stands when the edit places nothing.
    if (lane != LaneSel::Kind::loopGuide && lane != LaneSel::Kind::jumpGuide) return Placement::gone;
    // A copy: the edit changes the job the controller's timeline is kept for.
    const SectionsTimeline timeline = m_controller.timeline();
    // Without a playhead callback the cue is placed from the song's start, at 0 seconds.
    const music::Seconds playhead(m_actions.playhead ? m_actions.playhead() : 0.0);
    Placement result = Placement::gone;
    // The sections:: prefix is needed: inside this class the plain name finds the member function,
    // which hides the free one. The result is captured by reference and read after edit() returns,
    // so the callback has to run within that call.
    m_controller.edit([&](ConvertJob& job) { result = sections::addGuideLaneCue(guideLaneCues(job, lane), timeline, playhead, label); });
    if (result == Placement::taken && m_actions.spotTaken) m_actions.spotTaken();
    return result;
}

QWidget* SectionsLaneRows::guideLaneRow(LaneSel::Kind lane) const
{
    // These rows are made once and then only shown or hidden, so the pointer stays good as long as
    // this widget, even while the lane is off.
    for (const GuideRow& row : m_guideRows)
        if (row.lane == lane) return row.widget;
    return nullptr;
}

void SectionsLaneRows::updateGuideRows()
{
    const ConvertJob& job = m_controller.job();
    const GuideLanes shown = m_controller.guideLanes();
    for (GuideRow& row : m_guideRows) {
        const bool on = row.lane == LaneSel::Kind::guide       ? shown.guideLane
                        : row.lane == LaneSel::Kind::loopGuide ? shown.loopGuideLane
                                                               : shown.jumpGuideLane;
        row.widget->setVisible(on);
        const bool selected = m_controller.selectedLane() == LaneSel::of(row.lane);
        {
            // Showing the selection is no press of the button.
            const QSignalBlocker quiet(row.select);
            row.select->setChecked(selected);
        }
        // The icon is drawn again only when the selection differs from the one last shown, since
        // this runs at every refresh. The state is remembered in the row, so code that sets the
        // icon elsewhere has to keep row.selected in step.
        if (row.selected != selected) {
            row.selected = selected;
            const QColor ink = row.lane == LaneSel::Kind::guide ? selvy::ui::Theme::orange() : QColor::fromRgb(guideLaneLook(row.lane).rgb);
            row.select->setIcon(selected ? selvy::ui::Symbols::icon("largecircle.fill.circle", ink)
                                         : selvy::ui::Symbols::icon("circle", selvy::ui::Theme::secondary(palette())));
        }
        // Repeated here so that a refresh agrees with what setSongAudio last set.
        row.addCue->setEnabled(m_songAudio);
        if (row.count) row.count->setText(qs(laneCueCountText(guideLaneCues(job, row.lane).size())));
        // A library song's lanes are those its built set holds: none is removed from here.
        if (row.trash) row.trash->setVisible(!job.loadedFromLibrary);
    }
    m_countInOption->setVisible(cuesCountInOptionShown(shown, m_controller.laneSettings().guideMode));
    // Without the blocker, showing the job's value would send toggled, and its handler would
    // answer a mere refresh with an edit of the song.
    const QSignalBlocker block(m_countInSwitch);
    m_countInSwitch->setChecked(job.countInSectionsDuringPlayback);
}

void SectionsLaneRows::openSheet(QWidget* sheet)
{
    // Takes over a newly made sheet: it is deleted when it closes, so callers keep no pointer to
    // it. show() returns at once, and the window modality holds back input to the sheet's parent
    // window until then.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
}

void SectionsLaneRows::fillAddLaneMenu(QMenu& menu)
{
    menu.clear();
    const std::vector<GuideLanesMenuItem> guideLanes = guideLanesMenuSection(m_controller.job(), m_controller.laneSettings());
    // The heading and the divider after the group belong to its entries, so both are left out when
    // there is nothing to list.
    if (!guideLanes.empty()) {
        menu.addSection("Guide lanes");
        for (const GuideLanesMenuItem& entry : guideLanes) {
            QAction* action = menu.addAction(qs(std::string(entry.text)));
            action->setEnabled(entry.enabled);
            if (entry.kind == GuideLanesMenuItem::Kind::loopGuide)
                connect(action, &QAction::triggered, this, [this] { m_controller.edit([](ConvertJob& job) { turnOnLoopGuideLane(job); }); });
            else if (entry.kind == GuideLanesMenuItem::Kind::jumpGuide)
                connect(action, &QAction::triggered, this, [this] { m_controller.edit([](ConvertJob& job) { turnOnJumpGuideLane(job); }); });
        }
        menu.addSeparator();
    }
    menu.addAction("Blank lane", this, [this] { addLane([](ConvertJob& job) { return addBlankLane(job); }); });
    // The default lanes and their editor both need the service; without it the menu ends at "Blank
    // lane".
    if (!m_lanes) return;
    const std::vector<std::string> defaults = defaultLaneNames(m_lanes->customLaneDefaults());
    if (!defaults.empty()) {
        menu.addSection("Default lanes");
        // The outer callback copies the name, because the vector is gone by the time an item is
        // picked. The inner one can refer to that copy, as addLane runs it before returning.
        for (const std::string& name : defaults)
            menu.addAction(qs(name), this, [this, name] { addLane([&name](ConvertJob& job) { return addDefaultLane(job, name); }); });
    }
    menu.addSeparator();
    menu.addAction("Edit defaults…", this, [this] { openSheet(new DefaultsListSheet(*m_lanes, this)); });
}

void SectionsLaneRows::addLane(const std::function<selvy::Uuid(ConvertJob&)>& add)
{
    // Stays empty if the edit does not run the callback, and then the selection is left alone.
    // Otherwise the lane is selected after the edit, once the song holds it.
    std::optional<selvy::Uuid> made;
    m_controller.edit([&](ConvertJob& job) { made = add(job); });
    // A new lane is the one the user works on next.
    if (made) m_controller.selectLane(LaneSel::custom(*made));
}

// Used for a row's own menu, which is cleared beforehand, and for the strip's menu, which already
// holds items. The list taken first tells the two apart: in the strip's menu "Select this lane"
// stays enabled while the items added here follow m_songAudio. The note and library submenus are
// greyed through their own entries in `menu`, so their contents need no visit.
void SectionsLaneRows::fillAddCueMenu(QMenu& menu, const selvy::Uuid& lane)
{
    // Only what this adds is greyed without song audio: the strip's menu holds more above it.
    const QList<QAction*> before = menu.actions();
    const std::vector<CommandDef> saved = m_lanes ? m_lanes->commandLibrary() : std::vector<CommandDef>{};
    for (const LaneAddMenuEntry& entry : customLaneAddMenu(!saved.empty())) {
        const QString title = qs(std::string(entry.title));
        switch (entry.item) {
        case LaneAddItem::note: {
            QMenu* notes = menu.addMenu(title);
            notes->setObjectName("sectionsLaneNotes");
            for (const int64_t note : midiNumbers())
                notes->addAction(qs(noteRowTitle(note, [](int64_t n) { return abletonNoteName(n); })), this,
                                 [this, lane, note] { addToLane(lane, LaneAddItem::note, note); });
            break;
        }
        case LaneAddItem::fromLibrary: {
            QMenu* library = menu.addMenu(title);
            library->setObjectName("sectionsLaneLibrary");
            // The clip is copied into the callback because `saved` lives only as long as this
            // call. The pointer handed to addToLane therefore points at the callback's own copy,
            // and the clip is added as it was when the menu opened, even if the library changes
            // meanwhile.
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

LaneAddResult SectionsLaneRows::addToLane(const selvy::Uuid& lane, LaneAddItem item, int64_t note, const CommandDef* saved)
{
    // A copy: the edit changes the job the controller's timeline is kept for.
    const SectionsTimeline timeline = m_controller.timeline();
    const music::Seconds playhead(m_actions.playhead ? m_actions.playhead() : 0.0);
    LaneAddResult result;
    // The placing functions run inside the edit and their outcome is carried out through `result`.
    // A divider, or a library item without a clip, leaves it as it was made, so neither adds
    // anything to the lane.
    m_controller.edit([&](ConvertJob& job) {
        switch (item) {
        case LaneAddItem::note: result = addNoteSpot(job, lane, timeline, playhead, note); break;
        case LaneAddItem::cc: result = addCCSpot(job, lane, timeline, playhead); break;
        case LaneAddItem::osc: result = addOscSpot(job, lane, timeline, playhead); break;
        case LaneAddItem::fromLibrary:
            if (saved) result = addSavedClipSpot(job, lane, timeline, playhead, *saved);
            break;
        case LaneAddItem::blank: result = addBlankSpot(job, lane, timeline, playhead); break;
        case LaneAddItem::divider: break;
        }
    });
    if (result.placement == Placement::taken && m_actions.spotTaken) m_actions.spotTaken();
    // Editors open after the edit has returned, when the new clip is part of the song and can be
    // looked up by lane and spot. An add that made no clip opens none, whatever follow-up it
    // names.
    if (result.spot) {
        if (result.followUp == LaneAddFollowUp::openCCEditor && m_actions.openCCEditor) m_actions.openCCEditor(lane, *result.spot);
        if (result.followUp == LaneAddFollowUp::openOscEditor && m_actions.openOscEditor) m_actions.openOscEditor(lane, *result.spot);
    }
    return result;
}

SectionsLaneRows::Row SectionsLaneRows::makeRow(const CustomLaneModel& lane)
{
    Row row;
    row.lane = lane.id;
    // The callbacks below hold this copy, not `lane`, which refers into the job's list and can be
    // moved or removed by the next edit.
    const selvy::Uuid id = lane.id;
    row.widget = new LaneRowFrame([this, id] { m_controller.selectLane(LaneSel::custom(id)); });
    row.widget->setObjectName("sectionsLaneRow");
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    row.select = new QToolButton;
    row.select->setObjectName("sectionsLaneSelect");
    row.select->setAutoRaise(true);
    row.select->setCheckable(true);
    row.select->setToolTip("Select this lane");
    row.select->setCursor(Qt::PointingHandCursor);
    // A click, a key or a screen reader's Toggle (which flips the button and sends no click).
    connect(row.select, &QToolButton::toggled, this,
            [this, id] { m_controller.selectLane(toggleCustomLaneSelection(m_controller.selectedLane(), id)); });
    line->addWidget(row.select);

    row.name = new QLineEdit;
    row.name->setObjectName("sectionsLaneName");
    row.name->setAccessibleName("Lane name");
    row.name->setPlaceholderText("Lane name (e.g. “AbleSet OSC”)");
    row.name->setFixedWidth(customLaneNameWidth);
    // Every keystroke lands in the song; nothing more happens on Return.
    selvy::ui::onFieldText(row.name, this,
            [this, id](const QString& text) { m_controller.edit([&](ConvertJob& job) { renameCustomLane(job, id, text.toStdString()); }); });
    line->addWidget(row.name);

    row.addCue = new selvy::ui::MenuButton;
    row.addCue->setObjectName("sectionsLaneAddCue");
    row.addCue->setText("Add cue");
    row.addCue->setToolTip("Add a cue to this lane at the playhead");
    row.addCue->setIcon(selvy::ui::Symbols::icon("plus.circle", palette().color(QPalette::ButtonText)));
    row.addCue->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row.addCue->setAutoRaise(true);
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

    auto* trash = row.trash = ViewParts::symbolButton("trash", "Delete this lane", Tone::secondary);
    trash->setObjectName("sectionsLaneDelete");
    connect(trash, &QToolButton::clicked, this, [this, id] {
        std::optional<LaneSel> selection = m_controller.selectedLane();
        m_controller.edit([&](ConvertJob& job) { removeCustomLane(job, id, selection); });
        m_controller.selectLane(selection);
    });
    line->addWidget(trash);
    // Fills in the parts that depend on the song, so a new row and a refreshed one go through the
    // same code. The select button, name, count, "Add cue" and trash must all exist by now.
    updateRow(row, lane);
    return row;
}

void SectionsLaneRows::updateRow(Row& row, const CustomLaneModel& lane)
{
    const bool selected = isSelectedCustomLane(m_controller.selectedLane(), lane.id);
    {
        // setChecked would otherwise send toggled, whose handler flips the lane's selection:
        // showing a lane as selected would at once select or unselect it again.
        const QSignalBlocker quiet(row.select);
        row.select->setChecked(selected);
    }
    if (row.selected != selected) {
        row.selected = selected;
        row.select->setIcon(selected ? selvy::ui::Symbols::icon("largecircle.fill.circle", lanePurple())
                                     : selvy::ui::Symbols::icon("circle", selvy::ui::Theme::secondary(palette())));
    }
    // The text being typed is the lane's name already; setting it again would move the cursor.
    const QString name = qs(lane.name);
    selvy::ui::showFieldText(row.name, name);
    row.count->setText(qs(laneCueCountText(lane.spots.size())));
    row.addCue->setEnabled(m_songAudio);
    // A song's custom lanes read apart to a screen reader by their names.
    const QString called = customLaneCalled(m_controller.job(), lane.id);
    // Set at every update, since both the name and the place in the song can change. A lane named
    // "Lights" reads "Select the Lights lane"; the second lane, while unnamed, reads "Select
    // custom lane 2".
    row.select->setAccessibleName("Select " + called);
    row.addCue->setAccessibleName("Add cue to " + called);
    row.trash->setAccessibleName("Delete " + called);
}

void SectionsLaneRows::setSongAudio(bool known)
{
    // The value is kept as well as applied: rows made later and menus filled later read
    // m_songAudio, so just the buttons that exist now need a change here.
    if (known == m_songAudio) return;
    m_songAudio = known;
    for (Row& row : m_rows) row.addCue->setEnabled(known);
    for (GuideRow& row : m_guideRows) row.addCue->setEnabled(known);
}

void SectionsLaneRows::refresh()
{
    {
        const QSignalBlocker block(m_spacing);
        // findData gives -1 when none of the options has the song's spacing. The box then keeps
        // showing its last choice, and the song's value is not touched.
        const int index = m_spacing->findData(m_controller.placeSpacing());
        if (index >= 0) m_spacing->setCurrentIndex(index);
    }
    updateGuideRows();
    const std::vector<CustomLaneModel>& lanes = m_controller.job().customLanes;
    // Rows are matched by lane id and position, so a reordering counts as a change too: rows A, B
    // against a song holding B, A differ at index 0 and are rebuilt. A rename or a new cue keeps
    // the ids, so the rows are updated in place and a name field keeps its focus while the user
    // types.
    bool same = lanes.size() == m_rows.size();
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
        // makeRow has already brought the new rows up to date.
        return;
    }
    for (std::size_t i = 0; i < lanes.size(); ++i) updateRow(m_rows[i], lanes[i]);
}

QWidget* SectionsLaneRows::row(const selvy::Uuid& lane) const
{
    // The pointer holds until refresh() next rebuilds the rows, so look it up again after an edit
    // that adds, removes or reorders lanes. An unknown lane gives null.
    for (const Row& row : m_rows)
        if (row.lane == lane) return row.widget;
    return nullptr;
}

}  // namespace kestrova
