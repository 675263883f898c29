/*
 * Builds the cue palette sheet and turns what the user does in it into edits of one model,
 * `m_editor`, which passes changed groups to the sound library through the callback set in the
 * constructor. A handler typically edits the model and calls `scheduleRebuild()`; the queued
 * `rebuild()` then deletes the boxes and makes them anew from the model. Widgets hold no palette
 * state of their own, so handlers keep copies of ids and cue names, and object names built from
 * those let `rebuild()` put the keyboard focus back. Family cue names arrive later from a worker
 * and add the variants and the "Ungrouped" box.
 */
#include "songlibrary/views/CuePaletteEditor.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "SelvyUI/WindowEdge.h"
#include "common/views/LivePalette.h"
#include "common/views/SwatchPicker.h"
#include "common/views/ViewParts.h"
#include "foundation/Text.h"
#include "batch/CuesReportSheet.h"
#include "common/Palette.h"
#include "cuelibrary/SoundLibraryService.h"
#include "common/OffMainThread.h"
#include "packs/GuidePackIndex.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace kestrova {

namespace theme = selvy::ui::Theme;
using ViewParts::Tone;
using TextStyle = theme::TextStyle;

namespace {

// Carries the cue's text on its row and on the row's buttons. Object names contain the group, so
// they change when a cue moves; this property lets `rebuild()` still find the row.
const char* const cueProperty = "cue";
// Takes the place of a group's id in the object names of cues that are in no group.
const char* const ungroupedKey = "ungrouped";

using selvy::ui::qs;

QString groupKey(const std::optional<selvy::Uuid>& group) { return group ? qs(group->text()) : QString(ungroupedKey); }

// With an empty `which`, the cue BRIDGE in no group gives "paletteCue:ungrouped:BRIDGE"; with
// "move" it gives "paletteCuemove:ungrouped:BRIDGE". The colon straight after "paletteCue" marks a
// row, which `rebuild()` relies on to tell rows from their buttons.
QString cueName(const char* which, const std::string& cue, const std::optional<selvy::Uuid>& group)
{
    return QString("paletteCue") + which + ":" + groupKey(group) + ":" + qs(cue);
}

/// A cue's colour dot; one too close to the sheet's background in lightness is outlined.
QLabel* dot(const QColor& color, const QPalette& sheet)
{
    // The picture is made in device pixels, 16 by 16 at a ratio of 2, and the ratio set on it
    // keeps it 8 points wide on screen.
    QPixmap picture(QSize(8, 8) * qApp->devicePixelRatio());
    picture.setDevicePixelRatio(qApp->devicePixelRatio());
    // A new QPixmap starts with undefined content, so the corners around the dot must be cleared.
    picture.fill(Qt::transparent);
    {
        // The braces end the painter before the pixmap is handed to the label; a pixmap should not
        // be copied while it is being painted.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPen pen = AbletonSwatchPicker::outlinePen(color, sheet.color(QPalette::Window), theme::secondary(sheet));
        painter.setPen(pen);
        painter.setBrush(color);
        // An outline is drawn inside the dot's 8 points, so outlined and plain dots match in size.
        painter.drawEllipse(pen.style() == Qt::NoPen ? QRectF(0, 0, 8, 8) : QRectF(0.5, 0.5, 7, 7));
    }
    auto* label = new QLabel;
    label->setPixmap(picture);
    label->setFixedSize(8, 8);
    return label;
}

QFont smallFont()
{
    return theme::font(TextStyle::caption);
}

/// A cue's row: selected by a click, Space or Return; with it selected, the up and down keys
/// move the cue as its arrow buttons do. The selection shows as a tinted rounded background.
class CueRowFrame : public QFrame {
public:
    // `move` may be empty, as for a cue in no group; the up and down keys then do nothing here.
    // `selected` is fixed for the row's life, since a changed selection makes new rows.
    CueRowFrame(bool selected, std::function<void()> toggle, std::function<void(int)> move)
        : m_selected(selected), m_toggle(std::move(toggle)), m_move(std::move(move))
    {
        // A plain QFrame takes no keyboard focus, and without it `keyPressEvent` would not be
        // reached.
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-point inset keeps the 1-point focus ring inside the widget: on a row 100 wide
        // the path runs from 0.5 to 99.5, so the stroke covers 0 to 100.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (m_selected) {
            QColor accent = palette().color(QPalette::Highlight);
            accent.setAlphaF(0.18f);
            painter.fillPath(shape, accent);
        }
        if (hasFocus()) {
            QColor ring = palette().color(QPalette::Highlight);
            ring.setAlphaF(0.7f);
            painter.setPen(QPen(ring, 1));
            painter.drawPath(shape);
        }
        QFrame::paintEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // The row also gets the release of a press that was dragged off it; checking the position
        // lets the user back out of a click.
        if (rect().contains(event->position().toPoint())) m_toggle();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: m_toggle(); return;
        case Qt::Key_Up:
        case Qt::Key_Down:
            // On an unselected row, or one without `m_move`, the key goes on to QFrame, which
            // leaves it to the parent widgets.
            if (m_selected && m_move) {
                m_move(event->key() == Qt::Key_Up ? -1 : 1);
                return;
            }
            break;
        default: break;
        }
        QFrame::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QFrame::focusInEvent(event);
        // `paintEvent` draws the ring from `hasFocus()`, so a change of focus needs a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QFrame::focusOutEvent(event);
        update();
    }

private:
    bool m_selected;
    std::function<void()> m_toggle;
    std::function<void(int)> m_move;
};

// `name` becomes the object name, by which the finders below and the focus handling in `rebuild()`
// look the button up. Strong focus lets it be reached with Tab as well as by a click.
QToolButton* smallSymbolButton(const char* symbol, const QString& help, const QString& name)
{
    QToolButton* button = ViewParts::symbolButton(symbol, help, Tone::primary, 12);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

// Without a sound library the model starts with no groups and its store callback does nothing, so
// the sheet still opens.
CuePaletteEditor::CuePaletteEditor(Services services, QWidget* parent)
    : QDialog(parent),
      m_services(services),
      m_editor(services.sounds ? services.sounds->guideCueGroups() : cuepalette::Groups{},
               [sounds = services.sounds](const cuepalette::Groups& groups) {
                   if (sounds) sounds->setGuideCueGroups(groups);
               })
{
    setObjectName("cuePalette");
    setWindowTitle("Cue Palette");
    // Shown over the song list, whose background it shares.
    selvy::ui::WindowEdge::add(this);
    setAccessibleName("Cue Palette");
    setFixedSize(560, 640);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_reset = new QPushButton("Reset to Default");
    m_reset->setObjectName("paletteReset");
    m_reset->setAccessibleName("Reset to Default");
    m_reset->setFont(smallFont());
    // Push buttons in a QDialog are auto-default, so Return typed in a name field could press one
    // of them. "Add group" turns this off for the same reason.
    m_reset->setAutoDefault(false);
    m_done = ViewParts::addSheetHeader(column, "Cue Palette", {m_reset});
    m_done->setObjectName("paletteDone");
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_reset, &QPushButton::clicked, this, &CuePaletteEditor::askReset);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName("paletteGroups");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    list->setObjectName("paletteList");
    m_boxes = new QVBoxLayout(list);
    m_boxes->setContentsMargins(12, 12, 12, 12);
    m_boxes->setSpacing(12);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);

    // Made once and used again by each `rebuild()`, which puts it into the layout after the last
    // group.
    m_addGroup = new QPushButton(selvy::ui::Symbols::icon("plus", theme::primary(palette()), 12), "Add group");
    m_addGroup->setObjectName("paletteAddGroup");
    m_addGroup->setAccessibleName("Add group");
    m_addGroup->setFont(smallFont());
    m_addGroup->setAutoDefault(false);
    connect(m_addGroup, &QPushButton::clicked, this, [this] {
        m_editor.addGroup();
        scheduleRebuild();
    });

    column->addWidget(ViewParts::divider());
    QLabel* help = ViewParts::label(
        "Select a cue, then use \u2191 \u2193 to reorder or \u201CMove to\u2026\u201D to change its group. Cue names are fixed; numbered "
        "variants (BRIDGE 1, 2\u2026) follow their base. The group color sets each clip's color in Ableton.",
        TextStyle::caption2, Tone::secondary);
    help->setObjectName("paletteHelp");
    help->setWordWrap(true);
    help->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    help->setContentsMargins(12, 8, 12, 10);
    column->addWidget(help);

    if (m_services.sounds)
        connect(m_services.sounds, &SoundLibraryService::guideCueGroupsChanged, this, &CuePaletteEditor::tookStoredGroups);
    // The stored groups show at once. The family's names are still empty here, so variants and
    // "Ungrouped" come with the second rebuild, once the worker has answered.
    rebuild();
    readFamilyCues();
}

// `accept()`, `reject()` and closing the window all end here, so "Done" and Escape alike keep a
// typed name.
void CuePaletteEditor::done(int result)
{
    // A name still being typed is stored as the sheet closes.
    m_editor.finishEditing();
    QDialog::done(result);
}

void CuePaletteEditor::tookStoredGroups(const cuepalette::Groups& groups)
{
    // The sheet's own store comes back here unchanged; a change made in another app shows.
    if (groups == m_editor.groups()) return;
    m_editor.replace(groups);
    scheduleRebuild();
}

// The pack and the voice are read while the captures are made, on the main thread, so the worker
// uses neither the service nor the sheet. Without a service or a thread pool nothing is read and
// `familyCuesRead()` stays false.
void CuePaletteEditor::readFamilyCues()
{
    if (!m_services.sounds || !m_services.workers) return;
    runOffMainThread(
        this, *m_services.workers,
        [pack = m_services.sounds->guidePackURL(), voice = m_services.sounds->guideVoice()] {
            std::optional<selvy::GuidePackIndex> index;
            // With no pack, `index` stays empty and the name lookup gets a null pointer in its
            // place.
            if (pack) index = selvy::GuidePackIndex::build(*pack);
            std::vector<std::string> names = cuesreport::familyCueNames(index ? &*index : nullptr, voice);
            for (std::string& name : names) name = selvy::Text::upper(name);
            return names;
        },
        [this](std::vector<std::string> names) {
            m_familyCues = std::move(names);
            // Set even when the list came back empty, which tells "read, but no names" from "not
            // read yet".
            m_familyRead = true;
            scheduleRebuild();
        });
}

void CuePaletteEditor::askReset()
{
    // One question at a time. `m_question` is a QPointer, so it turns null by itself once the
    // closed dialog is deleted.
    if (m_question) return;
    auto* question = new QMessageBox(QMessageBox::Warning, "Reset to Default", "Reset the cue palette?", QMessageBox::NoButton, this);
    question->setObjectName("paletteResetQuestion");
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setInformativeText(
        "The default groups \u201CStructure\u201D, \u201CPerformance\u201D, \u201CInstruments\u201D and \u201CCount\u201D replace every "
        "group, name, color and cue order set here. This can't be undone.");
    QPushButton* reset = question->addButton("Reset to Default", QMessageBox::DestructiveRole);
    reset->setObjectName("paletteResetConfirm");
    reset->setAccessibleName("Reset to Default");
    QPushButton* cancel = question->addButton("Cancel", QMessageBox::RejectRole);
    cancel->setObjectName("paletteResetCancel");
    cancel->setAccessibleName("Cancel");
    // Return and Escape both lead to Cancel, so the reset needs a deliberate press of its own
    // button.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    // Any way of closing the question arrives here; only the reset button passes true. The boxes
    // are made again just when the model returns true.
    connect(question, &QMessageBox::finished, this, [this, question, reset] {
        if (m_editor.resetToDefault(question->clickedButton() == reset)) scheduleRebuild();
    });
    m_question = question;
    question->open();
}

void CuePaletteEditor::scheduleRebuild()
{
    // A control's own signal is often what changed the groups: the boxes are made again once it
    // has returned, never under it.
    if (m_rebuildPending) return;
    // Several changes in one turn of the event loop share one rebuild. The flag is cleared before
    // `rebuild()` runs, so a change made during it can queue another. With the sheet as the
    // context object, a call still queued is dropped when the sheet is destroyed.
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildPending = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

CuePaletteEditor::~CuePaletteEditor()
{
    // A name field still being edited loses its focus as the window's children go, after the
    // editor it writes to: it is cut off from the window first.
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->disconnect(this);
}

void CuePaletteEditor::rebuild()
{
    // The keyboard stays where it was: on the same control of the same group or cue, else on
    // the moved cue's row wherever it went.
    QWidget* focused = QApplication::focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    // Copied as strings, because the focused widget is usually among those deleted below.
    const QString focusName = hadFocus ? focused->objectName() : QString();
    const QString focusCue = hadFocus ? focused->property(cueProperty).toString() : QString();

    // Deleting a name field that has the focus can make it emit `editingFinished`. The flag keeps
    // that from calling `finishEditing()` and changing the model halfway through the rebuild.
    m_rebuilding = true;
    // Takes the button out of the layout, or the loop below would delete it along with the boxes.
    // `setParent` also hides it, hence the `show()` once it is back.
    m_addGroup->setParent(nullptr);
    // Layout items do not own their widgets, so both are deleted; the stretch at the end has no
    // widget. Deleting at once, not with `deleteLater()`, means the searches by name below meet
    // just the new widgets. It requires that no control's signal handler calls `rebuild()`
    // directly.
    while (QLayoutItem* item = m_boxes->takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        delete item;
    }
    // Each box is shown as it is added, not on a later turn of the event loop as a layout shows
    // new children: the palette is whole when this returns, for the focus put back below and for
    // a screen reader that reads it at once.
    for (size_t index = 0; index < m_editor.groups().size(); ++index) {
        QWidget* group = makeGroup(index);
        m_boxes->addWidget(group);
        group->show();
    }
    m_boxes->addWidget(m_addGroup, 0, Qt::AlignLeading);
    m_addGroup->show();

    const std::vector<std::string> ungrouped = cuepalette::ungroupedCues(m_editor.groups(), m_familyCues);
    if (!ungrouped.empty()) {
        auto* box = new QGroupBox;
        box->setObjectName("paletteUngrouped");
        auto* rows = new QVBoxLayout(box);
        rows->setContentsMargins(8, 8, 8, 8);
        rows->setSpacing(4);
        QLabel* title = ViewParts::label("Ungrouped", TextStyle::caption, Tone::secondary);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        rows->addWidget(title);
        // The color 0 is a filler: a row without a group gets a gray dot and ignores it.
        for (const std::string& cue : ungrouped) rows->addWidget(makeCueRow(cue, std::nullopt, 0));
        m_boxes->addWidget(box);
        box->show();
    }
    // Takes up spare height so that a short palette stays at the top.
    m_boxes->addStretch(1);
    m_rebuilding = false;

    if (!hadFocus) return;
    // The same control may be back but disabled: after "Move group up" brings a group from place 1
    // to 0, its up button is off. With no cue to look for, the focus then falls through to "Add
    // group".
    if (!focusName.isEmpty())
        if (auto* same = findChild<QWidget*>(focusName); same && same->isEnabled()) {
            same->setFocus(Qt::OtherFocusReason);
            return;
        }
    // After "Move to" the old button's name, which held the old group, is gone, so the cue is
    // looked for by its property. The prefix leaves out the row's buttons, which carry the same
    // property.
    if (!focusCue.isEmpty())
        for (QWidget* row : findChildren<QWidget*>())
            if (row->objectName().startsWith("paletteCue:") && row->property(cueProperty).toString() == focusCue) {
                row->setFocus(Qt::OtherFocusReason);
                return;
            }
    m_addGroup->setFocus(Qt::OtherFocusReason);
}

QWidget* CuePaletteEditor::makeGroup(size_t index)
{
    const selvy::SoundLibrary::CueGroup& group = m_editor.groups()[index];
    // The handlers that edit the group keep this copy of the id. `group` refers into the model and
    // `index` is a place in it, and both can be out of date by the time a control is used.
    const selvy::Uuid id = group.id;
    const QString key = qs(id.text());
    auto* box = new QGroupBox;
    box->setObjectName("paletteGroup:" + key);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    // The result is used as a place in the list of palette colors, so it must not be negative: the
    // cast would turn it into a huge index.
    const int64_t shown = cuepalette::shownColor(group.color);
    auto* color = new AbletonSwatchButton(Palette::hexes().at(static_cast<size_t>(shown)));
    color->setObjectName("paletteColor:" + key);
    color->setToolTip("Group color");
    color->setFocusPolicy(Qt::StrongFocus);
    connect(color, &AbletonSwatchButton::hexChanged, this, [this, id](const QString& hex) {
        m_editor.setColor(id, hex.toStdString());
        scheduleRebuild();
    });
    header->addWidget(color);
    auto* name = new QLineEdit(qs(group.name));
    name->setObjectName("paletteName:" + key);
    name->setPlaceholderText("Group name");
    name->setAccessibleName("Group name");
    name->setFixedWidth(150);
    // Each keystroke goes to the model without a rebuild, which would replace the field being
    // typed in. The name is settled by `finishEditing()`, on Return or when the field loses the
    // focus.
    selvy::ui::onFieldText(name, this, [this, id](const QString& text) { m_editor.editName(id, text.toStdString()); });
    connect(name, &QLineEdit::editingFinished, this, [this] {
        if (!m_rebuilding) m_editor.finishEditing();
    });
    header->addWidget(name);
    header->addStretch(1);
    QToolButton* up = smallSymbolButton("arrow.up", "Move group up", "paletteGroupup:" + key);
    up->setEnabled(index >= 1);
    connect(up, &QToolButton::clicked, this, [this, id] {
        // The place is looked up by id at the time of the click, as the groups may have changed
        // since the button was made. If the group is gone, nothing moves.
        const auto& groups = m_editor.groups();
        for (size_t at = 0; at < groups.size(); ++at)
            if (groups[at].id == id) {
                m_editor.moveGroup(at, true);
                break;
            }
        scheduleRebuild();
    });
    header->addWidget(up);
    QToolButton* down = smallSymbolButton("arrow.down", "Move group down", "paletteGroupdown:" + key);
    // With three groups the last has index 2, and 3 < 3 turns the button off. A lone group has
    // both arrows off.
    down->setEnabled(index + 1 < m_editor.groups().size());
    connect(down, &QToolButton::clicked, this, [this, id] {
        const auto& groups = m_editor.groups();
        for (size_t at = 0; at < groups.size(); ++at)
            if (groups[at].id == id) {
                m_editor.moveGroup(at, false);
                // `groups` refers to the live list, so going on would meet the group again at its
                // new place: moved from 0 to 1, it would match at 1 and move once more.
                break;
            }
        scheduleRebuild();
    });
    header->addWidget(down);
    QToolButton* remove = ViewParts::symbolButton("trash", "Delete group", Tone::red, 12);
    remove->setObjectName("paletteGroupdelete:" + key);
    remove->setFocusPolicy(Qt::StrongFocus);
    connect(remove, &QToolButton::clicked, this, [this, id] {
        m_editor.deleteGroup(id);
        scheduleRebuild();
    });
    header->addWidget(remove);
    rows->addLayout(header);
    // Every group has these controls: each is named after its group (its place while it has no
    // name), so a screen reader tells them apart, and follows the name as it is typed.
    const auto nameControls = [color, up, down, remove, index](const QString& typed) {
        // The second group gives "Move group 2 up" while its field is blank or just spaces, and
        // "Move group Choir up" once "Choir" is typed.
        const QString called = typed.trimmed().isEmpty() ? QString("group %1").arg(index + 1) : "group " + typed.trimmed();
        color->setAccessibleName("Color of " + called);
        up->setAccessibleName("Move " + called + " up");
        down->setAccessibleName("Move " + called + " down");
        remove->setAccessibleName("Delete " + called);
    };
    nameControls(name->text());
    // The box is the context, so the connection ends with the box that holds the captured
    // controls.
    connect(name, &QLineEdit::textChanged, box, nameControls);

    if (group.cues.empty()) {
        QLabel* empty = ViewParts::label("(empty, move cues here)", TextStyle::caption2, Tone::tertiary);
        empty->setObjectName("paletteEmpty");
        rows->addWidget(empty);
    }
    for (const std::string& cue : group.cues) rows->addWidget(makeCueRow(cue, id, group.color));
    return box;
}

QWidget* CuePaletteEditor::makeCueRow(const std::string& cue, const std::optional<selvy::Uuid>& group, int64_t color)
{
    // The selection is a cue name without a group, so the same name in two groups would show as
    // selected in both.
    const bool selected = m_editor.selected() == cue;
    // `cue` may refer into the model's own list, which the edit can change, so the handlers copy
    // it.
    auto toggle = [this, cue] {
        m_editor.toggleSelection(cue);
        scheduleRebuild();
    };
    // Stays empty for a cue in no group, which has no order to change; `CueRowFrame` tests it
    // before calling.
    std::function<void(int)> move;
    if (group)
        move = [this, cue](int offset) {
            m_editor.moveCue(cue, offset);
            scheduleRebuild();
        };
    auto* row = new CueRowFrame(selected, toggle, move);
    row->setObjectName(cueName("", cue, group));
    row->setProperty(cueProperty, qs(cue));
    row->setAccessibleName(qs(cue));
    row->setAccessibleDescription(selected ? "Selected" : QString());
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(4, 2, 4, 2);
    lines->setSpacing(1);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    QColor gray = theme::secondary(palette());
    line->addWidget(dot(group ? AbletonSwatchPicker::swatchColor(cuepalette::shownColor(color)) : gray, palette()));
    QLabel* name = ViewParts::label(qs(cue), TextStyle::caption, Tone::primary);
    name->setWordWrap(false);
    line->addWidget(name);
    line->addStretch(1);
    // The arrows and the menu exist just on a selected row, so `cueButton()` returns null for the
    // others.
    if (selected) {
        if (group) {
            QToolButton* up = smallSymbolButton("arrow.up", "Move cue up", cueName("up", cue, group));
            up->setProperty(cueProperty, qs(cue));
            connect(up, &QToolButton::clicked, this, [move] { move(-1); });
            line->addWidget(up);
            QToolButton* down = smallSymbolButton("arrow.down", "Move cue down", cueName("down", cue, group));
            down->setProperty(cueProperty, qs(cue));
            connect(down, &QToolButton::clicked, this, [move] { move(1); });
            line->addWidget(down);
        }
        auto* moveTo = new selvy::ui::MenuButton;
        moveTo->setObjectName(cueName("move", cue, group));
        moveTo->setProperty(cueProperty, qs(cue));
        moveTo->setText("Move to");
        moveTo->setAccessibleName("Move to");
        moveTo->setFont(smallFont());
        moveTo->setAutoRaise(true);
        moveTo->setPopupMode(QToolButton::InstantPopup);
        moveTo->setFocusPolicy(Qt::StrongFocus);
        // `setMenu` does not take ownership, so the button is made the menu's parent to have it
        // deleted with the row.
        auto* menu = new QMenu(moveTo);
        // Filled now and again before each opening: typing a group name makes no rebuild, so the
        // entries could otherwise show the old name. `clear()` deletes the former entries together
        // with their connections.
        const auto fill = [this, menu, cue, group] {
            menu->clear();
            for (const auto& target : m_editor.groups()) {
                // The cue's own group is no target; a cue in no group is offered all of them.
                if (group && target.id == *group) continue;
                QAction* entry = menu->addAction(qs(target.name));
                connect(entry, &QAction::triggered, this, [this, cue, group, id = target.id] {
                    if (group)
                        m_editor.moveCueToGroup(cue, id);
                    else
                        m_editor.addCueToGroup(cue, id);
                    scheduleRebuild();
                });
            }
        };
        fill();
        connect(menu, &QMenu::aboutToShow, this, fill);
        moveTo->setMenu(menu);
        line->addWidget(moveTo);
    }
    lines->addLayout(line);
    if (group) {
        const std::vector<std::string> variants = cuepalette::variants(cue, m_familyCues);
        if (!variants.empty()) {
            QStringList names;
            for (const std::string& variant : variants) names << qs(variant);
            QLabel* below = ViewParts::label(names.join("  "), TextStyle::caption2, Tone::secondary);
            below->setObjectName("paletteVariants");
            // The 8-point dot and the 6-point spacing after it make 14, so the variants start
            // right under the cue's name.
            below->setContentsMargins(14, 0, 0, 0);
            lines->addWidget(below);
        }
    }
    return row;
}

// The field found lives until the next `rebuild()`, so look it up again after a change. The result
// is null once the group is gone; the same goes for the finders below.
QLineEdit* CuePaletteEditor::nameField(const selvy::Uuid& group) const
{
    return findChild<QLineEdit*>("paletteName:" + qs(group.text()));
}

AbletonSwatchButton* CuePaletteEditor::colorButton(const selvy::Uuid& group) const
{
    return findChild<AbletonSwatchButton*>("paletteColor:" + qs(group.text()));
}

QToolButton* CuePaletteEditor::groupButton(const selvy::Uuid& group, const char* which) const
{
    return findChild<QToolButton*>(QString("paletteGroup") + which + ":" + qs(group.text()));
}

QWidget* CuePaletteEditor::cueRow(const std::string& cue, const std::optional<selvy::Uuid>& group) const
{
    return findChild<QWidget*>(cueName("", cue, group));
}

QToolButton* CuePaletteEditor::cueButton(const std::string& cue, const std::optional<selvy::Uuid>& group, const char* which) const
{
    return findChild<QToolButton*>(cueName(which, cue, group));
}

QString CuePaletteEditor::variantsText(const std::string& cue, const selvy::Uuid& group) const
{
    QWidget* row = cueRow(cue, group);
    // The label's name is the same in each row that has one, so the search starts at the row and
    // not at the sheet.
    QLabel* below = row ? row->findChild<QLabel*>("paletteVariants") : nullptr;
    return below ? below->text() : QString();
}

// `rebuild()` makes the box just when there are cues for it, so its existence is the answer, even
// while it is scrolled out of view.
bool CuePaletteEditor::showsUngrouped() const { return findChild<QWidget*>("paletteUngrouped") != nullptr; }

}  // namespace kestrova
