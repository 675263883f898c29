/*
 * Draws the section list as a column of rows and turns clicks on them into edits of the song. Data
 * runs in a circle: refresh() builds the rows from the controller's job and timeline, a control
 * changes the job through the controller's edit(), and the binding's or controller's signal leads
 * back to refresh(). To save work, refresh() compares two revisions and the bar labels with those
 * of the last build; code that needs a rebuild without a change in the song first sets m_revision
 * to its all-ones value. Most handlers hold a section's index, which is good only until the next
 * rebuild, while the name field holds a key that follows its section.
 */
#include "sections/views/SectionsSectionRows.h"

#include "SelvyUI/FieldText.h"
#include "SelvyUI/QtText.h"
#include "common/views/LivePalette.h"
#include "common/views/SwatchPicker.h"
#include "common/views/ViewParts.h"

#include "SelvyUI/MenuButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

using selvy::ui::qs;

/// An 11-point square of a colour.
QLabel* colorChip(const QColor& color)
{
    QPixmap chip(11, 11);
    // A new pixmap holds undefined pixels, and the corners outside the rounded square are not
    // painted over.
    chip.fill(Qt::transparent);
    QPainter painter(&chip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 128, 128, 77), 0.5));
    painter.setBrush(color);
    // The half-point pen reaches 0.25 to either side of the outline, so an inset of 0.25 and a
    // side of 10.5 fill the 11 pixels exactly (0.25 + 10.5 + 0.25) with no edge cut off.
    painter.drawRoundedRect(QRectF(0.25, 0.25, 10.5, 10.5), 3, 3);
    // Painting has to end before the label takes its copy of the pixmap.
    painter.end();
    auto* label = new QLabel;
    label->setPixmap(chip);
    return label;
}

/// A borderless symbol button named for the screen reader by `accessible`.
QToolButton* symbol(const char* name, const QString& accessible, const QString& help, Tone tone = Tone::secondary)
{
    // With no help text the accessible name serves for both, as on the play and delete buttons.
    QToolButton* button = ViewParts::symbolButton(name, help.isEmpty() ? accessible : help, tone, 14);
    button->setAccessibleName(accessible);
    return button;
}

/// Draws a symbol button's symbol in a tint of its own.
void tint(QToolButton* button, const char* name, const QColor& ink)
{
    // The icon is drawn at the button's present icon width, so a tinted symbol keeps the size of
    // its neighbours.
    button->setIcon(selvy::ui::Symbols::icon(name, ink, button->iconSize().width()));
}

// The bar text of a row, at one fixed width and aligned right, so that the controls after it line
// up from row to row.
QLabel* barLabel(const QString& text)
{
    QLabel* label = ViewParts::label(text, TextStyle::caption, Tone::secondary);
    label->setFixedWidth(62);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

}  // namespace

// Lays out the header, the notice for an empty list and the column that refresh() fills. The rows
// come last, once the layout and label that refresh() uses exist.
SectionsSectionRows::SectionsSectionRows(SectionsController& controller, SectionRowsServices services, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_services(std::move(services))
{
    setObjectName("sectionsSectionList");
    setAccessibleName("Sections");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 6);
    header->addWidget(ViewParts::label("Sections", TextStyle::caption, Tone::secondary));
    header->addStretch(1);
    auto* add = new QToolButton;
    add->setObjectName("sectionListAdd");
    add->setText("⊕ Add Section");
    add->setAutoRaise(true);
    add->setAccessibleName("Add Section");
    add->setToolTip("Add a section: at the playhead if the mix is playing, otherwise after the last section. Set its name, color, and beat "
                    "on its row.");
    header->addWidget(add);
    column->addLayout(header);
    m_empty = ViewParts::label("No sections yet: press “Add Section” (then set its beat/name), or play the mix and use “Add section here”.",
                               TextStyle::caption, Tone::secondary);
    m_empty->setObjectName("sectionListEmpty");
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    column->addWidget(m_empty, 1);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(8, 0, 8, 0);
    m_rows->setSpacing(2);
    column->addLayout(m_rows);
    // Takes the spare height, so a short list stays at the top.
    column->addStretch(1);
    connect(add, &QToolButton::clicked, this, [this] {
        if (m_services.addSection) m_services.addSection();
    });
    // A field opened by "Custom…" and left without a change commits nothing: it closes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
        // Only the field opened by "Custom…" matters here, wherever the focus goes next. When its
        // commit has already reset m_nameOpened, or a rebuild has deleted the field and so nulled
        // the pointer, there is nothing left to close.
        if (!m_nameOpened || !m_openedField || old != m_openedField) return;
        m_nameOpened.reset();
        // The song has not changed, so without this refresh() would return early and leave the
        // field in place.
        m_revision = ~uint64_t{0};
        // Queued, so the rows are replaced after the focus change has run its course and not in
        // the middle of it.
        QMetaObject::invokeMethod(this, &SectionsSectionRows::refresh, Qt::QueuedConnection);
    });
    connect(&m_controller.binding(), &SectionsJobBinding::edited, this, &SectionsSectionRows::refresh);
    connect(&m_controller, &SectionsController::stateChanged, this, &SectionsSectionRows::refresh);
    refresh();
}

// Counts the count-in row too: four sections with the count-in on give 5.
int SectionsSectionRows::rowCount() const
{
    return static_cast<int>(m_shown.size());
}

// Replaces all the rows at once, not one by one. While a name field has the focus the call is
// dropped, not put off; the field's commit calls refresh() again.
void SectionsSectionRows::refresh()
{
    // A name field being typed in keeps its row until it commits.
    for (QWidget* row : m_shown)
        for (QLineEdit* field : row->findChildren<QLineEdit*>())
            if (field->hasFocus()) return;
    // The family's spellings may arrive after the song: a name's colour or custom state follows.
    // The song's timing is read after the rows are first made, and the bars move with it while
    // the song itself does not: the rows are made again when a bar they show changed.
    std::vector<std::string> bars = barLabels();
    // An empty list does not take this shortcut, so the notice is set again on each call, which
    // costs little.
    if (m_revision == m_controller.binding().revision() && m_spellingRevision == m_controller.spellingRevision() && bars == m_barLabels
        && !m_shown.empty())
        return;
    m_revision = m_controller.binding().revision();
    m_spellingRevision = m_controller.spellingRevision();
    m_barLabels = std::move(bars);
    for (QWidget* row : m_shown) {
        // Deletion waits for the event loop, so the old row is hidden at once. Otherwise it would
        // show beside its replacement and could still be clicked with an outdated index.
        row->hide();
        row->deleteLater();  // a row may be deleted from inside its own control's signal
    }
    m_shown.clear();
    const ConvertJob& job = m_controller.job();
    m_empty->setVisible(job.sectionNames.empty() && !job.countInOn);
    // The count-in row goes first, in the same order as the labels from barLabels().
    if (job.countInOn) m_shown.push_back(countInRow());
    for (std::size_t i = 0; i < job.sectionNames.size(); ++i) m_shown.push_back(sectionRow(i));
    for (QWidget* row : m_shown) m_rows->addWidget(row);
}

std::vector<std::string> SectionsSectionRows::barLabels() const
{
    const ConvertJob& job = m_controller.job();
    const SectionsTimeline& timeline = m_controller.timeline();
    std::vector<std::string> bars;
    if (job.countInOn) bars.push_back(timeline.barLabel(timeline.countInStartBeat()));
    // There may be fewer beats than names; a section without one counts as being at beat 0. With
    // three names and two beats, the third label is that of beat 0. sectionRow() applies the same
    // rule.
    for (std::size_t i = 0; i < job.sectionNames.size(); ++i) bars.push_back(timeline.barLabel(i < job.sectionBeats.size() ? job.sectionBeats[i] : 0));
    return bars;
}

// Builds the row for the count-in. It can be played from but not edited, so it has no stepper,
// menu or delete button.
QWidget* SectionsSectionRows::countInRow()
{
    auto* row = new QWidget;
    row->setObjectName("sectionCountInRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    const SectionsTimeline& timeline = m_controller.timeline();
    auto* play = symbol("play.circle", "Play from the count-in", {});
    line->addWidget(play);
    line->addWidget(barLabel(qs(timeline.barLabel(timeline.countInStartBeat()))));
    // A colour that can't be read as hex shows as gray.
    line->addWidget(colorChip(AbletonPalette::colorFromHex(countInColorHex(m_services.colorLookup)).value_or(Qt::gray)));
    line->addWidget(new QLabel("Count-In"));
    line->addWidget(ViewParts::label("· from the Count-in switch", TextStyle::caption2, Tone::tertiary));
    line->addStretch(1);
    const double start = timeline.countInStartBeat();
    connect(play, &QToolButton::clicked, this, [this, start] {
        if (m_services.seekToBeat) m_services.seekToBeat(start);
    });
    return row;
}

// Each action holds `index` as it was when the menu was built, so a menu must not be kept across a
// change in the order or number of sections. sectionRow() meets this by making a new menu for each
// new row.
QMenu* SectionsSectionRows::nameMenu(std::size_t index, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName("sectionNameMenu");
    // Each action copies this function along with its name and colour, because the preset lists
    // are local and gone by the time the menu opens.
    const auto choose = [this, index](const std::string& name, const std::string& hex) {
        m_controller.edit([&](ConvertJob& job) { applySectionPreset(job, index, name, hex); });
    };
    const std::vector<SectionPreset> standard = m_services.standardSections ? m_services.standardSections() : std::vector<SectionPreset>{};
    for (const SectionPreset& preset : standard) {
        const std::vector<std::string> names = sectionMenuNames(preset.name);
        // A preset with several menu names becomes a submenu whose entries all share the preset's
        // colour. With one name or none, the preset's own name is the entry.
        if (names.size() > 1) {
            QMenu* sub = menu->addMenu(qs(preset.name));
            for (const std::string& name : names) sub->addAction(qs(name), this, [choose, name, hex = preset.hex] { choose(name, hex); });
        } else {
            menu->addAction(qs(preset.name), this, [choose, name = preset.name, hex = preset.hex] { choose(name, hex); });
        }
    }
    const std::vector<SectionPreset> mine = m_services.mySections ? m_services.mySections() : std::vector<SectionPreset>{};
    // The heading appears only when there are entries under it. These are listed by name alone,
    // without submenus.
    if (!mine.empty()) {
        menu->addSeparator();
        menu->addSection("My Sections");
        for (const SectionPreset& preset : mine)
            menu->addAction(qs(preset.name), this, [choose, name = preset.name, hex = preset.hex] { choose(name, hex); });
    }
    menu->addSeparator();
    menu->addAction("Custom…", this, [this, index] { openCustomName(index); });
    return menu;
}

// Works in a fixed order: rename the section, take its key, rebuild the rows with the field open,
// then focus the field. The key is taken after the edit so that it describes the section as
// renamed.
void SectionsSectionRows::openCustomName(std::size_t index)
{
    const HasPresetColor hasPresetColor = presetColorOrFamilyForm(m_services.hasPresetColor, m_services.familySpelling);
    m_controller.edit([&](ConvertJob& job) { makeSectionCustom(job, index, hasPresetColor); });
    // The field stays open for the name to be typed, even where "Custom" is one of My Sections
    // (which would otherwise hide it).
    m_nameOpened = sectionKey(m_controller.job(), index);
    if (!m_nameOpened) return;
    // The edit's own signals may already have rebuilt the rows, before m_nameOpened was set and so
    // without an opened field. This makes the next call build them again.
    m_revision = ~uint64_t{0};
    refresh();
    // Focused once the menu that asked has closed and given the focus back.
    QMetaObject::invokeMethod(
        this,
        [field = m_openedField] {
            // Another rebuild may have deleted the field before this queued call runs; the guarded
            // pointer is null then.
            if (!field) return;
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        },
        Qt::QueuedConnection);
}

// Builds one section's row from the job as it stands. `index` must be below the number of names,
// as it is not checked here.
QWidget* SectionsSectionRows::sectionRow(std::size_t index)
{
    const ConvertJob& job = m_controller.job();
    const SectionsTimeline& timeline = m_controller.timeline();
    const std::string name = job.sectionNames[index];
    const double beat = index < job.sectionBeats.size() ? job.sectionBeats[index] : 0;
    // This is the test openCustomName() passes on when it makes a section custom, so the two judge
    // names alike.
    const bool custom = hasCustomSectionName(job, index, presetColorOrFamilyForm(m_services.hasPresetColor, m_services.familySpelling));
    const std::string hex = sectionColorHex(job, index, m_services.colorLookup, m_services.familySpelling);

    auto* row = new QWidget;
    row->setObjectName(QString("sectionRow%1").arg(index));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(4);

    // A custom name is left out of the menu button, which reads "Custom", because the name itself
    // stands in the field beside it. Other names appear in the lane's language, or as stored when
    // no translation service is set.
    const std::string shown = custom ? std::string("Custom") : m_services.localized ? m_services.localized(name) : name;
    // The row's buttons carry the section to a screen reader: its number, as sections may share
    // a name, and its name as the row shows it (a custom one as typed).
    const QString spoken = qs(custom ? name : shown).trimmed();
    // The second section, with the custom name "Drop", is called "section 2 (Drop)"; with a blank
    // name it is just "section 2".
    const QString called = spoken.isEmpty() ? QString("section %1").arg(index + 1) : QString("section %1 (%2)").arg(index + 1).arg(spoken);

    auto* play = symbol("play.circle", QString("Play from section %1").arg(index + 1), {});
    play->setObjectName("sectionPlay");
    line->addWidget(play);
    line->addWidget(barLabel(qs(timeline.barLabel(beat))));

    auto* earlier = symbol("minus", QString("Move %1 a beat earlier").arg(called), "Move this section by a beat");
    earlier->setObjectName("sectionEarlier");
    auto* later = symbol("plus", QString("Move %1 a beat later").arg(called), "Move this section by a beat");
    later->setObjectName("sectionLater");
    line->addWidget(earlier);
    line->addWidget(later);

    auto* menuButton = new selvy::ui::MenuButton;
    menuButton->setObjectName("sectionName");
    menuButton->setAutoRaise(true);
    menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QPixmap chip(11, 11);
    chip.fill(AbletonPalette::colorFromHex(hex).value_or(Qt::gray));
    menuButton->setIcon(QIcon(chip));
    menuButton->setText(qs(shown));
    menuButton->setAccessibleName(QString("Name of section %1: %2").arg(index + 1).arg(qs(shown)));
    // The button is the menu's parent, so the menu is deleted along with its row.
    menuButton->setMenu(nameMenu(index, menuButton));
    line->addWidget(menuButton);

    auto* swatch = new AbletonSwatchButton(hex);
    swatch->setObjectName("sectionColor");
    swatch->setAccessibleName(QString("Color of section %1").arg(index + 1));
    line->addWidget(swatch);

    // The key is looked up again on each build, so the field reappears in the right row after the
    // sections change order. If the section is gone, no row matches.
    const bool opened = m_nameOpened && findSection(job, *m_nameOpened) == index;
    if (custom || opened) {
        auto* field = new QLineEdit(qs(name));
        // Points at the newest field after each rebuild; the focus handler and openCustomName()
        // rely on that.
        if (opened) m_openedField = field;
        field->setObjectName("sectionNameField");
        field->setAccessibleName(QString("Custom name of section %1").arg(index + 1));
        field->setPlaceholderText("Custom name");
        field->setMaximumWidth(140);
        field->setMinimumWidth(90);
        // The name commits when the typing ends: Escape takes the typing back before it does.
        selvy::ui::keepEnteredText(field);
        line->addWidget(field);
        const bool saved = isSectionSaved(m_services.mySections ? m_services.mySections() : std::vector<SectionPreset>{}, name, m_services.familySpelling);
        // The star fills once the name is one of My Sections.
        auto* star = symbol(saved ? "star.fill" : "star", QString("Save %1 to My Sections").arg(called),
                            "Save this section to My Sections (available in every song)");
        tint(star, saved ? "star.fill" : "star", selvy::ui::Theme::readable(selvy::ui::Theme::yellow(), star->palette()));
        star->setObjectName("sectionSave");
        // A name made up only of spaces can't be saved either.
        star->setEnabled(!QString::fromStdString(name).trimmed().isEmpty());
        line->addWidget(star);
        // The field commits to the section it was opened for, wherever a re-sort has put it since.
        const std::optional<SectionKey> key = sectionKey(job, index);
        connect(field, &QLineEdit::editingFinished, this, [this, field, key] {
            if (!key) return;
            const std::string text = field->text().toStdString();
            // A field opened by "Custom…" closes once committed, as any named row.
            if (m_nameOpened && *m_nameOpened == *key) m_nameOpened.reset();
            // The focus has to go before the edit: refresh() returns early while a name field has
            // it, and the row would stay as it was.
            field->clearFocus();
            // A field left empty changes nothing: the row is drawn again with the name kept.
            if (!m_controller.edit([&](ConvertJob& song) { renameOpenedSection(song, *key, text); })) m_revision = ~uint64_t{0};
            refresh();
        });
        connect(star, &QToolButton::clicked, this, [this, index] {
            // The song is read at the time of the click, so the star saves the current name with
            // the colour the row shows, and the index is checked against the current list.
            const ConvertJob& song = m_controller.job();
            if (index >= song.sectionNames.size() || !m_services.saveToMySections) return;
            m_services.saveToMySections(song.sectionNames[index], sectionColorHex(song, index, m_services.colorLookup, m_services.familySpelling));
            // Saving goes through the service and does not edit the song, so its revision would
            // not tell refresh() to fill the star.
            m_revision = ~uint64_t{0};
            refresh();
        });
    }
    line->addStretch(1);

    const bool announced = sectionCueOn(job, index);
    // The megaphone the guide lane's callout menu points to ("the section's 📣 toggle"): filled
    // in the accent while the section is announced.
    auto* announce = symbol(announced ? "megaphone.fill" : "megaphone",
                            announced ? QString("Guide announces %1").arg(called)
                                      : QString("Guide won't announce %1").arg(called),
                            announced ? "Guide announces this section: click to silence its cue"
                                      : "Guide won't announce this section: click to add its cue");
    // Only the filled megaphone gets the accent; the outlined one keeps the secondary tone from
    // symbol().
    if (announced) tint(announce, "megaphone.fill", selvy::ui::Theme::readable(selvy::ui::Theme::accent(), announce->palette()));
    announce->setObjectName("sectionAnnounce");
    line->addWidget(announce);
    auto* remove = symbol("trash", QString("Delete section %1").arg(index + 1), {});
    remove->setObjectName("sectionDelete");
    line->addWidget(remove);

    // The beat is fixed when the row is built; an edit that moves the section brings a new row
    // with the new beat.
    connect(play, &QToolButton::clicked, this, [this, beat] {
        if (m_services.seekToBeat) m_services.seekToBeat(beat);
    });
    // The stepper moves by one beat per click and passes the timeline as it is at the click, not
    // as it was when the row was built.
    connect(earlier, &QToolButton::clicked, this,
            [this, index] { m_controller.edit([&](ConvertJob& song) { moveSectionByBeat(song, m_controller.timeline(), index, -1); }); });
    connect(later, &QToolButton::clicked, this,
            [this, index] { m_controller.edit([&](ConvertJob& song) { moveSectionByBeat(song, m_controller.timeline(), index, +1); }); });
    // The edit can replace this row while the swatch is still sending its signal, which is why
    // refresh() puts off deleting old rows.
    connect(swatch, &AbletonSwatchButton::hexChanged, this, [this, index](const QString& picked) {
        m_controller.edit([&](ConvertJob& song) { setSectionColor(song, index, picked.toStdString()); });
    });
    connect(announce, &QToolButton::clicked, this, [this, index] { m_controller.edit([&](ConvertJob& song) { toggleSectionCue(song, index); }); });
    // Removing a section shifts the later ones down: with four sections, deleting index 1 turns 2
    // and 3 into 1 and 2. The rebuild that follows gives the handlers their new indexes.
    connect(remove, &QToolButton::clicked, this, [this, index] { m_controller.edit([&](ConvertJob& song) { removeSection(song, index); }); });
    return row;
}

}  // namespace kestrova
