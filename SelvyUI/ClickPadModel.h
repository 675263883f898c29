#pragma once

#include "packs/ClickLibrary.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace selvy::ui {

/// What one click pad row reads and writes, without any drawing: the pad's click family, pitch
/// and mute in three tables the host owns (pad → family, pad → semitones, pad → muted), always
/// under the pad's name upper-cased ("Quarter" uses QUARTER). A missing or empty family is the
/// default family "Classic"; a pitch is -24 … 24 and 0 is never stored; a missing mute table
/// or entry means playing. The tables must outlive the model; the mute table may be absent.
class ClickPadModel {
public:
    static constexpr int minPitch = -24;
    static constexpr int maxPitch = 24;
    static constexpr const char* defaultFamily = "Classic";

    ClickPadModel(std::string pad, GuidePack::ClickNode tree, std::map<std::string, std::string>& families,
                  std::map<std::string, int64_t>& pitches, std::map<std::string, bool>* mutes = nullptr);

    const std::string& pad() const { return m_pad; }
    /// The key of every table: the pad's name upper-cased.
    const std::string& key() const { return m_key; }
    const GuidePack::ClickNode& tree() const { return m_tree; }

    /// The family stored for the pad; "" when none is.
    std::string currentFamily() const;
    /// The pitch stored for the pad; 0 when none is.
    int currentPitch() const;
    /// False without a mute table or entry.
    bool isMuted() const;
    bool hasMuteControl() const { return m_mutes != nullptr; }
    /// The families of the list, then those of each child in turn, depth first.
    static std::vector<std::string> allFamilies(const std::vector<std::string>& families, const std::vector<GuidePack::ClickNode>& children);
    /// The tree's own spelling of "Classic" (any letter case), the first in tree order; none
    /// when the tree has no such family.
    std::optional<std::string> defaultFamilyName() const;
    /// True when no family is stored or the stored one is "Classic" in any letter case.
    bool usesDefault() const;
    /// Stores the family as the tree writes it; "" removes the pad's entry.
    void pickFamily(const std::string& family);
    /// Stores the tree's spelling of "Classic", or removes the entry when the tree has none.
    void pickDefault();
    /// Mutes a playing pad and unmutes a muted one; an unmuted pad keeps a false entry. Does
    /// nothing without a mute table.
    void toggleMute();
    /// Stores the pitch clamped to -24 … 24; 0 removes the pad's entry.
    void setPitch(int semitones);
    /// The pitch as the stepper shows it: "+3 st", "-5 st", "0 st".
    static std::string pitchLabel(int semitones);
    /// The family menu's label: "Classic" while the default is used, else the stored family.
    std::string menuLabel() const;
    /// Whether a family of the tree carries the menu's check mark: never while the default is
    /// used, else when it is the stored family in any letter case.
    bool isChecked(const std::string& family) const;

private:
    std::string m_pad;
    std::string m_key;
    GuidePack::ClickNode m_tree;
    std::map<std::string, std::string>& m_families;
    std::map<std::string, int64_t>& m_pitches;
    std::map<std::string, bool>* m_mutes;
};

}  // namespace selvy::ui
