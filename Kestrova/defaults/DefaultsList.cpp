/*
 * Gives two services' lists one editing interface: a `Store` of three functions turns lanes or
 * rename rules into rows of texts, turns rows back, and supplies the texts of a new row. Edits
 * read all rows, change them and write them all back. The service's change signal leads to
 * `follow`, which reads the rows again and tells added or removed rows from edited texts by their
 * ids.
 */
#include "defaults/DefaultsList.h"

#include "defaults/LaneDefaultsService.h"
#include "defaults/PlacesService.h"

#include <algorithm>

namespace kestrova {

namespace {

std::vector<selvy::Uuid> idsOf(const std::vector<DefaultsList::Row>& rows)
{
    std::vector<selvy::Uuid> ids;
    ids.reserve(rows.size());
    for (const DefaultsList::Row& row : rows) ids.push_back(row.id);
    return ids;
}

}  // namespace

// `m_ids` is filled by calling `m_store.read`, so `m_store` must stay declared before `m_ids` in
// the class.
DefaultsList::DefaultsList(Store store, QObject* parent) : QObject(parent), m_store(std::move(store)), m_ids(idsOf(m_store.read())) {}

DefaultsList::DefaultsList(LaneDefaultsService& lanes, QObject* parent)
    : DefaultsList(Store{[&lanes] {
                             std::vector<Row> rows;
                             for (const LaneDefault& lane : lanes.customLaneDefaults()) rows.push_back({lane.id, {lane.name}});
                             return rows;
                         },
                         [&lanes](std::vector<Row> rows) {
                             std::vector<LaneDefault> stored;
                             stored.reserve(rows.size());
                             // `at(0)` relies on a lane row holding one text, as both the reading
                             // function and the one for new rows make it.
                             for (Row& row : rows) stored.push_back({row.id, std::move(row.texts.at(0))});
                             lanes.setCustomLaneDefaults(std::move(stored));
                         },
                         [](size_t count) { return std::vector<std::string>{nextLaneName(count)}; }},
                   parent)
{
    // `follow` takes no arguments, so Qt drops the list the signal carries; the rows are read
    // again through the store instead.
    connect(&lanes, &LaneDefaultsService::customLaneDefaultsChanged, this, &DefaultsList::follow);
}

DefaultsList::DefaultsList(PlacesService& places, QObject* parent)
    : DefaultsList(Store{[&places] {
                             std::vector<Row> rows;
                             for (const RenameRule& rule : places.renameRules()) rows.push_back({rule.id, {rule.pattern, rule.replacement}});
                             return rows;
                         },
                         [&places](std::vector<Row> rows) {
                             std::vector<RenameRule> stored;
                             stored.reserve(rows.size());
                             // The columns must match the reading function above, pattern first
                             // and replacement second; changing the order in one of them alone
                             // would swap the two texts at the next write.
                             for (Row& row : rows) stored.push_back({row.id, std::move(row.texts.at(0)), std::move(row.texts.at(1))});
                             places.setRenameRules(std::move(stored));
                         },
                         [](size_t) { return std::vector<std::string>{"", ""}; }},
                   parent)
{
    connect(&places, &PlacesService::renameRulesChanged, this, &DefaultsList::follow);
}

DefaultsList::~DefaultsList() = default;

std::vector<DefaultsList::Row> DefaultsList::rows() const { return m_store.read(); }

std::string DefaultsList::nextLaneName(size_t count) { return "Lane " + std::to_string(count + 1); }

selvy::Uuid DefaultsList::add()
{
    std::vector<Row> rows = m_store.read();
    // `added` stays a separate copy because `rows` is moved into the write, and its id is still
    // needed for the answer.
    const Row added{selvy::Uuid::random(), m_store.fresh(rows.size())};
    rows.push_back(added);
    m_store.write(std::move(rows));
    return added.id;
}

void DefaultsList::setText(const selvy::Uuid& id, size_t column, const std::string& text)
{
    std::vector<Row> rows = m_store.read();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.id == id; });
    // The row is checked first because `found` cannot be dereferenced at the end. A column past
    // the row's texts is ignored too: a lane accepts column 0, a rule 0 and 1.
    if (found == rows.end() || column >= found->texts.size()) return;
    found->texts[column] = text;
    m_store.write(std::move(rows));
}

void DefaultsList::remove(const std::set<size_t>& positions)
{
    const std::vector<Row> current = m_store.read();
    std::vector<Row> kept;
    kept.reserve(current.size());
    for (size_t i = 0; i < current.size(); ++i)
        if (!positions.contains(i)) kept.push_back(current[i]);
    // No position matched a row, so the service is not asked to store an unchanged list.
    if (kept.size() == current.size()) return;
    m_store.write(std::move(kept));
}

void DefaultsList::removeRow(const selvy::Uuid& id)
{
    const std::vector<Row> current = m_store.read();
    const auto found = std::find_if(current.begin(), current.end(), [&](const Row& row) { return row.id == id; });
    // Turns the id into a position and leaves the removal to `remove`, so both ways of removing
    // share one write.
    if (found != current.end()) remove({static_cast<size_t>(found - current.begin())});
}

void DefaultsList::follow()
{
    std::vector<selvy::Uuid> ids = idsOf(m_store.read());
    // With rows A and B announced, editing B's text gives A, B again and tells `textsChanged`;
    // removing A gives B alone and tells `rowsChanged`. The services replace their lists before
    // they signal, so this read already sees the new rows.
    if (ids == m_ids) {
        emit textsChanged();
        return;
    }
    m_ids = std::move(ids);
    emit rowsChanged();
}

}  // namespace kestrova
