/*
 * Builds a section's menu, opens the editing sheets and turns what was entered into edits of the
 * draft model. Opening a sheet first copies the section's current values into the public fields,
 * then sets that sheet's index, which signals the views. Applying runs one edit on the model and
 * then clears the index, so the model's own signal goes out while the sheet still counts as open.
 * Indexes are looked up in the current draft each time, because any edit may replace it.
 */
#include "arrangement/ArrangementEditSheets.h"

#include "arrange/DraftLayout.h"
#include "arrangement/ArrangementDraftModel.h"
#include "songbuild/BuildNames.h"

namespace kestrova {

namespace ui = selvy::ui;
using Draft = ArrangementDraftModel::Draft;

namespace {

// Gives null without a draft or for an index outside the sections; with three sections, 0 to 2 are
// valid and 3 is not. The pointer looks into the model's draft, so it must not be used after an
// edit.
const Draft::ArrangedSection* sectionOf(const std::optional<Draft>& draft, int64_t index)
{
    if (!draft || index < 0 || static_cast<size_t>(index) >= draft->sections().size()) return nullptr;
    return &draft->sections()[static_cast<size_t>(index)];
}

ArrangementEditSheets::MenuEntry menuEntry(ArrangementEditSheets::MenuEntry::Kind kind, std::string title, bool enabled = true,
                                           bool checked = false, std::string submenu = {}, std::string padName = {})
{
    ArrangementEditSheets::MenuEntry entry{kind, std::move(title), enabled, checked, std::move(submenu), std::move(padName)};
    return entry;
}

}  // namespace

ArrangementEditSheets::ArrangementEditSheets(ArrangementDraftModel& draft, QObject* parent) : QObject(parent), m_draft(draft) {}

// Takes one of the sheet index fields by reference, so opening and closing share one path and the
// views are told each time, even when the value stays the same.
void ArrangementEditSheets::setIndex(std::optional<int64_t>& index, std::optional<int64_t> value)
{
    index = value;
    emit changed();
}

// ---- timeline callbacks ----

void ArrangementEditSheets::onAdd(int64_t position) { setIndex(addingAt, position); }

void ArrangementEditSheets::onLoopCustom(int64_t index)
{
    const Draft::ArrangedSection* section = sectionOf(m_draft.draft(), index);
    if (!section) return;
    const int64_t count = section->loopCount;
    // Only counts from 3 up are carried over as they are: 5 shows "5", while 0 (off), 1 (loop
    // until you move on) and 2 all show "2". The text is set before the index, because setting the
    // index signals the views.
    loopCountText = count >= 3 ? std::to_string(count) : "2";
    setIndex(loopCountFor, index);
}

void ArrangementEditSheets::onSeam(int64_t index)
{
    const Draft::ArrangedSection* section = sectionOf(m_draft.draft(), index);
    if (!section) return;
    // The fields are filled before the sheet opens, so values left from another seam are not
    // shown.
    seamOn = section->crossfade;
    seamBefore = ui::ArrangementInput::decimalText(section->crossfadeBefore);
    seamAfter = ui::ArrangementInput::decimalText(section->crossfadeAfter);
    setIndex(seamFor, index);
}

// ---- section menu ----

std::vector<ArrangementEditSheets::MenuEntry> ArrangementEditSheets::sectionMenu(int64_t index) const
{
    using Kind = MenuEntry::Kind;
    std::vector<MenuEntry> entries;
    const Draft::ArrangedSection* section = sectionOf(m_draft.draft(), index);
    if (!section) return entries;
    const Draft& draft = *m_draft.draft();
    // Click loops get their own settings entry in place of trimming, and neither count-in nor
    // renaming further down.
    const bool clickLoop = draft.isClickLoop(index);
    if (clickLoop) {
        entries.push_back(menuEntry(Kind::clickLoop, "Name, tempo, time signature, count-in\u2026"));
    } else {
        const std::optional<selvy::songcard::MapSection> map = draft.mapSection(index);
        // Trimming is greyed out for a section of one bar, and for one with no map section behind
        // it.
        entries.push_back(menuEntry(Kind::trim, "Trim\u2026", map && map->barCount >= 2));
    }
    // The three loop entries carry the same submenu text, which is what groups them. They are left
    // out entirely while the add-on or the draft's AbleSet switch is off.
    if (m_draft.loopsEnabled()) {
        entries.push_back(menuEntry(Kind::loopOff, "Off", true, false, "Loop in AbleSet"));
        entries.push_back(menuEntry(Kind::loopOn, "+LOOP (until you move on)", true, false, "Loop in AbleSet"));
        entries.push_back(menuEntry(Kind::loopCustom, "+LOOP:N\u2026", true, false, "Loop in AbleSet"));
    }
    if (!clickLoop) {
        entries.push_back(menuEntry(Kind::countIn, "Count it in (2, 3, 4\u2026)", true, section->countIn));
        if (draft.song().hasGuidePads()) {
            // The way back is offered only for a renamed section, and its title shows the name
            // from the map.
            if (!section->renameTo.empty()) {
                const std::optional<selvy::songcard::MapSection> map = draft.mapSection(index);
                entries.push_back(menuEntry(Kind::renameBack, "Back to " + selvy::songbuild::plainLocatorName(map ? map->name : ""), true,
                                            false, "Rename"));
            }
            // The tick is part of the title only, so the bare pad name travels separately and is
            // what the rename uses.
            for (const std::string& pad : draft.song().guidePads())
                entries.push_back(menuEntry(Kind::rename, (section->renameTo == pad ? "\u2713 " : "") + pad, true, false, "Rename", pad));
        }
    }
    entries.push_back(menuEntry(Kind::remove, "Delete"));
    return entries;
}

void ArrangementEditSheets::runMenuEntry(int64_t index, const MenuEntry& entry)
{
    using Kind = MenuEntry::Kind;
    const Draft::ArrangedSection* found = sectionOf(m_draft.draft(), index);
    if (!found) return;
    // A copy: the edits below replace the draft the pointer looks into.
    const Draft::ArrangedSection section = *found;
    // Entries that open a sheet copy the section's values into its fields first and set the index
    // last; the others edit the draft at once.
    switch (entry.kind) {
    case Kind::clickLoop:
        loopName = section.clickLoopName;
        // A tempo of zero or below leaves the text empty instead of showing a number; the meter
        // likewise needs both parts to be at least 1.
        tempoText = section.clickLoopBPM > 0 ? ui::ArrangementInput::decimalText(section.clickLoopBPM) : "";
        loopMeter = section.clickLoopNumerator >= 1 && section.clickLoopDenominator >= 1
                        ? selvy::TimeSignature::description(section.clickLoopNumerator, section.clickLoopDenominator)
                        : "";
        loopCountIn = section.clickLoopCountIn;
        loopCountInBars = section.clickLoopCountInBars;
        setIndex(tempoFor, index);
        return;
    case Kind::trim:
        // The entry's own flag is checked again, so running a greyed-out trim entry opens nothing.
        if (!entry.enabled) return;
        trimHead = section.trimStartBars;
        trimTail = section.trimEndBars;
        setIndex(trimming, index);
        return;
    case Kind::loopOff: m_draft.onSetLoop(index, 0); return;
    case Kind::loopOn: m_draft.onSetLoop(index, 1); return;
    case Kind::loopCustom: onLoopCustom(index); return;
    case Kind::countIn: {
        const bool on = !section.countIn;
        m_draft.edit([&](Draft& draft) { draft.setCountIn(index, on); });
        return;
    }
    // An empty name takes the rename off, which also makes the menu drop this entry.
    case Kind::renameBack: m_draft.edit([&](Draft& draft) { draft.renameSection(index, ""); }); return;
    case Kind::rename: m_draft.edit([&](Draft& draft) { draft.renameSection(index, entry.padName); }); return;
    case Kind::remove: m_draft.onRemove(index); return;
    }
}

// ---- editing sheets ----

void ArrangementEditSheets::applyTrim()
{
    // Without an open sheet there is no edit, but the index is still cleared and the views are
    // told. The other apply functions with an index to check follow the same pattern.
    if (trimming) {
        const int64_t index = *trimming;
        m_draft.edit([&](Draft& draft) { draft.setTrim(index, trimHead, trimTail); });
    }
    setIndex(trimming, std::nullopt);
}

void ArrangementEditSheets::applyLoopCount(int64_t count)
{
    if (loopCountFor) {
        const int64_t index = *loopCountFor;
        m_draft.edit([&](Draft& draft) { draft.setLoopCount(index, count); });
    }
    setIndex(loopCountFor, std::nullopt);
}

void ArrangementEditSheets::applyClickLoop(double bpm, std::optional<selvy::TimeSignature> meter, bool countIn, int64_t countInBars)
{
    if (tempoFor) {
        const int64_t index = *tempoFor;
        // The name comes from the field, while tempo, meter and count-in come from the caller; the
        // typed tempo and meter texts are not parsed here.
        m_draft.edit([&](Draft& draft) { draft.updateClickLoop(index, meter, countIn, countInBars, bpm, loopName); });
    }
    setIndex(tempoFor, std::nullopt);
}

void ArrangementEditSheets::applySeam(bool on, double before, double after)
{
    if (seamFor) {
        const int64_t index = *seamFor;
        m_draft.edit([&](Draft& draft) { draft.setCrossfade(index, on, before, after); });
    }
    setIndex(seamFor, std::nullopt);
}

bool ArrangementEditSheets::seamIsClickLoop() const
{
    // False without a draft or while no seam sheet is open, so views may ask at any time.
    const std::optional<Draft>& draft = m_draft.draft();
    return draft && seamFor && draft->isClickLoop(*seamFor);
}

bool ArrangementEditSheets::seamFollowsSkip() const
{
    const std::optional<Draft>& draft = m_draft.draft();
    // Depends on the add-on switch as well as the draft, so the same seam can give a different
    // answer with the add-on off.
    return draft && seamFor && selvy::arrange::DraftLayout::followsSkippedSection(*draft, *seamFor, m_draft.ableSetAddOn());
}

void ArrangementEditSheets::pickMapSection(int64_t mapIndex)
{
    // The position may be unset, in which case the draft is handed none and decides the place
    // itself.
    const std::optional<int64_t> position = addingAt;
    m_draft.edit([&](Draft& draft) { draft.insertSection(mapIndex, position); });
    setIndex(addingAt, std::nullopt);
}

void ArrangementEditSheets::addClickLoop()
{
    const std::optional<int64_t> position = addingAt;
    m_draft.edit([&](Draft& draft) { draft.insertClickLoop(position, 1); });
    setIndex(addingAt, std::nullopt);
}

void ArrangementEditSheets::resetFromAddSheet()
{
    m_draft.resetToDefault();
    // The stored position referred to the sections before the reset, so it is dropped with the
    // sheet.
    setIndex(addingAt, std::nullopt);
}

bool ArrangementEditSheets::addSheetLive() const { return m_draft.loopsEnabled(); }

}  // namespace kestrova
