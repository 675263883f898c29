/*
 * Holds the draft being edited and keeps the warnings and the summary in step with it. The toolbar
 * and timeline callbacks all go through one edit function, which works on a copy and stores it
 * only if it differs. A stored edit and a newly loaded song both end in the same refresh, which
 * plans once and then signals. Bar texts, seams and play positions are instead worked out from the
 * current draft at each call.
 */
#include "arrangement/ArrangementDraftModel.h"

#include "arrange/DraftLayout.h"
#include "foundation/Counted.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

namespace ui = selvy::ui;

namespace {

/// The planner words its warnings to follow a song's name ("Song: the guide cannot say …");
/// the footer shows each on its own line, as a sentence of its own.
std::string asSentence(std::string text)
{
    // toupper is undefined for negative values, which a plain char holding a UTF-8 byte can be,
    // hence the cast to unsigned char.
    if (!text.empty()) text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
    return text;
}

}  // namespace

ArrangementDraftModel::ArrangementDraftModel(bool ableSetAddOn, QObject* parent) : QObject(parent), m_ableSetAddOn(ableSetAddOn) {}

void ArrangementDraftModel::replace(std::optional<Draft> draft, selvy::TempoMap tempo)
{
    // Draft and tempo are both in place before the signal goes out, so a listener never sees a new
    // draft with the previous song's tempo.
    m_draft = std::move(draft);
    m_tempo = std::move(tempo);
    draftChanged();
}

void ArrangementDraftModel::edit(const std::function<void(Draft&)>& operation)
{
    if (!m_draft) return;
    Draft copy = *m_draft;
    operation(copy);
    // An edit without effect skips the planning but still signals, so views can set a control back
    // to what the draft holds.
    if (copy == *m_draft) {
        emit changed();
        return;
    }
    m_draft = std::move(copy);
    draftChanged();
}

void ArrangementDraftModel::draftChanged()
{
    // The plan and the summary follow the draft; views read them, never plan while painting.
    m_warnings.clear();
    if (m_draft) {
        // Counts the attempt, even when no plan comes back.
        ++m_planCount;
        if (const std::optional<selvy::arrange::Plan> plan = m_draft->previewPlan())
            for (size_t i = 0; i < plan->warnings.size() && i < 2; ++i) m_warnings.push_back(asSentence(plan->warnings[i]));
        m_summary = ui::ArrangementRoute::summary(*m_draft, m_ableSetAddOn);
    } else {
        m_summary = {};
    }
    emit changed();
}

ArrangementDraftModel::BarTexts ArrangementDraftModel::barTexts() const
{
    BarTexts texts;
    if (!m_draft) return texts;
    const int64_t played = m_draft->totalBars();
    const int64_t built = m_draft->song().mapBars();
    const int64_t difference = played - built;
    texts.played = selvy::Text::counted(played, "bar");
    // The sign is written by hand and the count passed as a positive number: 34 bars played
    // against 42 built gives "-" and 8.
    if (difference != 0) texts.difference = (difference > 0 ? "+" : "-") + selvy::Text::counted(difference > 0 ? difference : -difference, "bar");
    texts.asBuilt = "\u00B7 as built: " + selvy::Text::counted(built, "bar");
    if (m_draft->isIdentity()) texts.unchanged = "\u00B7 unchanged";
    return texts;
}

std::map<int64_t, bool> ArrangementDraftModel::splices() const
{
    std::map<int64_t, bool> result;
    if (!m_draft) return result;
    const auto& sections = m_draft->sections();
    for (size_t i = 0; i < sections.size(); ++i)
        if (selvy::arrange::DraftLayout::hasSeam(*m_draft, static_cast<int64_t>(i), m_ableSetAddOn))
            result.emplace(static_cast<int64_t>(i), sections[i].crossfade);
    return result;
}

void ArrangementDraftModel::setViaAbleSet(bool on)
{
    edit([&](Draft& draft) { draft.setViaAbleSet(on); });
}

void ArrangementDraftModel::resetToDefault()
{
    edit([](Draft& draft) { draft.resetToDefault(); });
}

void ArrangementDraftModel::onRemove(int64_t index)
{
    edit([&](Draft& draft) { draft.removeSection(index); });
}

void ArrangementDraftModel::onLoop(int64_t index)
{
    edit([&](Draft& draft) {
        // The section is read directly on the next line, so the index is checked here first. A
        // count of 0 becomes 1, and a count of 4 becomes 0.
        if (index < 0 || static_cast<size_t>(index) >= draft.sections().size()) return;
        draft.setLoopCount(index, draft.sections()[static_cast<size_t>(index)].loopCount <= 0 ? 1 : 0);
    });
}

void ArrangementDraftModel::onSetLoop(int64_t index, int64_t count)
{
    edit([&](Draft& draft) { draft.setLoopCount(index, count); });
}

std::optional<double> ArrangementDraftModel::playPosition(int64_t index) const
{
    if (!m_draft) return std::nullopt;
    const std::optional<std::pair<double, double>> range = m_draft->sourceBeatRange(index);
    // The range is in beats of the source song; at a steady 120 BPM, beat 8 gives 4 seconds.
    if (!range) return std::nullopt;
    return m_tempo.seconds(range->first);
}

}  // namespace kestrova
