#pragma once

#include <QObject>

#include "job/Routing.h"

#include <set>
#include <string>
#include <vector>

namespace kestrova {

class LaneDefaultsService;

/// The user's saved custom-lane names as the "Custom Lane Defaults" sheet edits them: every
/// change goes straight into the lane defaults service, which stores the whole list at once.
/// There is no working copy, no reordering and no undo. Main thread.
class CustomLaneDefaultsModel : public QObject {
    Q_OBJECT
public:
    /// `lanes` must outlive the model.
    explicit CustomLaneDefaultsModel(LaneDefaultsService& lanes, QObject* parent = nullptr);
    ~CustomLaneDefaultsModel() override;

    /// The saved lanes in list order.
    const std::vector<LaneDefault>& lanes() const;
    /// The name "Add" gives when the list holds `count` lanes: "Lane " and `count` + 1. It may
    /// equal a name already in the list.
    static std::string nextLaneName(size_t count);
    /// Appends a lane named by `nextLaneName` with a fresh id; answers its id.
    selvy::Uuid add();
    /// Renames the lane with that id, as typed; nothing happens when no lane has it.
    void rename(const selvy::Uuid& id, const std::string& name);
    /// Removes the lanes at those positions, keeping the order of the others; positions past
    /// the end are ignored.
    void remove(const std::set<size_t>& rows);
    /// Removes the lane with that id; nothing happens when no lane has it.
    void removeLane(const selvy::Uuid& id);

signals:
    /// Lanes were added or removed (here or by anyone else changing the list).
    void rowsChanged();
    /// The same lanes in the same order, with a name changed.
    void textsChanged();

private:
    void follow(const std::vector<LaneDefault>& lanes);
    LaneDefaultsService& m_service;
    /// The rows' ids as last told, to tell a new row from an edited one.
    std::vector<selvy::Uuid> m_ids;
};

}  // namespace kestrova
