/*
 * Builds the control-track panel and keeps it in step with the settings and the track names. A
 * user's choice is written to a service, and the service's change signals lead back to `refresh`,
 * which redraws the controls with their signals held back so that showing a value does not write
 * it again. Names take a longer path: each edit is checked before it is stored, and a field left
 * with a refused name falls back to the name from before the edit. `refresh` also decides which
 * optional rows show, and `relayout` spreads the visible ones over the columns that fit. The
 * section holds references to its services, so they must outlive it.
 */
#include "converter/views/ControlTracksSection.h"

#include "SelvyUI/ChoiceButtons.h"
#include "SelvyUI/FieldText.h"
#include "SelvyUI/Symbols.h"
#include "common/views/ViewParts.h"
#include "converter/ControlTrackNames.h"
#include "converter/JobListService.h"
#include "defaults/ControlTrackSettings.h"
#include "defaults/PlacesService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace kestrova {

namespace {

using selvy::ui::Theme::TextStyle;
using ViewParts::Tone;

// The widest row needs 96 for its label, 6 of spacing and 168 for its field or picker: 270, which
// fits in the 272 of a column. Widen one of these and this minimum must grow too.
constexpr int kColumnMin = 272;
constexpr int kColumnSpacing = 18;

// Same fixed width as the checkboxes of `rowCheck` and the label box of `fixedRow`, so that the
// fields beside them line up.
QLabel* rowLabel(const QString& text)
{
    auto* label = ViewParts::label(text, TextStyle::caption, Tone::primary);
    label->setFixedWidth(96);
    return label;
}

QCheckBox* rowCheck(const QString& text)
{
    auto* box = new QCheckBox(text);
    box->setFont(selvy::ui::Theme::font(TextStyle::caption));
    box->setFixedWidth(96);
    return box;
}

// Adding an item to the layout makes the row its parent. The row itself has none yet, so the
// caller must give it one. The stretch at the end takes the spare width and keeps the items at the
// left.
QWidget* rowOf(std::initializer_list<QWidget*> items)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (QWidget* item : items) layout->addWidget(item);
    layout->addStretch(1);
    return row;
}

}  // namespace

// Builds one button per segment, with its index as the id in the group. No segment is checked at
// first and `selected()` is -1 until `setSelected` or a pick; from then on the exclusive group
// keeps one button down.
SegmentedPicker::SegmentedPicker(const QStringList& segments, int width, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new QToolButton;
        button->setText(segments[i]);
        button->setCheckable(true);
        button->setFont(selvy::ui::Theme::font(TextStyle::caption));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button, i);
        layout->addWidget(button);
        m_buttons.push_back(button);
        // A click, a key or a screen reader's Toggle: each picks the segment.
        selvy::ui::onChosen(button, this, [this, i] {
            // Set before the signal goes out, so that a listener asking `selected()` gets the new
            // segment.
            m_selected = i;
            emit picked(i);
        });
    }
    setFixedWidth(width);
    selvy::ui::Theme::makeSegments(std::vector<QAbstractButton*>(m_buttons.begin(), m_buttons.end()));
}

// Shows a segment without emitting `picked`. An index outside the segments is still recorded, but
// the buttons stay as they are.
void SegmentedPicker::setSelected(int index)
{
    m_selected = index;
    if (index < 0 || index >= static_cast<int>(m_buttons.size())) return;
    // Showing the setting is no pick of it.
    QToolButton* button = m_buttons[static_cast<size_t>(index)];
    const QSignalBlocker quiet(button);
    button->setChecked(true);
}

ControlTracksSection::ControlTracksSection(ControlTrackSettings& settings, PlacesService& places, const JobListService& jobs, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_places(places), m_jobs(jobs)
{
    setObjectName("controlTracks");
    // The section is as tall as its rows; the song list below takes what is left.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 7, 16, 7);
    outer->setSpacing(0);
    m_disclosure = new QToolButton;
    m_disclosure->setObjectName("controlTracksDisclosure");
    m_disclosure->setText("Control tracks");
    m_disclosure->setFont(selvy::ui::Theme::font(TextStyle::caption));
    m_disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_disclosure->setAutoRaise(true);
    outer->addWidget(m_disclosure, 0, Qt::AlignLeft);
    // A disclosure, not a toggle: open it shows its arrow turned down, never a pressed button.
    connect(m_disclosure, &QToolButton::clicked, this, [this] { m_settings.setControlTracksExpanded(!m_settings.controlTracksExpanded()); });

    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(10);
    m_fixedGrid = new QGridLayout;
    m_optionGrid = new QGridLayout;
    for (QGridLayout* grid : {m_fixedGrid, m_optionGrid}) {
        grid->setHorizontalSpacing(kColumnSpacing);
        grid->setVerticalSpacing(6);
        grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    column->addLayout(m_fixedGrid);
    column->addWidget(ViewParts::divider());
    column->addLayout(m_optionGrid);
    m_nameProblem = ViewParts::label(QString(), TextStyle::caption, Tone::orange);
    m_nameProblem->setObjectName("trackNameProblem");
    m_nameProblem->setWordWrap(true);
    m_nameProblem->setVisible(false);
    column->addWidget(m_nameProblem);
    outer->addWidget(m_content);

    // These rows are always shown and offer just a name to edit; the quoted key identifies the
    // track to the places and stays the same whatever name is given.
    m_fixedRows = {fixedRow("Song Title", "SONG TITLE"), fixedRow("Tempo", "TEMPO"), fixedRow("Time Sig", "TIME SIG"),
                   fixedRow("Sections", "SECTIONS +CC")};

    m_click = new SegmentedPicker({"Audio", "Drum Rack"}, 168);
    m_click->setObjectName("clickPicker");
    connect(m_click, &SegmentedPicker::picked, this, [this](int index) { m_settings.setTrkClick(index == 1); });
    m_guide = new SegmentedPicker({"Audio", "Rack", "Cues"}, 168);
    m_guide->setObjectName("guidePicker");
    // Both pickers offer "Audio": a screen reader hears which one.
    for (int i = 0; i < 2; ++i) m_click->segment(i)->setAccessibleName("Click: " + m_click->segment(i)->text());
    for (int i = 0; i < 3; ++i) m_guide->segment(i)->setAccessibleName("Guide: " + m_guide->segment(i)->text());
    connect(m_guide, &SegmentedPicker::picked, this,
            [this](int index) { m_settings.setDefaultGuideMode(index == 0 ? GuideMode::audio : index == 1 ? GuideMode::rack : GuideMode::cues); });
    m_loop = rowCheck("Loop Guide");
    m_loop->setObjectName("loopGuide");
    connect(m_loop, &QCheckBox::toggled, this, [this](bool on) { m_settings.setTrkLoopGuide(on); });
    m_loopName = nameField("+LOOPGUIDE");
    m_jump = rowCheck("Jump Guide");
    m_jump->setObjectName("jumpGuide");
    connect(m_jump, &QCheckBox::toggled, this, [this](bool on) { m_settings.setTrkJumpGuide(on); });
    m_jumpName = nameField("+JUMPGUIDE");
    m_lyrics = rowCheck("Lyrics");
    m_lyrics->setObjectName("lyrics");
    connect(m_lyrics, &QCheckBox::toggled, this, [this](bool on) { m_settings.setTrkLyrics(on); });
    m_loopRow = rowOf({m_loop, m_loopName});
    m_jumpRow = rowOf({m_jump, m_jumpName});
    // Listed in reading order, which is the order `relayout` fills the grid in. The loop and jump
    // rows are also kept as members, since `relayout` recognises them by pointer to hide them.
    m_optionRows = {rowOf({rowLabel("Click"), m_click}), rowOf({rowLabel("Guide"), m_guide}), m_loopRow, m_jumpRow, rowOf({m_lyrics})};
    // The rows need their parent before the first `relayout`: it calls `setVisible` ahead of
    // adding a row to the grid, and a widget shown without a parent opens as a window of its own.
    // A hidden row is not added to the grid at all, so the layout would not adopt it.
    for (QWidget* row : m_fixedRows) row->setParent(m_content);
    for (QWidget* row : m_optionRows) row->setParent(m_content);

    const auto redraw = [this] { refresh(); };
    connect(&m_settings, &ControlTrackSettings::controlTracksExpandedChanged, this, redraw);
    connect(&m_settings, &ControlTrackSettings::trkClickChanged, this, redraw);
    connect(&m_settings, &ControlTrackSettings::trkGuideChanged, this, redraw);
    connect(&m_settings, &ControlTrackSettings::ableSetCuesChanged, this, redraw);
    connect(&m_settings, &ControlTrackSettings::trkLoopGuideChanged, this, redraw);
    connect(&m_settings, &ControlTrackSettings::trkJumpGuideChanged, this, redraw);
    connect(&m_settings, &ControlTrackSettings::trkLyricsChanged, this, redraw);
    connect(&m_places, &PlacesService::trackNamesChanged, this, redraw);
    // Comes last because it touches the controls built above, whose pointers hold nothing valid
    // until then. It also does the first layout, as `m_columns` is still 0.
    refresh();
}

// Makes the name editor of one track. An accepted name is stored at each change of the text, not
// when the field is left, so undoing an edit means writing the earlier name back.
QLineEdit* ControlTracksSection::nameField(const std::string& key)
{
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromStdString("name:" + key));
    field->setFont(selvy::ui::Theme::font(TextStyle::caption));
    field->setFixedWidth(168);
    field->setPlaceholderText(QString::fromStdString(key));
    field->setAccessibleName(QString::fromStdString("Name of the " + key + " track"));
    // `refresh` reads the key back from here to know which name the field shows.
    field->setProperty("trackKey", QString::fromStdString(key));
    // A name another control track or a track of a listed song has is named under the rows
    // and never stored: the set would hold two tracks of that name.
    const auto problemOf = [this, key](const QString& text) { return controlTrackNameProblem(m_places, m_jobs.list(), text.toStdString(), key); };
    selvy::ui::onFieldText(field, this, [this, key, problemOf](const QString& text) {
        // Typed key by key, "TEMPO" passes "TEMP" on its way: the name before the typing is
        // kept to go back to.
        if (!m_namesBeforeEdit.count(key)) m_namesBeforeEdit[key] = m_places.trackName(key);
        const std::optional<std::string> problem = problemOf(text);
        // All the fields share one message label, so an accepted text also clears what an earlier
        // one left there.
        showNameProblem(problem);
        if (!problem) m_places.setTrackName(text.toStdString(), key);
    });
    // Left holding a refused name, the track goes back to the name it had before the typing,
    // and the field shows it.
    connect(field, &QLineEdit::editingFinished, this, [this, field, key, problemOf] {
        const auto before = m_namesBeforeEdit.find(key);
        // Copied, since the erase below destroys the entry. Example: the track is "A", "TEMP" is
        // typed and stored, then "TEMPO" is refused; leaving the field brings back "A", not
        // "TEMP". Without an edit under way the stored name is used, and nothing is written.
        const std::string name = before == m_namesBeforeEdit.end() ? m_places.trackName(key) : before->second;
        m_namesBeforeEdit.erase(key);
        if (!problemOf(field->text())) return;
        showNameProblem(std::nullopt);
        if (m_places.trackName(key) != name) m_places.setTrackName(name, key);
        // Needed even though the store may trigger `refresh`: Return also finishes editing while
        // the field keeps the focus, and `refresh` passes over a focused field.
        selvy::ui::showFieldText(field, QString::fromStdString(name));
    });
    m_nameFields.push_back(field);
    return field;
}

QWidget* ControlTracksSection::fixedRow(const QString& label, const std::string& key)
{
    auto* lock = new QLabel;
    lock->setPixmap(selvy::ui::Symbols::pixmap("lock.fill", selvy::ui::Theme::tertiary(palette()), 9));
    auto* labelBox = new QWidget;
    auto* labelRow = new QHBoxLayout(labelBox);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(3);
    labelRow->addWidget(lock);
    labelRow->addWidget(ViewParts::label(label, TextStyle::caption, Tone::primary));
    labelRow->addStretch(1);
    labelBox->setFixedWidth(96);
    return rowOf({labelBox, nameField(key)});
}

void ControlTracksSection::showNameProblem(const std::optional<std::string>& problem)
{
    m_nameProblem->setText(problem ? QString::fromStdString(*problem) : QString());
    m_nameProblem->setVisible(problem.has_value());
}

// n columns need n * 272 + (n - 1) * 18. Adding one spacing to the width lets each column count as
// 290: 562 gives 580 / 290 = 2, while 561 gives 579 / 290 = 1. A width too small for one column
// still gives 1, so `relayout` can divide by the result.
int ControlTracksSection::columnsFor(int width) { return std::max(1, (width + kColumnSpacing) / (kColumnMin + kColumnSpacing)); }

void ControlTracksSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Places the rows anew when the number of columns changes. Other resizes return early, so a caller
// that changes which rows show must first set `m_columns` to 0, a count `columnsFor` never gives.
void ControlTracksSection::relayout()
{
    // 32 is the left and right margin of the outer layout, 16 each; the two must change together.
    const int columns = columnsFor(width() - 32);
    if (columns == m_columns) return;
    m_columns = columns;
    // Rows fill the columns in reading order; hidden rows leave no gap.
    const auto place = [columns](QGridLayout* grid, const std::vector<QWidget*>& rows, const std::function<bool(QWidget*)>& shows) {
        // All rows leave the grid before one is placed, so none keeps a cell from the former
        // layout.
        for (QWidget* row : rows) grid->removeWidget(row);
        int slot = 0;
        for (QWidget* row : rows) {
            row->setVisible(shows(row));
            if (!shows(row)) continue;
            row->setMinimumWidth(kColumnMin);
            // Only shown rows use up a slot. With the guide on "Rack" the jump row is hidden, so
            // in two columns Click and Guide fill the first line, Loop Guide and Lyrics the
            // second.
            grid->addWidget(row, slot / columns, slot % columns);
            ++slot;
        }
    };
    place(m_fixedGrid, m_fixedRows, [](QWidget*) { return true; });
    place(m_optionGrid, m_optionRows,
          [this](QWidget* row) { return !((row == m_loopRow && !m_loopShown) || (row == m_jumpRow && !m_jumpShown)); });
}

void ControlTracksSection::refresh()
{
    const bool expanded = m_settings.controlTracksExpanded();
    m_disclosure->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
    m_click->setSelected(m_settings.trkClick() ? 1 : 0);
    // The guide's three segments come from two settings: no guide track is "Audio", a guide track
    // is "Rack", and one with AbleSet cues is "Cues". The cues setting has no say while the guide
    // track is off.
    m_guide->setSelected(!m_settings.trkGuide() ? 0 : m_settings.ableSetCues() ? 2 : 1);
    // `setChecked` emits `toggled`, which is wired to the setters; blocked, the redraw cannot
    // write to the settings or call itself again. The blockers last until the end of the method.
    const QSignalBlocker loopBlock(m_loop), jumpBlock(m_jump), lyricsBlock(m_lyrics);
    m_loop->setChecked(m_settings.trkLoopGuide());
    m_jump->setChecked(m_settings.trkJumpGuide());
    m_lyrics->setChecked(m_settings.trkLyrics());
    m_loopName->setEnabled(m_settings.trkLoopGuide());
    m_jumpName->setEnabled(m_settings.trkJumpGuide());
    // Loop Guide shows for "Rack" and "Cues", Jump Guide for "Cues" alone. Hiding a row leaves its
    // setting as it is.
    const bool loopShown = m_settings.trkGuide();
    const bool jumpShown = m_settings.trkGuide() && m_settings.ableSetCues();
    const bool rowsChanged = m_loopShown != loopShown || m_jumpShown != jumpShown || m_columns == 0;
    m_loopShown = loopShown;
    m_jumpShown = jumpShown;
    for (QLineEdit* field : m_nameFields) {
        const std::string key = field->property("trackKey").toString().toStdString();
        const QString name = QString::fromStdString(m_places.trackName(key));
        // A focused field is left alone: storing a name while typing can lead back here, and the
        // text under the cursor must not be replaced, least of all a refused one that differs from
        // the stored name.
        if (!field->hasFocus()) selvy::ui::showFieldText(field, name);
    }
    if (rowsChanged) {
        // Forces `relayout` past its early return, as the set of rows changed while the number of
        // columns may not have.
        m_columns = 0;
        relayout();
    }
}

}  // namespace kestrova
