/*
 * Reads one colour table from the template set's SECTIONS track and shares it between threads as
 * an immutable snapshot. `ensure` reads with the lock released and hands the result to `offer`,
 * which keeps the first table it gets, so a holder of the pointer never sees it change. `lookup`
 * wraps such a pointer in a callable that answers through `colorHexIn`.
 */
#include "converter/SectionColors.h"

#include "foundation/Text.h"
#include "library/SectionsLane.h"
#include "liveset/ALSDocument.h"
#include "liveset/ParsedSetCache.h"
#include "liveset/SetTracks.h"
#include "common/Palette.h"
#include "songbuild/FolderBuild.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;

std::shared_ptr<const SectionColors::Table> SectionColors::table() const
{
    std::lock_guard lock(m_mutex);
    return m_table;
}

std::shared_ptr<const SectionColors::Table> SectionColors::offer(Table read)
{
    std::lock_guard lock(m_mutex);
    // Two threads can both find no table in `ensure` and both read the template. The later table
    // is dropped here, and both callers get the first.
    if (!m_table) m_table = std::make_shared<const Table>(std::move(read));
    return m_table;
}

std::shared_ptr<const SectionColors::Table> SectionColors::ensure(const fs::path& templateSet, selvy::ParsedSetCache* templates)
{
    if (auto known = table()) return known;
    // A failed read is offered too, as an empty table, so later calls find it and do not try the
    // file again.
    if (!templates) return offer(readTable(templateSet));
    try {
        return offer(tableOf(templates->copyOf(templateSet).root()));
    } catch (const std::exception&) {
        // A template that cannot be read gives no default colours.
        return offer({});
    }
}

SectionColors::Table SectionColors::readTable(const fs::path& templateSet)
{
    try {
        return tableOf(selvy::ALSDocument::load(templateSet).root());
    } catch (const std::exception&) {
        // A template that cannot be read gives no default colours.
        return {};
    }
}

SectionColors::Table SectionColors::tableOf(pugi::xml_node root)
{
    return selvy::library::clipSlotColors(selvy::liveset::trackNamed(root, "SECTIONS"));
}

std::optional<std::string> SectionColors::colorHexIn(const Table& table, std::string_view sectionName)
{
    const std::string cue = selvy::songbuild::cueName(sectionName);
    // An empty cue name skips this search and goes straight to the upper-cased name.
    auto found = cue.empty() ? table.end() : table.find(cue);
    if (found == table.end()) found = table.find(selvy::Text::upper(sectionName));
    if (found == table.end()) return std::nullopt;
    const auto& palette = Palette::hexes();
    // An index outside the palette takes the nearest end: with 70 colours, 75 becomes 69 and -1
    // becomes 0. The palette must not be empty.
    const int64_t index = std::clamp<int64_t>(found->second, 0, static_cast<int64_t>(palette.size()) - 1);
    return palette[static_cast<size_t>(index)];
}

DefaultSectionColor SectionColors::lookup(std::shared_ptr<const Table> table)
{
    // The callable owns a share of the table, so it stays usable after the `SectionColors` it came
    // from is gone.
    return [table = std::move(table)](std::string_view name) -> std::optional<std::string> {
        if (!table) return std::nullopt;
        return colorHexIn(*table, name);
    };
}

}  // namespace kestrova
