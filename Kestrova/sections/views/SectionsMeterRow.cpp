/*
 * Builds one horizontal row of chips showing a song's time signatures and tempo, from the
 * controller's job and timeline. A refresh first boils down what the chips would say into a list
 * of strings and rebuilds the row only when that list differs from the last one drawn. In a manual
 * song the meter chips carry menus that edit the job; otherwise they are plain labels. Menu
 * actions write to the job or call back to the owner, so the row relies on a later refresh to show
 * the result. Import buttons live in a holder that outlasts the rebuilds.
 */
#include "sections/views/SectionsMeterRow.h"

#include "SelvyUI/QtText.h"
#include "common/views/ViewParts.h"
#include "sections/SectionsMeterChips.h"
#include "sections/SectionsTempoChips.h"

#include "SelvyUI/MenuButton.h"
#include "SelvyUI/Symbols.h"
#include "SelvyUI/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <iterator>

namespace kestrova {

using namespace sections;
using ViewParts::Tone;
using TextStyle = selvy::ui::Theme::TextStyle;

namespace {

/// The purple of meter marks, as the waveform draws them.
const QColor meterPurple(0xaf, 0x52, 0xde);

using selvy::ui::qs;

// The fill is written as #AARRGGBB, so the opacity travels inside the colour: the meter purple at
// 0.18 becomes #2eaf52de. `type` limits the rule to one widget class.
QString chipStyle(const char* type, const QColor& color, float opacity)
{
    QColor fill = color;
    fill.setAlphaF(opacity);
    return QString("%1 { background: %2; border: none; border-radius: 5px; padding: 2px 5px; }")
        .arg(type, fill.name(QColor::HexArgb));
}

}  // namespace

// The controller is held by reference and must outlive the row. Both callbacks may be empty:
// without `addMeter` the add menu's items do nothing, and without `hasSongAudio` the add button
// stays enabled.
SectionsMeterRow::SectionsMeterRow(SectionsController& controller, std::function<void(int, int)> addMeter, std::function<bool()> hasSongAudio,
                                   QWidget* parent)
    : QWidget(parent), m_controller(controller), m_addMeter(std::move(addMeter)), m_hasSongAudio(std::move(hasSongAudio))
{
    setObjectName("sectionsMeterRow");
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    refresh();
}

QWidget* SectionsMeterRow::chip(const QString& text, const QColor& color, float opacity, const QString& help)
{
    auto* label = ViewParts::label(text, TextStyle::caption, Tone::primary);
    label->setObjectName("sectionsChip");
    label->setStyleSheet(chipStyle("QLabel", color, opacity));
    label->setAccessibleName(text);
    if (!help.isEmpty()) label->setToolTip(help);
    return label;
}

// The menu is a child of its button, so deleting the button in a rebuild takes the menu along. The
// caller fills it.
QToolButton* SectionsMeterRow::chipMenu(const QString& text, const QColor& color, float opacity, const char* name)
{
    auto* button = new selvy::ui::MenuButton;
    button->setArrowShown(false);
    button->setObjectName(name);
    button->setText(text);
    button->setAccessibleName(text);
    button->setFont(selvy::ui::Theme::font(TextStyle::caption));
    button->setStyleSheet(chipStyle("QToolButton", color, opacity) + " QToolButton::menu-indicator { image: none; width: 0; }");
    button->setMenu(new QMenu(button));
    return button;
}

// The fingerprint `refresh` compares. Anything that changes a chip's look or what its menu acts on
// must be in here, or the row keeps stale chips. That is why it holds the secondary colour, which
// follows the palette, and each change's id, which the menu actions capture: two changes with
// equal text still differ.
QStringList SectionsMeterRow::shownState() const
{
    const ConvertJob& job = m_controller.job();
    const SectionsTimeline& timeline = m_controller.timeline();
    QStringList state{job.isManual ? "manual" : "download", selvy::ui::Theme::secondary(palette()).name(), qs(baseMeterChip(timeline))};
    if (job.isManual) {
        for (const MeterChange& change : job.meterChanges) state << qs(change.id.text()) + " " + qs(meterChipText(timeline, change));
    } else {
        // A segment at the song's start gets no entry, as it gets no chip: the base meter chip
        // stands there.
        for (const MeterStep& step : timeline.meterSegments())
            if (step.beat > beatTolerance) state << qs(timeline.barLabel(step.beat)) << QString::number(step.num) << QString::number(step.den);
    }
    const TempoChips tempo = tempoChips(job, timeline);
    state << qs(tempo.clickMap.value_or("")) << qs(tempo.base) << qs(tempo.summary.value_or(""));
    for (const std::string& change : tempo.changes) state << qs(change);
    return state;
}

void SectionsMeterRow::refresh()
{
    // The tab refreshes on every load and render that lands; a row whose chips would come out
    // the same keeps them, so a late read neither closes a chip's open menu nor leaves the row
    // without shown chips until the new ones appear.
    QStringList state = shownState();
    if (m_built && state == m_shown) {
        // Song audio is not part of the compared state, so the button is updated even when the
        // chips are kept.
        if (m_add) m_add->setEnabled(!m_hasSongAudio || m_hasSongAudio());
        return;
    }
    m_shown = std::move(state);
    m_built = true;
    // A chip's own menu may be what changed the song: its button goes once the menu is done.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        // Taking an item out of the layout leaves its widget alive as a child of the row, hence
        // the hide and the deferred delete. The import holder is spared and put back at the end.
        if (QWidget* widget = item->widget(); widget && widget != m_imports) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // These point at buttons now due for deletion, so they are dropped before anything can ask for
    // them.
    m_changeButtons.clear();
    m_add = nullptr;
    const ConvertJob& job = m_controller.job();
    const SectionsTimeline& timeline = m_controller.timeline();
    const QColor secondary = selvy::ui::Theme::secondary(palette());

    m_row->addWidget(ViewParts::label("Time sig", TextStyle::caption, Tone::secondary));
    m_row->addWidget(chip(qs(baseMeterChip(timeline)), secondary, 0.12f,
                          job.isManual ? "Base time signature (set on the Song tab)" : "From the MultiTracks file (locked)"));
    if (job.isManual) {
        std::vector<MeterChange> changes = job.meterChanges;
        // Sorted on a copy, leaving the job's own order alone. Changes on the same beat keep their
        // job order, and `m_changeButtons` follows this order.
        std::stable_sort(changes.begin(), changes.end(), [](const MeterChange& a, const MeterChange& b) { return a.beat < b.beat; });
        for (const MeterChange& change : changes) {
            // The actions capture the id by value, since `changes` is gone by the time one is
            // picked, and find the change in the job again through it.
            QToolButton* button = chipMenu(qs(meterChipText(timeline, change)), meterPurple, 0.18f, "sectionsMeterChange");
            for (std::size_t i = 0; i < std::size(commonMeters); ++i)
                button->menu()->addAction(QString("%1/%2").arg(commonMeters[i].num).arg(commonMeters[i].den), this, [this, id = change.id, i] {
                    m_controller.edit([&](ConvertJob& song) { setMeterChangeToCommonMeter(song, id, i); });
                });
            button->menu()->addSeparator();
            button->menu()->addAction("Delete", this, [this, id = change.id] { m_controller.edit([&](ConvertJob& song) { removeMeterChange(song, id); }); });
            m_changeButtons.push_back(button);
            m_row->addWidget(button);
        }
        m_add = new selvy::ui::MenuButton;
        m_add->setObjectName("sectionsAddMeter");
        m_add->setText("Add time sig at playhead");
        m_add->setAccessibleName("Add a time signature at the playhead");
        m_add->setIcon(selvy::ui::Symbols::icon("textformat.123", secondary));
        m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_add->setAutoRaise(true);
        m_add->setFont(selvy::ui::Theme::font(TextStyle::caption));
        auto* menu = new QMenu(m_add);
        for (const CommonMeter& meter : commonMeters)
            menu->addAction(QString("%1/%2").arg(meter.num).arg(meter.den), this, [this, meter] {
                if (m_addMeter) m_addMeter(meter.num, meter.den);
            });
        m_add->setMenu(menu);
        // A change is placed on the song's bars, which need the song's audio to be known.
        m_add->setEnabled(!m_hasSongAudio || m_hasSongAudio());
        m_row->addWidget(m_add);
    } else {
        for (const MeterStep& step : timeline.meterSegments())
            if (step.beat > beatTolerance)
                m_row->addWidget(chip(qs(timeline.barLabel(step.beat) + " \u00b7 " + std::to_string(step.num) + "/" + std::to_string(step.den)),
                                      meterPurple, 0.14f));
    }
    m_row->addWidget(ViewParts::verticalDivider(14));
    m_row->addWidget(ViewParts::label("Tempo", TextStyle::caption, Tone::secondary));
    const TempoChips tempo = tempoChips(job, timeline);
    if (tempo.clickMap) {
        // A click tempo map takes the place of the base, change and summary chips.
        QToolButton* button = chipMenu(qs(*tempo.clickMap), selvy::ui::Theme::green(), 0.16f, "sectionsClickTempoMap");
        button->menu()->addAction("Remove click tempo map", this, [this] {
            m_controller.edit([](ConvertJob& song) { removeClickTempoMap(song); });
            // The edit above touches the song alone; the player's audio offset is set back to zero
            // separately.
            m_controller.player().setAudioOffset(0);
        });
        m_row->addWidget(button);
    } else {
        m_row->addWidget(chip(qs(tempo.base), selvy::ui::Theme::green(), 0.16f));
        for (const std::string& change : tempo.changes) m_row->addWidget(chip(qs(change), selvy::ui::Theme::green(), 0.16f));
        if (tempo.summary)
            m_row->addWidget(chip(qs(*tempo.summary), selvy::ui::Theme::green(), 0.16f,
                                  "This song's tempo moves as it goes. The changes are marked on the waveform."));
    }
    if (m_imports) {
        // Outside a manual song the holder is hidden and left out of the layout, but kept for the
        // next manual one.
        m_imports->setVisible(job.isManual);
        if (job.isManual) m_row->addWidget(m_imports);
    }
    m_row->addStretch(1);
}

// The holder takes ownership of the buttons through its layout. A further call appends to those
// already there.
void SectionsMeterRow::setImportButtons(const std::vector<QWidget*>& buttons)
{
    if (!m_imports) {
        m_imports = new QWidget(this);
        m_imports->setObjectName("sectionsImports");
        auto* row = new QHBoxLayout(m_imports);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(ViewParts::verticalDivider(14));
    }
    for (QWidget* button : buttons) m_imports->layout()->addWidget(button);
    // The buttons are not in the compared state, so without this `refresh` would return early and
    // the holder would never enter the row.
    m_built = false;
    refresh();
}

// Switches the add button without a rebuild. It does nothing when the song is not manual, as there
// is no such button then.
void SectionsMeterRow::setSongAudioKnown(bool known)
{
    if (m_add && m_add->isEnabled() != known) m_add->setEnabled(known);
}

// Reads the row's direct widgets from left to right; buttons inside the import holder are not
// reached.
QStringList SectionsMeterRow::texts() const
{
    QStringList texts;
    for (int i = 0; i < m_row->count(); ++i) {
        QWidget* widget = m_row->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        else if (auto* button = qobject_cast<QToolButton*>(widget)) texts << button->text();
    }
    return texts;
}

// Index 0 is the earliest change by beat; an index out of range gives null. The pointer holds only
// until the next rebuild.
QToolButton* SectionsMeterRow::meterChangeButton(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_changeButtons.size() ? m_changeButtons[static_cast<std::size_t>(index)] : nullptr;
}

}  // namespace kestrova
