/*
 * Reads and writes one pad's entries in the host's tables, holding only the pad's name, its key
 * and the tree itself. Reads look up with `find`, so asking never adds an entry, and the setters
 * erase an entry rather than store an empty family or a zero pitch. The menu's label and check
 * marks both rest on `usesDefault`, so they agree on when the default is in use.
 */
#include "SelvyUI/ClickPadModel.h"

#include "foundation/Text.h"

#include <algorithm>

namespace selvy::ui {

// `m_key` is made from `m_pad`, as `pad` has been moved from by then; this needs `m_pad` declared
// before `m_key`.
ClickPadModel::ClickPadModel(std::string pad, GuidePack::ClickNode tree, std::map<std::string, std::string>& families,
                             std::map<std::string, int64_t>& pitches, std::map<std::string, bool>* mutes)
    : m_pad(std::move(pad)), m_key(Text::upper(m_pad)), m_tree(std::move(tree)), m_families(families), m_pitches(pitches), m_mutes(mutes)
{
}

std::string ClickPadModel::currentFamily() const
{
    const auto found = m_families.find(m_key);
    return found == m_families.end() ? std::string() : found->second;
}

int ClickPadModel::currentPitch() const
{
    const auto found = m_pitches.find(m_key);
    // Returned as stored, without clamping; only `setPitch` clamps.
    return found == m_pitches.end() ? 0 : static_cast<int>(found->second);
}

bool ClickPadModel::isMuted() const
{
    if (!m_mutes) return false;
    const auto found = m_mutes->find(m_key);
    return found != m_mutes->end() && found->second;
}

std::vector<std::string> ClickPadModel::allFamilies(const std::vector<std::string>& families, const std::vector<GuidePack::ClickNode>& children)
{
    std::vector<std::string> all = families;
    for (const GuidePack::ClickNode& child : children) {
        const std::vector<std::string> below = allFamilies(child.families, child.children);
        all.insert(all.end(), below.begin(), below.end());
    }
    return all;
}

std::optional<std::string> ClickPadModel::defaultFamilyName() const
{
    for (const std::string& family : allFamilies(m_tree.families, m_tree.children))
        if (Text::caseInsensitiveCompare(family, defaultFamily) == 0) return family;
    return std::nullopt;
}

bool ClickPadModel::usesDefault() const
{
    const std::string family = currentFamily();
    return family.empty() || Text::caseInsensitiveCompare(family, defaultFamily) == 0;
}

void ClickPadModel::pickFamily(const std::string& family)
{
    if (family.empty())
        m_families.erase(m_key);
    else
        m_families[m_key] = family;
}

void ClickPadModel::pickDefault() { pickFamily(defaultFamilyName().value_or("")); }

void ClickPadModel::toggleMute()
{
    if (!m_mutes) return;
    // A pad without an entry counts as playing, so its first toggle stores true.
    const bool muted = isMuted();
    (*m_mutes)[m_key] = !muted;
}

void ClickPadModel::setPitch(int semitones)
{
    // Clamping comes first: 30 is stored as 24 and -40 as -24, while 0 erases the entry.
    const int pitch = std::clamp(semitones, minPitch, maxPitch);
    if (pitch == 0)
        m_pitches.erase(m_key);
    else
        m_pitches[m_key] = pitch;
}

std::string ClickPadModel::pitchLabel(int semitones)
{
    // Only the plus sign is added here; `to_string` already writes the minus.
    return (semitones > 0 ? "+" : "") + std::to_string(semitones) + " st";
}

std::string ClickPadModel::menuLabel() const { return usesDefault() ? std::string(defaultFamily) : currentFamily(); }

bool ClickPadModel::isChecked(const std::string& family) const
{
    return !usesDefault() && Text::caseInsensitiveCompare(family, currentFamily()) == 0;
}

}  // namespace selvy::ui
