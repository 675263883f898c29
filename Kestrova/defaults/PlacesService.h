#pragma once

#include <QObject>

#include "job/JobParts.h"
#include "job/Routing.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace selvy {
class UserDefaults;
}

namespace kestrova {

/// Where songs are played and how their stems are named and routed there: the return places
/// (return buses and routing rules per place, one of them active), the rename rules for stems
/// and the names of the control tracks. Owns "ks12.returnPlaces", "ks12.activeReturnPlace",
/// "ks12.renameRules", "ks12.trackNames" and the older return keys it migrates. Assigning
/// stores at once; each value tells its signal when it changed. Main thread.
class PlacesService : public QObject {
    Q_OBJECT
public:
    /// Reads the stored places, rules and names, moving returns stored before places existed
    /// into the default place; `defaults` must outlive the service.
    explicit PlacesService(selvy::UserDefaults& defaults, QObject* parent = nullptr);
    ~PlacesService() override;

    const std::map<std::string, std::string>& trackNames() const { return m_trackNames; }
    const std::vector<RenameRule>& renameRules() const { return m_renameRules; }
    const std::vector<ReturnPlace>& returnPlaces() const { return m_returnPlaces; }
    const std::optional<selvy::Uuid>& activePlaceID() const { return m_activePlaceID; }
    void setTrackNames(std::map<std::string, std::string> names);
    /// Replaces the rules; `renameRulesChanged` carries the rules they replaced too, so the
    /// songs' rule-made renames can follow.
    void setRenameRules(std::vector<RenameRule> rules);
    /// Replaces the places; an empty list becomes the default place.
    void setReturnPlaces(std::vector<ReturnPlace> places);
    void setActivePlaceID(std::optional<selvy::Uuid> id);
    /// Stem → new name for the stems a rule changes.
    std::map<std::string, std::string> autoTrackRenames(const std::vector<std::string>& stems) const;
    /// The same for any list of rules: the first rule that changes a stem names it.
    static std::map<std::string, std::string> renamesByRules(const std::vector<RenameRule>& rules,
                                                             const std::vector<std::string>& stems);
    const ReturnPlace& activePlace() const;
    size_t activePlaceIndex() const;
    void setActivePlaceReturns(std::vector<ReturnBus> buses);
    void setActivePlaceRules(std::vector<RenameRule> rules);
    void addPlace(std::string name);
    void removePlace(selvy::Uuid id);
    /// A song's return buses (fresh ids) and stem → bus name, from a place (none: the active one).
    std::pair<std::vector<ReturnBus>, std::map<std::string, std::string>> returnRoutingForStems(
        const std::vector<std::string>& stems, const ReturnPlace* place = nullptr) const;
    /// The first bus whose name equals `name` ignoring case; null when none.
    static const ReturnBus* returnBus(std::string_view name, const std::vector<ReturnBus>& buses);
    std::string trackName(const std::string& key) const;
    void setTrackName(const std::string& name, const std::string& key);
    /// Why `name` cannot name the control track `key`: another control track is called so (by the
    /// name given to it, or by its own when given none), letter case and blanks around it aside,
    /// and a set would hold two tracks of that name. None for a name of its own, or a blank one
    /// (the track keeps its own name).
    std::optional<std::string> trackNameProblem(const std::string& name, const std::string& key) const;

signals:
    void trackNamesChanged(const std::map<std::string, std::string>& names);
    void renameRulesChanged(const std::vector<kestrova::RenameRule>& rules, const std::vector<kestrova::RenameRule>& previous);
    void returnPlacesChanged(const std::vector<kestrova::ReturnPlace>& places);
    void activePlaceIDChanged(const std::optional<selvy::Uuid>& id);

private:
    /// Replaces the list in memory and tells its signal, then stores it.
    void replacePlaces(std::vector<ReturnPlace> places);

    selvy::UserDefaults& m_defaults;
    std::map<std::string, std::string> m_trackNames;
    std::vector<RenameRule> m_renameRules;
    std::vector<ReturnPlace> m_returnPlaces{ReturnPlace::defaultPlace()};
    std::optional<selvy::Uuid> m_activePlaceID;
};

}  // namespace kestrova
