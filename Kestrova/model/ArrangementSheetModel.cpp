/*
 * Holds an editable draft of one song's arrangement and turns menu, toolbar and timeline actions
 * into changes to it. Loading, saving and deleting run on a thread pool through a shared store,
 * and their results are applied back on the application's thread. Changes to the loaded draft pass
 * through one routine that edits a copy, then refreshes the warnings and summary. The small
 * editors share a pattern: an optional index says which section is being edited, fields are filled
 * before it is set, and applying writes the fields to the draft and clears the index. start() has
 * to run first, since edits do nothing without a loaded draft.
 */
#include "model/ArrangementSheetModel.h"

#include "arrange/AbleSetArrangement.h"
#include "arrange/DraftLayout.h"
#include "foundation/Text.h"
#include "model/detail/OffMainThread.h"
#include "songbuild/BuildNames.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;
namespace ui = selvy::ui;

// Nothing is read here; start() begins the load. The pool is held by reference, so it has to
// outlive the model.
ArrangementSheetModel::ArrangementSheetModel(fs::path set, std::shared_ptr<ArrangementCardStore> store, bool ableSetAddOn,
                                             QThreadPool& pool, QObject* parent)
    : QObject(parent), m_set(std::move(set)), m_store(std::move(store)), m_ableSetAddOn(ableSetAddOn), m_pool(pool)
{
}

// Work runs on a pool thread and must not touch the model, so callers capture copies of what it
// needs. Done runs on the application's thread with the model passed in, and may change its
// members freely.
template <class Work, class Done>
void ArrangementSheetModel::runOffThread(Work work, Done done)
{
    ++m_pending;
    QPointer<ArrangementSheetModel> self(this);
    detail::startHandedOver(m_pool, [self, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        // The result goes back to the application's thread; a model closed meanwhile is not touched.
        postToThreadOf(QCoreApplication::instance(), [self, done = std::move(done), result = std::move(result)]() mutable {
            if (!self) return;
            // The count drops before the handler runs, so a view that reacts to the handler's
            // signals no longer sees this job as pending.
            --self->m_pending;
            done(*self, std::move(result));
        });
    });
}

void ArrangementSheetModel::start()
{
    // A repeated call ends here; a second load would replace the draft and discard the edits made
    // since the first.
    if (m_started) return;
    m_started = true;
    runOffThread([store = m_store, set = m_set] { return store->load(set); },
                 [](ArrangementSheetModel& model, ArrangementLoad load) { model.applyLoad(std::move(load)); });
}

void ArrangementSheetModel::applyLoad(ArrangementLoad load)
{
    m_draft = std::move(load.draft);
    m_saved = std::move(load.saved);
    m_tempo = std::move(load.tempo);
    m_loadError = std::move(load.error);
    // Set before draftChanged(), because canSave() requires it and views may ask as soon as
    // changed is emitted.
    m_loaded = true;
    draftChanged();
    emit loadFinished();
}

std::string ArrangementSheetModel::errorText() const
{
    return m_loadError.empty() ? "This song has no section map." : m_loadError;
}

bool ArrangementSheetModel::canSave() const
{
    // A save needs a load without error, a draft with at least one section, and a name that is
    // more than whitespace.
    return m_loaded && m_loadError.empty() && m_draft && !m_draft->sections().empty() &&
           !selvy::Text::trimWhitespace(name).empty();
}

bool ArrangementSheetModel::isUpdate() const
{
    const std::string trimmed = selvy::Text::trimWhitespace(name);
    // The match is exact after trimming and is case-sensitive: with "Live" saved, typing " Live "
    // counts as an update, while "live" is a new arrangement.
    return std::any_of(m_saved.begin(), m_saved.end(), [&](const NamedArrangement& a) { return a.name == trimmed; });
}

std::string ArrangementSheetModel::saveTitle() const
{
    return isUpdate() ? "Update " + selvy::Text::trimWhitespace(name) : "Save arrangement";
}

std::string ArrangementSheetModel::menuTitle() const
{
    return m_saved.empty() ? "Arrangements" : std::to_string(m_saved.size()) + " saved";
}

ArrangementSheetModel::BarTexts ArrangementSheetModel::barTexts() const
{
    BarTexts texts;
    if (!m_draft) return texts;
    const int64_t played = m_draft->totalBars();
    const int64_t built = m_draft->song().mapBars();
    const int64_t difference = played - built;
    texts.played = std::to_string(played) + " bars";
    // Only the plus sign has to be added, as a negative number brings its own: 40 played against
    // 36 built gives "+4 bars", 32 gives "-4 bars". Equal counts leave the text empty.
    if (difference != 0) texts.difference = (difference > 0 ? "+" : "") + std::to_string(difference) + " bars";
    texts.asBuilt = "\u00B7 as built: " + std::to_string(built) + " bars";
    if (m_draft->isIdentity()) texts.unchanged = "\u00B7 unchanged";
    return texts;
}

// Keys are positions in the draft. A position that is absent has no seam, while one mapped to
// false has a seam whose crossfade is off.
std::map<int64_t, bool> ArrangementSheetModel::splices() const
{
    std::map<int64_t, bool> result;
    if (!m_draft) return result;
    const auto& sections = m_draft->sections();
    for (size_t i = 0; i < sections.size(); ++i)
        if (selvy::arrange::DraftLayout::hasSeam(*m_draft, static_cast<int64_t>(i), m_ableSetAddOn)) result.emplace(static_cast<int64_t>(i), sections[i].crossfade);
    return result;
}

void ArrangementSheetModel::draftChanged()
{
    // The plan and the summary follow the draft; views read them, never plan while painting.
    m_warnings.clear();
    if (m_draft) {
        ++m_planCount;
        // At most the first two warnings are kept: five give two, one gives one. Without a plan
        // the list stays empty, as it was cleared above.
        if (const std::optional<selvy::arrange::Plan> plan = m_draft->previewPlan())
            m_warnings.assign(plan->warnings.begin(), plan->warnings.begin() + std::min<ptrdiff_t>(2, std::ssize(plan->warnings)));
        m_summary = ui::ArrangementRoute::summary(*m_draft, m_ableSetAddOn);
    } else {
        m_summary = {};
    }
    emit changed();
}

// The operation works on a copy, so a change can be detected by comparison and an edit without
// effect costs no new plan. When something did change the draft is replaced, so references into
// its sections taken before the call must not be used afterwards.
template <class Edit>
void ArrangementSheetModel::edit(Edit&& operation)
{
    if (!m_draft) return;
    Draft copy = *m_draft;
    operation(copy);
    if (copy == *m_draft) {
        // Signalled even though the draft is the same, because a caller may have altered something
        // else first, as pickSongAsBuilt() does with the name.
        emit changed();
        return;
    }
    m_draft = std::move(copy);
    draftChanged();
}

// The index is one of the model's own editor members. A value opens that editor for a position,
// and nullopt closes it.
void ArrangementSheetModel::setIndex(std::optional<int64_t>& index, std::optional<int64_t> value)
{
    index = value;
    emit changed();
}

// ---- arrangement menu, toolbar, save row ----

void ArrangementSheetModel::pickSongAsBuilt()
{
    name.clear();
    edit([](Draft& draft) { draft.resetToDefault(); });
}

void ArrangementSheetModel::pickSaved(const NamedArrangement& arrangement)
{
    // The draft's map, bar map, song end and guide pads stay as loaded.
    edit([&](Draft& draft) { draft.setArrangement(arrangement); });
    name = arrangement.name;
    // edit() signalled while the name still held its old text, so a second signal is needed for
    // views to pick up the new name and the save title that depends on it.
    emit changed();
}

void ArrangementSheetModel::setViaAbleSet(bool on)
{
    edit([&](Draft& draft) { draft.setViaAbleSet(on); });
}

// Unlike pickSongAsBuilt(), this keeps the name, so a following save still goes to the arrangement
// of that name.
void ArrangementSheetModel::resetToDefault()
{
    edit([](Draft& draft) { draft.resetToDefault(); });
}

void ArrangementSheetModel::save()
{
    if (!m_draft || !canSave()) return;
    NamedArrangement arrangement = m_draft->arrangement();
    // Stored trimmed, the same form isUpdate() compares, so the next save under this name is
    // recognised as an update.
    arrangement.name = selvy::Text::trimWhitespace(name);
    arrangement.updated.clear();
    // The arrangement is captured by value, so edits made while the write is running do not alter
    // what is stored.
    runOffThread([store = m_store, set = m_set, arrangement] { return store->save(set, arrangement); },
                 [](ArrangementSheetModel& model, std::optional<std::vector<NamedArrangement>> saved) {
                     // Only nullopt means failure; an empty list would be a valid result. On
                     // failure the known list stays as it was and savedAndDone is not emitted.
                     if (!saved) {
                         model.m_status = "Could not write the song card.";
                         emit model.changed();
                         return;
                     }
                     model.m_saved = std::move(*saved);
                     emit model.changed();
                     emit model.savedAndDone();
                 });
}

void ArrangementSheetModel::remove(const std::string& arrangementName)
{
    // Both lambdas copy the name, since the caller's string may belong to an entry of the list
    // that is replaced when the result arrives.
    runOffThread([store = m_store, set = m_set, arrangementName] { return store->remove(set, arrangementName); },
                 [arrangementName](ArrangementSheetModel& model, std::optional<std::vector<NamedArrangement>> saved) {
                     if (!saved) {
                         model.m_status = "Could not update the song card.";
                         emit model.changed();
                         return;
                     }
                     model.m_saved = std::move(*saved);
                     model.m_status = "Deleted " + arrangementName;
                     // If the deleted arrangement is the one named in the save row, the draft also
                     // returns to the default; otherwise the current edits are left alone.
                     if (model.name == arrangementName) {
                         model.name.clear();
                         model.edit([](Draft& draft) { draft.resetToDefault(); });
                     }
                     emit model.changed();
                 });
}

// ---- timeline callbacks ----

void ArrangementSheetModel::onAdd(int64_t position) { setIndex(addingAt, position); }

void ArrangementSheetModel::onRemove(int64_t index)
{
    edit([&](Draft& draft) { draft.removeSection(index); });
}

void ArrangementSheetModel::onLoop(int64_t index)
{
    edit([&](Draft& draft) {
        if (index < 0 || static_cast<size_t>(index) >= draft.sections().size()) return;
        // Toggles between off and a plain loop: 0 becomes 1, while 1 or a custom 4 becomes 0. An
        // index out of range leaves the copy unchanged, so no new plan is made.
        draft.setLoopCount(index, draft.sections()[static_cast<size_t>(index)].loopCount <= 0 ? 1 : 0);
    });
}

void ArrangementSheetModel::onSetLoop(int64_t index, int64_t count)
{
    edit([&](Draft& draft) { draft.setLoopCount(index, count); });
}

void ArrangementSheetModel::onLoopCustom(int64_t index)
{
    if (!m_draft || index < 0 || static_cast<size_t>(index) >= m_draft->sections().size()) return;
    const int64_t count = m_draft->sections()[static_cast<size_t>(index)].loopCount;
    // A count of 3 or more is offered again, so 8 gives "8". Off, the plain loop and 2 all start
    // the field at "2".
    loopCountText = count >= 3 ? std::to_string(count) : "2";
    setIndex(loopCountFor, index);
}

void ArrangementSheetModel::onSeam(int64_t index)
{
    if (!m_draft || index < 0 || static_cast<size_t>(index) >= m_draft->sections().size()) return;
    const auto& section = m_draft->sections()[static_cast<size_t>(index)];
    seamOn = section.crossfade;
    seamBefore = ui::ArrangementInput::decimalText(section.crossfadeBefore);
    seamAfter = ui::ArrangementInput::decimalText(section.crossfadeAfter);
    // Set last, because setIndex() emits changed and a view that reacts to it should find the seam
    // fields already filled.
    setIndex(seamFor, index);
}

// Converts the first beat of the section's source range to seconds with the loaded tempo; the end
// of the range is not used. Without a draft or a range there is no position.
std::optional<double> ArrangementSheetModel::playPosition(int64_t index) const
{
    if (!m_draft) return std::nullopt;
    const std::optional<std::pair<double, double>> range = m_draft->sourceBeatRange(index);
    if (!range) return std::nullopt;
    return m_tempo.seconds(range->first);
}

// ---- section menu ----

namespace {

ArrangementSheetModel::MenuEntry menuEntry(ArrangementSheetModel::MenuEntry::Kind kind, std::string title, bool enabled = true,
                                           bool checked = false, std::string submenu = {}, std::string padName = {})
{
    ArrangementSheetModel::MenuEntry entry{kind, std::move(title), enabled, checked, std::move(submenu), std::move(padName)};
    return entry;
}

}  // namespace

// Builds the entries from the section's present state; an index out of range gives an empty menu.
// A click loop gets its settings entry in place of Trim, and neither count-in nor rename.
std::vector<ArrangementSheetModel::MenuEntry> ArrangementSheetModel::sectionMenu(int64_t index) const
{
    using Kind = MenuEntry::Kind;
    std::vector<MenuEntry> entries;
    if (!m_draft || index < 0 || static_cast<size_t>(index) >= m_draft->sections().size()) return entries;
    const auto& section = m_draft->sections()[static_cast<size_t>(index)];
    const bool clickLoop = m_draft->isClickLoop(index);
    if (clickLoop) {
        entries.push_back(menuEntry(Kind::clickLoop, "Name, tempo, time signature, count-in\u2026"));
    } else {
        const std::optional<selvy::songcard::MapSection> map = m_draft->mapSection(index);
        // Trim stays listed but is disabled for a section of one bar or one without a map entry;
        // runMenuEntry() checks the flag again.
        entries.push_back(menuEntry(Kind::trim, "Trim\u2026", map && map->barCount >= 2));
    }
    if (loopsEnabled()) {
        entries.push_back(menuEntry(Kind::loopOff, "Off", true, false, "Loop in AbleSet"));
        entries.push_back(menuEntry(Kind::loopOn, "+LOOP (until you move on)", true, false, "Loop in AbleSet"));
        entries.push_back(menuEntry(Kind::loopCustom, "+LOOP:N\u2026", true, false, "Loop in AbleSet"));
    }
    if (!clickLoop) {
        entries.push_back(menuEntry(Kind::countIn, "Count it in (2, 3, 4\u2026)", true, section.countIn));
        if (m_draft->song().hasGuidePads()) {
            if (!section.renameTo.empty()) {
                const std::optional<selvy::songcard::MapSection> map = m_draft->mapSection(index);
                entries.push_back(menuEntry(Kind::renameBack, "Back to " + selvy::songbuild::plainLocatorName(map ? map->name : ""), true,
                                   false, "Rename"));
            }
            for (const std::string& pad : m_draft->song().guidePads())
                entries.push_back(menuEntry(Kind::rename, (section.renameTo == pad ? "\u2713 " : "") + pad, true, false, "Rename", pad));
        }
    }
    entries.push_back(menuEntry(Kind::remove, "Delete"));
    return entries;
}

void ArrangementSheetModel::runMenuEntry(int64_t index, const MenuEntry& entry)
{
    using Kind = MenuEntry::Kind;
    // Checked again because the draft may have changed since the menu was built, leaving the index
    // beyond its end.
    if (!m_draft || index < 0 || static_cast<size_t>(index) >= m_draft->sections().size()) return;
    const auto& section = m_draft->sections()[static_cast<size_t>(index)];
    switch (entry.kind) {
    case Kind::clickLoop:
        loopName = section.clickLoopName;
        // A tempo that is not positive leaves the field empty instead of showing 0; the time
        // signature below is likewise blank unless both of its numbers are at least 1.
        tempoText = section.clickLoopBPM > 0 ? ui::ArrangementInput::decimalText(section.clickLoopBPM) : "";
        loopMeter = section.clickLoopNumerator >= 1 && section.clickLoopDenominator >= 1
                        ? selvy::TimeSignature::description(section.clickLoopNumerator, section.clickLoopDenominator)
                        : "";
        loopCountIn = section.clickLoopCountIn;
        loopCountInBars = section.clickLoopCountInBars;
        setIndex(tempoFor, index);
        return;
    case Kind::trim:
        if (!entry.enabled) return;
        trimHead = section.trimStartBars;
        trimTail = section.trimEndBars;
        setIndex(trimming, index);
        return;
    case Kind::loopOff: onSetLoop(index, 0); return;
    case Kind::loopOn: onSetLoop(index, 1); return;
    case Kind::loopCustom: onLoopCustom(index); return;
    case Kind::countIn: {
        // Taken from the draft and not from the entry's check mark, so a menu built earlier still
        // flips the present state.
        const bool on = !section.countIn;
        edit([&](Draft& draft) { draft.setCountIn(index, on); });
        return;
    }
    case Kind::renameBack: edit([&](Draft& draft) { draft.renameSection(index, ""); }); return;
    case Kind::rename: edit([&](Draft& draft) { draft.renameSection(index, entry.padName); }); return;
    case Kind::remove: onRemove(index); return;
    }
}

// ---- editing sheets ----

void ArrangementSheetModel::applyTrim()
{
    if (trimming) {
        const int64_t index = *trimming;
        edit([&](Draft& draft) { draft.setTrim(index, trimHead, trimTail); });
    }
    // Closes the editor even when the trim changed nothing or no section was being trimmed.
    setIndex(trimming, std::nullopt);
}

void ArrangementSheetModel::applyLoopCount(int64_t count)
{
    if (loopCountFor) {
        const int64_t index = *loopCountFor;
        edit([&](Draft& draft) { draft.setLoopCount(index, count); });
    }
    setIndex(loopCountFor, std::nullopt);
}

void ArrangementSheetModel::applyClickLoop(double bpm, std::optional<selvy::TimeSignature> meter, bool countIn, int64_t countInBars)
{
    if (tempoFor) {
        const int64_t index = *tempoFor;
        // The loop's name comes from the model's field, while the other values arrive as
        // arguments; a time signature of nullopt is handed on as it is.
        edit([&](Draft& draft) { draft.updateClickLoop(index, meter, countIn, countInBars, bpm, loopName); });
    }
    setIndex(tempoFor, std::nullopt);
}

void ArrangementSheetModel::applySeam(bool on, double before, double after)
{
    if (seamFor) {
        const int64_t index = *seamFor;
        edit([&](Draft& draft) { draft.setCrossfade(index, on, before, after); });
    }
    setIndex(seamFor, std::nullopt);
}

bool ArrangementSheetModel::seamIsClickLoop() const { return m_draft && seamFor && m_draft->isClickLoop(*seamFor); }

// Answers for the section whose seam editor is open, and is false when none is.
bool ArrangementSheetModel::seamFollowsSkip() const
{
    return m_draft && seamFor && selvy::arrange::DraftLayout::followsSkippedSection(*m_draft, *seamFor, m_ableSetAddOn);
}

// The index refers to the song's map, not to the draft's sections. The insert runs even when no
// add position is set; the draft then receives nullopt as the position.
void ArrangementSheetModel::pickMapSection(int64_t mapIndex)
{
    const std::optional<int64_t> position = addingAt;
    edit([&](Draft& draft) { draft.insertSection(mapIndex, position); });
    setIndex(addingAt, std::nullopt);
}

void ArrangementSheetModel::addClickLoop()
{
    const std::optional<int64_t> position = addingAt;
    edit([&](Draft& draft) { draft.insertClickLoop(position, 1); });
    setIndex(addingAt, std::nullopt);
}

void ArrangementSheetModel::resetFromAddSheet()
{
    edit([](Draft& draft) { draft.resetToDefault(); });
    setIndex(addingAt, std::nullopt);
}

}  // namespace kestrova
