/*
 * Shows the saved clips as editable rows and writes each edit back to the lane defaults service.
 * An edit copies the service's whole list, changes the clip found by its id and hands the list
 * back through `store`, which touches no widget itself. The rows follow from the service's
 * `commandLibraryChanged` signal, which runs `refresh`: it updates the rows in place when the ids
 * still match, and otherwise rebuilds them. Because `updateRow` writes into the same widgets whose
 * signals store edits, it must do so without setting off another edit.
 */
#include "cliplibrary/views/CommandLibrarySheet.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/Symbols.h"
#include "cliplibrary/views/CCEnvelopeEditor.h"
#include "cliplibrary/views/CCGraphEditor.h"
#include "common/views/ViewParts.h"
#include "cliplibrary/CommandLibraryEdits.h"
#include "defaults/LaneDefaultsService.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;
using CommandLibrary::MidiKind;

// Fixed for the heading and for the cell in each row, so the columns line up even where a clip has
// no MIDI and its number box is hidden.
constexpr int midiCellWidth = 170;
/// "Draw…" and "shaped" keep their place whether shown or not, so the columns line up.
constexpr int drawCellWidth = 136;
/// The remove button's room, fixed so the heading row can leave the same room.
constexpr int removeCellWidth = 24;
/// Room between the cells of a row (and of the heading row above the rows).
constexpr int cellSpacing = 8;

}  // namespace

// Builds the frame once: header, a stack of two pages, and footer. The clip rows are not made here
// but by the `refresh` at the end, so everything that uses `m_area` and `m_rowsLayout` has to come
// after they are set up.
CommandLibrarySheet::CommandLibrarySheet(LaneDefaultsService& lanes, QWidget* parent) : QDialog(parent), m_lanes(lanes)
{
    setObjectName("clipLibrarySheet");
    setWindowTitle("Clip Library");
    setMinimumSize(520, 340);
    resize(600, 440);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* add = new QPushButton("Add");
    add->setObjectName("addClip");
    add->setIcon(selvy::ui::Symbols::icon("plus", selvy::ui::Theme::primary(palette()), 14));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Return in a name field
    // could press one of them. The "Draw…" buttons in the rows turn it off for the same reason.
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &CommandLibrarySheet::addClip);
    connect(ViewParts::addSheetHeader(column, "Clip Library", {add}), &QPushButton::clicked, this, &QWidget::close);

    // The order of the pages matters: `refresh` selects them by number, 0 for the empty state and
    // 1 for the list.
    m_area = new QStackedWidget;
    auto* empty = new QWidget;
    empty->setObjectName("emptyState");
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setContentsMargins(24, 12, 24, 12);
    emptyColumn->setSpacing(6);
    emptyColumn->addStretch(1);
    auto* none = ViewParts::label("No saved clips yet.", TextStyle::body, Tone::secondary);
    none->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(none);
    auto* hint = ViewParts::label("A clip is a name (e.g. an OSC command like /loop/enable) and/or a MIDI note or CC. Add one here, or use "
                                  "\u201cSave to library\u201d on a clip on the Sections timeline.",
                                  TextStyle::caption, Tone::secondary);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    m_area->addWidget(empty);

    auto* scroll = new QScrollArea;
    scroll->setObjectName("clipList");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(12, 8, 12, 8);
    m_rowsLayout->setSpacing(6);
    // The heading row repeats the measures of a clip row: a stretching name, 170 pixels for MIDI,
    // then 8 + 136 + 8 + 24 = 176 pixels of blank room. A cell added to the rows or resized there
    // needs the same change here.
    auto* columns = new QHBoxLayout;
    columns->setSpacing(cellSpacing);
    columns->addWidget(ViewParts::label("Name / OSC command", TextStyle::caption2, Tone::secondary), 1);
    auto* midiHeading = ViewParts::label("MIDI", TextStyle::caption2, Tone::secondary);
    midiHeading->setObjectName("midiHeading");
    midiHeading->setFixedWidth(midiCellWidth);
    columns->addWidget(midiHeading);
    // A layout puts no spacing beside a spacer: the room after the heading is every cell that
    // follows the MIDI cell in a row, with the spacing before each.
    columns->addSpacing(cellSpacing + drawCellWidth + cellSpacing + removeCellWidth);
    m_rowsLayout->addLayout(columns);
    // The stretch must stay the last item, since `rebuildRows` inserts at `count() - 1`. With only
    // the heading and the stretch the count is 2, so the first clip row goes to index 1, the next
    // to index 2, and so on.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(list);
    m_area->addWidget(scroll);
    column->addWidget(m_area, 1);
    column->addWidget(ViewParts::divider());

    auto* footer = ViewParts::label("Each clip is a name and/or a MIDI message. Name-only clips act as OSC commands when the lane is named "
                                    "\u201c\u2026+OSC\u201d; a note fires into the lane's MIDI output (route it in Ableton after building); "
                                    "and a CC writes a real control-change envelope, draw its shape right here with \u201cDraw\u2026\u201d.",
                                    TextStyle::caption2, Tone::secondary);
    footer->setObjectName("footer");
    footer->setWordWrap(true);
    footer->setContentsMargins(8, 8, 8, 8);
    column->addWidget(footer);

    // Listening to the service rather than to the sheet's own edits means that a change to the
    // library made elsewhere shows up here too.
    connect(&m_lanes, &LaneDefaultsService::commandLibraryChanged, this, [this] { refresh(); });
    // The signal only reports later changes, so the clips already saved are shown by this first
    // call.
    refresh();
}

void CommandLibrarySheet::store(std::vector<CommandDef> clips) { m_lanes.setCommandLibrary(std::move(clips)); }

// Works on a copy of the list, as the other edits do, so the service sees the change only as one
// complete list in `store`.
void CommandLibrarySheet::addClip()
{
    std::vector<CommandDef> clips = m_lanes.commandLibrary();
    CommandLibrary::add(clips);
    store(std::move(clips));
}

// Opens at most one envelope sheet at a time: the call does nothing while one is open or when the
// id is not in the library.
void CommandLibrarySheet::drawEnvelope(const selvy::Uuid& id)
{
    const CommandDef* clip = CommandLibrary::find(m_lanes.commandLibrary(), id);
    if (!clip || m_envelope) return;
    m_editingCCID = id;
    auto* editor = new CCEnvelopeEditor(clip->midi, 4.0, this);
    // The list is read again when the envelope is saved, not kept from when the sheet opened, so
    // clips changed in the meantime are not overwritten with old values. Nothing is stored unless
    // `setMidi` returns true.
    connect(editor, &CCEnvelopeEditor::saved, this, [this, id](const MidiMsg& midi) {
        std::vector<CommandDef> clips = m_lanes.commandLibrary();
        if (CommandLibrary::setMidi(clips, id, midi)) store(std::move(clips));
    });
    // However the sheet closes, no clip is being drawn any more.
    connect(editor, &QDialog::finished, this, [this, editor] {
        m_editingCCID.reset();
        m_envelope = nullptr;
        // The editor is still emitting `finished` at this point, so it may only be deleted once
        // control is back in the event loop.
        editor->deleteLater();
    });
    m_envelope = editor;
    // `open` returns at once, unlike `exec`, so the result arrives through the two connections
    // above and they must be made first.
    editor->open();
}

// Keeps the row widgets whenever it can, so that typing in a name does not lose the field, its
// focus or its cursor. A rename leaves the ids as they were and only updates the rows; a third
// clip beside two rows, or the same clips in another order, causes a rebuild.
void CommandLibrarySheet::refresh()
{
    const std::vector<CommandDef>& clips = m_lanes.commandLibrary();
    m_area->setCurrentIndex(clips.empty() ? 0 : 1);
    bool sameRows = clips.size() == m_rows.size();
    // Unequal sizes skip this loop, which keeps `m_rows[i]` in range.
    for (size_t i = 0; sameRows && i < clips.size(); ++i) sameRows = clips[i].id == m_rows[i].id;
    if (!sameRows) {
        rebuildRows();
        return;
    }
    for (size_t i = 0; i < clips.size(); ++i) updateRow(m_rows[i], clips[i]);
}

void CommandLibrarySheet::rebuildRows()
{
    // A rebuild can be running inside a click on one of these rows, such as its remove button, so
    // the widgets are not deleted on the spot. Hiding them first keeps old rows from showing
    // beside the new ones until the deletion happens.
    for (Row& row : m_rows) {
        row.widget->hide();
        row.widget->deleteLater();
    }
    m_rows.clear();
    const std::vector<CommandDef>& clips = m_lanes.commandLibrary();
    const QColor purple = envelopePurple();
    for (size_t i = 0; i < clips.size(); ++i) {
        Row row;
        row.id = clips[i].id;
        // The handlers below capture this copy of the id, not the index or a reference into the
        // list, because the list is replaced with every edit.
        const selvy::Uuid id = row.id;
        row.widget = new QWidget;
        row.widget->setObjectName("clipRow");
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(cellSpacing);

        row.name = new QLineEdit;
        row.name->setObjectName("clipName");
        row.name->setPlaceholderText("name / OSC command");
        // The number counts from 1 and is set only here. It stays right because adding, removing
        // or reordering clips rebuilds the rows.
        row.name->setAccessibleName(QStringLiteral("Name or OSC command of clip %1").arg(i + 1));
        selvy::ui::onFieldText(row.name, this, [this, id](const QString& text) {
            std::vector<CommandDef> edited = m_lanes.commandLibrary();
            CommandLibrary::setName(edited, id, text.toStdString());
            store(std::move(edited));
        });
        line->addWidget(row.name, 1);

        auto* midiCell = new QWidget;
        midiCell->setFixedWidth(midiCellWidth);
        auto* midiLine = new QHBoxLayout(midiCell);
        midiLine->setContentsMargins(0, 0, 0, 0);
        midiLine->setSpacing(4);
        row.kind = new QComboBox;
        row.kind->setObjectName("midiKind");
        row.kind->setAccessibleName(QStringLiteral("MIDI of clip %1").arg(i + 1));
        // The position of an item is used as its `MidiKind` value, both by the handler below and
        // by `updateRow`, so this order must agree with the enum's values, counted from 0.
        for (const MidiKind kind : {MidiKind::none, MidiKind::note, MidiKind::cc})
            row.kind->addItem(QString::fromUtf8(CommandLibrary::label(kind).data()), static_cast<int>(kind));
        // `activated` reports only a choice made by the user, not a `setCurrentIndex` from code.
        connect(row.kind, &QComboBox::activated, this, [this, id](int index) {
            std::vector<CommandDef> edited = m_lanes.commandLibrary();
            // Picking the kind the clip already has is no change: its drawn envelope stays.
            const CommandDef* clip = CommandLibrary::find(edited, id);
            if (!clip || CommandLibrary::midiKind(*clip) == static_cast<MidiKind>(index)) return;
            CommandLibrary::setMidiKind(edited, id, static_cast<MidiKind>(index));
            store(std::move(edited));
        });
        midiLine->addWidget(row.kind);
        row.number = new QSpinBox;
        row.number->setObjectName("midiNumber");
        // MIDI data bytes have seven bits, so note and controller numbers alike run from 0 to 127.
        row.number->setRange(0, 127);
        QFont digits = selvy::ui::Theme::font(TextStyle::body);
        digits.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        row.number->setFont(digits);
        // Unlike `activated`, `valueChanged` also fires when code sets the value, which is why
        // `updateRow` blocks it.
        connect(row.number, &QSpinBox::valueChanged, this, [this, id](int value) {
            std::vector<CommandDef> edited = m_lanes.commandLibrary();
            CommandLibrary::setNumber(edited, id, value);
            store(std::move(edited));
        });
        midiLine->addWidget(row.number);
        midiLine->addStretch(1);
        line->addWidget(midiCell);

        auto* drawCell = new QWidget;
        drawCell->setFixedWidth(drawCellWidth);
        auto* drawLine = new QHBoxLayout(drawCell);
        drawLine->setContentsMargins(0, 0, 0, 0);
        drawLine->setSpacing(6);
        row.draw = new QPushButton("Draw\u2026");
        row.draw->setObjectName("drawEnvelope");
        row.draw->setToolTip("Draw a CC automation envelope for this clip");
        // One per clip, named by its clip as the clip's other fields are.
        row.draw->setAccessibleName(QStringLiteral("Draw\u2026 clip %1").arg(i + 1));
        row.draw->setAccessibleDescription("Draw a CC automation envelope for this clip");
        row.draw->setAutoDefault(false);
        connect(row.draw, &QPushButton::clicked, this, [this, id] { drawEnvelope(id); });
        drawLine->addWidget(row.draw);
        row.shaped = new QLabel("shaped");
        row.shaped->setObjectName("shaped");
        selvy::ui::Theme::style(row.shaped, TextStyle::caption2, selvy::ui::Theme::readable(purple, palette()));
        drawLine->addWidget(row.shaped);
        drawLine->addStretch(1);
        line->addWidget(drawCell);

        row.remove = ViewParts::symbolButton("trash", "Remove this clip", Tone::secondary, 14);
        row.remove->setObjectName("removeClip");
        row.remove->setAccessibleName(QStringLiteral("Remove clip %1").arg(i + 1));
        row.remove->setFocusPolicy(Qt::StrongFocus);
        row.remove->setFixedWidth(removeCellWidth);
        connect(row.remove, &QToolButton::clicked, this, [this, id] {
            std::vector<CommandDef> edited = m_lanes.commandLibrary();
            CommandLibrary::remove(edited, id);
            store(std::move(edited));
        });
        line->addWidget(row.remove);

        // Rows go above the stretch that keeps them at the top.
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, row.widget);
        // Has to follow the `addWidget` calls: `updateRow` shows some of the widgets, and a widget
        // shown without a parent becomes a window of its own.
        updateRow(row, clips[i]);
        m_rows.push_back(row);
    }
}

// Brings an existing row in line with its clip. It serves new rows and kept ones alike, so it sets
// both states of each visibility instead of relying on what was there.
void CommandLibrarySheet::updateRow(Row& row, const CommandDef& clip)
{
    const QString name = QString::fromStdString(clip.name);
    selvy::ui::showFieldText(row.name, name);
    const MidiKind kind = CommandLibrary::midiKind(clip);
    {
        const QSignalBlocker quiet(row.kind);
        row.kind->setCurrentIndex(static_cast<int>(kind));
    }
    row.number->setVisible(clip.midi.has_value());
    if (clip.midi) {
        // Without the blocker a changed number would run the `valueChanged` handler, which would
        // store the list again in the middle of a refresh.
        const QSignalBlocker quiet(row.number);
        row.number->setValue(static_cast<int>(clip.midi->number));
        row.number->setAccessibleName(kind == MidiKind::cc ? "Controller number" : "Note number");
    }
    // Only CC clips have an envelope to draw. The cell around the button has a fixed width, so
    // hiding it does not move the remove button.
    row.draw->setVisible(kind == MidiKind::cc);
    row.shaped->setVisible(CommandLibrary::isShaped(clip));
}

}  // namespace kestrova
