#pragma once

#include "SelvyUI/ArrangementRules.h"
#include "arrange/ArrangementDraft.h"
#include "liveset/TempoMap.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

/// The draft the arrangement sheet edits, the song's tempo it plays in, and what the toolbar,
/// the timeline and the footer show of it, worked out once per change of the draft so views
/// never plan while painting. Every edit runs on a copy that is written back whole; without a
/// draft an edit does nothing. Main thread only.
class ArrangementDraftModel : public QObject {
    Q_OBJECT
public:
    using Draft = selvy::arrange::ArrangementDraft;

    /// `ableSetAddOn` is the add-on switch as the settings hold it when the sheet opens.
    explicit ArrangementDraftModel(bool ableSetAddOn, QObject* parent = nullptr);

    const std::optional<Draft>& draft() const { return m_draft; }
    /// The song's tempo map; 120 BPM until a load hands one over.
    const selvy::TempoMap& tempo() const { return m_tempo; }
    bool ableSetAddOn() const { return m_ableSetAddOn; }
    /// Takes a loaded song: its draft (none when it cannot be arranged) and its tempo map.
    void replace(std::optional<Draft> draft, selvy::TempoMap tempo);
    /// Runs `operation` on a copy of the draft and writes the copy back; nothing without a draft.
    /// A change plans the draft again; either way the views are told.
    void edit(const std::function<void(Draft&)>& operation);

    // ---- what the footer and toolbar show, made once per draft change ----
    /// "34 bars", "-8 bars" or "+4 bars" (empty without a difference), "· as built: 42 bars",
    /// "· unchanged" (empty unless unchanged); all empty without a draft.
    struct BarTexts {
        std::string played;
        std::string difference;
        std::string asBuilt;
        std::string unchanged;
    };
    BarTexts barTexts() const;
    /// The planner's first two warnings for the draft, each begun with a capital letter.
    const std::vector<std::string>& warnings() const { return m_warnings; }
    /// How many times the draft was planned (once per change of the draft).
    int64_t planCount() const { return m_planCount; }
    const selvy::ui::ArrangementRoute::Summary& summary() const { return m_summary; }
    /// The cards loop only when the add-on and the draft's AbleSet switch are both on.
    bool loopsEnabled() const { return m_ableSetAddOn && m_draft && m_draft->viaAbleSet(); }
    /// Section index → crossfaded, for every section with a seam before it.
    std::map<int64_t, bool> splices() const;

    // ---- toolbar, reset button and timeline callbacks ----
    void setViaAbleSet(bool on);
    void resetToDefault();
    void onRemove(int64_t index);
    /// A card's loop button: a looping section stops, another loops once.
    void onLoop(int64_t index);
    void onSetLoop(int64_t index, int64_t count);
    /// Seconds in song time where section `index` starts playing; none without a source range.
    std::optional<double> playPosition(int64_t index) const;

signals:
    /// The draft, or what is shown of it, changed (also after an edit that changed nothing).
    void changed();

private:
    void draftChanged();

    bool m_ableSetAddOn = true;
    std::optional<Draft> m_draft;
    selvy::TempoMap m_tempo;
    std::vector<std::string> m_warnings;
    int64_t m_planCount = 0;
    selvy::ui::ArrangementRoute::Summary m_summary;
};

}  // namespace kestrova
