#pragma once

#include <QObject>

#include "job/Routing.h"

#include <string>
#include <vector>

namespace kestrova {

class PlacesService;

/// The user's track-name rules as the "Track Name Defaults" sheet edits them: every change goes
/// straight into the places service, which stores the list and lets every song's rule-made
/// renames follow before the call returns (a song's own renames are kept). There is no working
/// copy and no undo. Main thread.
class RenameDefaultsModel : public QObject {
    Q_OBJECT
public:
    /// `places` must outlive the model.
    explicit RenameDefaultsModel(PlacesService& places, QObject* parent = nullptr);
    ~RenameDefaultsModel() override;

    /// The rules in the order they are tried.
    const std::vector<RenameRule>& rules() const;
    /// True when there is no rule: the sheet shows its empty-state texts instead of the list.
    bool isEmpty() const { return rules().empty(); }
    /// Appends a rule with a fresh id and an empty pattern and replacement; answers its id.
    selvy::Uuid addRule();
    /// Sets the pattern of the rule with that id; nothing happens when no rule has it.
    void setPattern(const selvy::Uuid& id, const std::string& text);
    /// Sets the replacement of the rule with that id; nothing happens when no rule has it.
    void setReplacement(const selvy::Uuid& id, const std::string& text);
    /// Removes every rule with that id, keeping the order of the others.
    void removeRule(const selvy::Uuid& id);

signals:
    /// Rules were added, removed or reordered (here or by anyone else changing the list).
    void rowsChanged();
    /// The same rules in the same order, with a pattern or replacement changed.
    void textsChanged();

private:
    void follow(const std::vector<RenameRule>& rules);
    PlacesService& m_places;
    /// The rows' ids as last told, to tell a new row from an edited one.
    std::vector<selvy::Uuid> m_ids;
};

}  // namespace kestrova
