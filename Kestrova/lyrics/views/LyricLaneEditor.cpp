/*
 * Edits one lyric lane of a job, with a text box for each song section, a note on each section's
 * banner and a row of chord buttons. The job held by the service is what counts: handlers find the
 * lane again by its id, write through edit(), and showLane() reads the song back into the widgets.
 * showLane() is also what first fills the editor, and it chooses between leaving the boxes alone,
 * refilling them and building them anew. That choice rests on m_built, which describes the present
 * layout, and on m_boxTyping, which the box setters receive and which is cleared when a box loses
 * focus. Chord buttons insert through controllers attached to the boxes, not through the song.
 */
#include "lyrics/views/LyricLaneEditor.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/MenuButton.h"
#include "SelvyUI/QtText.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"
#include "common/views/ViewParts.h"
#include "converter/JobListService.h"
#include "lyrics/LyricLanes.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

using ViewParts::Tone;
using selvy::ui::Theme::TextStyle;
namespace Lanes = LyricsTracksSheet;

using selvy::ui::qs;

// The banner's base colour, opaque here. rebuildBoxes() gives it the transparency that suits a
// light or dark window.
QColor teal() { return QColor(48, 176, 199); }

/// A section's note on its banner as a field to fill: a well with a thin frame, so an empty
/// note shows where to type instead of a loose word on the banner. On the light banner the well
/// is lighter and the note black like the banner's name; on the dark one the well is darker and
/// the note light. The placeholder is set well clear of the ratio text needs, since its small
/// strokes never show its colour whole.
void styleNoteWell(QLineEdit* note, const QColor& banner, bool dark)
{
    QColor veil = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    veil.setAlphaF(dark ? 0.45f : 0.72f);
    // The veil is blended with the banner into one colour here because the style sheet below
    // writes it with name(), which leaves out transparency.
    const QColor well = selvy::ui::Theme::over(veil, banner);
    // The style sheet sets the background and frame but no text colour, so the text and
    // placeholder colours come from this palette.
    QPalette colours = note->palette();
    colours.setColor(QPalette::Text, dark ? selvy::ui::Theme::primary(colours) : QColor(Qt::black));
    colours.setColor(QPalette::Base, well);
    colours.setColor(QPalette::PlaceholderText, dark ? QColor(172, 186, 191) : QColor(72, 79, 83));
    note->setPalette(colours);
    note->setMinimumWidth(120);
    // The frame's last number is its opacity out of 255: 70 is about 27 percent white on a dark
    // banner, 90 about 35 percent black on a light one.
    note->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 4px; padding: 1px 6px; }")
                            .arg(well.name(), dark ? QStringLiteral("rgba(255, 255, 255, 70)") : QStringLiteral("rgba(0, 0, 0, 90)")));
}

}  // namespace

// Builds the parts that stay for the editor's whole life and connects them. The scroll area for
// the boxes starts empty, because its contents depend on the lane, and no lane is set until
// showLane() is called.
LyricLaneEditor::LyricLaneEditor(JobListService& jobs, selvy::Uuid jobID, QWidget* parent) : QWidget(parent), m_jobs(jobs), m_jobID(jobID)
{
    setObjectName("lyricLaneEditor");
    setMinimumWidth(420);
    auto* editorColumn = new QVBoxLayout(this);
    editorColumn->setContentsMargins(10, 10, 10, 10);
    editorColumn->setSpacing(8);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_name = new QLineEdit;
    m_name->setObjectName("laneName");
    m_name->setPlaceholderText("Track name");
    m_name->setAccessibleName("Track name");
    m_name->setMinimumWidth(160);
    controls->addWidget(m_name, 1);
    m_strip = new QCheckBox("Strip chords (lyrics only)");
    m_strip->setObjectName("laneStrip");
    m_strip->setFont(selvy::ui::Theme::font(TextStyle::caption));
    controls->addWidget(m_strip);
    editorColumn->addLayout(controls);
    // The lane's actions on a row of their own, so a narrow pane keeps every label whole.
    controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_time = new QPushButton(QString::fromUtf8("Time lyrics\u2026"));
    m_time->setObjectName("timeLyrics");
    m_time->setIcon(selvy::ui::Symbols::icon("metronome", selvy::ui::Theme::primary(palette()), 14));
    m_time->setToolTip("Play the song and tap each lyric line to place its clip");
    // Without this, Return typed in a field could press the button when the editor sits in a
    // dialog, where push buttons are auto-default.
    m_time->setAutoDefault(false);
    controls->addWidget(m_time);
    m_copyFrom = new selvy::ui::MenuButton;
    m_copyFrom->setObjectName("copyFrom");
    m_copyFrom->setText("Copy from");
    m_copyFrom->setAccessibleName("Copy from");
    m_copyFrom->setIcon(selvy::ui::Symbols::icon("arrow.down.doc", selvy::ui::Theme::primary(palette()), 14));
    m_copyFrom->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copyFrom->setAutoRaise(true);
    m_copyFrom->setPopupMode(QToolButton::InstantPopup);
    m_copyFrom->setToolTip("Replace this track's lyrics with another track's");
    // The menu starts empty and belongs to the button. showLane() refills this same menu, as the
    // other lanes may have changed since.
    m_copyFrom->setMenu(new QMenu(m_copyFrom));
    controls->addWidget(m_copyFrom);
    controls->addStretch(1);
    editorColumn->addLayout(controls);
    m_boxesScroll = new QScrollArea;
    m_boxesScroll->setObjectName("sectionBoxes");
    m_boxesScroll->setWidgetResizable(true);
    // The boxes scroll: in a short window they give way before the palette and the help do.
    m_boxesScroll->setMinimumHeight(160);
    m_boxesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stretch factor gives spare height to the boxes, while the palette and the help keep
    // theirs.
    editorColumn->addWidget(m_boxesScroll, 1);
    m_paletteScroll = new QScrollArea;
    m_paletteScroll->setObjectName("chordPalette");
    m_paletteScroll->setFrameShape(QFrame::NoFrame);
    m_paletteScroll->setWidgetResizable(true);
    m_paletteScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_paletteScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This holder and its row are kept for good. rebuildPalette() swaps the buttons inside the
    // row, so the scroll area is set up just once.
    auto* paletteContent = new QWidget;
    m_paletteRow = new QHBoxLayout(paletteContent);
    m_paletteRow->setContentsMargins(0, 2, 0, 2);
    m_paletteRow->setSpacing(6);
    m_paletteScroll->setWidget(paletteContent);
    m_paletteScroll->setFixedHeight(36);
    editorColumn->addWidget(m_paletteScroll);
    auto* help = ViewParts::label(QString::fromUtf8(
                                      "Section banners are locked to the song\u2019s arrangement: type each section\u2019s lyrics in its box, with "
                                      "[chord] chords inline. Click a chord below to insert it at the caret. Untimed lines are spread across "
                                      "their section\u2019s beats; Time lyrics places each line where you tap."),
                                  TextStyle::caption2, Tone::secondary);
    help->setWordWrap(true);
    ViewParts::holdWrappedHeight(help);
    editorColumn->addWidget(help);

    // The lane is looked up at the moment of typing, not when connecting, so a name still reaches
    // the right lane after the lanes have moved. If the lane is gone, the edit is dropped.
    selvy::ui::onFieldText(m_name, this, [this](const QString& text) {
        const auto lane = laneIndex();
        if (lane) edit([&](ConvertJob& song) { song.textTracks[*lane].name = text.toStdString(); });
    });
    connect(m_strip, &QCheckBox::toggled, this, [this](bool on) {
        const auto lane = laneIndex();
        // Writes only when the box and the song differ, so a tick that matches the song makes no
        // edit. A lane index implies that job() found the song, which is why the pointer is not
        // checked here.
        if (lane && job()->textTracks[*lane].strip != on) edit([&](ConvertJob& song) { song.textTracks[*lane].strip = on; });
    });
    connect(m_time, &QPushButton::clicked, this, [this] {
        const auto lane = laneIndex();
        // Sends the lane's present position and not its id, so the receiver should use it before
        // the lanes are moved or removed.
        if (lane) emit timeLyricsRequested(static_cast<int>(*lane));
    });
}

LyricLaneEditor::~LyricLaneEditor() = default;

// Null when the service has no job with this id. The handlers ask anew each time, so none depends
// on a pointer kept from an earlier event.
const ConvertJob* LyricLaneEditor::job() const { return m_jobs.job(m_jobID); }

// Turns the remembered id into a position by searching the song's lanes. If the lane shown moves
// from position 2 to 0, the next call returns 0. No job, no chosen lane and a removed lane all
// give nullopt, and a value therefore means that job() is not null. The index holds only until the
// lanes change.
std::optional<size_t> LyricLaneEditor::laneIndex() const
{
    const ConvertJob* song = job();
    if (!song || !m_lane) return std::nullopt;
    for (size_t i = 0; i < song->textTracks.size(); ++i)
        if (song->textTracks[i].id == *m_lane) return i;
    return std::nullopt;
}

// The one way this editor changes the song. The functions passed in capture locals of the calling
// handler by reference, so they must run before updateJob() returns and must not be stored for
// later.
void LyricLaneEditor::edit(const std::function<void(ConvertJob&)>& change) { m_jobs.updateJob(m_jobID, change); }

// Brings the whole editor in line with the song, for a newly chosen lane or for the same one after
// a change. The name, tick, copy menu and palette are brought up to date with each call that finds
// the lane, while the boxes take one of three routes: left alone during typing, refilled, or
// rebuilt.
void LyricLaneEditor::showLane(const std::optional<selvy::Uuid>& lane)
{
    // Another lane starts at its first section with no typing in progress. For the same lane both
    // values are kept, so a refresh in the middle of typing does not lose track of the box in use.
    if (lane != m_lane) {
        m_lane = lane;
        m_activeSection = 0;
        m_boxTyping = {};
    }
    const ConvertJob* song = job();
    const auto index = laneIndex();
    if (!song || !index) {
        // Forgetting the layout makes the next call that finds a lane build new boxes, where
        // comparing with the old layout might just refill them.
        m_built.reset();
        return;
    }
    const SongText& text = song->textTracks[*index];
    // An unchanged name is not set again, so the caret stays where it is while the user types in
    // this field and the song echoes the text back.
    if (m_name->text() != qs(text.name)) {
        selvy::ui::showFieldText(m_name, qs(text.name));
        // A long name shows from its start until the user edits it.
        if (!m_name->hasFocus()) m_name->setCursorPosition(0);
    }
    if (m_strip->isChecked() != text.strip) {
        // The tick follows the song here, so the toggled signal is held back until the block ends.
        // Otherwise showing a lane would run the handler meant for clicks.
        const QSignalBlocker block(m_strip);
        m_strip->setChecked(text.strip);
    }
    // The sources are worked out for this lane's present position. Without one the button is
    // hidden, so its empty menu cannot be opened.
    const auto sources = Lanes::copySources(*song, *index);
    m_copyFrom->setVisible(!sources.empty());
    QMenu* menu = m_copyFrom->menu();
    // Clearing removes the actions of the previous call, which would otherwise pile up and go on
    // offering lanes that may be gone.
    menu->clear();
    for (const auto& [from, name] : sources)
        menu->addAction(qs(name), this, [this, from = from] {
            // The target is found when the entry is chosen, not when the menu was filled. The
            // source is captured with an initialiser because C++17 does not let a lambda capture a
            // structured binding directly.
            const auto to = laneIndex();
            if (to) edit([&](ConvertJob& s) { Lanes::copyBody(s, from, *to); });
        });
    // A line typed on its way may read as a banner for a key: read at once, it would cut the box
    // under the caret and move the lines after it into the next one. The boxes show the body as
    // the box being typed in left it, and read it again once that box is left.
    if (Lanes::typedAsLeft(*song, *index, m_boxTyping)) {
        // The palette is brought up to date even though the boxes are left alone, since the text
        // being typed may have changed the song's chords.
        rebuildPalette();
        return;
    }
    // These four values decide which widgets exist: the lane, the number of sections, and whether
    // there is text before the first or after the last one. Going from 4 sections without a tail
    // to 4 with one changes the last value and forces a rebuild. New words inside a section change
    // none of them, so the boxes are refilled and keep their place.
    const Built built{m_lane, song->sectionNames.size(), !Lanes::leadText(*song, *index).empty(), !Lanes::tailText(*song, *index).empty()};
    if (m_built != built) {
        // Must be set before the call, because rebuildBoxes() reads m_built to decide whether to
        // make the lead and tail boxes.
        m_built = built;
        rebuildBoxes();
    } else {
        refreshBoxes();
    }
    rebuildPalette();
}

// Makes the next showLane() build new boxes even if the layout values are the same. That matters
// for what is fixed when a banner is made, such as the section's name and its light or dark
// colours. The typing state is cleared too, or showLane() could return before it reaches the
// rebuild. The present boxes stay until then.
void LyricLaneEditor::discardBoxes()
{
    m_built.reset();
    m_boxTyping = {};
}

// Watches the boxes made by makeBox() for the end of typing. The event is passed on to the base
// class and not swallowed, so the box still handles its own loss of focus.
bool LyricLaneEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && m_boxTyping.lane) {
        // Cleared before the call is queued, so that showLane() no longer takes the early exit for
        // typing and reads the body again. The queued call uses the lane current when it runs, and
        // Qt drops it if this widget has been destroyed by then.
        m_boxTyping = {};
        // Read once the focus has moved on, never inside the box's own event.
        QMetaObject::invokeMethod(this, [this] { showLane(m_lane); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Takes a line of the whole lane body, not of a single box. Handlers of boxes further down must
// convert their line before they call it.
void LyricLaneEditor::caretTo(int line)
{
    m_caretLine = line;
    emit caretMoved(line);
}

// Null past the last box. For a song without sections, index 0 is the single editor that holds the
// whole body.
selvy::ui::HighlightingTextEditor* LyricLaneEditor::sectionEditor(size_t section) const
{
    return section < m_sectionEditors.size() ? m_sectionEditors[section] : nullptr;
}

// Null past the last field, and for each index when the song has no sections, since notes sit on
// section banners.
QLineEdit* LyricLaneEditor::noteField(size_t section) const { return section < m_noteFields.size() ? m_noteFields[section] : nullptr; }

// Reads the buttons from the layout, so there is no second list to keep in step. The stretch at
// the end has no widget and fails the cast: three chords make four layout items and give three
// buttons.
std::vector<QToolButton*> LyricLaneEditor::paletteButtons() const
{
    std::vector<QToolButton*> buttons;
    for (int i = 0; i < m_paletteRow->count(); ++i)
        if (auto* button = qobject_cast<QToolButton*>(m_paletteRow->itemAt(i)->widget())) buttons.push_back(button);
    return buttons;
}

// Wraps the chord in brackets, so "G" goes in as "[G]", and hands it to the controller of the box
// last used. The song is not touched here.
void LyricLaneEditor::insertChord(const std::string& chord)
{
    const ConvertJob* song = job();
    if (!song) return;
    selvy::ui::EditorController* controller = nullptr;
    // A song without sections has one editor with its own controller. Otherwise the last active
    // section is used if it still exists: after a cut from 5 sections to 3, active section 4 is
    // out of range and the first one takes the chord. With no controllers yet, nothing is
    // inserted.
    if (song->sectionNames.empty())
        controller = &m_editorController;
    else if (m_activeSection >= 0 && m_activeSection < static_cast<int>(m_sectionControllers.size()))
        controller = m_sectionControllers[static_cast<size_t>(m_activeSection)].get();
    else if (!m_sectionControllers.empty())
        controller = m_sectionControllers.front().get();
    if (controller) controller->insert(qs("[" + chord + "]"));
}

// Makes a box for one part of the lane and adds it to the given column. The caller sets the text
// and connects the edit and caret signals, which differ between the lead, the sections and the
// tail.
selvy::ui::HighlightingTextEditor* LyricLaneEditor::makeBox(const QString& name, QVBoxLayout* column)
{
    auto* editor = new selvy::ui::HighlightingTextEditor(selvy::ui::HighlightingTextEditor::Options{true});
    editor->setAccessibleName(name);
    editor->setMinimumHeight(44);
    editor->setFixedHeight(44);
    // Lets eventFilter() see the box lose focus, which is what ends the typing state and has the
    // body read again.
    editor->installEventFilter(this);
    // Every key reaches the song: undo and Escape take back only this visit's typing.
    selvy::ui::keepEnteredText(editor);
    // The box grows with its text, so the column scrolls and not the box itself. A wanted height
    // of 91.6 becomes 91, and 30 is raised to 44. The connection is made before the caller sets
    // the text, and it goes away with the editor.
    connect(editor, &selvy::ui::HighlightingTextEditor::heightNeeded, editor, [editor](double height) {
        editor->setFixedHeight(std::max(44, static_cast<int>(height)));
    });
    column->addWidget(editor);
    return editor;
}

// Replaces the contents of the scroll area with boxes for the current layout. It expects
// showLane() to have found the job and lane and set m_built, and dereferences all three without
// checking.
void LyricLaneEditor::rebuildBoxes()
{
    const ConvertJob* song = job();
    const size_t lane = *laneIndex();
    // The lists and pointers are cleared before the old boxes go, so sectionEditor(), noteField()
    // and refreshBoxes() cannot reach widgets that are about to be deleted.
    m_sectionEditors.clear();
    m_noteFields.clear();
    m_leadEditor = nullptr;
    m_tailEditor = nullptr;
    // The old boxes leave the window now and are deleted once the event loop is back: the box
    // whose edit asked for this may still be inside its key.
    if (QWidget* old = m_boxesScroll->takeWidget()) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The boxes of another lane are new text views, not the old ones refilled.
    auto* boxes = new QWidget;
    auto* column = new QVBoxLayout(boxes);
    column->setContentsMargins(4, 4, 6, 4);
    column->setSpacing(10);
    const size_t count = song->sectionNames.size();
    // Controllers outlive the boxes. With the same number of sections they are kept and attached
    // to the new editors; a different number gives a fresh set, one for each section.
    if (m_sectionControllers.size() != count) {
        m_sectionControllers.clear();
        for (size_t s = 0; s < count; ++s) m_sectionControllers.push_back(std::make_unique<selvy::ui::EditorController>());
    }
    // Without sections the body is not split, so one editor holds all of it and its caret line is
    // already the body line. It needs no typing state, because there are no boxes for a typed
    // banner to cut apart.
    if (count == 0) {
        auto* editor = new selvy::ui::HighlightingTextEditor;
        editor->setObjectName("laneBody");
        editor->setAccessibleName("Lyrics");
        editor->setText(qs(song->textTracks[lane].body));
        editor->attach(m_editorController);
        selvy::ui::keepEnteredText(editor);
        connect(editor, &selvy::ui::HighlightingTextEditor::textEdited, this, [this](const QString& text) {
            const auto index = laneIndex();
            // Line breaks are normalized before the text is stored, here and in the box handlers
            // below, so the body keeps one form whichever box it came from.
            if (index) edit([&](ConvertJob& s) { s.textTracks[*index].body = Lanes::normalizedLineBreaks(text.toStdString()); });
        });
        connect(editor, &selvy::ui::HighlightingTextEditor::caretLineChanged, this, [this](int line) {
            caretTo(line);
        });
        column->addWidget(editor, 1);
        // Filed as the first section editor so that refreshBoxes() and sectionEditor(0) find it,
        // although the song has no section 0.
        m_sectionEditors.push_back(editor);
    } else {
        // Made only when the lane has text above its first banner. Otherwise m_leadEditor stays
        // null, which refreshBoxes() checks for.
        if (m_built->lead) {
            auto* caption = ViewParts::label("Before the first section", TextStyle::caption, Tone::secondary);
            caption->setToolTip("Lines above the first banner: they belong to no section and are kept as they are.");
            column->addWidget(caption);
            m_leadEditor = makeBox("Lines before the first section", column);
            // Filled before its handler is connected, so showing the text does not write it back
            // to the song.
            m_leadEditor->setText(qs(Lanes::leadText(*song, lane)));
            connect(m_leadEditor, &selvy::ui::HighlightingTextEditor::textEdited, this, [this](const QString& text) {
                const auto index = laneIndex();
                // m_boxTyping is passed to the setter along with the text. showLane() later
                // compares the song with it to tell whether the boxes should be left as the user
                // is typing them.
                if (index) edit([&](ConvertJob& s) { Lanes::setLeadText(s, *index, Lanes::normalizedLineBreaks(text.toStdString()), &m_boxTyping); });
            });
            // The lead is the top of the body, so a line in this box has the same number in the
            // lane and needs no conversion.
            connect(m_leadEditor, &selvy::ui::HighlightingTextEditor::caretLineChanged, this, [this](int line) {
                caretTo(line);
            });
        }
        // Sections are added in order, which keeps the editors, note fields and controllers on the
        // same index s.
        for (size_t s = 0; s < count; ++s) {
            auto* block = new QWidget;
            auto* blockColumn = new QVBoxLayout(block);
            blockColumn->setContentsMargins(0, 0, 0, 0);
            blockColumn->setSpacing(3);
            auto* banner = new QWidget;
            banner->setObjectName("sectionBanner");
            // A bright teal on the light window, a deep one on the dark window, so the banner
            // sits in its window instead of shining out of it.
            const bool dark = selvy::ui::Theme::isDark(palette());
            QColor fill = teal();
            fill.setAlphaF(dark ? 0.4f : 0.85f);
            // The ARGB form keeps the transparency that plain name() would drop: at 0.4 opacity
            // the teal is written as #6630b0c7. Selecting by object name keeps the background off
            // the label and note field inside the banner.
            banner->setStyleSheet(QStringLiteral("QWidget#sectionBanner { background: %1; border-radius: 5px; }").arg(fill.name(QColor::HexArgb)));
            auto* bannerRow = new QHBoxLayout(banner);
            bannerRow->setContentsMargins(8, 4, 8, 4);
            bannerRow->setSpacing(8);
            auto* name = new QLabel(qs(song->sectionNames[s]).toUpper());
            QFont semibold = selvy::ui::Theme::font(TextStyle::caption);
            semibold.setWeight(QFont::DemiBold);
            name->setFont(semibold);
            name->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                    .arg(dark ? selvy::ui::Theme::primary(palette()).name() : QStringLiteral("black")));
            bannerRow->addWidget(name);
            bannerRow->addStretch(1);
            auto* note = new QLineEdit(qs(Lanes::sectionNote(*song, s)));
            note->setPlaceholderText("note");
            note->setAccessibleName(QString("Note of %1").arg(qs(song->sectionNames[s])));
            note->setAlignment(Qt::AlignRight);
            note->setMaximumWidth(240);
            note->setFont(selvy::ui::Theme::font(TextStyle::caption));
            // The banner is translucent, so the colour seen is its fill blended with the window
            // behind it. The note's well is worked out from that blend and not from the bare teal.
            styleNoteWell(note, selvy::ui::Theme::over(fill, palette().color(QPalette::Window)), dark);
            bannerRow->addWidget(note);
            blockColumn->addWidget(banner);
            // Banner and box share one block with 3 pixels between them, while the blocks stand 10
            // apart, so a box reads as part of the banner above it.
            auto* editor = makeBox(QString("Lyrics of %1").arg(qs(song->sectionNames[s])), blockColumn);
            editor->setText(qs(Lanes::sectionText(*song, lane, s)));
            editor->attach(*m_sectionControllers[s]);
            column->addWidget(block);
            m_sectionEditors.push_back(editor);
            m_noteFields.push_back(note);
            // A note belongs to the song's section and not to the lane, so no lane is looked up
            // and the same note appears whichever lane is shown.
            selvy::ui::onFieldText(note, this, [this, s](const QString& text) {
                edit([&](ConvertJob& target) { Lanes::setSectionNote(target, s, text.toStdString()); });
            });
            connect(editor, &selvy::ui::HighlightingTextEditor::textEdited, this, [this, s](const QString& text) {
                const auto index = laneIndex();
                if (index) edit([&](ConvertJob& target) { Lanes::setSectionText(target, *index, s, Lanes::normalizedLineBreaks(text.toStdString()), &m_boxTyping); });
            });
            connect(editor, &selvy::ui::HighlightingTextEditor::caretLineChanged, this, [this, s](int line) {
                // Remembers the box the caret is in, so that a click on a chord button goes there
                // through insertChord().
                m_activeSection = static_cast<int>(s);
                const ConvertJob* now = job();
                const auto index = laneIndex();
                if (!now || !index) return;
                caretTo(static_cast<int>(Lanes::bodyLineForCaret(now->textTracks[*index].body, s, static_cast<size_t>(line))));
            });
        }
        // Text past the last section gets a box of its own, so it stays visible and can be edited.
        if (m_built->tail) {
            auto* caption = ViewParts::label("After the last section", TextStyle::caption, Tone::secondary);
            caption->setToolTip("Blocks past the song's last section: kept as they are until you move or remove them.");
            column->addWidget(caption);
            m_tailEditor = makeBox("Lines after the last section", column);
            m_tailEditor->setText(qs(Lanes::tailText(*song, lane)));
            connect(m_tailEditor, &selvy::ui::HighlightingTextEditor::textEdited, this, [this](const QString& text) {
                const auto index = laneIndex();
                if (index) edit([&](ConvertJob& s) { Lanes::setTailText(s, *index, Lanes::normalizedLineBreaks(text.toStdString()), &m_boxTyping); });
            });
            // The section count is needed for the conversion because the tail starts after the
            // last of the song's sections.
            connect(m_tailEditor, &selvy::ui::HighlightingTextEditor::caretLineChanged, this, [this](int line) {
                const ConvertJob* now = job();
                const auto index = laneIndex();
                if (!now || !index) return;
                caretTo(static_cast<int>(Lanes::bodyLineForTailCaret(now->textTracks[*index].body, now->sectionNames.size(),
                                                                           static_cast<size_t>(line))));
            });
        }
        column->addStretch(1);
    }
    // Set once the layout is complete. The scroll area takes ownership of the new boxes, and the
    // next rebuild takes them out again.
    m_boxesScroll->setWidget(boxes);
}

// Puts the song's text back into the existing widgets, which keeps the scroll position and the
// boxes themselves. It relies on showLane() having found the layout unchanged, so there is still
// one editor for each section and the indices match.
void LyricLaneEditor::refreshBoxes()
{
    const ConvertJob* song = job();
    const size_t lane = *laneIndex();
    // Without sections there is just the single editor, and it takes the whole body. The section
    // functions used further down do not apply to it.
    if (song->sectionNames.empty()) {
        if (!m_sectionEditors.empty()) m_sectionEditors.front()->setText(qs(song->textTracks[lane].body));
        return;
    }
    for (size_t s = 0; s < m_sectionEditors.size(); ++s) m_sectionEditors[s]->setText(qs(Lanes::sectionText(*song, lane, s)));
    for (size_t s = 0; s < m_noteFields.size(); ++s)
        selvy::ui::showFieldText(m_noteFields[s], qs(Lanes::sectionNote(*song, s)));
    // The lead and tail boxes exist only if they had text when the boxes were built, so both
    // pointers may be null.
    if (m_leadEditor) m_leadEditor->setText(qs(Lanes::leadText(*song, lane)));
    if (m_tailEditor) m_tailEditor->setText(qs(Lanes::tailText(*song, lane)));
}

// Shows a button for each chord in the song's palette. showLane() calls it after finding the job,
// so job() is used without a check.
void LyricLaneEditor::rebuildPalette()
{
    const std::vector<std::string> chords = Lanes::chordPalette(*job());
    m_paletteScroll->setVisible(!chords.empty());
    // The same chords leave the buttons in place, together with the keyboard focus if one of them
    // has it. The visibility is set before this return, so it is right even when nothing is
    // rebuilt.
    if (chords == m_palette) return;
    m_palette = chords;
    // takeAt() hands over the layout item but not its widget, so both are deleted. The stretch at
    // the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = m_paletteRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The style hint asks Qt for some fixed-width font where none has this name. The size is taken
    // from the caption style so the chords match the small text around them.
    QFont mono = QFont("monospace");
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(selvy::ui::Theme::font(TextStyle::caption).pointSizeF());
    for (const std::string& chord : chords) {
        auto* button = new QToolButton;
        button->setText(qs("[" + chord + "]"));
        button->setFont(mono);
        button->setAccessibleName(qs("Insert chord " + chord));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The caret stays in the box it was in.
        button->setFocusPolicy(Qt::TabFocus);
        // The chord is copied into the handler, because the list it comes from is local to this
        // call and the button outlives it.
        connect(button, &QToolButton::clicked, this, [this, chord] { insertChord(chord); });
        m_paletteRow->addWidget(button);
    }
    // The loop above removed the old stretch along with the buttons, so it is added again to keep
    // the chords at the left.
    m_paletteRow->addStretch(1);
}

}  // namespace kestrova
