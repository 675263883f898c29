/*
 * Edits the saved custom lanes by copying the service's list, changing the copy and handing the
 * whole list back. The service's change signal then comes back to `follow`, which compares lane
 * ids with those last announced to choose between `rowsChanged` and `textsChanged`. An edit made
 * here and one made elsewhere in the program therefore reach the sheet by the same path.
 */
#include "defaults/CustomLaneDefaultsModel.h"

#include "defaults/LaneDefaultsService.h"

#include <algorithm>

namespace kestrova {

namespace {

std::vector<selvy::Uuid> idsOf(const std::vector<LaneDefault>& lanes)
{
    std::vector<selvy::Uuid> ids;
    ids.reserve(lanes.size());
    for (const LaneDefault& lane : lanes) ids.push_back(lane.id);
    return ids;
}

}  // namespace

CustomLaneDefaultsModel::CustomLaneDefaultsModel(LaneDefaultsService& lanes, QObject* parent)
    : QObject(parent), m_service(lanes), m_ids(idsOf(lanes.customLaneDefaults()))
{
    connect(&m_service, &LaneDefaultsService::customLaneDefaultsChanged, this, &CustomLaneDefaultsModel::follow);
}

CustomLaneDefaultsModel::~CustomLaneDefaultsModel() = default;

const std::vector<LaneDefault>& CustomLaneDefaultsModel::lanes() const { return m_service.customLaneDefaults(); }

std::string CustomLaneDefaultsModel::nextLaneName(size_t count) { return "Lane " + std::to_string(count + 1); }

selvy::Uuid CustomLaneDefaultsModel::add()
{
    std::vector<LaneDefault> lanes = m_service.customLaneDefaults();
    // The number comes from the count before the lane is appended: with two lanes saved the new
    // one is "Lane 3".
    const LaneDefault added{selvy::Uuid::random(), nextLaneName(lanes.size())};
    lanes.push_back(added);
    m_service.setCustomLaneDefaults(std::move(lanes));
    return added.id;
}

void CustomLaneDefaultsModel::rename(const selvy::Uuid& id, const std::string& name)
{
    std::vector<LaneDefault> lanes = m_service.customLaneDefaults();
    const auto found = std::find_if(lanes.begin(), lanes.end(), [&](const LaneDefault& lane) { return lane.id == id; });
    if (found == lanes.end()) return;
    found->name = name;
    m_service.setCustomLaneDefaults(std::move(lanes));
}

void CustomLaneDefaultsModel::remove(const std::set<size_t>& rows)
{
    // `current` refers to the service's own list, which the setter replaces, so all reading from
    // it ends before that call.
    const std::vector<LaneDefault>& current = m_service.customLaneDefaults();
    std::vector<LaneDefault> kept;
    kept.reserve(current.size());
    for (size_t i = 0; i < current.size(); ++i)
        if (!rows.contains(i)) kept.push_back(current[i]);
    // Equal sizes mean no position matched a lane, so nothing is stored.
    if (kept.size() == current.size()) return;
    m_service.setCustomLaneDefaults(std::move(kept));
}

void CustomLaneDefaultsModel::removeLane(const selvy::Uuid& id)
{
    const std::vector<LaneDefault>& current = m_service.customLaneDefaults();
    const auto found = std::find_if(current.begin(), current.end(), [&](const LaneDefault& lane) { return lane.id == id; });
    if (found != current.end()) remove({static_cast<size_t>(found - current.begin())});
}

void CustomLaneDefaultsModel::follow(const std::vector<LaneDefault>& lanes)
{
    std::vector<selvy::Uuid> ids = idsOf(lanes);
    // The comparison covers order as well as content, so the same lanes in another order count as
    // changed rows.
    if (ids == m_ids) {
        emit textsChanged();
        return;
    }
    // The ids are updated before the signal, so a listener that edits the list at once is compared
    // with the new rows.
    m_ids = std::move(ids);
    emit rowsChanged();
}

}  // namespace kestrova
