/*
 * Edits the track-name rules without keeping a copy of them. Each edit takes the places service's
 * current list, changes that copy and hands the whole list back. News of a change, whoever made
 * it, returns through renameRulesChanged to follow, which compares rule ids with those last seen
 * and emits one of two signals.
 */
#include "defaults/RenameDefaultsModel.h"

#include "defaults/PlacesService.h"

#include <algorithm>

namespace kestrova {

namespace {

std::vector<selvy::Uuid> idsOf(const std::vector<RenameRule>& rules)
{
    std::vector<selvy::Uuid> ids;
    ids.reserve(rules.size());
    for (const RenameRule& rule : rules) ids.push_back(rule.id);
    return ids;
}

}  // namespace

RenameDefaultsModel::RenameDefaultsModel(PlacesService& places, QObject* parent)
    : QObject(parent), m_places(places), m_ids(idsOf(places.renameRules()))
{
    // The ids were taken in the initializer list, so the first report is compared with the list as
    // it stood at construction.
    connect(&m_places, &PlacesService::renameRulesChanged, this,
            [this](const std::vector<RenameRule>& rules, const std::vector<RenameRule>&) { follow(rules); });
}

RenameDefaultsModel::~RenameDefaultsModel() = default;

const std::vector<RenameRule>& RenameDefaultsModel::rules() const { return m_places.renameRules(); }

selvy::Uuid RenameDefaultsModel::addRule()
{
    std::vector<RenameRule> rules = m_places.renameRules();
    const RenameRule added{selvy::Uuid::random(), "", ""};
    rules.push_back(added);
    m_places.setRenameRules(std::move(rules));
    return added.id;
}

void RenameDefaultsModel::setPattern(const selvy::Uuid& id, const std::string& text)
{
    std::vector<RenameRule> rules = m_places.renameRules();
    const auto found = std::find_if(rules.begin(), rules.end(), [&](const RenameRule& rule) { return rule.id == id; });
    if (found == rules.end()) return;
    found->pattern = text;
    m_places.setRenameRules(std::move(rules));
}

void RenameDefaultsModel::setReplacement(const selvy::Uuid& id, const std::string& text)
{
    std::vector<RenameRule> rules = m_places.renameRules();
    const auto found = std::find_if(rules.begin(), rules.end(), [&](const RenameRule& rule) { return rule.id == id; });
    if (found == rules.end()) return;
    found->replacement = text;
    m_places.setRenameRules(std::move(rules));
}

void RenameDefaultsModel::removeRule(const selvy::Uuid& id)
{
    std::vector<RenameRule> rules = m_places.renameRules();
    // A count of zero means no rule had the id, so an unchanged list is not handed back to be
    // stored.
    if (std::erase_if(rules, [&](const RenameRule& rule) { return rule.id == id; }) == 0) return;
    m_places.setRenameRules(std::move(rules));
}

void RenameDefaultsModel::follow(const std::vector<RenameRule>& rules)
{
    // Only ids and their order count. With A, B known, an edited text still gives A, B and emits
    // textsChanged; B, A or A, B, C emits rowsChanged.
    std::vector<selvy::Uuid> ids = idsOf(rules);
    if (ids == m_ids) {
        emit textsChanged();
        return;
    }
    // Updated before the signal, so a slot that edits the rules again is compared with the new
    // rows.
    m_ids = std::move(ids);
    emit rowsChanged();
}

}  // namespace kestrova
